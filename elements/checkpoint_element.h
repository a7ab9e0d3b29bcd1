#pragma once
#include <cstdint>
#include <string>

#include "elements/enemy.h"
#include "elements/furniture.h"

// A checkpoint placed in a level: once its input goes high during play it
// asks the play state for a checkpoint at its own place and leaves the level.
// Without an input it never fires. Shown only in the editor; no properties.
class CEnCheckpoint : public CEnemy {
public:
    CEnCheckpoint(NX_CScriptEngine* engine, uint32_t id, const Vec3& position, std::string name,
                  const Vec3* direction = nullptr, uint32_t noSpawnAnimation = 0, uint32_t presetHolder = 0);

    uint32_t DescribeProperty(int32_t index, uint32_t labelWanted, int32_t maxLength) override;
    uint32_t SetProperty(int32_t index, const void* value, int32_t maxLength) override;
    // Raises the blocks-hits word every frame of play and fires once.
    void UpdateClass() override;
};

// The editor icon's size and the hit radius as a share of it.
constexpr float kCheckpointSize = 43.0f;
constexpr float kCheckpointRadiusFactor = 0.35f;
