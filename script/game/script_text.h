#pragma once
#include <string>

// The game's copy of one script file of a level: its name and whole text.
// Reading it from a file comes with the script texts' own change.
class CScriptText {
public:
    explicit CScriptText(std::string scriptName) : name(std::move(scriptName)) {}
    ~CScriptText() { Clear(); }

    void Clear() {
        name.clear();
        text.clear();
    }

    std::string name;  // the script's name (its file name in the level folder)
    std::string text;  // the whole file content, byte for byte
};
