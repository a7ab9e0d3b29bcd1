#include "game/program.h"
#include "platform/os/system.h"

int main(int argc, char** argv) {
    // The data files ("kelto.rcf" and the rest) sit beside the executable.
    OsSetWorkingFolder(OsExecutableFolder());
    return ProgramMain(JoinProgramArguments(argc, argv).c_str());
}
