#pragma once
#include <cstdint>
#include <vector>

// A decoded picture in memory.
struct CImage {
    uint32_t width = 0;             // pixels
    uint32_t height = 0;            // pixels
    bool hasAlpha = false;          // false: every alpha is 255 (a 24-bit source)
    std::vector<uint32_t> pixels;   // width x height colours 0xAARRGGBB, rows from the top
};

// The next smaller mip level: each side halved (at least 1), every pixel the
// mean of the 2 x 2 source block it covers (fewer at an odd edge), rounded to
// nearest per channel.
CImage HalveImage(const CImage& source);
