/*
 * Copies the answers stored in an item query into the caller's details or buffer. Both readers
 * fetch the query through Answered and take an answer id of 0 as a missing item. Their text goes
 * through CopyStoreText, which cuts it to the buffer.
 */
#include "platform/store/workshop_items.h"

#include <algorithm>
#include <cstring>

bool ReadItemQueryResult(const StoreItemAnswerQueries& queries, uint64_t query, uint32_t index,
                         StoreItemDetails* details) {
    const auto* asked = queries.Answered(query, index);
    if (!asked || !details)
        return false;
    const StoreItemAnswer& item = asked->answers[index];
    // Fields that no answer carries, such as fileType and the votes, stay 0.
    std::memset(details, 0, sizeof *details);
    details->itemId = asked->items[index];
    if (item.id == 0) {
        details->result = kStoreNotFound;
        // The read itself worked, so callers must check result too.
        return true;
    }
    details->result = kStoreOk;
    details->creatorAppId = kStoreAppId;
    details->ownerId = item.owner;
    details->timeCreated = item.created;
    details->timeUpdated = item.updated;
    details->visibility = item.visibility;
    details->fileSize = item.size;
    CopyStoreText(details->title, sizeof details->title, item.title);
    CopyStoreText(details->description, sizeof details->description, item.description);
    CopyStoreText(details->tags, sizeof details->tags, item.tags);
    CopyStoreText(details->previewUrl, sizeof details->previewUrl, item.previewUrl);
    return true;
}

bool ReadItemQueryMetadata(const StoreItemAnswerQueries& queries, uint64_t query, uint32_t index, char* buffer,
                           uint32_t size) {
    // Emptied before the checks, so a failed read leaves no old text behind.
    CopyStoreText(buffer, size, "");
    const auto* asked = queries.Answered(query, index, true);
    if (!asked || asked->answers[index].id == 0)
        return false;
    CopyStoreText(buffer, size, asked->answers[index].metadata);
    return true;
}

void CopyStoreText(char* buffer, uint32_t size, const std::string& text) {
    if (!buffer || size == 0)
        return;
    // The size check above keeps size - 1 from wrapping. A 200-byte title in the 129-byte field
    // copies 128 bytes and puts the terminator at index 128.
    const size_t n = std::min<size_t>(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
}
