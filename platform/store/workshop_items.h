#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/store/item_queries.h"
#include "platform/store/store.h"

// What every store back-end does alike with Workshop items: the updates it
// holds from StartItemUpdate to the submit, and the details a query answers.
// Each back-end keeps only where its items live and what it refuses.

// The fields an item update changes, as bits of its change mask.
constexpr uint32_t kItemChangeTitle = 1;
constexpr uint32_t kItemChangeDescription = 2;
constexpr uint32_t kItemChangeVisibility = 4;
constexpr uint32_t kItemChangeTags = 8;
constexpr uint32_t kItemChangePreview = 16;
constexpr uint32_t kItemChangeContent = 32;
constexpr uint32_t kItemChangeMetadata = 64;

// What an item update carries until it is submitted.
struct StoreItemChange {
    uint64_t item = 0;
    uint32_t changed = 0;  // kItemChange* bits set so far
    std::string title, description, metadata;
    std::string tags;         // comma-joined
    std::string previewPath;  // the image file the submit takes
    std::string contentPath;  // the folder the submit takes
    uint32_t visibility = kStoreVisibilityPrivate;
};

// The fields every back-end keeps of an item take the update's changes;
// preview and content are each back-end's own to take.
template <typename Item>
void ApplyItemTexts(const StoreItemChange& change, Item& item) {
    if (change.changed & kItemChangeTitle)
        item.title = change.title;
    if (change.changed & kItemChangeDescription)
        item.description = change.description;
    if (change.changed & kItemChangeVisibility)
        item.visibility = change.visibility;
    if (change.changed & kItemChangeTags)
        item.tags = change.tags;
    if (change.changed & kItemChangeMetadata)
        item.metadata = change.metadata;
}

// The item updates a back-end holds by handle.
class StoreItemUpdates {
public:
    // A new handle, never 0, for an update of the item.
    uint64_t Start(uint64_t item) {
        const uint64_t handle = ++last;
        updates[handle].item = item;
        return handle;
    }
    // Null for a handle never started or already submitted.
    StoreItemChange* Find(uint64_t handle) {
        auto found = updates.find(handle);
        return found == updates.end() ? nullptr : &found->second;
    }
    // Marks bit as changed once set has changed the update; false for an
    // unknown handle, or when set refuses the value (answers false).
    template <typename Set>
    bool Change(uint64_t handle, uint32_t bit, Set set) {
        StoreItemChange* change = Find(handle);
        if (!change || !set(*change))
            return false;
        change->changed |= bit;
        return true;
    }
    // Takes the update out for its submit; false for an unknown handle.
    bool Take(uint64_t handle, StoreItemChange& change) {
        auto found = updates.find(handle);
        if (found == updates.end())
            return false;
        change = found->second;
        updates.erase(found);
        return true;
    }
    // Drops every update; handles are never given out again.
    void Clear() { updates.clear(); }

private:
    std::map<uint64_t, StoreItemChange> updates;
    uint64_t last = 0;  // the last handle made
};

// One item as a detail query answers it; id 0: missing, or hidden from the
// user who asked.
struct StoreItemAnswer {
    uint64_t id = 0;
    uint64_t owner = 0;
    std::string title, description, tags, metadata;  // tags comma-joined
    std::string previewUrl;                          // "" none
    uint32_t visibility = kStoreVisibilityPrivate;
    uint32_t created = 0, updated = 0;               // seconds since 1970; 0 unknown
    uint64_t size = 0;                               // bytes of the content; 0 unknown
};

// Detail queries whose answers are taken when they are sent, one per item
// asked for, in order.
using StoreItemAnswerQueries = StoreItemQueries<std::vector<StoreItemAnswer>>;

// Sends the query: each item's answer from answerOf(id) (id 0 for an item
// missing or hidden). True when any item was found.
template <typename AnswerOf>
bool AnswerItemQuery(StoreItemAnswerQueries::Query& query, AnswerOf answerOf) {
    query.sent = true;
    query.answers.clear();
    bool any = false;
    for (uint64_t item : query.items) {
        query.answers.push_back(answerOf(item));
        any = any || query.answers.back().id != 0;
    }
    return any;
}

// The details of a sent query's item at index: a missing item reports
// kStoreNotFound and its id alone. False for a query not sent, an index
// beyond it or no details.
bool ReadItemQueryResult(const StoreItemAnswerQueries& queries, uint64_t query, uint32_t index,
                         StoreItemDetails* details);
// The metadata of a sent query's item at index ("" and false when the query
// did not ask for metadata or the item is missing).
bool ReadItemQueryMetadata(const StoreItemAnswerQueries& queries, uint64_t query, uint32_t index, char* buffer,
                           uint32_t size);

// text into a buffer of size bytes, cut to fit and terminated; nothing
// without a buffer.
void CopyStoreText(char* buffer, uint32_t size, const std::string& text);
