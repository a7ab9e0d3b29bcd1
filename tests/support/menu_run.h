#pragma once
// The real program walked through its menus with recorded input: its run in
// a home folder, and the lines of the menu trace it leaves.
#include <cstdint>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/folders.h"
#include "files/folder_tree.h"
#include "menus/help_texts.h"
#include "platform/os/files.h"
#include "tests/support/sim_process.h"
#include "tests/support/temp_dir.h"

// The lines of the trace without their frame numbers.
inline std::vector<std::string> TraceEvents(const std::string& trace) {
    std::vector<std::string> out;
    std::istringstream lines(trace);
    std::string line;
    while (std::getline(lines, line))
        out.push_back(line.substr(line.find(' ') + 1));
    return out;
}

// True when every expected line occurs, in this order; the first one missing
// goes to missing when given.
inline bool InOrder(const std::vector<std::string>& events, const std::vector<std::string>& expected,
                    std::string* missing = nullptr) {
    size_t next = 0;
    for (const std::string& event : events)
        if (next < expected.size() && event == expected[next])
            next++;
    if (next < expected.size() && missing)
        *missing = expected[next];
    return next == expected.size();
}

// A recorded key walk on a pad: the arrows are the d-pad, Enter and the
// blank the A button, Escape the B button; the wheel stays the mouse's. In
// the polls [levelFrom, levelTo) of play, right steers with the stick and
// Escape is Start, which pauses.
inline std::string PadWalk(const std::string& keys, int32_t levelFrom = 0, int32_t levelTo = 0) {
    std::istringstream in(keys);
    std::string line;
    std::getline(in, line);
    std::string out = line + "\n0 pad attach \"Xbox Controller\"\n";
    const std::map<int32_t, std::string> hats = {{200, "0"}, {205, "9000"}, {208, "18000"}, {203, "27000"}};
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string frame, command, state;
        int32_t code = 0;
        words >> frame >> command >> code >> state;
        if (command != "key") {
            out += line + "\n";
            continue;
        }
        const int32_t poll = std::stoi(frame);
        const bool down = state == "down";
        const bool inLevel = poll >= levelFrom && poll < levelTo;
        std::string pad;
        if (inLevel && code == 205)
            pad = down ? "axis x 450" : "axis x 0";
        else if (inLevel && code == 1)
            pad = "button 7 " + state;
        else if (hats.count(code))
            pad = down ? "hat " + hats.at(code) : "hat -1";
        else
            pad = "button " + std::string(code == 1 ? "1 " : "0 ") + state;
        out += frame + " pad 0 " + pad + "\n";
    }
    return out;
}

// The mouse from the start screen into the browser of "Singleplayer": a
// click leaves the start screen, a first motion shows the pointer on the
// focused item ("Singleplayer" at (0, 240)), a click chooses it. Moves of
// 1.5 GUI units a count (down positive) follow from poll 380 on.
inline const std::string kMouseToSingleplayer = R"(kelto-input 1
300 button 0 down
301 button 0 up
320 mouse 1 0
340 button 0 down
341 button 0 up
)";

// The user folder the program made in the home ("" before its first run).
inline std::string FindUserFolder(const TempDir& home) {
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home / "Documents", error))
        if (entry.path().filename() == "settings.bin")
            return entry.path().parent_path().string();
    return "";
}

// Runs the program headless in the home with the recorded input for the
// frames, as the store profile's user, in a level first when one is given;
// its trace goes to home/trace.txt, its standard error to home/errors.txt.
// Its exit code.
inline int RunMenuProgram(const TempDir& home, const std::string& input, const char* frames, const char* profile,
                          const char* playLevel = nullptr, const std::map<std::string, std::string>& extra = {}) {
    const std::string walk = home / "walk.txt";
    if (!OsWriteFile(walk, input.data(), input.size()))
        return -1;
    std::map<std::string, std::string> variables = {
        {"KELTO_HEADLESS", "1"},
        {"KELTO_INPUT_SCRIPT", walk},
        {"KELTO_QUIT_AFTER_FRAMES", frames},
        {"KELTO_MENU_TRACE", home / "trace.txt"},
        {"KELTO_STORE_PROFILE", profile},
        {"KELTO_LOBBY_START", "0"},
        {"XDG_DOCUMENTS_DIR", home / "Documents"},
        {"XDG_DATA_HOME", home / "data"},
    };
    if (playLevel)
        variables["KELTO_PLAY_LEVEL"] = playLevel;
    for (const auto& [name, value] : extra)
        variables[name] = value;
    SimProcess process(KELTO_SIM_BINARY, variables, home / "errors.txt");
    return process.Wait();
}

// The user of the folder has switched the modding screens' help texts off,
// so that recorded walks meet no help dialog; true when written. The engine's
// folders are unset afterwards.
inline bool SwitchHelpTextsOff(const std::string& userFolder, const std::string& dataFolder) {
    SetEngineFolders(userFolder, dataFolder);
    HelpTextFlags flags;
    flags.off = 1;
    bool damaged = false;
    const bool written = WriteHelpTextFlags(HelpTextsFilePath(), flags, damaged);
    SetEngineFolders("", "");
    return written;
}
