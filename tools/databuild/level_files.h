#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "files/level_collection.h"
#include "tools/databuild/generated.h"

// The built-in sequences are text descriptions below data/levels/ (its
// README gives their words): per sequence a folder holding "sequence.txt"
// (name, description, levels in play order) and per level a folder of the
// level's name with its "level.txt" and its scripts. Each sequence becomes
// the container "LevelCollections\<name>.rcf" holding "Sequence.seq" and,
// per level, "<level>\<level>.lvl", its "scripts.inf" and the scripts the
// description lists; the descriptions themselves are never packed.

// The descriptions' folder of the source tree.
std::string BuiltInLevelsFolder();

class CriticalLevelCheck;

// Compiles every sequence below the folder, each level through the critical
// level check (check, or one of its own), which sets its "check passed"
// byte. Answers false, with "file:line: reason" on standard error, when a
// description cannot be compiled, a level fails a critical rule of the
// check or a container cannot be made; nothing is appended then.
bool AppendLevelFiles(std::vector<GeneratedFile>& files, const std::string& levelsFolder = BuiltInLevelsFolder(),
                      CriticalLevelCheck* check = nullptr);

// The names of a built-in sequence's levels, in play order, as its description lists them.
std::vector<std::string> BuiltInLevelNames(const std::string& sequence,
                                           const std::string& levelsFolder = BuiltInLevelsFolder());

// A built-in sequence packed as an installed Workshop item holds it: the
// container "<name>.rcf" of the same entries, whose "Sequence.seq" names
// the item ('1' and the item id) instead of the built-in identity. Empty,
// with the reason on standard error, when the sequence is unknown or cannot
// be compiled, or the package passes the store's limit.
std::vector<uint8_t> PackWorkshopSequence(const std::string& name, uint64_t itemId,
                                          const std::string& levelsFolder = BuiltInLevelsFolder());
// Writes that package into the item's install folder (made when missing).
bool WriteWorkshopPackage(const std::string& name, uint64_t itemId, const std::string& installFolder,
                          const std::string& levelsFolder = BuiltInLevelsFolder());

// The level templates that new levels of the modding screens start from are
// level descriptions below data/templates/, one folder per template with its
// "level.txt" and scripts. Each becomes "LevelTemplates\<name>.rcf" holding
// "<name>.lvl", "scripts.inf" and the scripts, as a level folder holds them.
std::string LevelTemplatesFolder();
// Templates go through the critical check as levels do.
bool AppendLevelTemplates(std::vector<GeneratedFile>& files,
                          const std::string& templatesFolder = LevelTemplatesFolder(),
                          CriticalLevelCheck* check = nullptr);
