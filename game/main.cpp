#include <string>

#include "game/program.h"
#include "platform/os/system.h"

int main(int argc, char** argv) {
    // The data files ("kelto.rcf" and the rest) sit beside the executable.
    OsSetWorkingFolder(OsExecutableFolder());
    // The entry reads one text, as the command line was given.
    std::string commandLine;
    for (int i = 1; i < argc; i++) {
        if (i > 1)
            commandLine += ' ';
        commandLine += argv[i];
    }
    return ProgramMain(commandLine.c_str());
}
