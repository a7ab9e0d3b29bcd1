#pragma once
#include <cstdint>
#include <map>
#include <vector>

// What a back-end keeps with a query when it needs nothing more.
struct NoQueryAnswers {};

// The Workshop detail queries a store back-end holds by handle: made with the
// items asked for, told whether to return metadata, sent, read by index and
// released. Answers is what the back-end keeps per query once it is sent.
template <typename Answers = NoQueryAnswers>
class StoreItemQueries {
public:
    struct Query {
        std::vector<uint64_t> items;  // as asked, in order
        bool metadata = false;        // the answer carries each item's metadata
        bool sent = false;
        Answers answers{};
    };

    // A new handle, never 0, for the items.
    uint64_t Create(const uint64_t* items, uint32_t count) {
        const uint64_t handle = ++last;
        queries[handle].items.assign(items, items + count);
        return handle;
    }
    bool SetMetadata(uint64_t handle, bool metadata) {
        Query* query = Find(handle);
        if (query)
            query->metadata = metadata;
        return query != nullptr;
    }
    // Null for a handle never made or already released.
    Query* Find(uint64_t handle) {
        auto found = queries.find(handle);
        return found == queries.end() ? nullptr : &found->second;
    }
    // The sent query whose answer has that index, and asked for metadata
    // when that is needed; null otherwise.
    const Query* Answered(uint64_t handle, uint32_t index, bool needsMetadata = false) const {
        auto found = queries.find(handle);
        if (found == queries.end() || !found->second.sent || index >= found->second.items.size() ||
            (needsMetadata && !found->second.metadata))
            return nullptr;
        return &found->second;
    }
    bool Release(uint64_t handle) { return queries.erase(handle) > 0; }
    void Clear() { queries.clear(); }

private:
    std::map<uint64_t, Query> queries;
    uint64_t last = 0;  // the last handle made
};
