#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Writes width x height pixels of 0xAARRGGBB (rows from the top) as an RGB
// PNG file, so that a person can look at what a test drew. False on failure.
bool WritePng(const std::string& path, uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels);
