#pragma once
#include <cstdint>
#include <string>

#include "elements/enemy.h"

// The closing sequence of a level: a flicker of noise, the product logo for
// a few seconds, then the level ends as won. Outside a play state it runs
// but never ends anything. No properties.
class CEnEndLogo : public CEnemy {
public:
    CEnEndLogo(NX_CScriptEngine* engine, uint32_t id, const Vec3& position, std::string name,
               const Vec3* direction = nullptr, uint32_t noSpawnAnimation = 0, uint32_t presetHolder = 0);
    ~CEnEndLogo() override;

    uint32_t DescribeProperty(int32_t, uint32_t, int32_t) override { return kPropertyAbsent; }
    uint32_t SetProperty(int32_t, const void*, int32_t) override { return 0; }
    int32_t GetPropertyId(int32_t) override { return -1; }
    void UpdateClass() override;
    void HashOwnState(StateHasher& hasher) const override;

    CGraphicObject* noise;  // owned
    CGraphicObject* logo;   // owned
    int32_t frame = 0;
};

constexpr int32_t kEndLogoNoiseFrames = 14;
constexpr int32_t kEndLogoSoundFrame = 175;
constexpr int32_t kEndLogoFirstFrame = 176;
constexpr int32_t kEndLogoLastFrame = 405;
constexpr int32_t kEndLogoLevelEndFrame = 556;
