#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/store/item_queries.h"
#include "platform/store/local/local_store_notes.h"
#include "platform/store/store.h"
#include "platform/store/store_dispatch.h"
#include "platform/store/workshop_items.h"

// The local store's Workshop: items kept in a folder shared by every user of
// the machine (workshop/ of the store folder):
//   items/<id>.item        the item's record (owner, texts, visibility, version)
//   items/<id>/v<N>/       version N: content/ and the preview, copied at submit
//   users/<user>.subscribed  the user's subscriptions
//   users/<user>/<id>/     the user's installed copy, <id>.installed its version
// Id allocation, item writes and installs take workshop.lock. Versions and
// installed copies are written beside their place and renamed when whole, so a
// reader never sees half of one and a process killed midway leaves the last
// whole one. Item folders come from other users: copies follow no link, take
// only plain names, and stop at kLocalItemMaxFiles files and kLocalItemMaxBytes.
// Downloads run on a worker thread; their completion shows in GetItemState.

constexpr uint64_t kLocalItemMaxBytes = 10u << 20;  // content and preview together
constexpr uint32_t kLocalItemMaxFiles = 256;
constexpr uint32_t kLocalItemMaxDepth = 8;
constexpr size_t kLocalItemTitleChars = 128;
constexpr size_t kLocalItemDescriptionChars = 7999;
constexpr size_t kLocalItemMetadataChars = 64;
constexpr size_t kLocalItemTagsChars = 1024;  // comma-joined
constexpr size_t kLocalItemRecordBytes = 65536;
constexpr uint32_t kLocalWorkshopLockWaitMs = 10000;
constexpr int64_t kLocalItemStateKeepMs = 250;  // how long a read item state is answered again

// Submit answers beyond store.h's codes (an unknown item is kStoreNotFound, a
// foreign one kStoreNotAllowed).
constexpr int32_t kLocalItemContentMissing = 20;
constexpr int32_t kLocalItemContentTooLarge = 21;

struct LocalItemRecord {
    uint64_t id = 0;
    uint64_t owner = 0;
    std::string ownerName, title, description, metadata, tags, preview;  // preview: the file's name in the version
    uint32_t visibility = kStoreVisibilityPrivate;
    uint32_t version = 0;  // 0: nothing submitted yet
    uint32_t created = 0, updated = 0;
    uint64_t size = 0;  // bytes of the version's content
};

std::string FormatLocalItem(const LocalItemRecord& item);
bool ParseLocalItem(const std::vector<uint8_t>& bytes, LocalItemRecord& item, std::string& problem);

// Copies the folder from into to (which must not exist), refusing links,
// special files, names that are not plain, and more than the files or bytes
// left in budget (both lowered by what was copied). False with the reason.
struct LocalCopyBudget {
    uint64_t bytes = kLocalItemMaxBytes;
    uint32_t files = kLocalItemMaxFiles;
};
bool CopyLocalItemFolder(const std::string& from, const std::string& to, LocalCopyBudget& budget,
                         std::string& problem);
// A name an item's file may have: no separator, not "." or "..", not empty.
bool IsPlainItemName(const std::string& name);

class LocalWorkshop {
public:
    LocalWorkshop() = default;
    ~LocalWorkshop() { Close(); }
    LocalWorkshop(const LocalWorkshop&) = delete;
    LocalWorkshop& operator=(const LocalWorkshop&) = delete;

    // folder: the Workshop folder ("" offers nothing); dispatch gets results and events.
    void Open(const std::string& workshopFolder, uint64_t user, const std::string& userName, StoreDispatch* queue);
    // Waits for a download under way.
    void Close();

    uint32_t SubscribedCount();
    uint32_t Subscribed(uint64_t* items, uint32_t capacity);
    uint32_t State(uint64_t item);
    bool InstallInfo(uint64_t item, uint64_t* sizeOnDisk, char* folder, uint32_t folderSize, uint32_t* timeStamp);
    bool Download(uint64_t item);
    StoreCall Subscribe(uint64_t item, bool subscribe);
    StoreCall Create(uint32_t appId);
    uint64_t StartUpdate(uint32_t appId, uint64_t item);
    // bit: the text's kItemChange* bit; false for an unknown handle.
    bool SetText(uint64_t update, uint32_t bit, const char* text);
    bool SetVisibility(uint64_t update, uint32_t visibility);
    bool SetTags(uint64_t update, const char* const* tags, int32_t count);
    StoreCall Submit(uint64_t update);
    uint64_t CreateQuery(const uint64_t* items, uint32_t count);
    bool SetQueryMetadata(uint64_t query, bool metadata);
    StoreCall SendQuery(uint64_t query);
    bool QueryResult(uint64_t query, uint32_t index, StoreItemDetails* details);
    bool QueryMetadata(uint64_t query, uint32_t index, char* buffer, uint32_t size);
    bool ReleaseQuery(uint64_t query) { return queries.Release(query); }

    // The name an item read so far keeps for its owner.
    bool KnownName(uint64_t user, std::string& name) const;
    bool TakeNote(std::string& line);

    // Whether the user may see the item (private items: their owner only).
    static bool Visible(const LocalItemRecord& item, uint64_t user) {
        return item.visibility != kStoreVisibilityPrivate || item.owner == user;
    }
    // Reads an item's record; a damaged one is kept aside.
    bool ReadItem(uint64_t item, LocalItemRecord& record);
    // Test seam: called before each file the worker copies; a test may end the process there.
    void SetCopyHook(void (*hook)(uint32_t copied)) { copyHook = hook; }

private:
    std::string ItemPath(uint64_t item) const;
    std::string InstallPath(uint64_t item) const;
    std::string SubscriptionPath() const;
    bool Lock(class OsFileLock& lock);
    bool ReadSubscriptions(std::set<uint64_t>& items);
    bool ReadInstalled(uint64_t item, uint32_t& version, uint64_t& size, uint32_t& time);
    int32_t WriteVersion(const StoreItemChange& update, LocalItemRecord& record);
    // The worker's copy of one item into the user's install folder.
    bool Install(uint64_t item);
    // Rolls back an install cut short at place (the old copy and mark come
    // back) or drops the old copy of a whole one. Under the workshop lock.
    void FinishCutInstall(const std::string& place);
    // The same for every install of this user that a kill left.
    void FinishCutInstalls();
    void Work();
    void Note(const std::string& line);
    void ForgetStates();
    StoreCall Answer(const StoreResult& result) { return dispatch->AnswerLater(result); }

    std::string folder;
    uint64_t userId = 0;
    std::string name;
    StoreDispatch* dispatch = nullptr;
    StoreItemUpdates updates;
    StoreItemQueries<std::vector<StoreItemAnswer>> queries;
    std::map<uint64_t, std::string> ownerNames;

    // Shared with the worker.
    mutable std::mutex lock;
    std::condition_variable wake;
    std::deque<uint64_t> downloads;  // items waiting for the worker
    bool stopping = false;
    std::thread worker;
    LocalStoreNotes notes;
    void (*copyHook)(uint32_t) = nullptr;
    // State is polled every frame while a download runs: answers stay a
    // moment, and the worker's and this process's own changes drop them.
    struct CachedState {
        uint32_t state;
        int64_t untilMs;
    };
    std::map<uint64_t, CachedState> states;
};
