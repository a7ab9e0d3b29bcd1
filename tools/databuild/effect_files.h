#pragma once
#include <vector>

#include "tools/databuild/generated.h"

// The drones' and the fog's textures: "textures\drone.tga", a soft round glow,
// and "textures\effects\fog_alphafixed.tga", a wide cloud whose alpha falls off
// from its middle with a little grain. Both white, so that the colours come
// from the vertices and the colorize effect.
void AppendEffectFiles(std::vector<GeneratedFile>& files);
