/*
 * Holds a sequence's ordered level names and settings and moves them between memory and a file of
 * tagged blocks. Reading resets the object, then takes a version word and block after block. Each
 * edit copies the names, changes the list and, if asked to save, writes the file at once; when
 * that write fails the copied names are put back. Writing a package adds an identity taken from
 * the Workshop id file and a single-player flag worked out from the first level. The name lists
 * hold plain pointers that this code must delete itself.
 */
#include "files/level_collection.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/core/byte_reader.h"
#include "engine/core/byte_writer.h"
#include "engine/core/log.h"
#include "engine/core/text.h"
#include "files/collection_files.h"
#include "files/folder_tree.h"
#include "files/level_file.h"
#include "files/level_header.h"
#include "game/result_code.h"
#include "platform/os/files.h"
#include "platform/os/user_file.h"

namespace {

constexpr size_t kOldNameFieldSize = 64;        // fixed name fields before the counted ones
constexpr size_t kDisplayNameBufferSize = 256;  // the text buffer a display name passes through
constexpr size_t kWorkshopIdFileMaxBytes = 65536;
constexpr const char* kWorkshopIdNote = "This Workshop item ID can be edited to relink your content.";

constexpr int32_t kResultReservedName = 13;
constexpr int32_t kResultSequenceFileNotCreated = 26;
constexpr int32_t kResultSequenceEmpty = 27;
constexpr int32_t kResultLevelNotChecked = 28;
constexpr int32_t kResultMixedLevelKinds = 29;
constexpr int32_t kResultSeveralMultiplayerLevels = 30;
constexpr int32_t kResultSequenceNotRead = 45;
constexpr int32_t kResultNewerFileVersion = 53;

void FreeNames(NX_CPtrArray& list) {
    for (int32_t i = 0; i < list.GetCount(); i++)
        delete list.Get<SequenceName>(i);
    list.RemoveAll();
}

// A name cut to 31 characters; an empty one adds nothing.
void AddName(NX_CPtrArray& list, const char* text, size_t length) {
    length = strnlen(text, std::min(length, kSequenceNameSize - 1));
    if (length == 0)
        return;
    // The new entry starts zeroed, so the byte after the copied text ends it even at the full 31
    // characters.
    auto* name = new SequenceName{};
    std::memcpy(name->text, text, length);
    if (!list.Add(name))
        delete name;
}

void ReadLevelNames(ByteReader& reader, uint32_t version, NX_CPtrArray& list) {
    uint32_t count = 0;
    if (!reader.ReadU32(count))
        return;
    // Each name takes at least four bytes, so a false count ends with the file.
    for (uint32_t i = 0; i < count; i++) {
        // One zeroed byte more than the old fixed field, so that a field filled to all 64 bytes
        // still ends. Versions before kSequenceCountedNamesVersion store such fields; later ones
        // store each name with its length. If a read fails, the names added so far stay.
        char field[kOldNameFieldSize + 1] = {};
        const bool read = version >= uint32_t(kSequenceCountedNamesVersion)
                              ? reader.ReadCountedText(field, sizeof field)
                              : reader.ReadBytes(field, kOldNameFieldSize);
        if (!read)
            return;
        AddName(list, field, kOldNameFieldSize);
    }
}

// Single-player: at most one player and no custom team layout.
bool IsSingleplayerHeader(const LevelHeader& header) {
    if (header.maxPlayers >= 2)
        return false;
    for (const char* layout : header.teamLayouts)
        if (layout[0] != '\0')
            return false;
    return true;
}

}  // namespace

uint64_t ParseWorkshopItemId(const char* text, size_t length) {
    if (!text || length == 0)
        return 0;
    uint64_t id = 0;
    for (size_t i = 0; i < length; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return 0;
        const uint64_t digit = uint64_t(c - '0');
        // Tests for overflow before it can happen. With id at 1844674407370955161 a further 5
        // gives exactly UINT64_MAX and passes, while a 6 lowers the limit to 1844674407370955160
        // and is refused. The answer 0 thus stands for empty, not a number, and too large alike.
        if (id > (UINT64_MAX - digit) / 10)
            return 0;
        id = id * 10 + digit;
    }
    return id;
}

CLevelCollection::CLevelCollection(const std::string& name) { fileName = name; }

CLevelCollection::~CLevelCollection() { Reset(); }

void CLevelCollection::Reset() {
    singleplayer = 1;
    builtIn = workshop = 0;
    displayName.clear();
    fileName.clear();
    contentChecksum = 0;
    std::memset(description, 0, sizeof description);
    ClearIdBlob();
    FreeNames(levelNames);
    FreeNames(completedLevels);
}

void CLevelCollection::ClearIdBlob() { identity.clear(); }

void CLevelCollection::ClearCompleted() { FreeNames(completedLevels); }

uint32_t CLevelCollection::GetLevelName(int32_t index, char* buffer, size_t size) const {
    if (index < 0 || index >= levelNames.GetCount() || !buffer || size == 0)
        return 0;
    std::snprintf(buffer, size, "%s", levelNames.Get<SequenceName>(index)->text);
    return 1;
}

int32_t CLevelCollection::FindLevel(const char* name) const {
    for (int32_t i = 0; name && i < levelNames.GetCount(); i++)
        if (std::strcmp(levelNames.Get<SequenceName>(i)->text, name) == 0)
            return i;
    return -1;
}

std::string CLevelCollection::GetDisplayName() const { return displayName.empty() ? fileName : displayName; }

uint64_t CLevelCollection::GetWorkshopItemId() const {
    // The identity is one kind character followed by the id, so "1123" is Workshop item 123.
    if (!workshop || identity.size() < 2 || identity[0] != '1')
        return 0;
    return ParseWorkshopItemId(identity.data() + 1, identity.size() - 1);
}

uint32_t CLevelCollection::IsSingleplayer() const {
    // An empty sequence counts as single-player. Otherwise the first level speaks for the whole
    // list, which fits the rule in Validate that the kinds must not be mixed.
    if (levelNames.GetCount() == 0)
        return 1;
    LevelHeader header;
    ReadCollectionLevelHeader(this, levelNames.Get<SequenceName>(0)->text, 1, &header);
    return IsSingleplayerHeader(header) ? 1 : 0;
}

uint32_t CLevelCollection::Validate(int32_t* outCode, std::string* outLevel) const {
    int32_t code = kResultSuccess;
    if (levelNames.GetCount() == 0)
        code = kResultSequenceEmpty;
    bool firstSingle = false;
    bool allMultiplayer = true;
    // The first problem ends the loop through its condition. Two single-player levels pass, one of
    // each kind gives kResultMixedLevelKinds, a lone multiplayer level passes and two of them give
    // kResultSeveralMultiplayerLevels. outLevel is written only for a level that is not checked.
    for (int32_t i = 0; code == kResultSuccess && i < levelNames.GetCount(); i++) {
        const char* name = levelNames.Get<SequenceName>(i)->text;
        LevelHeader header;
        // A level whose file cannot be read is no more playable than one never checked.
        if (!ReadCollectionLevelHeader(this, name, 1, &header) || header.checkPassed == 0) {
            code = kResultLevelNotChecked;
            if (outLevel)
                *outLevel = name;
            break;
        }
        const bool single = IsSingleplayerHeader(header);
        if (i == 0)
            firstSingle = single;
        else if (single != firstSingle)
            code = kResultMixedLevelKinds;
        allMultiplayer = allMultiplayer && !single;
    }
    if (code == kResultSuccess && allMultiplayer && levelNames.GetCount() >= 2)
        code = kResultSeveralMultiplayerLevels;
    if (outCode)
        *outCode = code;
    return code == kResultSuccess ? 1 : 0;
}

std::vector<SequenceName> CLevelCollection::CopyLevelNames() const {
    std::vector<SequenceName> names(size_t(levelNames.GetCount()));
    for (int32_t i = 0; i < levelNames.GetCount(); i++)
        names[size_t(i)] = *levelNames.Get<SequenceName>(i);
    return names;
}

uint32_t CLevelCollection::SaveEdit(uint32_t save, const std::vector<SequenceName>& before) {
    // Called after the list has changed. Without save the change stays in memory and counts as
    // done. After a failed write the names are rebuilt as new objects, so a SequenceName pointer
    // taken before an edit must not be used after it.
    if (!save || WriteSequenceFile(std::string(), 0) == kResultSuccess)
        return 1;
    FreeNames(levelNames);
    for (const SequenceName& name : before)
        AddName(levelNames, name.text, kSequenceNameSize);
    return 0;
}

uint32_t CLevelCollection::AddLevel(const char* name, int32_t index, uint32_t save) {
    const int32_t count = levelNames.GetCount();
    // An empty or over-long name is refused rather than cut, which also means that SaveEdit can
    // put such a name back through AddName without shortening or dropping it. An index equal to
    // count is allowed and appends, as -1 does.
    if (!name || name[0] == '\0' || std::strlen(name) >= kSequenceNameSize || count >= kSequenceMaxLevels ||
        index < -1 || index > count)
        return 0;
    const std::vector<SequenceName> before = CopyLevelNames();
    auto* entry = new SequenceName{};
    std::memcpy(entry->text, name, std::strlen(name));
    if (!levelNames.InsertAt(entry, index == -1 ? count : index)) {
        delete entry;
        return 0;
    }
    return SaveEdit(save, before);
}

uint32_t CLevelCollection::RemoveLevel(int32_t index, uint32_t save) {
    if (index < 0 || index >= levelNames.GetCount())
        return 0;
    // The names are copied by value before the delete, since SaveEdit may need the text of the
    // entry that is about to go.
    const std::vector<SequenceName> before = CopyLevelNames();
    delete levelNames.Get<SequenceName>(index);
    levelNames.RemoveAt(index);
    return SaveEdit(save, before);
}

uint32_t CLevelCollection::RenameLevel(int32_t index, const char* name, uint32_t save) {
    if (!name || name[0] == '\0' || index < 0 || index >= levelNames.GetCount() ||
        std::strlen(name) >= kSequenceNameSize)
        return 0;
    const std::vector<SequenceName> before = CopyLevelNames();
    SequenceName* entry = levelNames.Get<SequenceName>(index);
    *entry = SequenceName{};
    std::memcpy(entry->text, name, std::strlen(name));
    return SaveEdit(save, before);
}

uint32_t CLevelCollection::MoveLevel(int32_t index, uint32_t up, uint32_t save, uint32_t toEnd) {
    const int32_t count = levelNames.GetCount();
    if (index < 0 || index >= count || (up && index == 0) || (!up && index == count - 1))
        return 0;
    const std::vector<SequenceName> before = CopyLevelNames();
    void* entry = levelNames.GetAt(index);
    levelNames.RemoveAt(index);
    // The target counts in the list without the entry. Of five levels, index 1 moved down goes in
    // at 2, behind the former index 2; with toEnd it goes in at 4, the end of the four that are
    // left.
    int32_t target;
    if (up)
        target = toEnd ? 0 : index - 1;
    else
        target = toEnd ? count - 1 : index + 1;
    // The list just shrank, so the slot freed above is always there to take it back.
    levelNames.InsertAt(entry, target);
    return SaveEdit(save, before);
}

// Both texts are taken by value: Reset clears fileName, and a reference to that member would be
// emptied with it.
uint32_t CLevelCollection::ReadSequenceFile(std::string path, std::string name, int32_t* outCode) {
    // Set before the early returns so that each of them reports a code. An empty path leaves the
    // collection untouched; a later failure leaves it reset, apart from the file name once that
    // was accepted.
    if (outCode)
        *outCode = kResultSequenceNotRead;
    if (path.empty())
        return 0;
    Reset();
    // "Basics.rcf" becomes "Basics". The length is tested after this, so the ending does not count
    // towards the limit.
    if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".rcf") == 0)
        name.resize(name.size() - 4);
    if (name.size() >= kSequenceNameSize)
        return 0;
    fileName = name;

    std::vector<uint8_t> bytes;
    if (OsReadUserFile(path, kSequenceMaxFileBytes, bytes) != OsReadResult::Ok)
        return 0;
    const int32_t code = ReadSequenceBytes(bytes);
    if (outCode)
        *outCode = code;
    return code == kResultSuccess ? 1 : 0;
}

int32_t CLevelCollection::ReadSequenceBytes(std::span<const uint8_t> bytes) {
    ByteReader reader(bytes);
    uint32_t version = 0;
    reader.ReadU32(version);
    // A newer file is refused before its blocks are looked at, because the content of a block
    // unknown here would be read as tags. Within a known version a block cut short only ends the
    // loop: what was read before it stays and the answer is still success.
    if (version > uint32_t(kSequenceFileVersion))
        return kResultNewerFileVersion;
    // An unknown tag has no block: the next word is read as a tag again.
    while (!reader.HasFailed() && !reader.IsAtEnd()) {
        uint32_t tag = 0;
        if (!reader.ReadU32(tag))
            break;
        switch (tag) {
        case kSequenceTagDescription: reader.ReadCountedText(description); break;
        case kSequenceTagLevels: ReadLevelNames(reader, version, levelNames); break;
        case kSequenceTagDisplayName: {
            char text[kDisplayNameBufferSize] = {};
            const size_t start = reader.GetPosition();
            // The count word takes four bytes, so a position beyond start + 4 means that the text
            // was not empty. An empty one leaves displayName alone, and GetDisplayName then falls
            // back to the file name.
            if (reader.ReadCountedText(text) && reader.GetPosition() > start + 4)
                displayName.assign(text, strnlen(text, kSequenceNameSize - 1));
            break;
        }
        case kSequenceTagLegacyText: reader.SkipCountedBytes(); break;
        case kSequenceTagSingleplayer: reader.ReadU32(singleplayer); break;
        case kSequenceTagIdentity: {
            uint32_t size = 0;
            if (!reader.ReadU32(size))
                break;
            // An identity that is too large is passed over by its size, so that the next read
            // lands on a tag again.
            if (size > kSequenceMaxIdentityBytes) {
                reader.Skip(size);
                break;
            }
            // Read into a local text first, so that a failed read leaves identity and the two
            // flags as they were. The first character sets the flags: '1' for workshop, '2' for
            // builtIn.
            std::string blob;
            if (!reader.ReadString(blob, size))
                break;
            identity = std::move(blob);
            builtIn = !identity.empty() && identity[0] == '2' ? 1 : 0;
            workshop = !identity.empty() && identity[0] == '1' ? 1 : 0;
            break;
        }
        case kSequenceTagLegacyWords: reader.Skip(8); break;
        default: break;
        }
    }
    return kResultSuccess;
}

void CLevelCollection::WriteSequenceBlocks(ByteWriter& writer) const {
    writer.WriteU32(uint32_t(kSequenceFileVersion));
    // A block without content is left out, so the smallest file is the version word alone. On
    // reading, such a field keeps what Reset gave it.
    const size_t descriptionLength = strnlen(description, sizeof description);
    if (descriptionLength > 0) {
        writer.WriteU32(kSequenceTagDescription);
        writer.WriteCountedText(std::string_view(description, descriptionLength));
    }
    if (levelNames.GetCount() > 0) {
        writer.WriteU32(kSequenceTagLevels);
        writer.WriteU32(uint32_t(levelNames.GetCount()));
        for (int32_t i = 0; i < levelNames.GetCount(); i++)
            writer.WriteFieldText(levelNames.Get<SequenceName>(i)->text);
    }
}

int32_t CLevelCollection::WriteSequenceFile(const std::string& path, uint32_t package) {
    if (package && (IsBuiltInCollectionName(fileName, 0) || IsBuiltInCollectionName(fileName, 1) ||
                    fileName == kMainMenuCollectionName))
        return kResultReservedName;
    // An empty path means the sequence's own file in its mod item folder, which is how SaveEdit
    // calls this.
    const std::string target = path.empty() ? SequenceFilePath(ToWide(fileName)) : path;
    if (target.empty())
        return kResultSequenceFileNotCreated;

    ByteWriter writer;
    WriteSequenceBlocks(writer);
    if (package) {
        if (!fileName.empty()) {
            writer.WriteU32(kSequenceTagDisplayName);
            writer.WriteCountedText(fileName);
        }
        // The id is read and checked before anything is saved, so a package refused for its id
        // leaves the target file as it was. The identity held in memory is already cleared by
        // then.
        ClearIdBlob();
        char line[kWorkshopIdBufferSize] = {};
        const size_t length = ReadWorkshopIdFile(line, sizeof line);
        // A line cut to the buffer, or no number, would give the package an
        // identity that names no item.
        if (length == 0 || length >= sizeof line || ParseWorkshopItemId(line, length) == 0)
            return kResultSequenceFileNotCreated;
        identity = std::string("1") + std::string(line, length);
        writer.WriteU32(kSequenceTagIdentity);
        writer.WriteCountedText(identity);
        singleplayer = IsSingleplayer();
        writer.WriteU32(kSequenceTagSingleplayer);
        writer.WriteU32(singleplayer);
    }
    std::string error;
    const std::vector<uint8_t>& bytes = writer.GetBytes();
    if (OsSaveFile(target, bytes.data(), bytes.size(), &error) == OsSaveResult::Failed) {
        LogMessage(("Unable to save " + target + ": " + error).c_str());
        return kResultSequenceFileNotCreated;
    }
    return kResultSuccess;
}

uint32_t CLevelCollection::WriteWorkshopIdFile(uint64_t itemId) const {
    const std::string path = WorkshopIdFilePath(ToWide(fileName));
    if (path.empty())
        return 0;
    char text[kWorkshopIdBufferSize];
    // The number has the first line to itself because ReadWorkshopIdFile stops at the first line
    // end, which keeps the note out of the id. The buffer must have room for up to twenty digits,
    // two line ends and the note: snprintf answers the uncut length, and that is the size saved.
    const int length = std::snprintf(text, sizeof text, "%llu\n\n%s", static_cast<unsigned long long>(itemId),
                                     kWorkshopIdNote);
    std::string error;
    if (length <= 0 || OsSaveFile(path, text, size_t(length), &error) == OsSaveResult::Failed) {
        LogMessage(("Unable to save " + path + ": " + error).c_str());
        return 0;
    }
    return 1;
}

size_t CLevelCollection::ReadWorkshopIdFile(char* buffer, size_t capacity) const {
    if (buffer && capacity > 0)
        buffer[0] = '\0';
    std::vector<uint8_t> bytes;
    const std::string path = WorkshopIdFilePath(ToWide(fileName));
    if (path.empty() || OsReadUserFile(path, kWorkshopIdFileMaxBytes, bytes) != OsReadResult::Ok)
        return 0;
    // A CR ends the line too, so a file saved with CR LF reads the same.
    size_t length = 0;
    while (length < bytes.size() && bytes[length] != '\n' && bytes[length] != '\r' && bytes[length] != 255)
        ++length;
    if (!buffer || capacity == 0)
        return length;
    // A line that does not fit is not handed out in part: the buffer is zeroed and the full length
    // answered, so the caller recognises it by length >= capacity. An equal length is already too
    // long, as the closing zero needs a byte.
    if (length >= capacity) {
        std::memset(buffer, 0, capacity);
        return length;
    }
    if (length > 0)
        std::memcpy(buffer, bytes.data(), length);
    buffer[length] = '\0';
    return length;
}
