// The program's entry stands above every library: it installs the level
// editor, which the game reaches only through game/edit_mode.h.
#include "editor/edit_mode_link.h"
#include "game/program.h"
#include "platform/os/system.h"

int main(int argc, char** argv) {
    // The data files ("kelto.rcf" and the rest) sit beside the executable.
    OsSetWorkingFolder(OsExecutableFolder());
    InstallLevelEditor();
    return ProgramMain(JoinProgramArguments(argc, argv).c_str());
}
