#pragma once
// The play tests compile their small levels with the builder's compiler and
// play them as if the level check had passed: what the check finds is tested
// on the editor's and the builder's own fixtures, not here.
#include <string>
#include <vector>

#include "tools/databuild/level_description.h"

inline LevelCheck PlayedAsChecked() {
    return [](const CompiledLevel&, std::string&) { return std::vector<LevelFinding>{}; };
}
