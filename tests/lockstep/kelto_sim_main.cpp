// The game program on a clock that moves only as its frames ask: every frame
// of the real program runs, in the same order and with the same input, but
// no frame waits for its time slot. Lockstep runs compare two of these
// processes frame by frame without spending real time on the pacing.
#include "game/program.h"
#include "platform/os/clock.h"
#include "platform/os/system.h"

int main(int argc, char** argv) {
    // The data files sit beside the executable, as for the game itself.
    OsSetWorkingFolder(OsExecutableFolder());
    OsManualClock clock;
    ProgramHooks hooks;
    hooks.clock = &clock;
    return ProgramMain(JoinProgramArguments(argc, argv).c_str(), &hooks);
}
