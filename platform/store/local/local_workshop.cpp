/*
 * Keeps Workshop items as files that the users of one machine share: a text record for each item,
 * numbered version folders with its content, and for each user a subscription list and installed
 * copies. Submitting copies a folder into a new version and then saves the record that names it;
 * downloading queues an item for a worker thread, which copies that version into the user's
 * folder. Changes on disk happen under a file lock shared between processes, while a mutex guards
 * what the worker shares with the caller. New content is built under a side name and moved into
 * place, so a killed process leaves something that can be put right.
 */
#include "platform/store/local/local_workshop.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/os/file_aside.h"
#include "platform/os/file_lock.h"
#include "platform/os/files.h"
#include "platform/os/user_file.h"
#include "platform/store/local/magic_lines.h"

namespace {

// Each file starts with its magic line, which writer and reader share. Changing one makes files
// already on disk unreadable: records and subscriptions are then set aside as damaged, and
// installs count as missing.
constexpr const char* kItemMagic = "kelto-workshop-item 1";
constexpr const char* kSubscribedMagic = "kelto-subscribed 1";
constexpr const char* kInstalledMagic = "kelto-installed 1";
// 1048576 bytes. A line is at most 26 bytes, "item " with 20 digits and a line end, so there is
// room for some 40000 subscriptions.
constexpr size_t kSubscribedFileBytes = 1 << 20;

// Texts are kept as hex, so any byte stays inside its one line.
std::string WorkshopHex(const std::string& text) {
    static const char digits[] = "0123456789abcdef";
    std::string out = "x";  // never empty, so a line always has its field
    // The bytes must be unsigned: a negative char would give a negative index into digits. "Hi"
    // becomes "x4869", and an empty text just "x".
    for (unsigned char c : text) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Undoes WorkshopHex. The size must be odd, the x and then pairs, and limit counts decoded bytes:
// "x4869" has (5 - 1) / 2 = 2. On false, out may hold the part decoded so far.
bool WorkshopUnhex(const std::string& text, size_t limit, std::string& out) {
    out.clear();
    if (text.empty() || text[0] != 'x' || text.size() % 2 != 1 || (text.size() - 1) / 2 > limit)
        return false;
    auto digit = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    };
    for (size_t i = 1; i < text.size(); i += 2) {
        const int high = digit(text[i]), low = digit(text[i + 1]);
        // A zero byte is refused as well, since these texts are handed on as C strings and would
        // end there. Capital hex digits fail too, as WorkshopHex does not write them.
        if (high < 0 || low < 0 || (high == 0 && low == 0))
            return false;
        out += char(high * 16 + low);
    }
    return true;
}

// Takes a plain decimal number up to high, and leaves value alone on failure. The longest 64-bit
// number has 20 digits.
bool WorkshopNumber(const std::string& text, uint64_t high, uint64_t& value) {
    // The first character must be a digit because strtoull would skip spaces and accept a sign,
    // turning "-1" into a huge number.
    if (text.empty() || text.size() > 20 || text[0] < '0' || text[0] > '9')
        return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long long number = std::strtoull(text.c_str(), &end, 10);
    // errno tells of a number too big for 64 bits, *end of anything after the digits.
    if (errno || *end || number > high)
        return false;
    value = number;
    return true;
}

// "key value" lines after the magic line; false when the text is not such.
// With repeated, every line must be the key repeatedKey and its value; else
// each key comes once.
bool WorkshopLines(const std::vector<uint8_t>& bytes, const char* magic, std::map<std::string, std::string>& fields,
                   std::vector<std::string>* repeated, std::string& problem, const char* repeatedKey = "") {
    std::vector<std::string> lines;
    if (!ReadMagicLines(bytes, magic, "not a Workshop file", lines, problem))
        return false;
    for (const std::string& line : lines) {
        // The split is at the first space, so a value may hold spaces or be empty; whether that is
        // acceptable is left to the check of the field.
        const size_t space = line.find(' ');
        if (space == std::string::npos) {
            problem = "a line without a value";
            return false;
        }
        const std::string key = line.substr(0, space), value = line.substr(space + 1);
        // With a list given, values are gathered in file order and fields stays untouched.
        if (repeated) {
            if (key != repeatedKey) {
                problem = "a line that is not \"" + std::string(repeatedKey) + "\"";
                return false;
            }
            repeated->push_back(value);
        } else if (!fields.emplace(key, value).second) {
            problem = "a field twice";
            return false;
        }
    }
    return true;
}

// Always 16 digits, padded with zeros: 26 gives 000000000000001a. Create relies on this width to
// tell records from other names.
std::string WorkshopIdName(uint64_t id) {
    char text[24];
    std::snprintf(text, sizeof text, "%016llx", (unsigned long long)id);
    return text;
}

uint32_t WorkshopNow() { return uint32_t(std::time(nullptr)); }

// The monotonic clock, so that setting the system's time neither freezes nor ends the cached
// states of State.
int64_t WorkshopNowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// One regular file, opened without following a link, at most budget bytes.
bool CopyWorkshopFile(const std::string& from, const std::string& to, LocalCopyBudget& budget,
                      std::string& problem) {
    // Without O_NONBLOCK, opening a named pipe that has no writer would hang here; with it the
    // open returns and the check below refuses the pipe. A link as the last part of the path fails
    // to open.
    const int source = open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (source < 0) {
        problem = from + " cannot be opened: " + std::strerror(errno);
        return false;
    }
    struct stat info {};
    // The open file is asked, not its path, so what is checked is what gets read even if the name
    // is replaced meanwhile.
    if (fstat(source, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(source);
        problem = from + " is not a plain file";
        return false;
    }
    // O_EXCL makes an existing target an error, so nothing is overwritten.
    const int target = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (target < 0) {
        close(source);
        problem = to + " cannot be made: " + std::strerror(errno);
        return false;
    }
    bool ok = true;
    char chunk[65536];
    for (;;) {
        const ssize_t got = read(source, chunk, sizeof chunk);
        // A signal interrupted the read before any byte came; it is simply tried again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            problem = from + " cannot be read: " + std::strerror(errno);
            ok = false;
            break;
        }
        if (got == 0)
            break;
        // The bound is the bytes read, not what the file claims.
        if (uint64_t(got) > budget.bytes) {
            problem = "the content is larger than " + std::to_string(kLocalItemMaxBytes) + " bytes";
            ok = false;
            break;
        }
        // The budget belongs to the whole copy, so each file leaves less for the next.
        budget.bytes -= uint64_t(got);
        // A write of fewer bytes than asked counts as a failure and is not continued.
        if (write(target, chunk, size_t(got)) != got) {
            problem = to + " cannot be written: " + std::strerror(errno);
            ok = false;
            break;
        }
    }
    // The bytes must be on the disk before the folder holding them is moved into place, or a power
    // cut could leave a finished name with unfinished content. On failure the partial target stays
    // behind; callers that give up delete the whole side folder.
    if (ok && fsync(target) != 0) {
        problem = to + " cannot be synced: " + std::strerror(errno);
        ok = false;
    }
    close(target);
    close(source);
    return ok;
}

// Calls itself for each folder. The budget goes by reference, so the limits hold for the tree as a
// whole, while depth counts the levels from 0 at the top.
bool CopyWorkshopTree(const std::string& from, const std::string& to, LocalCopyBudget& budget, uint32_t depth,
                      std::string& problem) {
    if (depth > kLocalItemMaxDepth) {
        problem = "folders nested deeper than " + std::to_string(kLocalItemMaxDepth);
        return false;
    }
    if (OsCreateDirectory(to) == OsCreateResult::Failed) {
        problem = to + " cannot be made";
        return false;
    }
    std::vector<OsFolderEntry> entries;
    if (!OsListFolder(from, entries)) {
        problem = from + " cannot be read";
        return false;
    }
    for (const OsFolderEntry& entry : entries) {
        // Names come from a folder the player chose and become parts of new paths, so each is
        // checked before it is joined.
        if (!IsPlainItemName(entry.name)) {
            problem = "a name that is not plain: \"" + entry.name + "\"";
            return false;
        }
        // Folders count as files here: a folder with two files in it costs three. The test before
        // the decrement keeps the unsigned count from wrapping.
        if (budget.files == 0) {
            problem = "more than " + std::to_string(kLocalItemMaxFiles) + " files";
            return false;
        }
        --budget.files;
        const std::string source = from + "/" + entry.name, target = to + "/" + entry.name;
        if (entry.kind == OsPathKind::Directory) {
            if (!CopyWorkshopTree(source, target, budget, depth + 1, problem))
                return false;
        } else if (entry.kind == OsPathKind::File) {
            if (!CopyWorkshopFile(source, target, budget, problem))
                return false;
        } else {
            // A link or device ends the whole copy instead of being left out, so an item is not
            // published with a hole in it.
            problem = "\"" + entry.name + "\" is a link or special file";
            return false;
        }
    }
    return true;
}

}  // namespace

// True for a name that is exactly one part of a path: joined to a folder, it names something
// directly inside that folder.
bool IsPlainItemName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

// The target must not exist, so old files cannot mix with the new ones. On failure a partial
// target may remain, and removing it is the caller's part.
bool CopyLocalItemFolder(const std::string& from, const std::string& to, LocalCopyBudget& budget,
                         std::string& problem) {
    if (OsGetPathKind(from) != OsPathKind::Directory) {
        problem = from + " is not a folder";
        return false;
    }
    if (OsGetPathKind(to) != OsPathKind::Missing) {
        problem = to + " is in the way";
        return false;
    }
    return CopyWorkshopTree(from, to, budget, 0, problem);
}

// Writes what ParseLocalItem reads, and the keys must match there. Texts go through WorkshopHex,
// so a line end in a description cannot start a new field.
std::string FormatLocalItem(const LocalItemRecord& item) {
    std::string text = std::string(kItemMagic) + "\n";
    text += "id " + std::to_string(item.id) + "\n";
    text += "owner " + std::to_string(item.owner) + "\n";
    text += "ownerName " + WorkshopHex(item.ownerName) + "\n";
    text += "title " + WorkshopHex(item.title) + "\n";
    text += "description " + WorkshopHex(item.description) + "\n";
    text += "metadata " + WorkshopHex(item.metadata) + "\n";
    text += "tags " + WorkshopHex(item.tags) + "\n";
    text += "preview " + WorkshopHex(item.preview) + "\n";
    text += "visibility " + std::to_string(item.visibility) + "\n";
    text += "version " + std::to_string(item.version) + "\n";
    text += "created " + std::to_string(item.created) + "\n";
    text += "updated " + std::to_string(item.updated) + "\n";
    text += "size " + std::to_string(item.size) + "\n";
    return text;
}

// Clears item first and fills the texts before the numbers are checked, so after false the record
// may be half filled and must not be used. Unknown keys are ignored, but each key read here is
// required: adding one makes files without it count as damaged.
bool ParseLocalItem(const std::vector<uint8_t>& bytes, LocalItemRecord& item, std::string& problem) {
    item = LocalItemRecord();
    if (bytes.size() > kLocalItemRecordBytes) {
        problem = "too large";
        return false;
    }
    std::map<std::string, std::string> fields;
    if (!WorkshopLines(bytes, kItemMagic, fields, nullptr, problem))
        return false;
    struct Text {
        const char* key;
        std::string* into;
        size_t limit;
    };
    const Text texts[] = {{"ownerName", &item.ownerName, 64},
                          {"title", &item.title, kLocalItemTitleChars},
                          {"description", &item.description, kLocalItemDescriptionChars},
                          {"metadata", &item.metadata, kLocalItemMetadataChars},
                          {"tags", &item.tags, kLocalItemTagsChars},
                          {"preview", &item.preview, 255}};
    for (const Text& text : texts) {
        // A missing key gives an empty string here, which WorkshopUnhex refuses for want of the x.
        // A text that is present but empty is "x" and passes.
        if (!WorkshopUnhex(fields[text.key], text.limit, *text.into)) {
            problem = std::string("a bad ") + text.key;
            return false;
        }
    }
    uint64_t id = 0, owner = 0, visibility = 0, version = 0, created = 0, updated = 0, size = 0;
    // Id and owner 0 are refused because 0 stands for none elsewhere. Version 0 is accepted: such
    // an item has no content yet. The preview name is checked since it becomes part of a path.
    if (!WorkshopNumber(fields["id"], UINT64_MAX, id) || id == 0 || !WorkshopNumber(fields["owner"], UINT64_MAX, owner) ||
        owner == 0 || !WorkshopNumber(fields["visibility"], kStoreVisibilityPrivate, visibility) ||
        !WorkshopNumber(fields["version"], UINT32_MAX, version) ||
        !WorkshopNumber(fields["created"], UINT32_MAX, created) ||
        !WorkshopNumber(fields["updated"], UINT32_MAX, updated) ||
        !WorkshopNumber(fields["size"], kLocalItemMaxBytes, size) ||
        (!item.preview.empty() && !IsPlainItemName(item.preview))) {
        problem = "a bad number or name";
        return false;
    }
    item.id = id;
    item.owner = owner;
    // The bounds checked above make these casts lossless.
    item.visibility = uint32_t(visibility);
    item.version = uint32_t(version);
    item.created = uint32_t(created);
    item.updated = uint32_t(updated);
    item.size = size;
    return true;
}

// Closes first, so it can be called again with another folder or user. The members are set while
// no worker runs, which is why the worker may read them without the mutex.
void LocalWorkshop::Open(const std::string& workshopFolder, uint64_t user, const std::string& userName,
                         StoreDispatch* queue) {
    Close();
    folder = workshopFolder;
    userId = user;
    name = userName;
    dispatch = queue;
    {
        std::lock_guard<std::mutex> guard(lock);
        // Close left this true; a worker started with it would return at once.
        stopping = false;
    }
    // What an install killed part way left is put right before anything reads it.
    FinishCutInstalls();
}

// Waits for a running install to end, since the worker looks at stopping just between items; items
// still queued are dropped.
void LocalWorkshop::Close() {
    {
        std::lock_guard<std::mutex> guard(lock);
        // Set under the mutex, so the worker cannot test the flag, miss the change and then sleep
        // through the wake-up.
        stopping = true;
        downloads.clear();
    }
    wake.notify_all();
    // Joined with the mutex free, because the worker needs it to finish. A worker exists just when
    // Download has started one.
    if (worker.joinable())
        worker.join();
    updates.Clear();
    queries.Clear();
}

// The common stem of an item's files: ".item" added gives its record, "/v3" the folder of version
// 3.
std::string LocalWorkshop::ItemPath(uint64_t item) const { return folder + "/items/" + WorkshopIdName(item); }

// The installed copy for this user. Beside it stand ".installed", the mark, ".part", a copy being
// made, and ".old", the copy being replaced.
std::string LocalWorkshop::InstallPath(uint64_t item) const {
    return folder + "/users/" + WorkshopIdName(userId) + "/" + WorkshopIdName(item);
}

// Lies beside the user's folder and not in it, so the scan for cut installs does not meet it.
std::string LocalWorkshop::SubscriptionPath() const {
    return folder + "/users/" + WorkshopIdName(userId) + ".subscribed";
}

// Takes the mutex, which is not recursive, so it must not be called with the mutex held.
void LocalWorkshop::Note(const std::string& line) {
    std::lock_guard<std::mutex> guard(lock);
    notes.Add(line);
}

bool LocalWorkshop::TakeNote(std::string& line) {
    std::lock_guard<std::mutex> guard(lock);
    return notes.Take(line);
}

// Makes the folders first, since the lock file needs one to stand in. The caller owns fileLock,
// and its scope sets how long the lock is held. On failure a note is already written, so callers
// just return.
bool LocalWorkshop::Lock(OsFileLock& fileLock) {
    std::string error;
    if (folder.empty() || !OsCreateDirectories(folder + "/items") ||
        !OsCreateDirectories(folder + "/users/" + WorkshopIdName(userId)) ||
        !fileLock.Lock(folder + "/workshop.lock", kLocalWorkshopLockWaitMs, &error)) {
        // The error is empty when a folder could not be made; then the folder itself is named.
        Note("store: the Workshop folder cannot be used: " + (error.empty() ? folder : error));
        return false;
    }
    return true;
}

// Reads and checks an item's record; used with and without the file lock. It takes the mutex, so
// callers must not hold it.
bool LocalWorkshop::ReadItem(uint64_t item, LocalItemRecord& record) {
    if (folder.empty() || item == 0)
        return false;
    const std::string path = ItemPath(item) + ".item";
    std::vector<uint8_t> bytes;
    const OsReadResult read = OsReadUserFile(path, kLocalItemRecordBytes, bytes);
    if (read == OsReadResult::Missing)
        return false;
    std::string problem = OsReadResultText(read);
    // The id inside must match the one in the file's name, so a record copied under another name
    // is not taken for that item.
    if (read == OsReadResult::Ok && ParseLocalItem(bytes, record, problem) && record.id == item) {
        std::lock_guard<std::mutex> guard(lock);
        // Each record read teaches an owner's name, which KnownName gives out for users who are
        // not logged on.
        ownerNames[record.owner] = record.ownerName;
        return true;
    }
    std::string aside;
    // A read that failed outright says nothing about the content, so that file stays where it is.
    // A damaged one is moved away, so the next read finds it missing and does not report it again.
    if (read != OsReadResult::Failed && OsKeepFileAside(path, aside))
        Note("store: the Workshop item " + path + " is damaged (" + problem + "); kept as " + aside);
    else
        Note("store: the Workshop item " + path + " is " + problem);
    return false;
}

// Knows just owners whose items this object has read; known is left alone when the answer is
// false.
bool LocalWorkshop::KnownName(uint64_t user, std::string& known) const {
    std::lock_guard<std::mutex> guard(lock);
    auto found = ownerNames.find(user);
    if (found == ownerNames.end())
        return false;
    known = found->second;
    return true;
}

// True with an empty set covers both no list yet and a damaged list set aside. False means that a
// list may still be there unread, and Subscribe then stops rather than write over it.
bool LocalWorkshop::ReadSubscriptions(std::set<uint64_t>& items) {
    items.clear();
    if (folder.empty())
        return false;
    const std::string path = SubscriptionPath();
    std::vector<uint8_t> bytes;
    const OsReadResult read = OsReadUserFile(path, kSubscribedFileBytes, bytes);
    if (read == OsReadResult::Missing)
        return true;
    std::map<std::string, std::string> unused;
    std::vector<std::string> values;
    std::string problem = OsReadResultText(read);
    bool ok = read == OsReadResult::Ok && WorkshopLines(bytes, kSubscribedMagic, unused, &values, problem, "item");
    // Stops at the first bad value, which may already be in the set; the clear below removes it
    // along with the rest.
    for (size_t i = 0; ok && i < values.size(); ++i) {
        uint64_t item = 0;
        ok = WorkshopNumber(values[i], UINT64_MAX, item) && item != 0;
        items.insert(item);
    }
    if (ok)
        return true;
    items.clear();
    std::string aside;
    if (read != OsReadResult::Failed && OsKeepFileAside(path, aside)) {
        Note("store: the Workshop subscriptions " + path + " are damaged (" + problem + "); kept as " + aside);
        return true;
    }
    Note("store: the Workshop subscriptions " + path + " are " + problem + " and could not be kept aside");
    return false;
}

// Any flaw in the mark means not installed, without a note, so the next download installs the item
// afresh. The three outputs are written just on success.
bool LocalWorkshop::ReadInstalled(uint64_t item, uint32_t& version, uint64_t& size, uint32_t& time) {
    std::vector<uint8_t> bytes;
    if (OsReadUserFile(InstallPath(item) + ".installed", 4096, bytes) != OsReadResult::Ok)
        return false;
    std::map<std::string, std::string> fields;
    std::string problem;
    uint64_t v = 0, s = 0, t = 0;
    if (!WorkshopLines(bytes, kInstalledMagic, fields, nullptr, problem) ||
        !WorkshopNumber(fields["version"], UINT32_MAX, v) || v == 0 ||
        !WorkshopNumber(fields["size"], kLocalItemMaxBytes, s) || !WorkshopNumber(fields["time"], UINT32_MAX, t))
        return false;
    // The mark is written only after the copy is in place.
    if (OsGetPathKind(InstallPath(item)) != OsPathKind::Directory)
        return false;
    version = uint32_t(v);
    size = s;
    time = uint32_t(t);
    return true;
}

// A list that cannot be read leaves the set empty and counts as 0.
uint32_t LocalWorkshop::SubscribedCount() {
    std::set<uint64_t> items;
    ReadSubscriptions(items);
    return uint32_t(items.size());
}

// The set gives the ids in rising order. With 5, 9 and 12 subscribed and a capacity of 2, it
// writes 5 and 9 and returns 2; a null array returns 0.
uint32_t LocalWorkshop::Subscribed(uint64_t* items, uint32_t capacity) {
    std::set<uint64_t> mine;
    ReadSubscriptions(mine);
    uint32_t n = 0;
    for (uint64_t item : mine) {
        if (n == capacity || !items)
            break;
        items[n++] = item;
    }
    return n;
}

// Called when this process changes something State reports. Changes by another process show once
// the cached state runs out.
void LocalWorkshop::ForgetStates() {
    std::lock_guard<std::mutex> guard(lock);
    states.clear();
}

// Works out the flags from the files and keeps them for kLocalItemStateKeepMs, so that asking
// often does not read the disk each time.
uint32_t LocalWorkshop::State(uint64_t item) {
    if (folder.empty() || item == 0)
        return 0;
    const int64_t now = WorkshopNowMs();
    {
        // The mutex is held just for the look-up, because ReadSubscriptions and ReadItem below
        // take it themselves.
        std::lock_guard<std::mutex> guard(lock);
        auto found = states.find(item);
        if (found != states.end() && now < found->second.untilMs)
            return found->second.state;
    }
    std::set<uint64_t> mine;
    ReadSubscriptions(mine);
    // The flags are independent: a copy of version 2 with the record at version 3 is installed and
    // needs an update, whether or not it is subscribed.
    uint32_t state = mine.count(item) ? kStoreItemSubscribed : 0;
    uint32_t version = 0, time = 0;
    uint64_t size = 0;
    if (ReadInstalled(item, version, size, time)) {
        state |= kStoreItemInstalled;
        LocalItemRecord record;
        if (ReadItem(item, record) && record.version > version)
            state |= kStoreItemNeedsUpdate;
    }
    std::lock_guard<std::mutex> guard(lock);
    states[item] = CachedState{state, now + kLocalItemStateKeepMs};
    return state;
}

bool LocalWorkshop::InstallInfo(uint64_t item, uint64_t* sizeOnDisk, char* installFolder, uint32_t folderSize,
                                uint32_t* timeStamp) {
    uint32_t version = 0, time = 0;
    uint64_t size = 0;
    // Emptied first, so a caller that ignores a false answer finds no stale path.
    CopyStoreText(installFolder, folderSize, "");
    if (folder.empty() || !ReadInstalled(item, version, size, time))
        return false;
    if (sizeOnDisk)
        *sizeOnDisk = size;
    if (timeStamp)
        *timeStamp = time;
    // realpath allocates the text, which is freed below; when it fails, the path is given as
    // built, and freeing null does nothing.
    char* absolute = realpath(InstallPath(item).c_str(), nullptr);
    CopyStoreText(installFolder, folderSize, absolute ? absolute : InstallPath(item));
    std::free(absolute);
    return true;
}

// True means queued, not installed: the copy happens on the worker, and State shows when it is
// done. Version 0 has no content to copy, as the first submit writes version 1.
bool LocalWorkshop::Download(uint64_t item) {
    LocalItemRecord record;
    if (!ReadItem(item, record) || !Visible(record, userId) || record.version == 0)
        return false;
    std::lock_guard<std::mutex> guard(lock);
    // The item being installed stays at the front until it is done, so asking again meanwhile adds
    // nothing.
    if (std::find(downloads.begin(), downloads.end(), item) == downloads.end())
        downloads.push_back(item);
    // The thread starts with the first download and is kept for later ones. It waits for the mutex
    // until this method returns.
    if (!worker.joinable())
        worker = std::thread([this] { Work(); });
    wake.notify_all();
    return true;
}

// Runs on the worker thread. The mutex is held while looking at the queue and released for the
// copy, since Install takes it for its notes and the game's own calls must not wait for a large
// copy.
void LocalWorkshop::Work() {
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
        wake.wait(guard, [this] { return stopping || !downloads.empty(); });
        if (stopping)
            return;
        const uint64_t item = downloads.front();
        guard.unlock();
        // The result is not used: problems are told as notes, and the item leaves the queue either
        // way, so a failed install waits for another Download.
        Install(item);
        ForgetStates();
        guard.lock();
        // Close may have emptied the queue during the install, so the front is checked before it
        // is removed.
        if (!downloads.empty() && downloads.front() == item)
            downloads.pop_front();
    }
}

// Needs the file lock, which both callers hold; without it, an install running in another process
// would look like a cut one.
void LocalWorkshop::FinishCutInstall(const std::string& place) {
    const std::string mark = place + ".installed";
    const std::string oldPlace = place + ".old", oldMark = place + ".old.installed";
    // Cut short between taking the old copy away and marking the new one:
    // the old copy and its mark come back. With the new mark standing, the
    // install was whole and only the old copy goes.
    if (OsGetPathKind(mark) == OsPathKind::Missing &&
        (OsGetPathKind(oldPlace) != OsPathKind::Missing || OsGetPathKind(oldMark) != OsPathKind::Missing)) {
        // An old folder means the kill came after the copy was moved away, so whatever stands in
        // its place has no mark and goes. With just the old mark there, the copy itself had not
        // moved and the mark alone returns.
        if (OsGetPathKind(oldPlace) == OsPathKind::Directory) {
            OsDeleteTree(place);
            OsMoveFile(oldPlace, place);
        }
        OsMoveFile(oldMark, mark);
        Note("store: the install of " + place + " was cut short; the older copy is back");
    }
    // After a restore nothing is left under these names; after a finished install this removes the
    // replaced copy.
    OsDeleteTree(oldPlace);
    OsDeleteFile(oldMark);
}

// Looks through the user's folder for names an install leaves behind. The lock is taken at the
// first such name, so an ordinary start does not wait for another process.
void LocalWorkshop::FinishCutInstalls() {
    const std::string mine = folder + "/users/" + WorkshopIdName(userId);
    std::vector<OsFolderEntry> entries;
    if (folder.empty() || !OsListFolder(mine, entries))
        return;
    OsFileLock fileLock;
    bool locked = false;
    for (const OsFolderEntry& entry : entries) {
        const std::string& name = entry.name;
        std::string base;
        // Both 000000000000001a.old and 000000000000001a.old.installed give the base
        // 000000000000001a. When both exist the repair runs twice, and the second finds nothing to
        // do.
        for (const std::string tail : {".old.installed", ".old"})
            if (base.empty() && name.size() > tail.size() &&
                name.compare(name.size() - tail.size(), tail.size(), tail) == 0)
                base = name.substr(0, name.size() - tail.size());
        if (base.empty())
            continue;
        // When the lock cannot be had, the leftovers stay; Install repairs its own item again
        // before it starts.
        if (!locked && !(locked = Lock(fileLock)))
            return;
        FinishCutInstall(mine + "/" + base);
    }
}

// Copies the record's current version into the user's folder and marks it. True also when that
// version is already there.
bool LocalWorkshop::Install(uint64_t item) {
    OsFileLock fileLock;  // the worker's own: the lock belongs to the open file
    if (!Lock(fileLock))
        return false;
    const std::string place = InstallPath(item), part = place + ".part", mark = place + ".installed";
    const std::string oldPlace = place + ".old", oldMark = place + ".old.installed";
    // Must come before the mark is read: an older copy brought back here may be the very version
    // wanted.
    FinishCutInstall(place);
    // What stands in the mark's place and is no file could never be marked.
    if (const OsPathKind kind = OsGetPathKind(mark); kind != OsPathKind::Missing && kind != OsPathKind::File) {
        std::string aside;
        if (OsKeepFileAside(mark, aside))
            Note("store: " + mark + " was no file; kept as " + aside);
    }
    // Read anew under the lock, since a submit after Download may have raised the version and
    // removed an older folder.
    LocalItemRecord record;
    if (!ReadItem(item, record) || !Visible(record, userId) || record.version == 0)
        return false;
    uint32_t installed = 0, time = 0;
    uint64_t size = 0;
    if (ReadInstalled(item, installed, size, time) && installed == record.version)
        return true;
    // What a killed download left.
    OsDeleteTree(part);
    // The budget starts at the limits and counts down, so what was used is the limit minus what is
    // left.
    LocalCopyBudget budget;
    std::string problem;
    // Version 3 is copied from ".../v3/content", which leaves out the preview beside it. The copy
    // goes to ".part" next to its final place, so putting it there later is a move and not a
    // second copy.
    const std::string version = ItemPath(item) + "/v" + std::to_string(record.version) + "/content";
    // Called with 0 before the copy and afterwards with the number of entries copied, folders
    // included.
    if (copyHook)
        copyHook(0);
    // Nothing of the old install has been touched yet, so a refused copy leaves it in use.
    if (!CopyLocalItemFolder(version, part, budget, problem)) {
        OsDeleteTree(part);
        Note("store: the Workshop item " + std::to_string(item) + " was not installed: " + problem);
        return false;
    }
    if (copyHook)
        copyHook(kLocalItemMaxFiles - budget.files);
    // The mark goes first and comes back last: between them nothing counts as
    // installed. The old copy and its mark stay under second names until the
    // new mark stands, so a kill at any step leaves one whole copy.
    if (OsGetPathKind(mark) == OsPathKind::File && !OsReplaceFile(mark, oldMark)) {
        OsDeleteTree(part);
        Note("store: the Workshop item " + std::to_string(item) + " could not be put in place");
        return false;
    }
    if (OsGetPathKind(place) != OsPathKind::Missing && !OsMoveFile(place, oldPlace)) {
        // The old copy is still in place, so giving its mark back restores the install.
        OsMoveFile(oldMark, mark);
        OsDeleteTree(part);
        Note("store: the Workshop item " + std::to_string(item) + " could not be put in place");
        return false;
    }
    if (!OsMoveFile(part, place)) {
        // Undone in reverse: the folder first and then its mark, so the mark does not stand over a
        // missing copy.
        OsMoveFile(oldPlace, place);
        OsMoveFile(oldMark, mark);
        OsDeleteTree(part);
        Note("store: the Workshop item " + std::to_string(item) + " could not be put in place");
        return false;
    }
    // The size is the limit minus the bytes left, thus the bytes really copied. The time is the
    // item's last update, not the moment of the install.
    const std::string text = std::string(kInstalledMagic) + "\nversion " + std::to_string(record.version) +
                             "\nsize " + std::to_string(kLocalItemMaxBytes - budget.bytes) + "\ntime " +
                             std::to_string(record.updated) + "\n";
    std::string error;
    // The old copy and its mark stay under their second names. With no mark standing, the next
    // FinishCutInstall for this item brings them back.
    if (OsSaveFile(mark, text.data(), text.size(), &error) == OsSaveResult::Failed) {
        Note("store: the Workshop item " + std::to_string(item) + " could not be marked installed: " + error);
        return false;
    }
    // The new mark stands, so the old copy may go; a kill here leaves remains that
    // FinishCutInstall deletes.
    OsDeleteTree(oldPlace);
    OsDeleteFile(oldMark);
    return true;
}

// Serves subscribing and unsubscribing, and both answer as ItemSubscribed. Just subscribing needs
// the item to exist and be visible, so a user can still drop one that was removed or made private.
StoreCall LocalWorkshop::Subscribe(uint64_t item, bool subscribe) {
    ForgetStates();
    StoreResult result{StoreResultKind::ItemSubscribed};
    result.id = item;
    LocalItemRecord record;
    OsFileLock fileLock;
    std::set<uint64_t> mine;
    if (subscribe && (!ReadItem(item, record) || !Visible(record, userId))) {
        result.code = kStoreNotFound;
        return Answer(result);
    }
    // The list is read, changed and written under one lock; otherwise two processes of the same
    // user could each save a list without the other's change.
    if (!Lock(fileLock) || !ReadSubscriptions(mine)) {
        result.code = kStoreFailed;
        return Answer(result);
    }
    const bool had = mine.count(item) > 0;
    if (!subscribe && !had) {
        result.code = kStoreNotFound;
        return Answer(result);
    }
    // Subscribing again to an item already in the list writes nothing, but still sends the event
    // and a good answer.
    if (had != subscribe) {
        if (subscribe)
            mine.insert(item);
        else
            mine.erase(item);
        std::string text = std::string(kSubscribedMagic) + "\n", error;
        for (uint64_t id : mine)
            text += "item " + std::to_string(id) + "\n";
        // The whole list is replaced at once, and the event below is queued just after this has
        // succeeded.
        if (OsSaveFile(SubscriptionPath(), text.data(), text.size(), &error) == OsSaveResult::Failed) {
            Note("store: the Workshop subscriptions could not be saved: " + error);
            result.code = kStoreFailed;
            return Answer(result);
        }
    }
    if (subscribe)
        dispatch->QueueItemSubscribed(StoreItemSubscription{kStoreAppId, item});
    else
        dispatch->QueueItemUnsubscribed(StoreItemSubscription{kStoreAppId, item});
    return Answer(result);
}

// Gives a new item an id and a record without content. The result starts as failed, so each early
// return answers that.
StoreCall LocalWorkshop::Create(uint32_t appId) {
    StoreResult result{StoreResultKind::ItemCreated};
    result.code = kStoreFailed;
    OsFileLock fileLock;
    if (appId != kStoreAppId || !Lock(fileLock))
        return Answer(result);
    // The last id handed out; a damaged count restarts after the items on disk.
    const std::string countPath = folder + "/last-id";
    std::vector<uint8_t> bytes;
    uint64_t last = 0;
    const OsReadResult read = OsReadUserFile(countPath, 64, bytes);
    const std::string text(bytes.begin(), bytes.end());
    // The count must be a number and its line end: "41\n" is read as 41, while "41" alone counts
    // as cut short. The bound of UINT64_MAX - 1 leaves room for the next id.
    if (read != OsReadResult::Missing &&
        (read != OsReadResult::Ok || text.empty() || text.back() != '\n' ||
         !WorkshopNumber(text.substr(0, text.size() - 1), UINT64_MAX - 1, last))) {
        std::string aside;
        if (!OsKeepFileAside(countPath, aside)) {
            Note("store: the Workshop id count " + countPath + " is damaged and could not be kept aside");
            return Answer(result);
        }
        Note("store: the Workshop id count " + countPath + " is damaged; kept as " + aside);
        last = 0;
    }
    std::vector<OsFolderEntry> entries;
    OsListFolder(folder + "/items", entries);
    for (const OsFolderEntry& entry : entries) {
        uint64_t id = 0;
        // 21 characters are 16 hex digits and ".item": 000000000000002a.item is id 42. With 40 in
        // the count, last becomes 42 and the new item gets 43, so an item on disk is not written
        // over.
        if (entry.name.size() == 21 && entry.name.compare(16, 5, ".item") == 0)
            id = std::strtoull(entry.name.substr(0, 16).c_str(), nullptr, 16);
        last = std::max(last, id);
    }
    // A file with the highest possible id leaves no next one, as last + 1 would wrap to 0.
    if (last == UINT64_MAX)
        return Answer(result);
    LocalItemRecord record;
    record.id = last + 1;
    record.owner = userId;
    // ParseLocalItem refuses an owner name over 64 bytes, so a longer one would make this very
    // record unreadable.
    record.ownerName = name.substr(0, 64);
    record.created = record.updated = WorkshopNow();
    const std::string count = std::to_string(record.id) + "\n", item = FormatLocalItem(record);
    std::string error;
    // The count is saved before the record: a failure between the two wastes an id instead of
    // handing it out a second time.
    if (OsSaveFile(countPath, count.data(), count.size(), &error) == OsSaveResult::Failed ||
        OsSaveFile(ItemPath(record.id) + ".item", item.data(), item.size(), &error) == OsSaveResult::Failed) {
        Note("store: a Workshop item could not be made: " + error);
        return Answer(result);
    }
    result.code = kStoreOk;
    result.id = record.id;
    result.flag = 0;  // no terms to accept on this machine
    return Answer(result);
}

// Gives a handle that gathers changes in memory; the item stays as it is until Submit. 0 means
// refused, as for an item of another user.
uint64_t LocalWorkshop::StartUpdate(uint32_t appId, uint64_t item) {
    LocalItemRecord record;
    if (appId != kStoreAppId || !ReadItem(item, record) || record.owner != userId)
        return 0;
    return updates.Start(item);
}

// One setter for five fields: bit picks the field and its limit, and marks it as changed in the
// update.
bool LocalWorkshop::SetText(uint64_t update, uint32_t bit, const char* text) {
    if (!text)
        return false;
    const std::string value = text;
    // A refused text leaves the update as it was.
    auto take = [&](std::string StoreItemChange::*field, size_t most, bool mayBeEmpty) {
        return updates.Change(update, bit, [&](StoreItemChange& u) {
            // The limits for title, description and metadata are those of ParseLocalItem, so an
            // accepted text can be read back. An empty text clears such a field, while an empty
            // path is refused.
            if (value.size() > most || (!mayBeEmpty && value.empty()))
                return false;
            u.*field = value;
            return true;
        });
    };
    switch (bit) {
    case kItemChangeTitle: return take(&StoreItemChange::title, kLocalItemTitleChars, true);
    case kItemChangeDescription: return take(&StoreItemChange::description, kLocalItemDescriptionChars, true);
    case kItemChangePreview: return take(&StoreItemChange::previewPath, 1024, false);
    case kItemChangeContent: return take(&StoreItemChange::contentPath, 1024, false);
    case kItemChangeMetadata: return take(&StoreItemChange::metadata, kLocalItemMetadataChars, true);
    default: return false;
    }
}

// The same upper bound as in ParseLocalItem, so a saved record stays readable.
bool LocalWorkshop::SetVisibility(uint64_t update, uint32_t visibility) {
    if (visibility > kStoreVisibilityPrivate)
        return false;
    return updates.Change(update, kItemChangeVisibility, [&](StoreItemChange& u) {
        u.visibility = visibility;
        return true;
    });
}

// Keeps the tags as one text with commas between: "map" and "duel" become "map,duel", 8 characters
// against the limit. A tag that is empty or holds a comma could not be told apart afterwards and
// refuses the whole list; a count of 0 clears the tags.
bool LocalWorkshop::SetTags(uint64_t update, const char* const* tags, int32_t count) {
    if (!updates.Find(update) || count < 0 || (count > 0 && !tags))
        return false;
    std::string joined;
    for (int32_t i = 0; i < count; ++i) {
        const std::string tag = tags[i] ? tags[i] : "";
        if (tag.empty() || tag.find(',') != std::string::npos)
            return false;
        joined += (joined.empty() ? "" : ",") + tag;
        if (joined.size() > kLocalItemTagsChars)
            return false;
    }
    return updates.Change(update, kItemChangeTags, [&](StoreItemChange& u) {
        u.tags = joined;
        return true;
    });
}

// Builds the next version folder and brings the record up to date in memory; Submit saves it.
// Needs the file lock. From version 2 it fills "v3.part" and moves it to "v3". The record is
// changed at the very end, so a failure leaves it as it was.
int32_t LocalWorkshop::WriteVersion(const StoreItemChange& update, LocalItemRecord& record) {
    const uint32_t version = record.version + 1;
    const std::string place = ItemPath(record.id) + "/v" + std::to_string(version), part = place + ".part";
    OsDeleteTree(part);  // what a killed submit left
    OsCreateDirectories(part);
    LocalCopyBudget budget;
    std::string problem;
    std::string preview;
    if (update.changed & kItemChangePreview) {
        const size_t slash = update.previewPath.find_last_of('/');
        // Just the last part of the path is kept: "shots/front.png" gives "front.png", and a path
        // without a slash is used whole. The name "content" is refused because the content folder
        // stands beside the preview.
        preview = update.previewPath.substr(slash == std::string::npos ? 0 : slash + 1);
        if (!IsPlainItemName(preview) || preview == "content" ||
            !CopyWorkshopFile(update.previewPath, part + "/" + preview, budget, problem)) {
            OsDeleteTree(part);
            Note("store: the preview of Workshop item " + std::to_string(record.id) + " was refused: " + problem);
            // The code is chosen by words in the problem text, so rewording the messages of
            // CopyWorkshopFile or CopyWorkshopTree changes what the game is told.
            return problem.find("larger") != std::string::npos ? kLocalItemContentTooLarge : kStoreFailed;
        }
    } else if (!record.preview.empty()) {
        // An unchanged preview is copied along, since each version folder stands alone and older
        // ones are deleted. If it cannot be copied, the item loses its preview but the submit goes
        // on.
        preview = record.preview;
        const std::string old = ItemPath(record.id) + "/v" + std::to_string(record.version) + "/" + preview;
        if (!CopyWorkshopFile(old, part + "/" + preview, budget, problem))
            preview.clear();
    }
    // Preview and content share one budget. With 300 bytes of preview and 5000 of content, 300 is
    // noted here, 5300 are used in the end, and the record's size becomes 5000.
    const uint64_t previewBytes = kLocalItemMaxBytes - budget.bytes;
    if (!CopyLocalItemFolder(update.contentPath, part + "/content", budget, problem)) {
        OsDeleteTree(part);
        Note("store: the content of Workshop item " + std::to_string(record.id) + " was refused: " + problem);
        return problem.find("larger") != std::string::npos || problem.find("more than") != std::string::npos
                   ? kLocalItemContentTooLarge
                   : kStoreFailed;
    }
    // A submit killed before its record was saved may have left a folder with this number. No
    // record names it, so it can go.
    OsDeleteTree(place);
    if (!OsMoveFile(part, place)) {
        OsDeleteTree(part);
        return kStoreFailed;
    }
    record.version = version;
    record.preview = preview;
    record.size = kLocalItemMaxBytes - budget.bytes - previewBytes;
    return kStoreOk;
}

// Publishes a gathered update as a new version. Taking the update uses up its handle, so after any
// failure the game must start a new one.
StoreCall LocalWorkshop::Submit(uint64_t update) {
    StoreResult result{StoreResultKind::ItemSubmitted};
    StoreItemChange change;
    if (!updates.Take(update, change)) {
        result.code = kStoreNotFound;
        return Answer(result);
    }
    ForgetStates();
    // Content is needed even when just a text changes, since each submit writes a full version.
    if (!(change.changed & kItemChangeContent) || OsGetPathKind(change.contentPath) != OsPathKind::Directory) {
        result.code = kLocalItemContentMissing;
        return Answer(result);
    }
    OsFileLock fileLock;
    LocalItemRecord record;
    if (!Lock(fileLock)) {
        result.code = kStoreFailed;
        return Answer(result);
    }
    // Read again under the lock: another process may have submitted meanwhile.
    if (!ReadItem(change.item, record)) {
        result.code = kStoreNotFound;
        return Answer(result);
    }
    if (record.owner != userId) {
        result.code = kStoreNotAllowed;
        return Answer(result);
    }
    // The number of the version being replaced. If it is 3, the new one is 4, and v2 goes at the
    // end while 3 and 4 stay.
    const uint32_t before = record.version;
    result.code = WriteVersion(change, record);
    if (result.code != kStoreOk)
        return Answer(result);
    ApplyItemTexts(change, record);
    record.updated = WorkshopNow();
    const std::string text = FormatLocalItem(record);
    std::string error;
    // Saving the record is the step that publishes: until then it names the old version, whose
    // folder is still whole. If it fails, the new folder is removed and the item stays as it was.
    if (OsSaveFile(ItemPath(record.id) + ".item", text.data(), text.size(), &error) == OsSaveResult::Failed) {
        Note("store: Workshop item " + std::to_string(record.id) + " could not be saved: " + error);
        OsDeleteTree(ItemPath(record.id) + "/v" + std::to_string(record.version));
        result.code = kStoreFailed;
        return Answer(result);
    }
    // Versions before the last two go: a download copies under the lock, so none reads them.
    if (before >= 2)
        OsDeleteTree(ItemPath(record.id) + "/v" + std::to_string(before - 1));
    return Answer(result);
}

// Takes 1 to 50 ids and gives a handle, or 0 when refused. The items are read later, in SendQuery.
uint64_t LocalWorkshop::CreateQuery(const uint64_t* items, uint32_t count) {
    if (!items || count == 0 || count > 50 || folder.empty())
        return 0;
    return queries.Create(items, count);
}

bool LocalWorkshop::SetQueryMetadata(uint64_t query, bool metadata) { return queries.SetMetadata(query, metadata); }

// A query can be sent once. The records are read here and now, and just the answer waits in the
// dispatch.
StoreCall LocalWorkshop::SendQuery(uint64_t query) {
    StoreResult result{StoreResultKind::ItemQueried};
    auto* asked = queries.Find(query);
    if (!asked || asked->sent) {
        result.code = kStoreFailed;
        return Answer(result);
    }
    const bool any = AnswerItemQuery(*asked, [&](uint64_t item) {
        StoreItemAnswer answer;
        LocalItemRecord record;
        // An item that is missing and one the user may not see give the same blank answer, so the
        // two cannot be told apart.
        if (!ReadItem(item, record) || !Visible(record, userId))
            return answer;
        answer.id = record.id;
        answer.owner = record.owner;
        answer.title = record.title;
        answer.description = record.description;
        answer.tags = record.tags;
        answer.metadata = record.metadata;
        // This is a path in the store folder and not a web address. It names one version, so it
        // lasts until later submits delete that folder.
        if (!record.preview.empty())
            answer.previewUrl = ItemPath(record.id) + "/v" + std::to_string(record.version) + "/" + record.preview;
        answer.visibility = record.visibility;
        answer.created = record.created;
        answer.updated = record.updated;
        answer.size = record.size;
        return answer;
    });
    // Nothing the user may see: the answer fails, as for an item that is not there.
    result.code = any ? kStoreOk : kStoreNotFound;
    result.handle = query;
    // Counts the ids asked for, not the items found.
    result.count = int32_t(asked->items.size());
    return Answer(result);
}

// Works from the answers kept with the query, as QueryMetadata does, so a submit made after
// SendQuery does not show.
bool LocalWorkshop::QueryResult(uint64_t query, uint32_t index, StoreItemDetails* details) {
    return ReadItemQueryResult(queries, query, index, details);
}

bool LocalWorkshop::QueryMetadata(uint64_t query, uint32_t index, char* buffer, uint32_t size) {
    return ReadItemQueryMetadata(queries, query, index, buffer, size);
}
