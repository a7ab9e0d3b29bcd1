#include "files/level_collection.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/core/byte_reader.h"
#include "platform/os/user_file.h"

namespace {

constexpr size_t kOldNameFieldSize = 64;   // fixed name fields before version 39
constexpr size_t kDisplayNameLimit = 255;  // the shared text buffer the display name passes through

void FreeNames(NX_CPtrArray& list) {
    for (int32_t i = 0; i < list.GetCount(); i++)
        delete list.Get<SequenceName>(i);
    list.RemoveAll();
}

// A name cut to 31 characters; an empty one adds nothing.
void AddName(NX_CPtrArray& list, const char* text, size_t length) {
    length = std::min(length, kSequenceNameSize - 1);
    length = strnlen(text, length);
    if (length == 0)
        return;
    auto* name = new SequenceName{};
    std::memcpy(name->text, text, length);
    list.Add(name);
}

// count bytes into field (at most capacity - 1, zero-terminated), the rest skipped.
bool ReadCutText(ByteReader& reader, uint32_t count, char* field, size_t capacity) {
    const size_t kept = std::min<size_t>(count, capacity - 1);
    std::vector<char> text(kept + 1, '\0');
    if (!reader.ReadBytes(text.data(), kept) || !reader.Skip(count - kept))
        return false;
    std::memcpy(field, text.data(), kept + 1);
    return true;
}

void ReadLevelNames(ByteReader& reader, uint32_t version, NX_CPtrArray& list) {
    uint32_t count = 0;
    if (!reader.ReadU32(count))
        return;
    for (uint32_t i = 0; i < count && !reader.HasFailed(); i++) {
        char field[kOldNameFieldSize + 1] = {};
        if (version >= uint32_t(kSequenceFileVersion)) {
            uint32_t length = 0;
            if (!reader.ReadU32(length) || !ReadCutText(reader, length, field, kOldNameFieldSize + 1))
                return;
        } else if (!reader.ReadBytes(field, kOldNameFieldSize)) {
            return;
        }
        AddName(list, field, kOldNameFieldSize);
    }
}

}  // namespace

CLevelCollection::CLevelCollection(const std::string& name) { fileName = name; }

CLevelCollection::~CLevelCollection() { Reset(); }

void CLevelCollection::Reset() {
    singleplayer = 1;
    builtIn = workshop = 0;
    displayName.clear();
    fileName.clear();
    contentChecksum = 0;
    std::memset(description, 0, sizeof description);
    identity.clear();
    FreeNames(levelNames);
    FreeNames(completedLevels);
}

uint32_t CLevelCollection::ReadSequenceFile(const std::string& path, const std::string& name) {
    if (path.empty())
        return 0;
    Reset();
    std::string ownName = name;
    if (ownName.size() >= 4 && ownName.compare(ownName.size() - 4, 4, ".rcf") == 0)
        ownName.resize(ownName.size() - 4);
    if (ownName.size() >= kSequenceNameSize)
        return 0;
    fileName = ownName;

    std::vector<uint8_t> bytes;
    if (OsReadUserFile(path, kSequenceMaxFileBytes, bytes) != OsReadResult::Ok)
        return 0;
    ByteReader reader(bytes.data(), bytes.size());
    uint32_t version = 0;
    reader.ReadU32(version);
    // Any other tag is no block: the next word is read as a tag again.
    while (!reader.HasFailed() && !reader.IsAtEnd()) {
        uint32_t tag = 0;
        if (!reader.ReadU32(tag))
            break;
        uint32_t size = 0;
        switch (tag) {
        case 0:
            if (reader.ReadU32(size))
                ReadCutText(reader, size, description, sizeof description);
            break;
        case 1: ReadLevelNames(reader, version, levelNames); break;
        case 2: {
            char text[kDisplayNameLimit + 1] = {};
            if (reader.ReadU32(size) && ReadCutText(reader, size, text, sizeof text) && size > 0)
                displayName.assign(text, strnlen(text, kSequenceNameSize - 1));
            break;
        }
        case 3: reader.SkipCountedBytes(); break;
        case 4: reader.ReadU32(singleplayer); break;
        case 5:
            if (reader.ReadU32(size) && reader.ReadString(identity, size) && !identity.empty()) {
                builtIn = identity[0] == '2' ? 1 : 0;
                workshop = identity[0] == '1' ? 1 : 0;
            }
            break;
        case 6: reader.Skip(8); break;
        default: break;
        }
    }
    return 1;
}

uint32_t CLevelCollection::LoadProgress(uint32_t skip, uint32_t autoComplete, uint32_t* newLevels) {
    (void)skip, (void)autoComplete;
    if (newLevels)
        *newLevels = 0;
    return 1;
}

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

uint32_t CLevelCollection::IsLevelUnlocked(int32_t index) const {
    if (index < 0)
        return 0;
    if (index >= levelNames.GetCount())
        return 1;
    const char* name = levelNames.Get<SequenceName>(index)->text;
    for (int32_t i = 0; i < completedLevels.GetCount(); i++)
        if (std::strcmp(completedLevels.Get<SequenceName>(i)->text, name) == 0)
            return 1;
    return 0;
}

uint64_t CLevelCollection::GetWorkshopItemId() const {
    if (!workshop || identity.size() < 2 || identity[0] != '1')
        return 0;
    uint64_t id = 0;
    for (size_t i = 1; i < identity.size(); ++i) {
        const char c = identity[i];
        if (c < '0' || c > '9' || id > (UINT64_MAX - uint64_t(c - '0')) / 10)
            return 0;
        id = id * 10 + uint64_t(c - '0');
    }
    return id;
}
