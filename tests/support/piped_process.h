/*
 * Starts a child with posix_spawn and keeps one pipe end for each direction. Send writes to the
 * child's input, while ReadLine gathers its output in a buffer and hands out one line per call;
 * WaitFor is a loop over ReadLine. The child's pid doubles as the state: it is -1 when nothing was
 * started or once Wait has collected the exit status, and signalling and waiting check it first.
 */
#pragma once
// A helper program run as a process of its own, talked to by lines on its
// standard input and output; every wait is bounded, and a process still
// running when the object goes is killed.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "tests/support/sim_process.h"

class PipedProcess {
public:
    PipedProcess(const std::vector<std::string>& args, const std::map<std::string, std::string>& variables,
                 const std::string& errorFile) {
        // The pointers in envp and argv lead into these strings, so both text vectors must stay
        // alive and unchanged until posix_spawn returns.
        std::vector<std::string> texts = MergedEnvironment(variables);
        std::vector<char*> envp;
        for (std::string& text : texts)
            envp.push_back(text.data());
        envp.push_back(nullptr);
        std::vector<std::string> argText = args;
        std::vector<char*> argv;
        for (std::string& arg : argText)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        int in[2], out[2];
        // Close-on-exec keeps the parent's ends out of the child; holding the write end of its own
        // input, it would never see end of file. The copies dup2 puts on 0 and 1 do not carry the
        // flag and stay open.
        if (pipe2(in, O_CLOEXEC) != 0)
            return;
        if (pipe2(out, O_CLOEXEC) != 0) {
            close(in[0]);
            close(in[1]);
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            child = -1;
        posix_spawn_file_actions_destroy(&actions);
        // With the parent's copy of the output's write end closed, read can report end of file
        // once the child's side is gone.
        close(in[0]);
        close(out[1]);
        toChild = in[1];
        fromChild = out[0];
    }
    ~PipedProcess() {
        if (child > 0 && Wait(5) == kStillRunning) {
            kill(child, SIGKILL);
            // Collects the killed child, which would otherwise remain a zombie.
            Wait(5);
        }
        if (toChild >= 0)
            close(toChild);
        if (fromChild >= 0)
            close(fromChild);
    }
    PipedProcess(const PipedProcess&) = delete;
    PipedProcess& operator=(const PipedProcess&) = delete;

    bool Started() const { return child > 0; }
    pid_t Pid() const { return child; }
    void Signal(int number) {
        if (child > 0)
            kill(child, number);
    }

    void Send(const std::string& line) {
        const std::string text = line + "\n";
        if (toChild >= 0)
            [[maybe_unused]] ssize_t written = write(toChild, text.data(), text.size());
    }

    // The next line of output; false when none came within seconds.
    bool ReadLine(std::string& line, double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            // Buffered lines go first, even with no time left. After a read of "a\nb\nc", this
            // call gives "a", the next gives "b" without polling, and "c" stays until its newline
            // comes.
            const size_t newline = pending.find('\n');
            if (newline != std::string::npos) {
                line = pending.substr(0, newline);
                pending.erase(0, newline + 1);
                return true;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0 || fromChild < 0)
                return false;
            pollfd poll{fromChild, POLLIN, 0};
            if (::poll(&poll, 1, int(left.count())) <= 0)
                return false;
            char buffer[4096];
            const ssize_t got = read(fromChild, buffer, sizeof buffer);
            if (got <= 0)
                return false;
            pending.append(buffer, size_t(got));
        }
    }

    // Reads lines until one starts with prefix; false when none did in time.
    bool WaitFor(const std::string& prefix, std::string& line, double seconds) {
        // One deadline covers all the lines together; those without the prefix are dropped.
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            const double left = std::chrono::duration<double>(end - std::chrono::steady_clock::now()).count();
            if (left <= 0 || !ReadLine(line, left))
                return false;
            if (line.rfind(prefix, 0) == 0)
                return true;
        }
    }

    // Outside the exit codes 0 to 255 and distinct from the -1 of an abnormal end.
    static constexpr int kStillRunning = -2;
    // The exit code; -1 when it did not end normally, kStillRunning after seconds.
    int Wait(double seconds) {
        if (child <= 0)
            return exitCode;
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            int status = 0;
            if (waitpid(child, &status, WNOHANG) == child) {
                exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                // The pid may be reused once collected, so it is forgotten; later calls return the
                // stored code.
                child = -1;
                return exitCode;
            }
            // Tested after waitpid, so Wait(0) still checks the child once.
            if (std::chrono::steady_clock::now() > end)
                return kStillRunning;
            usleep(2000);
        }
    }

private:
    pid_t child = -1;
    int toChild = -1;
    int fromChild = -1;
    std::string pending;  // output read but not yet handed out
    int exitCode = -1;
};
