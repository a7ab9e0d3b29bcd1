#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

class CLevelCollection;
struct LevelHeader;

// A packed level's scripts are listed in its "scripts.inf": one entry name a
// line, each ended by a line feed (a carriage return before it belongs to the
// line end); bytes after the last line feed are no entry.
constexpr size_t kScriptListMaxBytes = 1u << 20;
// Names of one line in order. False when a line is too long to name a
// container entry (the names before it are kept).
bool ParseScriptList(std::span<const uint8_t> bytes, std::vector<std::string>& names);

// The header of one level of a sequence, for the menus and the sequence code:
// with moddingMode from the mod item folder, else from the sequence's
// container (built-in or installed Workshop item), through the game's header
// cache. 1 when out was filled, 0 otherwise.
uint32_t ReadCollectionLevelHeader(const CLevelCollection* collection, const char* levelName, uint32_t moddingMode,
                                   LevelHeader* out);
