#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The built-in levels are text descriptions that an author reads and edits
// (data/levels/README.md gives the words); the builder compiles each into the
// level file the editor would save, with the game's own writers, giving out
// every id itself.

// A level's script, as its description lists it.
struct ListedScript {
    std::string name;  // entry name beside the level file, e.g. "Startup.txt"
    int32_t line;      // the description's line that lists it
};

// A compiled level: its file and its scripts in the order "scripts.inf" lists them.
struct CompiledLevel {
    std::vector<uint8_t> file;
    std::vector<ListedScript> scripts;
};

// A critical line of the level check on a compiled level: its text and the
// object it names (the report's target and object).
struct LevelFinding {
    uint32_t target;
    uint32_t object;
    std::string text;
};
// Runs the editor's critical level check on a compiled level (its header's
// "check passed" byte still 0): the findings, none when it passes; failure
// says why the check itself could not run.
using LevelCheck = std::function<std::vector<LevelFinding>(const CompiledLevel& level, std::string& failure)>;

// Compiles the description text of the named level; path only names it in
// messages. False, with "path:line: reason" in error, when the description
// names something it does not define, repeats a name, exceeds a limit of the
// level format or gives a value its property cannot hold: the game never
// meets a level its own editor could not save. With a check, the level's
// "check passed" byte is what the check found: 1 when no critical rule
// fails; else the level keeps 0 and the answer is false, error naming each
// finding as "path:line: text (a critical rule of the level check)". Without
// one the byte is 0: the game does not play such a level.
bool CompileLevelDescription(const std::string& path, const std::string& text, const std::string& levelName,
                             CompiledLevel& level, std::string& error, const LevelCheck& check = {});

// A sequence's description: its name, the menu's description of it, and its
// levels in play order.
struct SequenceDescription {
    std::string name;
    std::string description;
    std::vector<std::string> levels;
    std::vector<int32_t> levelLines;  // the line naming each level
};
bool ParseSequenceDescription(const std::string& path, const std::string& text, SequenceDescription& sequence,
                              std::string& error);
