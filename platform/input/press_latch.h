#pragma once
#include <cstdint>
#include <cstring>

#include "platform/input/input_device.h"

// Presses of Count buttons since the last poll, so that a button pressed and
// released between two polls still reads as down in one of them (and up in
// the next): a state read at each poll alone never sees such a tap. Press
// marks a button as it goes down; BeginPoll makes the marks since the last
// BeginPoll this poll's own, so a press made while no read happens (reads
// suspended) is not read polls later. Not thread-safe: the owner guards it.
template <int32_t Count>
class InputPressLatch {
public:
    void Press(int32_t index) {
        if (index >= 0 && index < Count)
            fresh[index] = 1;
    }
    void BeginPoll() {
        std::memcpy(due, fresh, sizeof due);
        std::memset(fresh, 0, sizeof fresh);
    }
    // kInputDown when the button is held now or was pressed before this poll.
    uint8_t Read(int32_t index, bool held) const { return held || due[index] ? kInputDown : 0; }

private:
    uint8_t fresh[Count] = {};  // pressed since the last BeginPoll
    uint8_t due[Count] = {};    // pressed before this poll began
};
