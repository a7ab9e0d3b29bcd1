#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Largest script file read, by the script modules and the level loader
// alike; a bigger one (from a stranger's level) is refused rather than read
// into memory whole.
constexpr size_t kMaxScriptFileSize = size_t(1) << 20;

// The game's copy of one script file of a level: its name and whole text.
// The level loader makes one per script file; the level state keeps them and
// finds them by name.
class CScriptText {
public:
    explicit CScriptText(std::string scriptName) : name(std::move(scriptName)) {}
    ~CScriptText() { Clear(); }

    // Reads the file whole, byte for byte (NUL bytes included). 1 on
    // success; 0 when it cannot be opened or read, or is larger than
    // kMaxScriptFileSize, and then the text is left as it was.
    uint32_t Load(const std::string& path);
    void Clear() {
        name.clear();
        text.clear();
    }

    std::string name;  // the script's name (its file name in the level folder)
    std::string text;  // the whole file content, byte for byte
};
