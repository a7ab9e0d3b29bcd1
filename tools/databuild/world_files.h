#pragma once
#include <vector>

#include "tools/databuild/generated.h"

// Side of every world texture, texels. The textures tile seamlessly.
constexpr int32_t kWorldTextureSide = 64;

// The hulls' textures below "textures\world\": for each colour its metal
// plates ("material_<colour>.tga"), its glowing panel ("bright_<colour>.tga")
// and its light curtain for additive drawing ("transparent_<colour>.tga",
// colour in the texels, strength in alpha); and the hexagon grid, the two
// circuit panels and the black stone.
void AppendWorldFiles(std::vector<GeneratedFile>& files);
