#pragma once
// A recorded course through "Outer Reach/Mission 5" that wins it: straight
// along the way with a second's stop short of its guardian's reach (about x
// 3290), so that the unit comes on as the guardian, pacing before the last
// door, turns toward it: the unit's drones destroy the guardian, and the
// unit goes on through the door its fall opens, to the exit. Straight along
// the way without the stop, the unit is lost to the guardian's shots.
// Runs of the real program play it (KELTO_INPUT_SCRIPT lines).
#include <cstdint>
#include <string>

#include "tests/support/sim_process.h"
#include "tests/support/walk_keys.h"

inline std::string LastMissionCourse() {
    return InputKeyLine(0, kKeyRight, true) + InputKeyLine(1430, kKeyRight, false) + InputKeyLine(1490, kKeyRight, true);
}
