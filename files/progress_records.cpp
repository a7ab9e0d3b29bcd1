// The sequences' records in "progress.bin" and the completion of levels.
#include <algorithm>
#include <cstring>

#include "engine/core/log.h"
#include "files/collection_files.h"
#include "files/level_collection.h"
#include "files/level_file.h"
#include "files/level_header.h"
#include "files/progress_settings.h"
#include "game/game.h"

namespace {

// Closes each record. ReadRecord refuses a record without it, which also catches lengths that fit
// the area but lead to the wrong place.
constexpr uint8_t kRecordEndMark = 10;

// Without a game object both questions are answered with no, so tools follow the ordinary sequence
// rules.
bool IsModdingGame() { return g_Game && g_Game->userSequence; }
bool IsMultiplayerGame() { return g_Game && g_Game->multiplayer; }

// The game object's settings block; without one (a tool, a test) the defaults.
ProgressSettings CurrentProgressSettings() { return g_Game ? g_Game->progressSettings : DefaultProgressSettings(); }

// Lowest byte first on every platform, the order TakeWord expects: 258 becomes the bytes 2, 1, 0,
// 0.
void AppendWord(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(uint8_t(value >> shift));
}

// Reads a word at `at` when four bytes remain before `end`; moves past it.
bool TakeWord(const uint8_t* area, size_t end, size_t& at, uint32_t& value) {
    // Comparing the remainder avoids an overflow of at + 4, but needs `at` never to be past `end`;
    // ReadRecord keeps to that by checking each length before it moves on.
    if (end - at < 4)
        return false;
    value = uint32_t(area[at]) | uint32_t(area[at + 1]) << 8 | uint32_t(area[at + 2]) << 16 |
            uint32_t(area[at + 3]) << 24;
    at += 4;
    return true;
}

bool ContainsName(const NX_CPtrArray& list, const char* name) {
    for (int32_t i = 0; i < list.GetCount(); i++)
        if (std::strncmp(list.Get<SequenceName>(i)->text, name, kSequenceNameSize) == 0)
            return true;
    return false;
}

// Appends a name (its first 31 characters) unless it is empty or already there.
void AddCompleted(NX_CPtrArray& list, const char* text, size_t length) {
    // The length may come straight from the file, so it is cut to what the field holds: a stored
    // 40 gives at most 31 characters, and the zeroed last byte remains as terminator.
    length = strnlen(text, std::min(length, kSequenceNameSize - 1));
    if (length == 0)
        return;
    auto* name = new SequenceName{};
    std::memcpy(name->text, text, length);
    // The comparison uses the shortened name, so two names that agree in their first 31 characters
    // count as one. A name the list does not take is still owned here and must be freed.
    if (ContainsName(list, name->text) || !list.Add(name))
        delete name;
}

// One record of the area, walked by its own fields.
struct RecordView {
    size_t start = 0;
    size_t end = 0;  // just past the end mark
    size_t identityAt = 0;
    uint32_t identitySize = 0;
    uint32_t levelCount = 0;
    uint32_t completedCount = 0;
    size_t namesAt = 0;
};

// The record at `at`; false when it does not fit the area (or lacks its end mark).
bool ReadRecord(const uint8_t* area, size_t size, size_t at, RecordView& record) {
    record = RecordView{};
    record.start = at;
    if (!TakeWord(area, size, at, record.identitySize) || size - at < record.identitySize)
        return false;
    record.identityAt = at;
    at += record.identitySize;
    if (!TakeWord(area, size, at, record.levelCount) || !TakeWord(area, size, at, record.completedCount))
        return false;
    record.namesAt = at;
    // A huge count cannot keep this loop running: each name takes at least its four length bytes,
    // so the walk fails as soon as the area is used up.
    for (uint32_t i = 0; i < record.completedCount; i++) {
        uint32_t length = 0;
        if (!TakeWord(area, size, at, length) || size - at < length)
            return false;
        at += length;
    }
    if (at >= size || area[at] != kRecordEndMark)
        return false;
    record.end = at + 1;
    return true;
}

}  // namespace

// Layout: identity size and bytes, level count, completed count, each name with its length, end
// mark. A 3-byte identity with the single completed level "abc" takes 4 + 3 + 4 + 4 + 4 + 3 + 1 =
// 23 bytes. Nothing is appended without an identity or a completed level.
void CLevelCollection::WriteProgressRecord(std::vector<uint8_t>& out) const {
    if (identity.empty() || completedLevels.GetCount() == 0)
        return;
    AppendWord(out, uint32_t(identity.size()));
    out.insert(out.end(), identity.begin(), identity.end());
    AppendWord(out, uint32_t(levelNames.GetCount()));
    // The count says what follows, so empty names are neither written nor counted.
    uint32_t written = 0;
    for (int32_t i = 0; i < completedLevels.GetCount(); i++)
        written += completedLevels.Get<SequenceName>(i)->text[0] != '\0' ? 1 : 0;
    AppendWord(out, written);
    for (int32_t i = 0; i < completedLevels.GetCount(); i++) {
        const char* name = completedLevels.Get<SequenceName>(i)->text;
        const size_t length = strnlen(name, kSequenceNameSize - 1);
        if (length == 0)
            continue;
        AppendWord(out, uint32_t(length));
        out.insert(out.end(), name, name + length);
    }
    out.push_back(kRecordEndMark);
}

// Finds the first record with this sequence's identity and returns its stored completed count,
// whether or not the names are loaded. When there is none, it returns 0, with both positions at
// areaSize and a level count of 0. With loadNames the old list is cleared before the search, so it
// ends up empty if no record matches.
uint32_t CLevelCollection::ParseProgressRecord(uint32_t loadNames, const uint8_t* area, size_t areaSize,
                                               size_t* outStart, size_t* outEnd, uint32_t* outLevelCount) {
    if (loadNames)
        ClearCompleted();
    size_t start = areaSize, end = areaSize;
    uint32_t levelCount = 0, completed = 0;
    RecordView record;
    // The search ends at the first record that does not fit, since the start of the next one is
    // then unknown.
    for (size_t at = 0; area && !identity.empty() && at < areaSize && ReadRecord(area, areaSize, at, record);
         at = record.end) {
        if (record.identitySize != identity.size() ||
            std::memcmp(area + record.identityAt, identity.data(), identity.size()) != 0)
            continue;
        start = record.start;
        end = record.end;
        levelCount = record.levelCount;
        completed = record.completedCount;
        size_t name = record.namesAt;
        for (uint32_t i = 0; loadNames && i < record.completedCount; i++) {
            uint32_t length = 0;
            // The result needs no check: ReadRecord has already walked these same lengths within
            // the area.
            TakeWord(area, areaSize, name, length);
            AddCompleted(completedLevels, reinterpret_cast<const char*>(area + name), length);
            name += length;
        }
        break;
    }
    if (outStart)
        *outStart = start;
    if (outEnd)
        *outEnd = end;
    if (outLevelCount)
        *outLevelCount = levelCount;
    return completed;
}

uint32_t CLevelCollection::SaveProgress() {
    std::vector<uint8_t> old;
    if (!TakeProgressRecordsForWrite(old))
        return 0;
    std::vector<uint8_t> area;
    area.reserve(old.size() + 64);
    // This sequence's record takes the place of its first old one (any
    // later copy goes); a sequence seen first stands before all others.
    // Bytes past the last record that fits are kept as they were.
    bool placed = false;
    size_t kept = 0;
    RecordView record;
    for (size_t at = 0; at < old.size() && ReadRecord(old.data(), old.size(), at, record); at = record.end) {
        kept = record.end;
        const bool ours = !identity.empty() && record.identitySize == identity.size() &&
                          std::memcmp(old.data() + record.identityAt, identity.data(), identity.size()) == 0;
        if (!ours) {
            area.insert(area.end(), old.begin() + ptrdiff_t(record.start), old.begin() + ptrdiff_t(record.end));
        } else if (!placed) {
            // Appends nothing when no level is completed, so the old record then disappears from
            // the file.
            WriteProgressRecord(area);
            placed = true;
        }
    }
    area.insert(area.end(), old.begin() + ptrdiff_t(kept), old.end());
    if (!placed) {
        std::vector<uint8_t> first;
        WriteProgressRecord(first);
        area.insert(area.begin(), first.begin(), first.end());
    }
    return WriteProgressFile(CurrentProgressSettings(), area);
}

// Returns 0 when the file was damaged or a save made here failed; a missing or newer file still
// gives 1. Completed levels are loaded first, because autoComplete continues from them.
uint32_t CLevelCollection::LoadProgress(uint32_t skip, uint32_t autoComplete, uint32_t* newLevels) {
    if (newLevels)
        *newLevels = 0;
    if (skip || !singleplayer)
        return 1;
    uint32_t answer = 1;
    uint32_t storedCount = 0;
    const ProgressFile file = ReadProgressFile();
    switch (file.kind) {
    case ProgressFileKind::Missing: break;
    case ProgressFileKind::Valid:
        ParseProgressRecord(1, file.bytes.data() + file.recordsStart, file.recordsEnd - file.recordsStart, nullptr,
                            nullptr, &storedCount);
        break;
    case ProgressFileKind::Newer:
        LogMessagef("progress.bin is of a newer version (%u); it is left as it is and its progress is not read",
                    file.version);
        break;
    case ProgressFileKind::Damaged:
        MoveProgressAside();
        ClearCompleted();
        answer = 0;
        break;
    }

    if (autoComplete && GetLevelCount() > 0) {
        const int32_t before = completedLevels.GetCount();
        for (int32_t index = 0; index < GetLevelCount(); index++) {
            // In modding and multiplayer games every level counts as unlocked, so this loop then
            // marks nothing.
            if (IsLevelUnlocked(index))
                continue;
            LevelHeader header;
            if (!ReadCollectionLevelHeader(this, levelNames.Get<SequenceName>(index)->text, 0, &header) ||
                header.requiresPlaythrough)
                break;
            MarkLevelCompleted(index);
        }
        if (completedLevels.GetCount() != before)
            answer = SaveProgress();
    }
    // Levels added since the record was written: 10 stored and 12 now gives 2. A stored count of 0
    // means no record was found, and a sequence that shrank reports 0 instead of wrapping around.
    if (newLevels && storedCount != 0 && storedCount < uint32_t(GetLevelCount()))
        *newLevels = uint32_t(GetLevelCount()) - storedCount;
    return answer;
}

// An index past the end counts as unlocked, a negative one as locked. A listed level whose header
// cannot be read is locked even if its name is completed. outHeader is filled only once the header
// has been read, so the early returns leave it untouched.
uint32_t CLevelCollection::IsLevelUnlocked(int32_t index, LevelHeader* outHeader) const {
    if (IsModdingGame() || IsMultiplayerGame() || index >= levelNames.GetCount())
        return 1;
    if (index < 0)
        return 0;
    const char* name = levelNames.Get<SequenceName>(index)->text;
    LevelHeader header;
    if (!ReadCollectionLevelHeader(this, name, 0, &header))
        return 0;
    if (outHeader)
        *outHeader = header;
    return ContainsName(completedLevels, name) ? 1 : 0;
}

// Marks the level and those after it, up to the next one that requires a playthrough. With five
// levels, index 1 and such a requirement on level 3, it marks 1 and 2 and returns 2. The last
// level is marked but not counted, so a return of 0 does not mean that nothing changed.
uint32_t CLevelCollection::MarkLevelCompleted(int32_t index) {
    if (IsLevelUnlocked(index))
        return 0;
    uint32_t marked = 0;
    const int32_t last = levelNames.GetCount() - 1;
    for (int32_t j = index; j <= last; j++) {
        const char* name = levelNames.Get<SequenceName>(j)->text;
        LevelHeader header;
        // A level with an unreadable header is passed over, without ending the run.
        if (!ReadCollectionLevelHeader(this, name, IsModdingGame() ? 1 : 0, &header))
            continue;
        if (j != index && header.requiresPlaythrough)
            break;
        AddCompleted(completedLevels, name, kSequenceNameSize);
        if (j != last)
            marked++;
    }
    return marked;
}

uint32_t CLevelCollection::OnLevelCompleted(int32_t index, uint32_t* outUnlocked) {
    if (outUnlocked)
        *outUnlocked = 0;
    if (IsModdingGame() || index < 0 || index >= levelNames.GetCount())
        return 1;
    const int32_t builtInIndex = builtIn ? FindBuiltInCollection(GetDisplayName()) : 2;
    if (IsLevelUnlocked(index))
        return 1;
    // The list's size is compared because the returned count leaves out the last level.
    const int32_t before = completedLevels.GetCount();
    const uint32_t marked = MarkLevelCompleted(index);
    if (outUnlocked)
        *outUnlocked = marked > 0 ? 1 : 0;
    const bool grew = completedLevels.GetCount() != before;
    if (grew)
        LogMessagef("Level completed: %s", levelNames.Get<SequenceName>(index)->text);
    // Finishing this sequence opens another one. The flag must be set before SaveProgress, which
    // writes the game's settings along with the records.
    if (builtIn && builtInIndex == 0 && index == levelNames.GetCount() - 1) {
        if (g_Game)
            g_Game->progressSettings.openSequences[1] = 1;
        if (outUnlocked)
            *outUnlocked = 1;
        return SaveProgress();
    }
    // The last level of any other sequence marks no further one, but its
    // completion must still reach the file.
    return grew ? SaveProgress() : 1;
}
