#pragma once
#include <cstdint>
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

// Compiles the description text of the named level; path only names it in
// messages. False, with "path:line: reason" in error, when the description
// names something it does not define, repeats a name, exceeds a limit of the
// level format or gives a value its property cannot hold: the game never
// meets a level its own editor could not save.
bool CompileLevelDescription(const std::string& path, const std::string& text, const std::string& levelName,
                             CompiledLevel& level, std::string& error);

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
