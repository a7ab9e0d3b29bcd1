#pragma once
#include <chrono>
#include <cmath>
#include <thread>

#include "engine/core/ptr_array.h"
#include "engine/core/random.h"
#include "engine/sound/sound.h"
#include "game/music_tracks.h"
#include "game/song_handler.h"
#include "game/sound_manager.h"
#include "platform/os/sync.h"
#include "tests/support/sound_fixture.h"
#include "tools/databuild/ogg_file.h"

// The game around a sound manager: its sound slots, loaded from the resource
// container, and a main menu that a test switches on and off.
class TestSoundGame final : public ISoundManagerGame {
public:
    TestSoundGame() = default;
    ~TestSoundGame() { Unload(); }
    TestSoundGame(const TestSoundGame&) = delete;
    TestSoundGame& operator=(const TestSoundGame&) = delete;

    CSound* GetSoundSlot(int32_t slot) const override { return slots[slot]; }
    bool IsMainMenuActive() const override { return mainMenu; }

    void Load() {
        for (int32_t slot = 0; slot < kSoundSlotCount; ++slot)
            slots[slot] = new CSound(kSoundSlotFiles[slot]);
    }
    void Unload() {
        for (CSound*& sound : slots) {
            delete sound;
            sound = nullptr;
        }
    }
    // The slot whose sound owns the buffer; -1 for none.
    int32_t SlotOf(const IAudioBuffer* buffer) const {
        for (int32_t slot = 0; slot < kSoundSlotCount; ++slot) {
            for (IAudioBuffer* own : slots[slot] ? slots[slot]->buffers : empty)
                if (own && own == buffer)
                    return slot;
        }
        return -1;
    }

    CSound* slots[kSoundSlotCount] = {};
    bool mainMenu = false;

private:
    IAudioBuffer* empty[kSoundBufferSlots] = {};
};

// Waits until every song handler's loader has finished (it holds the loader
// mutex while it works).
inline void WaitForSongLoaders(const CSoundManager& manager) {
    for (int32_t i = 0; i < manager.songHandlers->GetCount(); ++i) {
        CSongHandler* handler = manager.songHandlers->Get<CSongHandler>(i);
        for (;;) {
            OsWaitMutex(handler->mutex);
            const bool finished = handler->loaderBlock.finished != 0;
            OsReleaseMutex(handler->mutex);
            if (finished)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
}

// A short Ogg Vorbis tone for a music track, its pitch set by the song.
inline Bytes OggTrack(int32_t song, double seconds) {
    constexpr int32_t kRate = 22050;
    std::vector<int16_t> samples(size_t(seconds * kRate) * 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(5000 * std::sin(double(i / 2) * 0.02 * song));
    return EncodeOggVorbis(kRate, 2, samples, 0.1f);
}
