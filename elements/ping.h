#pragma once
#include <cstdint>
#include <string>

#include "elements/enemy.h"

// The placed emitter of pings: while its input is high it fires one ping and
// leaves the level, or with "Loop" on one every interval ticks. Shown only
// in the editor.
class CEnPingElement : public CEnemy {
public:
    CEnPingElement(NX_CScriptEngine* engine, uint32_t id, const Vec3& position, std::string name,
                   const Vec3* direction = nullptr, uint32_t noSpawnAnimation = 0, uint32_t presetHolder = 0);

    // "Loop" (id 0) and the indented "Interval" (id 1, only while looping).
    uint32_t DescribeProperty(int32_t index, uint32_t labelWanted, int32_t maxLength) override;
    uint32_t SetProperty(int32_t index, const void* value, int32_t maxLength) override;
    int32_t GetPropertyId(int32_t index) override { return index == 0 || index == 1 ? index : -1; }
    void UpdateClass() override;
    void HashOwnState(StateHasher& hasher) const override;

    // A ring at the emitter, added past the element limit.
    void FirePing();

    int32_t counter = 0;   // ticks since the last ping
    int32_t interval = 0;  // 0: no loop
};

// The ring a ping shows: it appears around the whole view, contracts onto
// its centre with a sound, holds, fades and leaves after 125 ticks.
class CEnPing : public CEnemy {
public:
    // The start radius follows the local view (the farthest screen corner),
    // so it is no part of the shared game state.
    CEnPing(NX_CScriptEngine* engine, uint32_t id, const Vec3& position, std::string name,
            const Vec3* direction = nullptr, uint32_t noSpawnAnimation = 0, uint32_t presetHolder = 0);

    uint32_t DescribeProperty(int32_t, uint32_t, int32_t) override { return kPropertyAbsent; }
    uint32_t SetProperty(int32_t, const void*, int32_t) override { return 0; }
    void UpdateClass() override;
    void DrawClass() override;
    void HashOwnState(StateHasher& hasher) const override;

    int32_t age = 0;          // ticks
    float startRadius = 0.0f; // world units
    Vec3 centre;
};

// The distance in the level plane from centre to the farthest of the four
// GUI corners as the renderer's view shows them; 0 without a renderer.
float FarthestScreenCornerDistance(const Vec3& centre);

constexpr int32_t kPingLife = 125;
constexpr int32_t kPingLoopInterval = 180;
constexpr uint32_t kPingRingSegments = 60;
constexpr int32_t kPingSound = 46;
