#pragma once
#include <cstdint>

class CMenuItem;

// The three volume rows of a sound page (master, music, effects), each a
// link to its picker page of steps 0 to 10 (volume step / 10).
constexpr int32_t kVolumeRows = 3;
constexpr int32_t kVolumeSteps = 11;

// The volumes' row texts ("Master Volume: 70%"...) and, on each picker, the
// step of the current volume named "Volume Mute<k>" (step 0) or
// "Volume Default<k>" and marked; the other steps lose the mark and a stale
// default name.
void BuildAudioOptionTexts(CMenuItem* const (&items)[kVolumeRows]);
// For ids firstId .. firstId + 2 sets the master, music or effects volume to
// step x 0.1; ids up to firstId + 3 then rebuild the texts.
void ApplyAudioOption(int32_t id, uint32_t step, int32_t firstId, CMenuItem* const (&items)[kVolumeRows]);
// "Help Texts Disabled" (unmarked) when off, else "Help Texts Enabled" (marked).
void SetHelpTextsLabel(CMenuItem* item, uint32_t off);
