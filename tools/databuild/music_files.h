#pragma once
#include <cstdint>
#include <vector>

#include "game/music_tracks.h"

constexpr int32_t kMusicRate = 22050;      // frames per second of the tracks
constexpr int32_t kMusicChannels = 2;
constexpr double kMusicTrackSeconds = 12.0;  // about; tracks are whole rounds of their chords

// Song 1..10 as interleaved stereo 16-bit PCM, as many whole rounds of its
// four chords as come nearest to seconds (one at least); the end runs on into
// the start, so the track loops without a seam.
std::vector<int16_t> SynthesizeSong(int32_t song, double seconds);
// The song's Ogg Vorbis file.
std::vector<uint8_t> MakeMusicTrack(int32_t song, double seconds = kMusicTrackSeconds);
