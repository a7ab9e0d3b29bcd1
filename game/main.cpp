#include <string>

#include "game/program.h"

int main(int argc, char** argv) {
    // The entry reads one text, as the command line was given.
    std::string commandLine;
    for (int i = 1; i < argc; i++) {
        if (i > 1)
            commandLine += ' ';
        commandLine += argv[i];
    }
    return ProgramMain(commandLine.c_str());
}
