/*
 * Runs the whole process as one outer loop of engine cycles around an inner loop of game passes.
 * The allocator, g_Engine and g_NetInterface live across the cycles, while the game object is made
 * and deleted within each, so a restart gives a fresh game on the same engine object. Control
 * leaves the inner loop through the quit and restart flags of g_Engine, and only a restart begins
 * another cycle. The hooks replace the clock, devices and free-space figure before the engine
 * starts, since EngineStartup comes after those assignments.
 */
#include "game/program.h"

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/allocator.h"
#include "engine/core/engine.h"
#include "engine/core/folders.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/resource_container.h"
#include "engine/core/settings.h"
#include "engine/core/user_files.h"
#include "game/command_line.h"
#include "game/fp_guard.h"
#include "game/free_space.h"
#include "game/game.h"
#include "game/multiplayer_start.h"
#include "online/net_interface.h"
#include "platform/os/clock.h"
#include "platform/os/files.h"
#include "platform/os/system.h"

namespace {

constexpr const char* kProductName = "Kelto Pardovel";
constexpr const char* kMakerName = "Halvorigen";
constexpr const char* kVersion = "1.0.0";

// How the free-space check measures a folder in this run (OsFreeBytes unless a test says).
int64_t (*g_freeBytes)(const std::string& path) = nullptr;

// Both folders need their free space before the engine writes a byte in them.
bool CheckFolders(const std::string& userFolder, const std::string& dataFolder) {
    // The user folder comes first; if it fails, the data folder is not measured at all.
    // g_freeBytes is called without a null test, so ProgramMain has to set it before this check
    // can run.
    return CheckFreeSpace(userFolder, g_freeBytes(userFolder)) && CheckFreeSpace(dataFolder, g_freeBytes(dataFolder));
}

// Without its data the game shows nothing and plays no sound: one message that
// says what is wrong and where it was looked for, instead of an empty menu.
bool CheckDataContainer() {
    if (CheckResourceContainer())
        return true;
    std::error_code error;
    // The error_code overload reports failure without throwing and then yields an empty path, so
    // the message still appears, just without a location.
    const std::string where = std::filesystem::absolute(GetResourceContainerName(), error).string();
    const std::string text = "\"" + GetResourceContainerName() + "\" is missing or damaged (looked for at " + where +
                             "). Please reinstall " + kProductName + ".";
    LogMessage(text.c_str());
    OsMessageBox("Error", text);
    return false;
}

}  // namespace

std::string JoinProgramArguments(int argc, char** argv) {
    std::string commandLine;
    // Argument 0 is the program name and is skipped. Blanks go only between arguments: {"game",
    // "a", "b"} gives "a b", and a lone program name gives an empty text.
    for (int i = 1; i < argc; i++) {
        if (i > 1)
            commandLine += ' ';
        commandLine += argv[i];
    }
    return commandLine;
}

int32_t QuitAfterFramesSetting() {
    const std::string text = OsGetEnv("KELTO_QUIT_AFTER_FRAMES");
    if (text.empty())
        return 0;
    // 64 bits leave room for the digit that crosses the limit: at most 2147483647 * 10 + 9 is
    // reached before the range test answers -1. Leading zeros are accepted, so "007" is 7, while
    // "0" is refused because 0 already means unset.
    int64_t frames = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return -1;
        frames = frames * 10 + (c - '0');
        if (frames > INT32_MAX)
            return -1;
    }
    return frames == 0 ? -1 : int32_t(frames);
}

int ProgramMain(const char* commandLine, const ProgramHooks* hooks) {
    int exitCode = 0;

    CAllocator* allocator = new CAllocator;
    g_Engine = new CEngine(hooks && hooks->clock ? *hooks->clock : OsSystemClock());
    if (hooks && hooks->devices)
        g_Engine->devices = hooks->devices;
    g_freeBytes = hooks && hooks->freeBytes ? hooks->freeBytes : OsFreeBytes;
    g_Engine->checkFolders = CheckFolders;
    SeedRand(OsTimeMilliseconds());
    const uint64_t lobbyId = ParseConnectLobby(commandLine);
    MultiplayerStartRequest startRequest;
    std::string startError;
    // Negative means a request that could not be used, positive one to carry out, and 0 none. A
    // refused request does not stop the program: the error goes to stderr here and to the log
    // after each successful engine start.
    const int32_t startAsked = ReadMultiplayerStartRequest(lobbyId, startRequest, startError);
    if (startAsked < 0)
        std::fprintf(stderr, "Multiplayer start ignored: %s\n", startError.c_str());
    std::unique_ptr<CMultiplayerStart> driver;
    if (startAsked > 0)
        driver = std::make_unique<CMultiplayerStart>(startRequest);
    SetFloatingPointMode();
    OsCatchTermination();

    const int32_t quitAfterFrames = QuitAfterFramesSetting();
    if (quitAfterFrames < 0)
        std::fprintf(stderr, "KELTO_QUIT_AFTER_FRAMES ignored: not a whole number from 1 to 2147483647\n");
    // Counts over all cycles, unlike pass. With a limit of 100 and a restart after 60 passes, the
    // second cycle ends after 40 more.
    uint32_t framesRun = 0;

    g_NetInterface = new CNetInterface;
    g_NetInterface->StartupNetwork(false);
    // State 0 ends the run before any EngineStartup, so EngineShutdown is not called on this path,
    // but the deletes at the end still are.
    if (g_NetInterface->GetOnlineState() == 0) {
        exitCode = 1;
    } else {
        uint32_t cycle = 0;
        bool restart;
        do {
            cycle++;
            bool engineFailed = false;
            restart = false;

            // A 64-bit number has at most 20 digits, so 32 characters hold it with its terminator.
            char userId[32];
            std::snprintf(userId, sizeof userId, "%" PRIu64, g_NetInterface->GetLocalUserId());
            if (!EngineStartup(nullptr, kProductName, kMakerName, userId)) {
                engineFailed = true;
            } else {
                g_Engine->SetContainerName("kelto.rcf");
                LogMessagef("Kelto Pardovel Version %s", kVersion);
                int owner = -1;
                // Claimed in the first cycle only, so the warning shows at most once per run. A
                // refused claim does not stop the start.
                if (cycle == 1 && !ClaimProfileFolder(&owner))
                    OsMessageBox(kProductName,
                                 "This profile is in use by another Kelto Pardovel (process " +
                                     std::to_string(owner) +
                                     ").\nProgress, options and controls changed here will not be saved; close the "
                                     "other one first to keep them.",
                                 OsMessageIcon::Warning);
                if (startAsked < 0)
                    LogMessagef("Multiplayer start ignored: %s", startError.c_str());
            }
            // A failure here leaves restart false: the engine is still shut down below, and the
            // loop ends with exit code 1.
            if (!engineFailed && !CheckDataContainer()) {
                exitCode = 1;
            } else if (!engineFailed) {
                LogMessage("Creating game class...");
                CGame* game = new CGame;
                LogMessage("Game class created");
                OsTimeBeginPeriod(1);
                // A multiplayer start request takes precedence: with a driver present, the plain
                // join is not requested.
                if (lobbyId != 0 && !driver)
                    g_NetInterface->RequestJoinLobby(lobbyId);

                // The first pass runs whatever the flags say.
                uint32_t pass = 0;
                // The driver sees the game after its update. A quit set by the driver or the frame
                // limit does not cut the pass short: EngineFrame or afterPass still runs, and the
                // flags are read only at the bottom. beforePass gets pass + 1 because the counter
                // moves later, so both hooks see the same number.
                do {
                    GuardFloatingPointMode();
                    if (hooks && hooks->beforePass)
                        hooks->beforePass(cycle, pass + 1);
                    game->Update();
                    if (driver && driver->Frame(*game))
                        g_Engine->quit = 1;
                    EngineFrame();
                    allocator->Frame();
                    pass++;
                    framesRun++;
                    if (quitAfterFrames > 0 && framesRun >= uint32_t(quitAfterFrames))
                        g_Engine->quit = 1;
                    if (hooks && hooks->afterPass)
                        hooks->afterPass(cycle, pass);
                } while (!g_Engine->quit && !g_Engine->restart);

                // The game goes while the engine is still up, and the restart flag is copied
                // before EngineShutdown runs.
                delete game;
                restart = g_Engine->restart != 0;
            }
            // Reached after a failed start as well. g_Engine itself survives the shutdown, so
            // startFailure can still be read below.
            EngineShutdown();
            if (engineFailed) {
                exitCode = 1;
                // A bad display setting must not block the next start; nothing
                // else of the user's settings goes, and no other failure touches them.
                if (g_Engine->startFailure == EngineStartFailure::Renderer) {
                    CSettings settings;
                    LoadSettings(settings);
                    ResetDisplaySettings(settings);
                    SaveSettings(settings);
                }
            }
        } while (restart);
    }

    // Teardown runs in the reverse order of creation, with the allocator last. Each global is set
    // to null once its object is gone.
    delete g_NetInterface;
    g_NetInterface = nullptr;
    delete g_Engine;
    g_Engine = nullptr;
    delete allocator;
    return exitCode;
}
