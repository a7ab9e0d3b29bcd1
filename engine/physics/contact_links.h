#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Every contact of a sub-step listed under both of its bodies, so that after
// moving two bodies the solver visits the contacts that share either of them
// without a scan of all contacts. Bodies are numbered by slots (0 up to a
// count the caller gives); each list runs in ascending contact order.
class ContactLinks {
public:
    // Room for capacity contacts, allocated once.
    explicit ContactLinks(int32_t capacity);
    ~ContactLinks();
    ContactLinks(const ContactLinks&) = delete;
    ContactLinks& operator=(const ContactLinks&) = delete;

    // The slots of contact i's two bodies, for i below the count given to Build.
    void Set(int32_t contact, int32_t slotA, int32_t slotB) {
        slots[2 * contact] = slotA;
        slots[2 * contact + 1] = slotB;
    }
    int32_t SlotA(int32_t contact) const { return slots[2 * contact]; }
    int32_t SlotB(int32_t contact) const { return slots[2 * contact + 1]; }
    // Lists contacts 0..count-1 under their slots, all below slotCount.
    void Build(int32_t count, int32_t slotCount);

    // Calls visit(contact) once for every contact listed under either slot, in
    // ascending contact order: the order in which a scan would meet them.
    template <typename Visit>
    void ForEachSharing(int32_t slot, int32_t otherSlot, Visit&& visit) const {
        int32_t p = heads[size_t(slot)], q = heads[size_t(otherSlot)];
        while (p >= 0 || q >= 0) {
            const int32_t fromP = p >= 0 ? p / 2 : INT32_MAX;
            const int32_t fromQ = q >= 0 ? q / 2 : INT32_MAX;
            const int32_t contact = fromP < fromQ ? fromP : fromQ;
            visit(contact);
            if (fromP == contact)
                p = next[p];
            if (fromQ == contact)
                q = next[q];
        }
    }

private:
    int32_t capacity;
    int32_t* slots;              // 2 per contact: the slots of A and of B
    int32_t* next;               // 2 per contact: the next link of the same slot's list, -1 at the end
    std::vector<int32_t> heads;  // per slot: its first link (2 x contact + side), -1 none; grows to the most slots seen
};
