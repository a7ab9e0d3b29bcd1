#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/core/ptr_array.h"

constexpr int32_t kSequenceFileVersion = 39;
constexpr size_t kSequenceNameSize = 32;             // level and file names, terminator included
constexpr size_t kSequenceDescriptionSize = 1024;
constexpr size_t kSequenceMaxFileBytes = 1u << 20;   // a sequence file larger than this is not read

// One name of a sequence's lists.
struct SequenceName {
    char text[kSequenceNameSize];  // at most 31 characters, zero-terminated
};

// A sequence (level collection): the ordered level names of "Sequence.seq",
// its description and identity, and the names of the levels completed.
//
// Stand-in: only what the state switch and the game object use (reading the
// sequence file, level names and lookups); writing, editing, validation and
// progress come with the sequences' own change, so LoadProgress loads
// nothing yet.
class CLevelCollection {
public:
    explicit CLevelCollection(const std::string& name);
    ~CLevelCollection();
    CLevelCollection(const CLevelCollection&) = delete;
    CLevelCollection& operator=(const CLevelCollection&) = delete;

    // Empties the lists, the names, the description and the identity;
    // single-player again.
    void Reset();

    // Reads "Sequence.seq" at the path into the cleared collection; name
    // (".rcf" taken off) becomes its file name. 1 when the file was read
    // (also when it ended inside a block); 0 for an empty path, a name of 32
    // or more characters, or a file that cannot be read.
    uint32_t ReadSequenceFile(const std::string& path, const std::string& name);
    // The sequence's completed levels from "progress.bin"; 1 when loaded or
    // when there is nothing to load.
    uint32_t LoadProgress(uint32_t skip, uint32_t autoComplete, uint32_t* newLevels);

    int32_t GetLevelCount() const { return levelNames.GetCount(); }
    // 1 and the name copied (cut to the buffer) for an index in the list; 0
    // otherwise, or for a null or empty buffer.
    uint32_t GetLevelName(int32_t index, char* buffer, size_t size) const;
    // Index of the first level of exactly that name; -1 when none.
    int32_t FindLevel(const char* name) const;
    // 0 for a negative index (-1: none); 1 at or past the end of the list;
    // otherwise 1 when the level's name is among the completed ones.
    uint32_t IsLevelUnlocked(int32_t index) const;

    // The Workshop item id: the identity's digits after its leading '1'; 0
    // when the collection is not from the Workshop or the digits are no
    // decimal number of 64 bits.
    uint64_t GetWorkshopItemId() const;

    NX_CPtrArray levelNames{3};        // owned SequenceName, in play order
    NX_CPtrArray completedLevels{5};   // owned SequenceName, in the order completed
    std::string fileName;              // its folder name or container name without ".rcf"
    std::string displayName;           // name of a packed sequence; empty for a local one
    char description[kSequenceDescriptionSize] = {};
    uint32_t singleplayer = 1;
    uint32_t builtIn = 0;              // 1 when the identity begins with '2'
    uint32_t workshop = 0;             // 1 when the identity begins with '1'
    uint32_t contentChecksum = 0;      // last word of the Workshop container it came from
    std::string identity;              // '1' + Workshop item id, or '2' + a name; empty for none
};
