#pragma once
// Real game processes of one multiplayer run: a lobby service of the run's
// own on a port of its own, the run's own data and documents folders, and
// headless `kelto` processes started into them by profile name. Every wait is
// bounded; a process still running when its object goes is killed.
#include <climits>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/store/local_profile.h"
#include "tests/support/lobby_service_run.h"
#include "tests/support/temp_dir.h"

class GameProcesses {
public:
    explicit GameProcesses(int serviceIdleSeconds = 60) : service(home.path(), serviceIdleSeconds) {}

    // The service listens and every profile exists (made now, as a store would).
    bool Ready(const std::vector<std::string>& names, std::string& error) {
        if (const ::testing::AssertionResult listening = service.Ready(); !listening) {
            error = std::string("the lobby service did not start: ") + listening.message();
            return false;
        }
        for (const std::string& name : names)
            if (!StoreLoadLocalProfileNamed(name, profiles[name], error))
                return false;
        return true;
    }

    // A headless game of profile, its hash log in <profile>.hash and its
    // standard error in <profile>-errors.txt; extra variables go over the
    // defaults. binary: the paced program, or another build of it; arguments its command line.
    std::unique_ptr<PipedProcess> Start(const std::string& profile, const std::map<std::string, std::string>& extra,
                                        const char* binary = KELTO_BINARY,
                                        const std::vector<std::string>& arguments = {}) {
        std::map<std::string, std::string> environment = {
            {"XDG_DOCUMENTS_DIR", home / "Documents"},
            {"XDG_DATA_HOME", home / "data"},
            {"KELTO_HEADLESS", "1"},
            {"KELTO_STORE_PROFILE", profile},
            {"KELTO_LOBBY_PORT", std::to_string(service.port)},
            {"KELTO_LOBBY_START", "0"},
            {"KELTO_QUIT_AFTER_FRAMES", "4000"},
            {"KELTO_HASH_LOG", home / (profile + ".hash")},
        };
        for (const auto& [name, value] : shared)
            environment[name] = value;
        for (const auto& [name, value] : extra)
            environment[name] = value;
        std::vector<std::string> line = wrappers[profile];
        line.push_back(binary);
        line.insert(line.end(), arguments.begin(), arguments.end());
        return std::make_unique<PipedProcess>(line, environment, home / (profile + "-errors.txt"));
    }

    uint64_t UserId(const std::string& profile) { return profiles[profile].userId; }
    std::string LogPath(const std::string& profile) {
        return home / ("Documents/Halvorigen/Kelto Pardovel/" + std::to_string(profiles[profile].userId) + "/log.txt");
    }
    std::string Log(const std::string& profile) { return ReadText(LogPath(profile)); }

    // The lobby id the host wrote to file, once it is there; "" after seconds.
    std::string LobbyId(const std::string& file, double seconds = 30) {
        std::string id;
        WaitFor(
            [&] {
                id = ReadText(file);
                return !id.empty() && id.back() == '\n';
            },
            seconds);
        return id.empty() || id.back() != '\n' ? std::string() : id.substr(0, id.size() - 1);
    }

    // Each profile's "log.txt" and standard error, for a failure's message.
    std::string Everything(const std::vector<std::string>& names) {
        std::string all;
        for (const std::string& name : names)
            all += "--- " + name + "\n" + Log(name) + ReadText(home / (name + "-errors.txt"));
        return all;
    }

    TempDir home;
    // Profiles are made in the run's data folder, where its games read them.
    ScopedEnv data{"XDG_DATA_HOME", home / "data"};
    LobbyServiceRun service;
    std::map<std::string, StoreLocalProfile> profiles;
    // A command a profile's game runs under (such as entering a network namespace); none by default.
    std::map<std::string, std::vector<std::string>> wrappers;
    // Variables every game of the run gets over the defaults.
    std::map<std::string, std::string> shared;
};

// The wall clock at which a game's lobby started the level, as its log tells it; -1 when it did not.
inline long long GameStartClock(const std::string& log) {
    static const std::regex clock(R"(the game starts: .* \(clock (\d+) ms\))");
    std::smatch match;
    return std::regex_search(log, match, clock) ? std::stoll(match[1]) : -1;
}

// The wall clock at which a game's first frame of play ran; -1 when none did.
inline long long FirstFrameClock(const std::string& log) {
    static const std::regex clock(R"(the first frame ran \(clock (\d+) ms\))");
    std::smatch match;
    return std::regex_search(log, match, clock) ? std::stoll(match[1]) : -1;
}

// The frame lines of a hash log, at most count of them; frames that did not
// run (marked, and written by one peer only) are passed over.
inline std::vector<std::string> RanFrameLines(const std::string& log, size_t count = SIZE_MAX) {
    std::vector<std::string> frames;
    std::istringstream lines(log);
    for (std::string line; frames.size() < count && std::getline(lines, line);)
        if (line.find("stalled") == std::string::npos && line.find("paused") == std::string::npos)
            frames.push_back(line);
    return frames;
}
