#pragma once
#include <vector>

#include "tools/databuild/generated.h"

// Appends the game's sounds: every wave file of the sound slots, synthesised
// (short, distinct effects), and the ten music tracks as Ogg Vorbis.
void AppendSoundFiles(std::vector<GeneratedFile>& files);
