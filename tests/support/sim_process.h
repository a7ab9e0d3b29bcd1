#pragma once
// Runs of the game program (the manual-clock build, kelto_sim) as processes
// of their own, each with its own folders, store profile and environment, so
// that two complete simulations can run side by side on one machine.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

// This process's environment with the given variables set over it, as NAME=VALUE texts.
inline std::vector<std::string> MergedEnvironment(const std::map<std::string, std::string>& variables) {
    std::map<std::string, std::string> merged;
    for (char** entry = environ; entry && *entry; ++entry) {
        const char* equals = std::strchr(*entry, '=');
        if (equals)
            merged[std::string(*entry, size_t(equals - *entry))] = equals + 1;
    }
    for (const auto& [name, value] : variables)
        merged[name] = value;
    std::vector<std::string> texts;
    for (const auto& [name, value] : merged)
        texts.push_back(name + "=" + value);
    return texts;
}

// How a started process is set up beyond its variables.
struct SimSpawn {
    bool outputToo = false;     // standard output goes to the error file as well
    bool givenKeltoOnly = false;  // of this process's KELTO_ variables, none but the given reach it
};

// How a waited-for process ended, as the kernel told it.
struct SimEnd {
    bool ended = false;       // false: it never started, it outran the time, or the wait failed
    bool timedOut = false;    // it outran the time and was killed
    int status = 0;           // its wait status, once ended
    double cpuSeconds = 0.0;  // user and system time of it and all its threads
};

// One started process; Wait answers its exit code, or -1 when it did not
// start or did not end normally.
class SimProcess {
public:
    // Starts the binary with this process's environment, the given variables
    // set over it; standard error goes to errorFile.
    SimProcess(const std::string& binary, const std::map<std::string, std::string>& variables,
               const std::string& errorFile, const SimSpawn& how = {}) {
        std::vector<std::string> texts;
        for (std::string& text : MergedEnvironment(variables))
            if (!how.givenKeltoOnly || text.rfind("KELTO_", 0) != 0 ||
                variables.count(text.substr(0, text.find('='))) != 0)
                texts.push_back(std::move(text));
        std::vector<char*> envp;
        for (std::string& text : texts)
            envp.push_back(text.data());
        envp.push_back(nullptr);
        std::string program = binary;
        char* argv[] = {program.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (how.outputToo)
            posix_spawn_file_actions_adddup2(&actions, 2, 1);
        started = posix_spawn(&child, program.c_str(), &actions, nullptr, argv, envp.data()) == 0;
        if (!started)
            child = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~SimProcess() { Wait(); }
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    int Wait() {
        if (child > 0) {
            int status = 0;
            exitCode = waitpid(child, &status, 0) == child && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            child = -1;
        }
        return exitCode;
    }

    // Waits at most seconds, then kills it; the CPU time counts only a child
    // that ended by itself.
    SimEnd WaitWithin(double seconds) {
        SimEnd end;
        if (child <= 0)
            return end;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        rusage usage{};
        pid_t ended = 0;
        while ((ended = wait4(child, &end.status, WNOHANG, &usage)) == 0 &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (ended == 0) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
            end.timedOut = true;
        } else if (ended == child) {
            end.ended = true;
            end.cpuSeconds = double(usage.ru_utime.tv_sec) + double(usage.ru_utime.tv_usec) * 1e-6 +
                             double(usage.ru_stime.tv_sec) + double(usage.ru_stime.tv_usec) * 1e-6;
            exitCode = WIFEXITED(end.status) ? WEXITSTATUS(end.status) : -1;
        }
        child = -1;
        return end;
    }

    bool Started() const { return started; }

private:
    bool started = false;
    pid_t child = -1;
    int exitCode = -1;
};

// A recorded-input file of the given length: the arrow keys held in turn,
// each stretch of 15 to 74 frames followed by one as long on the opposite
// arrow, with a shot or a dash in each stretch at the same point of both, so
// that the unit roams around its start and never wanders off to a level's
// exit. Drawn from a small generator of its own: every run reads the same file.
inline std::string MakeSteeringInputScript(int32_t frames, uint32_t seed) {
    constexpr int32_t kArrows[] = {200, 205, 208, 203};  // up, right, down, left
    constexpr int32_t kShoot = 56;
    constexpr int32_t kDash = 29;
    uint32_t state = seed * 2654435761u + 1u;
    const auto next = [&state](uint32_t n) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % n;
    };
    std::string text = "kelto-input 1\n";
    const auto line = [&text](int32_t frame, int32_t key, bool down) {
        text += std::to_string(frame) + " key " + std::to_string(key) + (down ? " down\n" : " up\n");
    };
    int32_t frame = 0;
    while (frame < frames) {
        const uint32_t direction = next(4);
        const int32_t stretch = 15 + int32_t(next(60));
        // The press and its release lie inside the stretch, so lines keep their frame order.
        const int32_t press = int32_t(next(uint32_t(stretch - 3)));
        const int32_t key = next(3) == 0 ? kDash : kShoot;
        for (const uint32_t arrow : {direction, (direction + 2) % 4}) {
            line(frame, kArrows[arrow], true);
            line(frame + press, key, true);
            line(frame + press + 2, key, false);
            frame += stretch;
            line(frame, kArrows[arrow], false);
        }
    }
    return text;
}

// The lines of the log in the order written; the log lies in the user's
// folder, whose name is the store profile's user id.
inline std::vector<std::string> ReadRunLog(const std::string& documents) {
    std::vector<std::string> lines;
    std::error_code error;
    const std::filesystem::path users = std::filesystem::path(documents) / "Halvorigen" / "Kelto Pardovel";
    for (const auto& entry : std::filesystem::directory_iterator(users, error)) {
        std::ifstream in(entry.path() / "log.txt");
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
    }
    return lines;
}

// A recorded-input line: the key pressed or released at the frame.
inline std::string InputKeyLine(int32_t frame, int32_t key, bool down) {
    return std::to_string(frame) + " key " + std::to_string(key) + (down ? " down\n" : " up\n");
}

#ifdef KELTO_SIM_BINARY
// A level ("Sequence/Level") played headless by the game program for the
// frames, in the folder's own home folders under the store profile, steered by the
// input lines written after the header. The extra variables (tracks, hash
// logs) are set over the usual ones; standard error goes to home/errors.txt.
// Answers the exit code.
inline int PlayLevelInSim(const std::string& folder, const std::string& level, const std::string& header,
                          const std::string& input, int32_t frames, const std::string& profile,
                          const std::map<std::string, std::string>& extra = {}) {
    const std::filesystem::path home(folder);
    const std::string script = home / "input.txt";
    std::ofstream(script, std::ios::binary | std::ios::trunc) << header << "\n" << input;
    std::map<std::string, std::string> variables = {
        {"XDG_DOCUMENTS_DIR", home / "Documents"},
        {"XDG_DATA_HOME", home / "data"},
        {"KELTO_HEADLESS", "1"},
        {"KELTO_STORE_PROFILE", profile},
        {"KELTO_PLAY_LEVEL", level},
        {"KELTO_INPUT_SCRIPT", script},
        {"KELTO_QUIT_AFTER_FRAMES", std::to_string(frames)},
    };
    for (const auto& [name, value] : extra)
        variables[name] = value;
    SimProcess run(KELTO_SIM_BINARY, variables, home / "errors.txt");
    return run.Wait();
}
#endif
