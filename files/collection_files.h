#pragma once
#include <cstdint>
#include <string>

class CLevelCollection;
struct LevelHeader;

// Where a sequence's files are, whether they are there, and the small reads
// made of them before a level is loaded.

constexpr int32_t kBuiltInCollectionCount = 3;
// The game's own sequences, by index; "Skirmish" is the multiplayer one.
inline constexpr const char* kBuiltInCollectionNames[kBuiltInCollectionCount] = {"Basics", "Outer Reach",
                                                                                 "Skirmish"};

// Index of the built-in sequence of exactly that name; kBuiltInCollectionCount when none.
int32_t FindBuiltInCollection(const std::string& name);
// 1 when the name is a built-in sequence's, letter case aside; with
// withExtension the names are compared with ".rcf" appended.
uint32_t IsBuiltInCollectionName(const std::string& name, uint32_t withExtension);

// The container of an installed Workshop sequence: the item's install folder
// + "/" + file name + ".rcf". "" for no collection, one not from the
// Workshop, item id 0, an item not installed, or no online object.
std::string GetCollectionFilePath(const CLevelCollection* collection);
// 1 when the sequence's files are present: always for a built-in one; for a
// Workshop one when its container holds a "Sequence.seq" (extracted through
// the game's container reader, whose parts are deleted again); for a local
// one when its mod item folder exists.
uint32_t CollectionHasSequence(const CLevelCollection* collection);

// The name of a level's online score table: "%s - %s" of the sequence's
// display name and the level for a built-in sequence, "%llu - %s" of the
// Workshop item id and the level for a Workshop one; "" for a local
// sequence, no sequence or no level.
std::string FormatWorkshopEntryName(const CLevelCollection* collection, const char* levelName);

// The file's last 32-bit word (a container's checksum): answers 4 with the
// word, or 0 with word 0 when the path names no regular file of 4 bytes or more.
uint32_t ReadFileLastWord(const std::string& path, uint32_t& word);
// ReadFileLastWord of the sequence's Workshop container.
uint32_t ReadCollectionFileWord(const CLevelCollection* collection, uint32_t& word);
// ReadFileLastWord of a built-in sequence's container, extracted from the
// resource container for the read and deleted again.
uint32_t ReadBuiltInCollectionWord(const std::string& name, uint32_t& word);

// Level files larger than this are not read.
constexpr size_t kMaxLevelFileBytes = size_t(64) << 20;
// Fills header from the level file's tagged header; 1, or 0 for an empty
// path, no header, or a file that is missing, not a regular file or too large.
uint32_t ReadLevelHeaderFile(const std::string& path, LevelHeader* header);
