#pragma once
// A headless Chromium of a test's own, driven over the DevTools protocol on a
// pipe (--remote-debugging-pipe: the browser reads JSON messages, each ended by
// a zero byte, on its fd 3 and answers on its fd 4; here both are one end of a
// socket pair). Only what tests need: open
// a page, evaluate an expression in it, take its picture. Every read is bounded
// in size and time; the browser and the processes it started are killed with
// the object, and its profile folder goes with it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/sim_process.h"
#include "tests/support/temp_dir.h"

// The path of program on PATH; "" when it is not installed.
inline std::string FindProgram(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    for (size_t start = 0; start <= folders.size();) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        const std::string candidate = folders.substr(start, end - start) + "/" + program;
        if (end > start && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return std::string();
}

// text as a JSON string, quotes included.
inline std::string JsonQuoted(const std::string& text) {
    std::string quoted = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += char(c);
        } else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            quoted += escape;
        } else {
            quoted += char(c);
        }
    }
    return quoted + "\"";
}

// The first string member named key in json, unescaped (\uXXXX kept only below
// 0x80, which is all tests compare); false when there is none.
inline bool JsonStringMember(const std::string& json, const std::string& key, std::string& value) {
    const std::string opening = JsonQuoted(key) + ":\"";
    const size_t at = json.find(opening);
    if (at == std::string::npos)
        return false;
    value.clear();
    for (size_t i = at + opening.size(); i < json.size(); ++i) {
        const char c = json[i];
        if (c == '"')
            return true;
        if (c != '\\') {
            value += c;
            continue;
        }
        if (++i >= json.size())
            return false;
        const char escaped = json[i];
        if (escaped == 'u' && i + 4 < json.size()) {
            const unsigned code = unsigned(std::strtoul(json.substr(i + 1, 4).c_str(), nullptr, 16));
            value += code < 0x80 ? char(code) : '?';
            i += 4;
        } else {
            value += escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped == 'r' ? '\r' : escaped;
        }
    }
    return false;
}

// Base64 text as bytes; false on a character outside the alphabet.
inline bool DecodeBase64(const std::string& text, std::vector<uint8_t>& bytes) {
    uint32_t bits = 0;
    int count = 0;
    bytes.clear();
    for (char c : text) {
        int value = c >= 'A' && c <= 'Z' ? c - 'A'
                    : c >= 'a' && c <= 'z' ? c - 'a' + 26
                    : c >= '0' && c <= '9' ? c - '0' + 52
                    : c == '+' ? 62
                    : c == '/' ? 63
                    : c == '=' ? -2
                               : -1;
        if (value == -2)
            break;
        if (value < 0)
            return false;
        bits = (bits << 6) | uint32_t(value);
        if ((count += 6) >= 8) {
            count -= 8;
            bytes.push_back(uint8_t(bits >> count));
        }
    }
    return true;
}

class HeadlessBrowser {
public:
    // A message longer than this is a fault of the browser's, not read on.
    static constexpr size_t kMessageBytes = 8u << 20;

    // Starts the browser at program (Debian's chromium) on a profile of its
    // own; its output goes to LogFile().
    explicit HeadlessBrowser(const std::string& program) {
        // A socket pair rather than pipes: a browser that died takes a send
        // that fails, not a SIGPIPE that ends the test.
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
            return;
        link = ends[0];
        // Above 4, so that placing it on fds 3 and 4 cannot overwrite it first.
        const int browserEnd = fcntl(ends[1], F_DUPFD_CLOEXEC, 10);
        close(ends[1]);
        const std::string data = profile / "data";
        std::vector<std::string> args = {program,
                                         "--headless=new",
                                         "--no-sandbox",
                                         "--user-data-dir=" + data,
                                         "--remote-debugging-pipe",
                                         "--no-first-run",
                                         "--no-default-browser-check",
                                         "--disable-background-networking",
                                         "--disable-component-update",
                                         "--disable-sync",
                                         "--disable-dev-shm-usage",
                                         "--window-size=800,600",
                                         "about:blank"};
        // Nothing of the browser's lands in the real home.
        std::vector<std::string> texts = MergedEnvironment(
            {{"HOME", profile.path()}, {"XDG_CONFIG_HOME", profile / "config"}, {"XDG_CACHE_HOME", profile / "cache"}});
        std::vector<char*> argv, envp;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        for (std::string& text : texts)
            envp.push_back(text.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, LogFile().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        posix_spawn_file_actions_adddup2(&actions, browserEnd, 3);
        posix_spawn_file_actions_adddup2(&actions, browserEnd, 4);
        // A group of its own: the renderers it starts are killed with it.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
        if (posix_spawn(&child, argv[0], &actions, &attributes, argv.data(), envp.data()) != 0)
            child = -1;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        if (browserEnd >= 0)
            close(browserEnd);
    }
    ~HeadlessBrowser() {
        if (child > 0) {
            std::string ignored;
            session.clear();  // the browser's own command
            Call("Browser.close", "{}", ignored, 5);
            // Not reaped yet, so the group's id cannot have gone to another process.
            siginfo_t info{};
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (waitid(P_PID, id_t(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0 &&
                   std::chrono::steady_clock::now() < end)
                usleep(10000);
            kill(-child, SIGKILL);
            int status = 0;
            waitpid(child, &status, 0);
        }
        if (link >= 0)
            close(link);
    }
    HeadlessBrowser(const HeadlessBrowser&) = delete;
    HeadlessBrowser& operator=(const HeadlessBrowser&) = delete;

    bool Started() const { return child > 0; }
    std::string LogFile() const { return profile / "browser.txt"; }
    // Why the last call failed.
    const std::string& Error() const { return error; }

    // Sends method with params (a JSON object) to the page's session, or the
    // browser's when there is none yet; true with the answer's "result" member
    // in its message when it came within seconds and was no error.
    bool Call(const std::string& method, const std::string& params, std::string& answer, double seconds) {
        const auto end = std::chrono::steady_clock::now() +
                         std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::duration<double>(seconds));
        error.clear();
        const int id = nextId++;
        std::string message = "{\"id\":" + std::to_string(id) + ",\"method\":" + JsonQuoted(method) +
                              ",\"params\":" + params;
        if (!session.empty())
            message += ",\"sessionId\":" + JsonQuoted(session);
        message += "}";
        message += '\0';
        if (!Write(message, end))
            return Fail(method + ": the browser took no message");
        const std::string mine = "{\"id\":" + std::to_string(id) + ",";
        while (Read(answer, end))
            if (answer.rfind(mine, 0) == 0)
                return answer.find("\"error\":") == std::string::npos ? true
                                                                     : Fail(method + ": " + answer.substr(0, 400));
        return Fail(method + ": " + (error.empty() ? "no answer in time" : error));
    }

    // A page of its own at url, and the session to it; true when the
    // navigation was taken (not that the page has loaded).
    bool OpenPage(const std::string& url, double seconds) {
        std::string answer, target;
        if (!Call("Target.createTarget", "{\"url\":\"about:blank\"}", answer, seconds))
            return false;
        if (!JsonStringMember(answer, "targetId", target))
            return Fail("no target in " + answer.substr(0, 400));
        if (!Call("Target.attachToTarget", "{\"targetId\":" + JsonQuoted(target) + ",\"flatten\":true}", answer,
                  seconds))
            return false;
        if (!JsonStringMember(answer, "sessionId", session))
            return Fail("no session in " + answer.substr(0, 400));
        return Call("Page.navigate", "{\"url\":" + JsonQuoted(url) + "}", answer, seconds);
    }

    // expression's value in the page, which must be a string; "" with
    // Error() set when it threw or the browser did not answer.
    std::string Evaluate(const std::string& expression, double seconds) {
        std::string answer, value;
        if (!Call("Runtime.evaluate", "{\"expression\":" + JsonQuoted(expression) + ",\"returnByValue\":true}",
                  answer, seconds))
            return std::string();
        if (answer.find("\"exceptionDetails\":") != std::string::npos || !JsonStringMember(answer, "value", value)) {
            Fail("the page's answer: " + answer.substr(0, 400));
            return std::string();
        }
        return value;
    }

    // Polls expression until it answers wanted or seconds pass; its last answer.
    std::string EvaluateUntil(const std::string& expression, const std::string& wanted, double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        std::string value;
        for (;;) {
            const double left = std::chrono::duration<double>(end - std::chrono::steady_clock::now()).count();
            if (left <= 0)
                return value;
            value = Evaluate(expression, left);
            if (value == wanted)
                return value;
            usleep(50000);
        }
    }

    // The page as a PNG file's bytes; empty when none came.
    std::vector<uint8_t> Picture(double seconds) {
        std::string answer, data;
        std::vector<uint8_t> bytes;
        if (!Call("Page.captureScreenshot", "{\"format\":\"png\"}", answer, seconds) ||
            !JsonStringMember(answer, "data", data) || !DecodeBase64(data, bytes))
            bytes.clear();
        return bytes;
    }

private:
    bool Fail(const std::string& why) {
        error = why;
        return false;
    }
    bool Write(const std::string& message, std::chrono::steady_clock::time_point end) {
        for (size_t sent = 0; sent < message.size();) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            pollfd ready{link, POLLOUT, 0};
            if (link < 0 || left.count() <= 0 || poll(&ready, 1, int(left.count())) <= 0)
                return false;
            const ssize_t n = send(link, message.data() + sent, message.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && errno != EAGAIN)
                return false;
            sent += n > 0 ? size_t(n) : 0;
        }
        return true;
    }
    // The next whole message; false when none came in time, the pipe closed or it outgrew its bound.
    bool Read(std::string& message, std::chrono::steady_clock::time_point end) {
        for (;;) {
            const size_t zero = pending.find('\0');
            if (zero != std::string::npos) {
                message = pending.substr(0, zero);
                pending.erase(0, zero + 1);
                return true;
            }
            if (pending.size() > kMessageBytes) {
                error = "a message of the browser's outgrew its bound";
                return false;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            pollfd ready{link, POLLIN, 0};
            if (link < 0 || left.count() <= 0 || poll(&ready, 1, int(left.count())) <= 0)
                return false;
            char chunk[65536];
            const ssize_t got = recv(link, chunk, sizeof chunk, 0);
            if (got <= 0) {
                error = "the browser closed its pipe";
                return false;
            }
            pending.append(chunk, size_t(got));
        }
    }

    TempDir profile;
    pid_t child = -1;
    int link = -1;         // the browser's fds 3 and 4 at the other end
    std::string pending;   // read but not yet a whole message
    std::string session;   // the page's, once attached
    int nextId = 1;
    std::string error;
};
