#pragma once
#include <cstdint>
#include <string>

#include "elements/enemy.h"
#include "elements/furniture.h"

// A named point of the level for scripts: they read its position and angle
// through the element's script commands ("getPos", "setPos"). It does
// nothing by itself and is shown only in the editor.
class CEnPositionMarker : public CEnemy {
public:
    CEnPositionMarker(NX_CScriptEngine* engine, uint32_t id, const Vec3& position, std::string name,
                      const Vec3* direction = nullptr, uint32_t noSpawnAnimation = 0, uint32_t presetHolder = 0);

    uint32_t DescribeProperty(int32_t index, uint32_t labelWanted, int32_t maxLength) override;
    uint32_t SetProperty(int32_t index, const void* value, int32_t maxLength) override;
};

constexpr float kPositionMarkerSize = 37.5f;
constexpr float kPositionMarkerRadiusFactor = 0.4f;
constexpr int32_t kPositionMarkerColour = 97;  // palette index
