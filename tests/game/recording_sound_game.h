#pragma once
#include <cstdint>
#include <vector>

#include "game/sound_manager.h"

// The sound manager's view of the game: records the sound slots asked for
// (none has a sound, so nothing plays).
class RecordingSoundGame final : public ISoundManagerGame {
public:
    CSound* GetSoundSlot(int32_t slot) const override {
        slots.push_back(slot);
        return nullptr;
    }
    bool IsMainMenuActive() const override { return false; }
    // How often the slot was asked for.
    int32_t Count(int32_t slot) const {
        int32_t count = 0;
        for (int32_t s : slots)
            count += s == slot;
        return count;
    }
    mutable std::vector<int32_t> slots;
};
