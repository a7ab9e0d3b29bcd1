#pragma once
#include <cstdint>
#include <vector>

// Writes uncompressed 32-bit targa images (type 2, 8 alpha bits, first row at
// the top), the form the game's texture reader takes.
// pixels: width x height colours 0xAARRGGBB, row by row from the top.
std::vector<uint8_t> EncodeTga(int32_t width, int32_t height, const std::vector<uint32_t>& pixels);
