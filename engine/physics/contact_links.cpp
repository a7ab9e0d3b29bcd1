#include "engine/physics/contact_links.h"

ContactLinks::ContactLinks(int32_t contacts) : capacity(contacts > 0 ? contacts : 1) {
    slots = new int32_t[size_t(2 * capacity)];
    next = new int32_t[size_t(2 * capacity)];
}

ContactLinks::~ContactLinks() {
    delete[] slots;
    delete[] next;
}

void ContactLinks::Build(int32_t count, int32_t slotCount) {
    if (count > capacity)
        count = capacity;
    if (heads.size() < size_t(slotCount))
        heads.resize(size_t(slotCount), -1);
    // Only the slots these contacts use are emptied: a sub-step with few
    // contacts among many bodies costs its contacts, not its bodies.
    for (int32_t link = 0; link < 2 * count; ++link)
        heads[size_t(slots[link])] = -1;
    // Prepending from the last contact down leaves every list ascending.
    for (int32_t link = 2 * count - 1; link >= 0; --link) {
        int32_t& head = heads[size_t(slots[link])];
        next[link] = head;
        head = link;
    }
}
