#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Longest texture name a sprite description may give (the texture record's name field less its end).
constexpr size_t kSpriteTextureNameMax = 1023;

// A sprite description file: which part of which texture a sprite quad shows.
//   line 1: the texture file name
//   line 2: "x0, y0, x1, y1", the pixel rectangle
//   line 3: "x, y", the pivot in pixels
//   line 4: "blend_solid", "blend_alphachannel" or "blend_add"; any other word,
//           or no line, keeps the mesh's blend mode
struct CSpriteDescription {
    std::string textureName;
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;  // pixels
    float pivotX = 0.0f, pivotY = 0.0f;              // pixels
    int32_t blendMode = -1;                          // 0, 1 or 2; -1 keeps the mesh's
};

// False for a file without the first three lines, with numbers that do not
// read or are not finite, an empty rectangle (x0 = x1 or y0 = y1, which would
// divide by zero) or an empty or over-long texture name.
bool ParseSpriteDescription(const uint8_t* bytes, size_t size, CSpriteDescription& out);
