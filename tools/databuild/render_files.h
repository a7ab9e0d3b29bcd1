#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/databuild/generated.h"

// What the renderer reads by name: the bitmap font "menufont.tga" and
// "menufont.fnt", rasterised from the font file the build names (a free font
// of the distribution), and the frame animations below "textures\animations\".

// Side of the square font texture, texels.
constexpr int32_t kFontTextureSide = 1024;

// The font's texture and definition; false (with a message) when the font file
// cannot be read or its glyphs do not fit the texture.
bool MakeFontFiles(const std::string& fontFile, std::vector<GeneratedFile>& files);
// The numbered images of the game's four animations.
void MakeAnimationFiles(std::vector<GeneratedFile>& files);
// Both, with the build's font file.
void AppendRenderFiles(std::vector<GeneratedFile>& files);

// A run-length coded 32-bit targa (type 10, first row at the top), which the
// texture reader takes; pixels are 0xAARRGGBB, row by row from the top.
std::vector<uint8_t> EncodeTgaRunLength(int32_t width, int32_t height, const std::vector<uint32_t>& pixels);
