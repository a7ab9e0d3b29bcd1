#pragma once
#include <cstdint>
#include <string>

// One sequence (level collection) in memory. Only what the folder trees read
// of it: its name and where it comes from. The level lists, the sequence file
// and the rest come with the collection's own change.
class CLevelCollection {
public:
    explicit CLevelCollection(std::string name) : fileName(std::move(name)) {}

    // The Workshop item id: the identity's digits after its leading '1'; 0
    // when the collection is not from the Workshop or the digits are no
    // decimal number of 64 bits.
    uint64_t GetWorkshopItemId() const {
        if (!workshop || identity.size() < 2 || identity[0] != '1')
            return 0;
        uint64_t id = 0;
        for (size_t i = 1; i < identity.size(); ++i) {
            const char c = identity[i];
            if (c < '0' || c > '9' || id > (UINT64_MAX - uint64_t(c - '0')) / 10)
                return 0;
            id = id * 10 + uint64_t(c - '0');
        }
        return id;
    }

    std::string fileName;   // stored (Latin-1) name: the mod item folder's, or the container's without ".rcf"
    uint32_t builtIn = 0;   // 1 for the game's own sequences (identity "2...")
    uint32_t workshop = 0;  // 1 for an installed Workshop item (identity "1" + item id)
    std::string identity;   // "1" + decimal Workshop item id, or "2" + a name; "" none
};
