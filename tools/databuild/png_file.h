#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Pictures as RGB PNG: the data set's images that leave the game (a Workshop
// item's preview) and what the window tests drew, for a person to look at.

// How hard the encoder squeezes: the data set's images are made once and
// kept, so small; a picture written to a file is made for a look, and the
// window tests write hundreds under the sanitizers, where the default's
// compression took a sixth of a page's test.
enum class PngEffort { Small, Fast };

// width x height pixels of 0xAARRGGBB (rows from the top) as the bytes of a
// PNG file; empty on failure.
std::vector<uint8_t> EncodePng(uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels,
                               PngEffort effort = PngEffort::Small);
// The same, made fast, written to the path. False on failure.
bool WritePng(const std::string& path, uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels);
