/*
 * Plays a song through the sound manager when the trigger's input is high, then marks itself done
 * so that a held input does not restart it. The inherited spawned word holds the armed or done
 * state, and savedState is its checkpoint copy. UpdateClass moves the first and, soon after a
 * checkpoint, the second as well; the property methods edit the song, transition and ticks it
 * passes on.
 */
#include "elements/music_trigger.h"

#include "elements/element_types.h"
#include "elements/furniture.h"
#include "elements/property_kinds.h"
#include "elements/property_rows.h"
#include "engine/core/state_hasher.h"
#include "engine/maths/truncate.h"
#include "game/edit_mode.h"
#include "game/playstate.h"
#include "game/resource_manager.h"
#include "game/sound_manager.h"

namespace {
constexpr float kLastSong = 10.0f;
constexpr float kLastTransition = 4.0f;
constexpr float kMaxTicks = 600.0f;
}  // namespace

CEnMusic::CEnMusic(NX_CScriptEngine* engine, uint32_t id, const Vec3& position, std::string name,
                   const Vec3* direction, uint32_t noSpawnAnimation, uint32_t presetHolder)
    : CEnemy(engine, id, position, std::move(name), direction, 0, nullptr, noSpawnAnimation, presetHolder),
      savedState(kTriggerArmed) {
    elementType = kElementMusic;
    MakeEditorMarker(*this, kMeshIconMusic, kMusicTriggerSize, kMusicTriggerRadiusFactor,
                     kEnemyFlagIgnoresHits | kEnemyFlagPlacedAnywhere);
    spawned = kTriggerArmed;
}

uint32_t CEnMusic::DescribeProperty(int32_t index, uint32_t labelWanted, int32_t) {
    switch (index) {
    case 0:
        DescribeValue(kPropertySong, 0, float(song), labelWanted, "Song", 0.0f, kLastSong);
        return kPropertyApplies;
    case 1:
        DescribeValue(kPropertyMusicTransition, 0, float(transition), labelWanted, "Transition", 0.0f,
                      kLastTransition);
        return kPropertyApplies;
    case 2:
        DescribeValue(kPropertyNumber, 0, float(ticks), labelWanted, "Ticks", 1.0f, kMaxTicks);
        // A hard switch takes no time.
        return transition == kMusicCut || transition == kMusicHard ? kPropertyNotApplicable : kPropertyApplies;
    default:
        return kPropertyAbsent;
    }
}

// Fractions are cut, so 59.9 is stored as 59. The range check on the index comes first because the
// chain below treats whatever is neither 0 nor 1 as ticks.
uint32_t CEnMusic::SetProperty(int32_t index, const void* value, int32_t) {
    if (!value || index < 0 || index > 2)
        return 0;
    const int32_t number = TruncateToInt(PropertyNumber(value));
    (index == 0 ? song : index == 1 ? transition : ticks) = number;
    return 1;
}

void CEnMusic::UpdateClass() {
    if (g_EditMode || spawned != kTriggerArmed || !IsInputHigh(0))
        return;
    if (g_SoundManager)
        g_SoundManager->PlayMusic(song, transition, ticks, 0);
    // Frame 180 still counts and 181 does not. A switch at frame 100 saves done, so a restore
    // leaves it done; one at frame 500 leaves savedState armed, and a restore before the next save
    // lets it play again.
    if (g_Playstate && g_Playstate->framesSinceCheckpoint < kMusicCheckpointFrames) {
        // The checkpoint's song too: a return there restores this song
        // rather than the one it replaced, and the switch stays done.
        if (g_SoundManager) {
            g_SoundManager->requestedSong = song;
            g_SoundManager->checkpointSong = song;
        }
        savedState = kTriggerDone;
    }
    // Set even without a sound manager, so the trigger is used up either way.
    spawned = kTriggerDone;
}

// Its state is the spawned word; the checkpoint copy is its own. Leaves out
// the song, transition and ticks, which are only heard.
void CEnMusic::HashOwnState(StateHasher& hasher) const { hasher.U32(savedState); }
