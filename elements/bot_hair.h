#pragma once
#include <cstdint>
#include <string>

// The hair of bots: three styles of strands whose roots and lengths are drawn
// anew at every start of the game object into small files of the data folder.
//
// Stand-in: only the hair files; the strands a bot wears come with the bot's
// own change.

constexpr int32_t kHairStyleCount = 3;  // 0 short, 1 long, 2 goatee

// "hs%d.bin" of the style in the data folder.
std::string HairFilePath(int32_t style);
// Writes the three files: 16-byte records of a root direction (three f32, a
// unit vector from the head's centre) and a strand length (f32). Draws from
// the gameplay generator, which every level start seeds anew.
void GenerateHairFiles();
void DeleteHairFiles();
