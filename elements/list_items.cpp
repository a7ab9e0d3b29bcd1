/*
 * Picks single items out of comma-separated text and turns Workshop tag names into their index in
 * a fixed table.
 */
#include "elements/list_items.h"

#include <algorithm>
#include <cstring>

// The order is the index FindWorkshopTag returns, so moving a name changes its number.
const char WorkshopTagNames[kWorkshopTagCount][kWorkshopTagNameSize] = {
    "Singleplayer", "Multiplayer", "Official",  "Extractable", "2 Players",    "3 Players", "4 Players",
    "5 Players",    "6 Players",   "7 Players", "8 Players",   "Free for All", "Teamplay",
};

int32_t GetListItem(const char* list, int32_t n, char* out, size_t size) {
    if (!list || !out || size == 0 || n < 0)
        return 0;
    const char* item = list;
    for (int32_t i = 0; i < n; ++i) {
        item = std::strchr(item, ',');
        if (!item)
            return 0;
        // Empty items count: in "a,,b" item 1 is found and empty.
        ++item;
    }
    const char* end = std::strchr(item, ',');
    const size_t length = end ? size_t(end - item) : std::strlen(item);
    // One byte is kept for the terminator: "Teamplay" with size 5 becomes "Team".
    const size_t kept = std::min(length, size - 1);
    std::memcpy(out, item, kept);
    out[kept] = '\0';
    return 1;
}

int32_t FindWorkshopTag(const char* name) {
    if (!name)
        return kWorkshopTagCount;
    for (int32_t i = 0; i < kWorkshopTagCount; ++i)
        if (std::strcmp(WorkshopTagNames[i], name) == 0)
            return i;
    return kWorkshopTagCount;
}
