#pragma once
#include <cstdint>
#include <cstring>

#include "platform/input/input_device.h"

// Presses of Count buttons since the last poll, so that a button pressed and
// released between two polls still reads as down in one of them (and up in
// the next): a state read at each poll alone never sees such a tap. Press
// marks a button as it goes down; BeginPoll makes the marks since the last
// BeginPoll this poll's own, so a press made while no read happens (reads
// suspended) is not read polls later. A device that also reports releases
// (Release) gets each press read as one: a button read down that was let go
// and pressed again before the next poll reads up in it and down in the one
// after: on a slow frame the two would otherwise merge into one long hold
// and the second press be lost. Not thread-safe: the owner guards it.
template <int32_t Count>
class InputPressLatch {
public:
    void Press(int32_t index) {
        if (index >= 0 && index < Count)
            fresh[index] = 1;
    }
    void Release(int32_t index) {
        if (index >= 0 && index < Count)
            freshRelease[index] = 1;
    }
    void BeginPoll() {
        std::memcpy(due, fresh, sizeof due);
        std::memcpy(released, freshRelease, sizeof released);
        std::memset(fresh, 0, sizeof fresh);
        std::memset(freshRelease, 0, sizeof freshRelease);
    }
    // kInputDown when the button is held now or was pressed before this poll.
    uint8_t Read(int32_t index, bool held) {
        const bool down = held || due[index];
        if (down && readDown[index] && released[index]) {
            // Up for this poll, and the new press is the next one's.
            fresh[index] = 1;
            readDown[index] = 0;
            return 0;
        }
        readDown[index] = down ? 1 : 0;
        return down ? kInputDown : 0;
    }

private:
    uint8_t fresh[Count] = {};         // pressed since the last BeginPoll
    uint8_t freshRelease[Count] = {};  // let go since the last BeginPoll
    uint8_t due[Count] = {};           // pressed before this poll began
    uint8_t released[Count] = {};      // let go before this poll began
    uint8_t readDown[Count] = {};      // what the last read said
};
