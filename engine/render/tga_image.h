#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/render/image.h"

// Largest side of a texture image the decoder takes, in pixels.
constexpr uint32_t kTgaMaxSide = 16384;

// Decodes a targa file of true colour, uncompressed (type 2) or run-length
// encoded (type 10), 24 or 32 bits per pixel, with its first row at the bottom
// or at the top (right-to-left rows are mirrored too). Any other kind, a side
// of 0 or above kTgaMaxSide, and data that ends early answer false and leave
// the image empty; bytes after the picture are ignored. A header whose
// picture cannot fit in the bytes given is refused before any memory is taken.
bool DecodeTga(const uint8_t* bytes, size_t size, CImage& image);
