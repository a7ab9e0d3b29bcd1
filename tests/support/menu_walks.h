#pragma once
// Players of one multiplayer run who reach it through the menus: the real
// program walked by recorded input, each in the run's folders (GameProcesses:
// its own lobby service, data and documents folders, profiles), each with its
// menu trace in <profile>-trace.txt. Walkers run unpaced (kelto_sim), so a
// step that needs another process's work is made by starting that walker once
// a trace shows the work done (WaitForTrace). Every wait is bounded; End
// stops what still runs.
#include <csignal>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/game_processes.h"
#include "tests/support/menu_run.h"
#include "tests/support/walk_keys.h"

// Input polls of a walk: key presses (released on the next poll) and single
// characters typed, one a poll, as the menus read them.
class WalkScript {
public:
    // Presses key at poll, then each following key spacing polls later.
    WalkScript& Keys(int32_t poll, std::initializer_list<int32_t> keys, int32_t spacing = 12) {
        for (int32_t key : keys) {
            Add(poll, InputKeyLine(poll, key, true));
            Add(poll + 1, InputKeyLine(poll + 1, key, false));
            poll += spacing;
        }
        return *this;
    }
    WalkScript& Type(int32_t poll, const std::string& text) {
        for (unsigned char c : text)
            Add(poll, std::to_string(poll) + " char " + std::to_string(int(c)) + "\n"), poll++;
        return *this;
    }
    // The lines of another script (its header passed over), in among these.
    WalkScript& Lines(const std::string& script) {
        std::istringstream in(script);
        std::string line;
        std::getline(in, line);
        while (std::getline(in, line))
            if (!line.empty() && line[0] != '#')
                Add(std::stoi(line), line + "\n");
        return *this;
    }
    std::string Text() const {
        std::string out = "kelto-input 1\n";
        for (const auto& [poll, line] : lines)
            out += line;
        return out;
    }

private:
    void Add(int32_t poll, std::string line) { lines.emplace(poll, std::move(line)); }
    std::multimap<int32_t, std::string> lines;
};

// From the start screen to the settings of a public "Skirmish" about to be
// hosted: "Multiplayer", "Create Game", the "Skirmish" tile, up to "Public:
// Yes", where a new user's host settings start. The page takes the walk's
// next key from poll 600 on.
inline WalkScript WalkToPublicSkirmishSettings() {
    WalkScript walk;
    walk.Keys(300, {kKeySpace, kKeyDown, kKeyEnter})                     // "Multiplayer"
        .Keys(450, {kKeyEnter})                                          // "Create Game"
        .Keys(490, {kKeyEnter})                                          // the "Skirmish" tile
        .Keys(530, {kKeyUp, kKeyUp, kKeyUp, kKeyUp, kKeyUp});             // "Public: Yes"
    return walk;
}

// From the start screen to a hosted public "Skirmish" with a time limit of 00:05.
inline WalkScript WalkToHostedShortSkirmish() {
    WalkScript walk = WalkToPublicSkirmishSettings();
    walk.Keys(610, {kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyEnter})  // "Time Limit"
        // The seconds' "+" five times.
        .Keys(700, {kKeyUp, kKeyUp, kKeyRight, kKeyRight, kKeyEnter, kKeyEnter, kKeyEnter, kKeyEnter, kKeyEnter,
                    kKeyEscape})
        .Keys(850, {kKeyDown, kKeyEnter});                               // "Host"
    return walk;
}

class MenuWalks : public GameProcesses {
public:
    ~MenuWalks() { End(); }

    // profile's game walked by the input from the start screen for at most
    // frames polls; extra variables go over the run's; arguments are its command line.
    PipedProcess& Walk(const std::string& profile, const std::string& input, int32_t frames,
                       const std::map<std::string, std::string>& extra = {},
                       const std::vector<std::string>& arguments = {}) {
        const std::string script = home / (profile + "-walk.txt");
        OsWriteFile(script, input.data(), input.size());
        std::map<std::string, std::string> environment = {
            {"KELTO_INPUT_SCRIPT", script},
            {"KELTO_MENU_TRACE", home / (profile + "-trace.txt")},
            {"KELTO_QUIT_AFTER_FRAMES", std::to_string(frames)},
        };
        for (const auto& [name, value] : extra)
            environment[name] = value;
        processes.push_back(Start(profile, environment, KELTO_SIM_BINARY, arguments));
        return *processes.back();
    }

    // A walk whose script waits at each hold's poll until the walker's trace
    // shows the hold's text (after the previous hold's), however long the
    // other processes take; frames bounds its passes, held ones included.
    PipedProcess& HeldWalk(const std::string& profile, const WalkScript& input,
                           const std::vector<std::pair<int32_t, std::string>>& holds, int32_t frames) {
        std::string lines;
        for (const auto& [poll, text] : holds)
            lines += std::to_string(poll) + " " + text + "\n";
        const std::string path = home / (profile + "-holds.txt");
        OsWriteFile(path, lines.data(), lines.size());
        return Walk(profile, input.Text(), frames, {{"KELTO_SIM_HOLD", path}});
    }

    // A game of profile started as GameProcesses does (paced), kept with the walkers.
    PipedProcess& Game(const std::string& profile, const std::map<std::string, std::string>& extra) {
        processes.push_back(Start(profile, extra));
        return *processes.back();
    }

    std::string Trace(const std::string& profile) { return ReadText(home / (profile + "-trace.txt")); }
    std::vector<std::string> Events(const std::string& profile) { return TraceEvents(Trace(profile)); }

    // True once a line of profile's trace holds part, within seconds.
    bool WaitForTrace(const std::string& profile, const std::string& part, double seconds = 60) {
        return WaitFor([&] { return Trace(profile).find(part) != std::string::npos; }, seconds);
    }

    // True once profile's game is past its engine's start-up. Games of one
    // data folder start one at a time: a start that finds another's start-up
    // marker takes it for a crashed start and falls back to the default display.
    bool WaitForStart(const std::string& profile, double seconds = 60) {
        return WaitForTrace(profile, " state ", seconds);
    }

    // Logs, standard errors and traces of the profiles, for a failure's message.
    std::string All(const std::vector<std::string>& names) {
        std::string all = Everything(names);
        for (const std::string& name : names)
            all += "--- " + name + " trace\n" + Trace(name);
        return all;
    }

    // Ends every process still running.
    void End() {
        for (auto& process : processes)
            if (process->Wait(0) == PipedProcess::kStillRunning) {
                process->Signal(SIGKILL);
                process->Wait(10);
            }
    }

    std::vector<std::unique_ptr<PipedProcess>> processes;
};
