#pragma once
#include <cstdint>
#include <string>

struct CEngineDevices;
class OsClock;

// What a test may watch of a run of the program.
struct ProgramHooks {
    // Called after each main-loop pass; cycle counts engine starts from 1,
    // pass counts the passes of that cycle from 1.
    void (*afterPass)(uint32_t cycle, uint32_t pass) = nullptr;
    // Called before each main-loop pass, with the numbers that pass will have.
    void (*beforePass)(uint32_t cycle, uint32_t pass) = nullptr;
    // Devices for the engine in place of the default ones; null = default.
    const CEngineDevices* devices = nullptr;
    // Bytes free to the user in a folder (-1 unknown), for the free-space
    // check; null = the volume's real figure.
    int64_t (*freeBytes)(const std::string& folder) = nullptr;
    // The engine's time source in place of the system clock; null = the
    // system clock. A manual clock lets frames and waits pass at once.
    OsClock* clock = nullptr;
};

// The whole life of the process: allocator, engine and online object, the
// command line, engine start-up with the free-space check (made before the
// engine writes anything), the game object, the main loop, restarts and the
// final teardown. commandLine is the program's arguments joined by blanks.
// Answers the process exit code: 0 after a normal end, 1 when the program
// could not start (online, folders, free space, engine). A failed renderer
// resets only the display fields of "settings.bin" (keeping the backup); no
// other failure changes a user file.
//
// KELTO_QUIT_AFTER_FRAMES=N in the environment ends the main loop after N
// logical frames in all (how end-to-end tests and CI run the real program).
int ProgramMain(const char* commandLine, const ProgramHooks* hooks = nullptr);

// The program's arguments after its name joined by blanks: the one text
// ProgramMain reads, as the command line was given.
std::string JoinProgramArguments(int argc, char** argv);

// The frame limit of KELTO_QUIT_AFTER_FRAMES: 0 when unset; -1 when set but not
// a whole number from 1 to 2^31 - 1.
int32_t QuitAfterFramesSetting();
