/*
 * Ties two numberings of the same wave files together while the program compiles. One table lists
 * the files by slot, the other by sound id, and a lookup on the file name turns each id into its
 * slot, so the numbers are never paired by hand. The result is a constant array that costs no
 * search at run time, and a final assertion stops the build when an id's file is missing from the
 * slots.
 */
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

// The game's sound effects. The resource manager loads the wave files into its
// sound slots in slot order; the sound manager plays them by sound id. Header
// only, so the data builder that makes the files uses the same names.

constexpr int32_t kSoundSlotCount = 46;
// The position in this list is the slot number, so moving an entry renumbers slots; the id table
// follows by itself because it is matched by name. A new file needs the count raised too, since
// entries left out would be null pointers.
constexpr const char* kSoundSlotFiles[kSoundSlotCount] = {
    "sounds\\menuclick.wav",          "sounds\\MenuFlash.wav",           "sounds\\menuWin.wav",
    "sounds\\menuLose.wav",           "sounds\\menuLobbyCountdown.wav",  "sounds\\keltoExplosion.wav",
    "sounds\\emergencyLose01.wav",    "sounds\\emergencyLose02.wav",     "sounds\\emergencyLose03.wav",
    "sounds\\emergencyLoseBG.wav",    "sounds\\emergencyGain.wav",       "sounds\\droneHitsDrone01.wav",
    "sounds\\droneHitsDrone02.wav",   "sounds\\droneHitsLeg.wav",        "sounds\\DoorOpen.wav",
    "sounds\\DoorClose.wav",          "sounds\\keltoDash.wav",           "sounds\\keltoBlink.wav",
    "sounds\\EnemySpawn.wav",         "sounds\\enemyExplosion01.wav",    "sounds\\enemyExplosion02.wav",
    "sounds\\enemyExplosion03.wav",   "sounds\\shotExplosion01.wav",     "sounds\\shotExplosion02.wav",
    "sounds\\shotExplosion03.wav",    "sounds\\fireworkExplosion01.wav", "sounds\\fireworkExplosion02.wav",
    "sounds\\fireworkCrackle01.wav",  "sounds\\fireworkCrackle02.wav",   "sounds\\itemSpeed.wav",
    "sounds\\itemDroneRage.wav",      "sounds\\itemRecharge.wav",        "sounds\\noDashChargeLeft.wav",
    "sounds\\dashChargeReady.wav",    "sounds\\powerLevelRaise01.wav",   "sounds\\powerLevelRaise02.wav",
    "sounds\\powerLevelRaise03.wav",  "sounds\\powerLevelRaise04.wav",   "sounds\\powerLevelRaise05.wav",
    "sounds\\multiplierCollected.wav", "sounds\\static.wav",             "sounds\\EndLogo.wav",
    "sounds\\emailNotification.wav",  "sounds\\ping.wav",                "sounds\\speech1aN.wav",
    "sounds\\flash.wav",
};

// Sound ids 0 to 46 name a sound file; 47 is nothing, 48 to 53 choose among
// others, 54 is silence.
constexpr int32_t kSoundIdCount = 47;
// Two ids may share a file: shotExplosion03.wav stands at ids 6 and 42, and both resolve to slot
// 24. The sound manager still counts their start limits apart, as its counters are kept per id.
constexpr const char* kSoundIdFiles[kSoundIdCount] = {
    "sounds\\keltoExplosion.wav",      "sounds\\enemyExplosion01.wav",    "sounds\\enemyExplosion02.wav",
    "sounds\\enemyExplosion03.wav",    "sounds\\shotExplosion01.wav",     "sounds\\shotExplosion02.wav",
    "sounds\\shotExplosion03.wav",     "sounds\\droneHitsDrone01.wav",    "sounds\\droneHitsDrone02.wav",
    "sounds\\droneHitsLeg.wav",        "sounds\\DoorOpen.wav",            "sounds\\DoorClose.wav",
    "sounds\\emergencyLose01.wav",     "sounds\\emergencyLose02.wav",     "sounds\\emergencyLose03.wav",
    "sounds\\emergencyLoseBG.wav",     "sounds\\emergencyGain.wav",       "sounds\\keltoDash.wav",
    "sounds\\keltoBlink.wav",          "sounds\\noDashChargeLeft.wav",    "sounds\\dashChargeReady.wav",
    "sounds\\powerLevelRaise01.wav",   "sounds\\powerLevelRaise02.wav",   "sounds\\powerLevelRaise03.wav",
    "sounds\\powerLevelRaise04.wav",   "sounds\\powerLevelRaise05.wav",   "sounds\\itemSpeed.wav",
    "sounds\\itemDroneRage.wav",       "sounds\\itemRecharge.wav",        "sounds\\flash.wav",
    "sounds\\EnemySpawn.wav",          "sounds\\speech1aN.wav",           "sounds\\multiplierCollected.wav",
    "sounds\\menuWin.wav",             "sounds\\menuLose.wav",            "sounds\\menuclick.wav",
    "sounds\\MenuFlash.wav",           "sounds\\menuLobbyCountdown.wav",  "sounds\\fireworkExplosion01.wav",
    "sounds\\fireworkExplosion02.wav", "sounds\\fireworkCrackle01.wav",   "sounds\\fireworkCrackle02.wav",
    "sounds\\shotExplosion03.wav",     "sounds\\static.wav",              "sounds\\EndLogo.wav",
    "sounds\\emailNotification.wav",   "sounds\\ping.wav",
};

// The sound slot that holds a file; -1 when none does.
constexpr int32_t SoundSlotOfFile(std::string_view file) {
    for (int32_t slot = 0; slot < kSoundSlotCount; ++slot) {
        // The string_view compares characters, not pointers, and case matters: "dooropen.wav"
        // would not match "DoorOpen.wav".
        if (file == kSoundSlotFiles[slot])
            return slot;
    }
    // Not a usable slot number; the assertion below looks for it.
    return -1;
}

// The sound slot of each sound id 0..46.
inline constexpr std::array<int32_t, kSoundIdCount> kSoundIdSlots = [] {
    std::array<int32_t, kSoundIdCount> slots{};
    // For example, id 0 is keltoExplosion.wav, found at slot 5, and id 35 is menuclick.wav, found
    // at slot 0.
    for (int32_t id = 0; id < kSoundIdCount; ++id)
        slots[size_t(id)] = SoundSlotOfFile(kSoundIdFiles[id]);
    return slots;
}();

// A misspelt name in either table fails here instead of reaching a slot lookup as -1.
static_assert(std::find(kSoundIdSlots.begin(), kSoundIdSlots.end(), -1) == kSoundIdSlots.end(),
              "every sound id names a file of the sound slots");
