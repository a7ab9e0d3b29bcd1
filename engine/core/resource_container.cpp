#include "engine/core/resource_container.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <cstdio>
#include <cstring>

#include "engine/core/container_format.h"
#include "engine/core/folders.h"
#include "engine/core/log.h"
#include "platform/os/files.h"
#include "platform/os/sync.h"

namespace {

// Containers can only be read with the key they were made with.
constexpr uint8_t kResourceKey[kScrambleKeyLength] = {0x3B, 0xA7, 0x1E, 0x92, 0x5D,
                                                      0xC4, 0x08, 0x6F, 0xE1, 0x77};
constexpr char kEndName[] = "LASTENTRY";
constexpr int32_t kNumberedFiles = kResourceLastNumberedFile + 1;
// Not "data%d.tmp": a container's part files take those names in the same
// per-process runtime folder and would overwrite an extracted container.
constexpr const char* kNumberedFileName = "extract%d.tmp";

struct DirectoryRecord {
    char name[kResourceNameLength];  // lower-cased, zero-terminated
    uint32_t offset;                 // absolute file offset of the data
    uint32_t size;                   // bytes
};

// The directory as last read. Besides the filled flag it remembers which file
// it came from, so a container that is replaced while the game runs (or another
// container name) is read afresh instead of served with stale offsets.
struct DirectoryCache {
    DirectoryRecord records[kResourceMaxEntries + 1];
    int32_t count = 0;       // valid records
    int32_t dropped = 0;     // records whose data lay outside the file
    bool filled = false;     // the directory was read up to its end record
    std::string path;        // container the records came from
    int64_t fileSize = -1;   // its size then, bytes
    int64_t modified = 0;    // its modification time then, ns
};

DirectoryCache g_directory;
std::string g_containerName;      // empty until the engine names the container
int32_t g_extractionCounter = 0;  // next number for "extract%d.tmp"
// Numbered files handed out and not yet deleted: their readers may still hold
// them open, so the counter skips them when it comes round again.
bool g_numberedInUse[kNumberedFiles] = {};

// The unnumbered "data.tmp" belongs to one caller at a time, from its
// extraction to its deletion: a second caller (another thread) waits.
struct SharedFileHold {
    std::mutex lock;
    std::condition_variable freed;
    std::thread::id owner;  // default id when nobody holds it
    int32_t depth = 0;      // extractions by the owner not yet deleted
};

SharedFileHold g_dataTmp;

void TakeDataTmp() {
    std::unique_lock<std::mutex> guard(g_dataTmp.lock);
    const std::thread::id self = std::this_thread::get_id();
    if (g_dataTmp.depth > 0 && g_dataTmp.owner == self) {
        g_dataTmp.depth++;
        return;
    }
    g_dataTmp.freed.wait(guard, [] { return g_dataTmp.depth == 0; });
    g_dataTmp.owner = self;
    g_dataTmp.depth = 1;
}

bool HoldsDataTmp() {
    std::lock_guard<std::mutex> guard(g_dataTmp.lock);
    return g_dataTmp.depth > 0 && g_dataTmp.owner == std::this_thread::get_id();
}

// Another thread's hold is left alone.
void GiveDataTmp() {
    std::lock_guard<std::mutex> guard(g_dataTmp.lock);
    if (g_dataTmp.depth == 0 || g_dataTmp.owner != std::this_thread::get_id())
        return;
    if (--g_dataTmp.depth == 0) {
        g_dataTmp.owner = std::thread::id();
        g_dataTmp.freed.notify_one();
    }
}

OsMutex* WorkerMutex() {
    // Opens the engine's "workerMutex" by name: extraction may run before the
    // engine object holds its own handle (tools, tests).
    static OsMutex* mutex = OsCreateMutex("workerMutex");
    return mutex;
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

std::string LowerCase(const std::string& text) {
    std::string lower = text;
    for (char& c : lower)
        c = LowerAscii(c);
    return lower;
}

// Decided on the lower-cased name, so that a request that differs only in case
// from the stored name also reads the same bytes.
bool IsStoredPlain(const std::string& lowerName) {
    const size_t n = lowerName.size();
    if (n <= 4)
        return false;
    const char* tail = lowerName.c_str() + n - 3;
    return std::strcmp(tail, "wav") == 0 || std::strcmp(tail, "tga") == 0;
}

bool ReadScrambledWord(FILE* file, uint32_t& value) {
    uint8_t bytes[4];
    if (std::fread(bytes, 1, 4, file) != 4)
        return false;
    UnscrambleBlock(kResourceKey, bytes, 4);
    value = ReadLittleU32(bytes);
    return true;
}

// Reads the directory into the cache. Records whose data would lie outside the
// file are dropped; a directory that ends early or lacks its end record within
// the table is kept for this call but not marked filled, so the next
// extraction reads it again.
void ReadDirectory(FILE* file, const std::string& path, int64_t fileSize, int64_t modified) {
    DirectoryCache& cache = g_directory;
    cache.count = 0;
    cache.dropped = 0;
    cache.filled = false;
    cache.path = path;
    cache.fileSize = fileSize;
    cache.modified = modified;
    bool complete = false;
    for (int32_t slot = 0; slot <= kResourceMaxEntries; ++slot) {
        uint8_t name[kResourceNameLength];
        if (std::fread(name, 1, sizeof name, file) != sizeof name)
            break;
        UnscrambleBlock(kResourceKey, name, sizeof name);
        name[kResourceNameLength - 1] = 0;
        if (std::strcmp(reinterpret_cast<const char*>(name), kEndName) == 0) {
            complete = true;
            break;
        }
        if (slot == kResourceMaxEntries)
            break;
        uint32_t offset = 0, size = 0;
        if (!ReadScrambledWord(file, offset) || !ReadScrambledWord(file, size))
            break;
        if (uint64_t(offset) + size > uint64_t(fileSize)) {
            LogMessagef("Resource container entry out of range: %s", reinterpret_cast<const char*>(name));
            cache.dropped++;
            continue;
        }
        DirectoryRecord& record = cache.records[cache.count++];
        for (size_t i = 0; i < kResourceNameLength; ++i)
            record.name[i] = LowerAscii(char(name[i]));
        record.offset = offset;
        record.size = size;
    }
    if (complete)
        cache.filled = true;
    else
        LogMessagef("Resource container directory incomplete: %s", path.c_str());
}

// Picks the next numbered file, passing over those still handed out; -1 when
// every one of them is.
int32_t TakeNumberedFile() {
    for (int32_t tries = 0; tries < kNumberedFiles; ++tries) {
        const int32_t n = g_extractionCounter > kResourceLastNumberedFile ? 0 : g_extractionCounter;
        g_extractionCounter = n + 1;
        char name[32];
        std::snprintf(name, sizeof name, kNumberedFileName, n);
        // A reader that removed its file by other means has let it go as well.
        if (!g_numberedInUse[n] || !OsFileExists(ProcessRuntimeFilePath(name))) {
            g_numberedInUse[n] = true;
            return n;
        }
    }
    return -1;
}

// The number of a path formed by TakeNumberedFile, or -1.
int32_t NumberOfPath(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    int n = -1;
    char tail = 0;
    if (std::sscanf(file.c_str(), "extract%d.tm%c", &n, &tail) != 2 || tail != 'p' ||
        n < 0 || n > kResourceLastNumberedFile)
        return -1;
    char name[32];
    std::snprintf(name, sizeof name, kNumberedFileName, n);
    return ProcessRuntimeFilePath(name) == path ? n : -1;
}

bool CopyEntry(FILE* container, FILE* output, const DirectoryRecord& record, bool plain) {
    if (std::fseek(container, long(record.offset), SEEK_SET) != 0)
        return false;
    uint8_t block[kResourceBlockLength];
    uint32_t left = record.size;
    while (left > 0) {
        const size_t want = left < kResourceBlockLength ? left : kResourceBlockLength;
        const size_t got = std::fread(block, 1, want, container);
        if (got == 0)
            return false;
        if (!plain)
            UnscrambleBlock(kResourceKey, block, got);
        if (std::fwrite(block, 1, got, output) != got)
            return false;
        left -= uint32_t(got);
        // A short read would shift every later block against its key.
        if (got < want)
            return false;
    }
    return true;
}

}  // namespace

void SetResourceContainerName(const std::string& name) {
    OsMutexLock lock(WorkerMutex());
    g_containerName = name;
}

std::string GetResourceContainerName() {
    OsMutexLock lock(WorkerMutex());
    return g_containerName;
}

bool CheckResourceContainer() {
    OsMutexLock lock(WorkerMutex());
    FILE* container = std::fopen(g_containerName.c_str(), "rb");
    if (!container)
        return false;
    const int64_t size = OsFileSize(g_containerName);
    ReadDirectory(container, g_containerName, size, OsFileModificationTime(g_containerName));
    std::fclose(container);
    return g_directory.filled && g_directory.count > 0 && g_directory.dropped == 0;
}

bool ExtractResourceFile(const char* name, std::string* path) {
    // Taken before the worker mutex: a waiting caller must not block the
    // holder's deletion.
    if (!path)
        TakeDataTmp();
    OsMutexLock lock(WorkerMutex());

    std::string outputPath;
    if (path) {
        const int32_t n = TakeNumberedFile();
        if (n < 0) {
            LogMessage("No free temporary file for resource extraction");
            path->clear();
            return false;
        }
        char file[32];
        std::snprintf(file, sizeof file, kNumberedFileName, n);
        outputPath = ProcessRuntimeFilePath(file);
        *path = outputPath;
    } else {
        outputPath = ProcessRuntimeFilePath("data.tmp");
    }

    const std::string request = LowerCase(name ? name : "");
    const bool plain = IsStoredPlain(request);

    FILE* container = std::fopen(g_containerName.c_str(), "rb");
    if (!container)
        return false;
    FILE* output = std::fopen(outputPath.c_str(), "wb");
    if (!output) {
        std::fclose(container);
        return false;
    }

    const int64_t fileSize = OsFileSize(g_containerName);
    const int64_t modified = OsFileModificationTime(g_containerName);
    if (!g_directory.filled || g_directory.path != g_containerName ||
        g_directory.fileSize != fileSize || g_directory.modified != modified)
        ReadDirectory(container, g_containerName, fileSize, modified);

    bool found = false;
    bool copied = false;
    for (int32_t i = 0; i < g_directory.count; ++i) {
        const DirectoryRecord& record = g_directory.records[i];
        if (request.size() < kResourceNameLength && request == record.name) {
            found = true;
            copied = CopyEntry(container, output, record, plain);
            break;
        }
    }
    std::fclose(container);
    const bool closed = std::fclose(output) == 0;

    if (found && !(copied && closed)) {
        // Never leave a reader half a file: it gets what a missing entry gives.
        LogMessagef("Resource extraction failed: %s", name ? name : "");
        OsWriteFile(outputPath, nullptr, 0);
        return false;
    }
    return found;
}

void DeleteExtractedFile(const std::string* path) {
    if (!path) {
        // Only its holder deletes "data.tmp"; then the next caller may have it.
        if (HoldsDataTmp()) {
            OsMutexLock lock(WorkerMutex());
            OsDeleteFile(ProcessRuntimeFilePath("data.tmp"));
        }
        GiveDataTmp();
        return;
    }
    OsMutexLock lock(WorkerMutex());
    OsDeleteFile(*path);
    const int32_t n = NumberOfPath(*path);
    if (n >= 0)
        g_numberedInUse[n] = false;
}

bool CResourceContainerWriter::AddEntry(const std::string& name, std::vector<uint8_t> bytes) {
    if (name.empty() || name.size() >= kResourceNameLength || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos || name == kEndName ||
        int32_t(entries.size()) >= kResourceMaxEntries)
        return false;
    const std::string lower = LowerCase(name);
    for (const Entry& entry : entries)
        if (LowerCase(entry.name) == lower)
            return false;
    entries.push_back({name, std::move(bytes)});
    return true;
}

bool CResourceContainerWriter::AddFile(const std::string& name, const std::string& sourcePath) {
    std::vector<uint8_t> bytes;
    if (!OsReadFile(sourcePath, bytes))
        return false;
    return AddEntry(name, std::move(bytes));
}

bool CResourceContainerWriter::Write(const std::string& path) const {
    const uint64_t directoryLength = (entries.size() + 1) * kResourceRecordLength;
    uint64_t total = directoryLength;
    for (const Entry& entry : entries)
        total += entry.bytes.size();
    if (total > UINT32_MAX)
        return false;

    std::vector<uint8_t> image;
    image.reserve(size_t(total));
    auto appendField = [&image](const uint8_t* field, size_t length) {
        const size_t at = image.size();
        image.insert(image.end(), field, field + length);
        ScrambleBlock(kResourceKey, image.data() + at, length);
    };
    auto appendName = [&appendField](const std::string& name) {
        uint8_t field[kResourceNameLength] = {};
        std::memcpy(field, name.data(), name.size());
        appendField(field, sizeof field);
    };
    auto appendWord = [&appendField](uint32_t value) {
        uint8_t word[4];
        WriteLittleU32(word, value);
        appendField(word, 4);
    };

    uint32_t offset = uint32_t(directoryLength);
    for (const Entry& entry : entries) {
        appendName(entry.name);
        appendWord(offset);
        appendWord(uint32_t(entry.bytes.size()));
        offset += uint32_t(entry.bytes.size());
    }
    appendName(kEndName);
    appendWord(0);
    appendWord(0);

    for (const Entry& entry : entries) {
        const bool plain = IsStoredPlain(LowerCase(entry.name));
        for (size_t start = 0; start < entry.bytes.size(); start += kResourceBlockLength) {
            const size_t length = std::min(kResourceBlockLength, entry.bytes.size() - start);
            if (plain)
                image.insert(image.end(), entry.bytes.begin() + start, entry.bytes.begin() + start + length);
            else
                appendField(entry.bytes.data() + start, length);
        }
    }

    if (!OsWriteFile(path, image.data(), image.size())) {
        OsDeleteFile(path);
        return false;
    }
    return true;
}
