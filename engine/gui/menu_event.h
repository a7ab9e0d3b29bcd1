#pragma once
#include <cstdint>

// What an activated item hands to its screen through the menu's queue.
struct MenuEvent {
    int32_t actionCode = 0;    // 0: no event; the screen's codes are positive, the menu update's -99..-90
    uint32_t parameter = 0;    // for a key-capture item, the index of its action in the input's action list
    uint32_t words[8] = {};    // the screen's own; copied, not read by the menus
};
