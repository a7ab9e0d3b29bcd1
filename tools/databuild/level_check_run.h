#pragma once
#include <memory>
#include <string>

#include "tools/databuild/level_description.h"

class HeadlessHost;

// The editor's critical level check for the levels the builder compiles, as a
// save runs it: each level is opened in a real editor of a headless game,
// one game for every level the builder checks. The game lives in a
// temporary folder of its own, removed at the end.
class CriticalLevelCheck {
public:
    CriticalLevelCheck();
    ~CriticalLevelCheck();
    CriticalLevelCheck(const CriticalLevelCheck&) = delete;
    CriticalLevelCheck& operator=(const CriticalLevelCheck&) = delete;

    // The check of the level of that name, for CompileLevelDescription.
    LevelCheck For(const std::string& levelName);

private:
    std::vector<LevelFinding> Run(const CompiledLevel& level, const std::string& levelName, std::string& failure);

    std::string folder;
    std::unique_ptr<HeadlessHost> host;
    std::string startFailure;  // why the game could not start; empty when it runs
};
