#pragma once
#include <cstdint>

#include "platform/store/store.h"
#include "platform/store/workshop_items.h"

// A subscribed Workshop item.
struct SubscribedItem {
    uint64_t itemId;
    char installFolder[1024];  // filled only for installed items
};
static_assert(sizeof(SubscribedItem) == 1032);

// The last create or submit answer, as the Workshop screens read it.
struct NetItemResult {
    int32_t result;        // kStoreOk or the store's failure code
    uint32_t reserved;
    uint64_t itemId;
    uint8_t termsPending;  // the user must still accept the Workshop terms
    uint8_t reserved2[7];
};
static_assert(sizeof(NetItemResult) == 24);

// The result of a submit request.
struct NetSubmitResult {
    int32_t result;
    uint8_t termsPending;
    uint8_t reserved[3];
};
static_assert(sizeof(NetSubmitResult) == 8);

// The details of the last queried item.
struct NetQueriedItem {
    StoreItemDetails details;  // title reduced to ASCII
    int32_t metadataNumber;    // the item's metadata read as a decimal number; 0 when it is none
};

// The result of a details query.
struct NetQueryResult {
    int32_t result;
    uint32_t reserved;
    StoreItemDetails details;
    int32_t metadataNumber;
    uint32_t reserved2;
};

// The parameter of an update-and-submit request.
struct NetItemUpdate {
    uint64_t itemId;
    char contentFolder[256];   // the staging folder of the packed sequence
    char changeNote[256];
    int32_t metadata;          // sent as its decimal text
    uint32_t changes;          // kItemChange* bits
    char title[256];
    char description[1024];
    int32_t visibility;        // 0 private, 1 friends only, 2 public
    const char* const* tags;   // the caller's texts, alive until the request starts
    int32_t tagCount;
    char previewPath[260];
};
