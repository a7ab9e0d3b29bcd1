#pragma once
#include <cstdint>
#include <string>

#include "elements/enemy.h"

// Switches the level's music once per arming when its input goes high: a
// song with a transition over a number of ticks. A switch close to the level
// start or the last checkpoint becomes that checkpoint's song and stays done
// there, so a return to it does not play the switch again. Shown only in
// the editor.
class CEnMusic : public CEnemy {
public:
    CEnMusic(NX_CScriptEngine* engine, uint32_t id, const Vec3& position, std::string name,
             const Vec3* direction = nullptr, uint32_t noSpawnAnimation = 0, uint32_t presetHolder = 0);

    // "Song" (id 0), "Transition" (id 1), "Ticks" (id 2; not applicable for
    // transitions 0 and 1).
    uint32_t DescribeProperty(int32_t index, uint32_t labelWanted, int32_t maxLength) override;
    uint32_t SetProperty(int32_t index, const void* value, int32_t maxLength) override;
    int32_t GetPropertyId(int32_t index) override { return index >= 0 && index <= 2 ? index : -1; }
    void UpdateClass() override;
    void SaveCheckpoint() override { savedState = spawned; }
    void RestoreCheckpoint() override { spawned = savedState; }
    void HashOwnState(StateHasher& hasher) const override;

    int32_t song = 0;        // 0..10; 0 silence
    int32_t transition = 3;  // music transition; 3 crossfade
    int32_t ticks = 60;      // 1..600 frames
    uint32_t savedState;     // the activation state at the last checkpoint
};

constexpr float kMusicTriggerSize = 43.0f;
constexpr float kMusicTriggerRadiusFactor = 0.35f;
// A switch this many running frames after the level start or the last
// checkpoint counts as that checkpoint's music.
constexpr int32_t kMusicCheckpointFrames = 181;
