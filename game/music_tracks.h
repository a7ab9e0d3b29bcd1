#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

// The game's music: songs 1 to 10, each an Ogg Vorbis file of the data set
// named "music\NN - Title.ogg". Header only, so the data builder that makes the
// files uses the same names.
constexpr int32_t kMusicSongCount = 10;

// Display names of tracks 0 (no music) to 10.
constexpr const char* kMusicTrackTitles[kMusicSongCount + 1] = {
    "None",         "First Light", "Swarm Theory", "Hull Breach", "Drift",       "Circuit Logic",
    "Lockstep",     "Signal Lost", "Outer Rim",    "Ember Core",  "Homecoming",
};

// "music\01 - First Light.ogg" for song 1; empty for songs outside 1..10.
inline std::string MusicTrackFileName(int32_t song) {
    if (song < 1 || song > kMusicSongCount)
        return std::string();
    char name[64];
    std::snprintf(name, sizeof name, "music\\%02d - %s.ogg", int(song), kMusicTrackTitles[song]);
    return name;
}
