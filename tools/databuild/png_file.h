#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Pictures as RGB PNG: the data set's images that leave the game (a Workshop
// item's preview) and what the window tests drew, for a person to look at.

// width x height pixels of 0xAARRGGBB (rows from the top) as the bytes of a
// PNG file; empty on failure.
std::vector<uint8_t> EncodePng(uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels);
// The same written to the path. False on failure.
bool WritePng(const std::string& path, uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels);
