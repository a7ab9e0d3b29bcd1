#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/core/ptr_array.h"

class ByteWriter;
struct LevelHeader;

// "Sequence.seq": u32 version, then tagged blocks (u32 tag, its data) until
// the end of the file. Little-endian, no padding, no checksum.
constexpr int32_t kSequenceFileVersion = 39;
// Before this version level names are fixed 64-byte fields, from it counted texts.
constexpr int32_t kSequenceCountedNamesVersion = 39;
constexpr size_t kSequenceNameSize = 32;             // level and file names, terminator included
constexpr size_t kSequenceDescriptionSize = 1024;
constexpr size_t kSequenceMaxFileBytes = 1u << 20;   // a sequence file larger than this is not read
constexpr int32_t kSequenceMaxLevels = 100;          // levels AddLevel lets a sequence hold
// An identity is '1' + a 64-bit decimal or '2' + a name; a longer stored
// block is skipped rather than allocated.
constexpr size_t kSequenceMaxIdentityBytes = 256;
// Bytes of line 1 of "WorkshopItem.txt" that packing keeps (its buffer less the terminator).
constexpr size_t kWorkshopIdBufferSize = 256;

enum SequenceBlockTag : uint32_t {
    kSequenceTagDescription = 0,   // counted text
    kSequenceTagLevels = 1,        // u32 count, then the names
    kSequenceTagDisplayName = 2,   // counted text; written only when packing
    kSequenceTagLegacyText = 3,    // counted bytes, skipped
    kSequenceTagSingleplayer = 4,  // u32; written only when packing
    kSequenceTagIdentity = 5,      // u32 size, the bytes; written only when packing
    kSequenceTagLegacyWords = 6,   // 8 bytes, skipped
};

// The file name that no packed sequence may carry, besides the built-in ones.
inline constexpr const char* kMainMenuCollectionName = "MainMenu";

// One name of a sequence's lists.
struct SequenceName {
    char text[kSequenceNameSize];  // at most 31 characters, zero-terminated
};

// A sequence (level collection): the ordered level names of "Sequence.seq",
// its description and identity, and the names of the levels completed. It
// comes from a built-in container (identity "2..."), a local mod item folder,
// or an installed Workshop container (identity "1" + item id).
class CLevelCollection {
public:
    explicit CLevelCollection(const std::string& name);
    ~CLevelCollection();
    CLevelCollection(const CLevelCollection&) = delete;
    CLevelCollection& operator=(const CLevelCollection&) = delete;

    // Empties the lists, the names, the description and the identity;
    // single-player again.
    void Reset();
    void ClearIdBlob();
    void ClearCompleted();

    // Progress in "progress.bin" (one record per sequence, found by the
    // identity): the completed levels of this sequence.
    // skip (or a multiplayer sequence): 1 at once. A damaged file is moved
    // aside, the list cleared and 0 answered; a valid one gives this
    // sequence's names. autoComplete then marks the levels from the first
    // that need no playthrough and saves (its answer). newLevels, when given,
    // gets the levels added since the record was written.
    uint32_t LoadProgress(uint32_t skip, uint32_t autoComplete, uint32_t* newLevels);
    // 1 when the file was written: this sequence's record replaces its old
    // one in place, or stands before all others when new; the other records
    // stay as they were. A damaged file is kept aside first and the new one
    // holds the settings block and this record; a newer version's file, or a
    // damaged one that cannot be moved, is never written over (0, logged).
    uint32_t SaveProgress();
    // 1 in modding mode, in multiplayer, and at or past the end of the list;
    // 0 for a negative index or a level whose header cannot be read (the
    // header goes to outHeader when given); otherwise 1 when the level's
    // name is among the completed ones.
    uint32_t IsLevelUnlocked(int32_t index, LevelHeader* outHeader = nullptr) const;
    // Marks the level and the ones after it up to the next that requires a
    // playthrough (unreadable ones are passed over); no name twice. Answers
    // the number marked, the sequence's last level not counted.
    uint32_t MarkLevelCompleted(int32_t index);
    // The level of that index was won (nothing in modding mode). Marks it;
    // outUnlocked (when given) gets 1 when a further level or sequence
    // opened; winning the last level of "Basics" opens "Outer Reach". Saves
    // whenever the completed list grew: 1, or SaveProgress's 0.
    uint32_t OnLevelCompleted(int32_t index, uint32_t* outUnlocked);
    // The record as the file stores it; nothing without an identity or a
    // completed level.
    void WriteProgressRecord(std::vector<uint8_t>& out) const;
    // Walks the records of the area one after another, by their own fields
    // (a record that does not fit the area ends the walk). Finds this
    // sequence's first record: answers its completed count and gives its
    // bytes [outStart, outEnd) and its level count; with loadNames the
    // completed list becomes its names (cleared first, also when none is
    // found). Not found: 0, outStart = outEnd = areaSize, level count 0.
    uint32_t ParseProgressRecord(uint32_t loadNames, const uint8_t* area, size_t areaSize, size_t* outStart,
                                 size_t* outEnd, uint32_t* outLevelCount);

    int32_t GetLevelCount() const { return levelNames.GetCount(); }
    // 1 and the name copied (cut to the buffer) for an index in the list; 0
    // otherwise, or for a null or empty buffer.
    uint32_t GetLevelName(int32_t index, char* buffer, size_t size) const;
    // Index of the first level of exactly that name; -1 when none.
    int32_t FindLevel(const char* name) const;
    // The display name when there is one, else the file name.
    std::string GetDisplayName() const;
    const char* GetIdBlob() const { return identity.c_str(); }
    uint32_t GetIdBlobSize() const { return uint32_t(identity.size()); }
    // The Workshop item id: the identity's digits after its leading '1'; 0
    // when the collection is not from the Workshop or the digits are no
    // decimal number of 64 bits.
    uint64_t GetWorkshopItemId() const;
    // 1 for an empty sequence; else 0 when the first level's header (from the
    // mod item folder) allows more than one player or holds a team layout.
    uint32_t IsSingleplayer() const;
    // 1 when every level of the mod item is playable and the kinds fit
    // together. outCode gets the ResultCode: 27 no levels, 28 a level not
    // checked (its name to outLevel), 29 single- and multiplayer levels
    // mixed, 30 more than one multiplayer level, 61 fine.
    uint32_t Validate(int32_t* outCode, std::string* outLevel = nullptr) const;

    // The editing operations change the list and, with save, rewrite
    // "Sequence.seq" at its default path. Each answers 1 when it was done (and
    // saved, when asked), 0 when refused; a failed save puts the list back as
    // it was, so the collection and its file never disagree.
    // Inserts before index, -1 appends; refused for a null or empty name
    // (the file could not keep it) or one of 32 characters or more, a full
    // sequence, or an index outside -1..count.
    uint32_t AddLevel(const char* name, int32_t index, uint32_t save);
    uint32_t RemoveLevel(int32_t index, uint32_t save);
    uint32_t RenameLevel(int32_t index, const char* name, uint32_t save);
    // One step up or down; with toEnd to the top or the bottom. The first
    // level does not move up, the last not down (answer 0, nothing written).
    uint32_t MoveLevel(int32_t index, uint32_t up, uint32_t save, uint32_t toEnd);

    // Reads "Sequence.seq" at the path into the cleared collection; name
    // (".rcf" taken off) becomes its file name. 1 when the file was read
    // (also when it ended inside a block); 0 for an empty path, a name of 32
    // or more characters, a file that cannot be read, or a version newer
    // than this game's. outCode, when given, gets 61, 45 (unreadable) or 53
    // (newer version).
    uint32_t ReadSequenceFile(std::string path, std::string name, int32_t* outCode = nullptr);
    // The tagged blocks of a sequence file's bytes into the collection as it
    // stands; 61, or 53 for a version newer than this game's.
    int32_t ReadSequenceBytes(std::span<const uint8_t> bytes);
    // The blocks that every save holds: the version, the description and the levels.
    void WriteSequenceBlocks(ByteWriter& writer) const;
    // Saves "Sequence.seq" at the path ("" = the mod item's). With package,
    // also the display name, the identity from "WorkshopItem.txt" and the
    // single-player flag. 61 written; 13 a reserved name with package; 26 the
    // file could not be saved or there is no usable Workshop item id. A
    // failure leaves the old file as it was.
    int32_t WriteSequenceFile(const std::string& path, uint32_t package);
    // Saves "WorkshopItem.txt" of the mod item with the item id; 1 written.
    uint32_t WriteWorkshopIdFile(uint64_t itemId) const;
    // Line 1 of the mod item's "WorkshopItem.txt" (a CR or LF ends it) into
    // buffer, cut to capacity - 1 and zero-terminated; answers the line's
    // length. A line longer than the buffer leaves it all zeros (the length
    // is still answered); no file answers 0.
    size_t ReadWorkshopIdFile(char* buffer, size_t capacity) const;

    NX_CPtrArray levelNames{3};        // owned SequenceName, in play order
    NX_CPtrArray completedLevels{5};   // owned SequenceName, in the order completed
    std::string fileName;              // its folder name or container name without ".rcf"; < 32 characters
    std::string displayName;           // name of a packed sequence (<= 31 characters); empty for a local one
    char description[kSequenceDescriptionSize] = {};
    uint32_t singleplayer = 1;
    uint32_t builtIn = 0;              // 1 when the identity begins with '2'
    uint32_t workshop = 0;             // 1 when the identity begins with '1'
    uint32_t contentChecksum = 0;      // last word of the Workshop container it came from; 0 otherwise
    std::string identity;              // '1' + Workshop item id, or '2' + a name; empty for none

private:
    std::vector<SequenceName> CopyLevelNames() const;
    // With save, writes the file; when that fails the names go back to before.
    uint32_t SaveEdit(uint32_t save, const std::vector<SequenceName>& before);
};

// The decimal Workshop item id of a text; 0 when it is empty, holds anything
// but digits, or does not fit 64 bits.
uint64_t ParseWorkshopItemId(const char* text, size_t length);

// The largest Workshop package (the container with its levels and scripts).
constexpr int64_t kWorkshopPackageLimit = 10485760;
