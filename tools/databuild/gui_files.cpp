#include "tools/databuild/gui_files.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

#include "tools/databuild/image_file.h"

namespace {

constexpr int32_t kSamples = 4;  // per side of a pixel, for smooth edges

// A picture drawn by a function of the pixel position (its centre at +0.5)
// answering straight red, green, blue (0..1) and a coverage (0..1) per
// sample; samples are averaged and the colour premultiplied.
struct Sample {
    float grey;
    float alpha;
};
std::vector<uint8_t> Draw(int32_t width, int32_t height, const std::function<Sample(float x, float y)>& paint) {
    std::vector<uint32_t> pixels(size_t(width) * size_t(height));
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            float grey = 0.0f;
            float alpha = 0.0f;
            for (int32_t sy = 0; sy < kSamples; ++sy) {
                for (int32_t sx = 0; sx < kSamples; ++sx) {
                    const Sample s = paint(float(x) + (float(sx) + 0.5f) / kSamples,
                                           float(y) + (float(sy) + 0.5f) / kSamples);
                    grey += s.grey * s.alpha;
                    alpha += s.alpha;
                }
            }
            const float n = float(kSamples * kSamples);
            auto byte = [](float v) { return uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
            const uint32_t g = byte(grey / n);
            pixels[size_t(y) * size_t(width) + size_t(x)] = byte(alpha / n) << 24 | g << 16 | g << 8 | g;
        }
    }
    return EncodeTga(width, height, pixels);
}

// Distance from a point to the edge of a rounded rectangle (negative inside).
float RoundedBoxDistance(float x, float y, float left, float top, float right, float bottom, float radius) {
    const float cx = std::clamp(x, left + radius, right - radius);
    const float cy = std::clamp(y, top + radius, bottom - radius);
    return std::hypot(x - cx, y - cy) - radius;
}

// A frame: a rounded box with a bright rim and a fill that darkens downward.
std::vector<uint8_t> MakeFrame(int32_t size, float radius, float rimWidth, float fillAlpha, float fillTop,
                               float fillBottom) {
    const float extent = float(size);
    return Draw(size, size, [=](float x, float y) {
        const float d = RoundedBoxDistance(x, y, 1.0f, 1.0f, extent - 1.0f, extent - 1.0f, radius);
        if (d > 0.0f)
            return Sample{0.0f, 0.0f};
        if (d > -rimWidth)
            return Sample{1.0f, 1.0f};
        const float t = (y - 1.0f) / (extent - 2.0f);
        return Sample{fillTop + (fillBottom - fillTop) * t, fillAlpha};
    });
}

// Black, fading out towards every edge within the border tenth.
std::vector<uint8_t> MakeShadow() {
    constexpr int32_t kSize = 64;
    return Draw(kSize, kSize, [](float x, float y) {
        const float edge = std::min(std::min(x, float(kSize) - x), std::min(y, float(kSize) - y));
        const float t = std::clamp(edge / 6.4f, 0.0f, 1.0f);
        return Sample{0.0f, 0.55f * t * t};
    });
}

// A triangle pointing up; the menus turn it for the down arrow.
std::vector<uint8_t> MakeArrow() {
    constexpr int32_t kSize = 32;
    return Draw(kSize, kSize, [](float x, float y) {
        const float apexY = 7.0f, baseY = 24.0f, halfBase = 10.0f, centre = 16.0f;
        const bool inside = y >= apexY && y <= baseY && std::fabs(x - centre) <= halfBase * (y - apexY) / (baseY - apexY);
        return Sample{1.0f, inside ? 1.0f : 0.0f};
    });
}

std::vector<uint8_t> MakeKnob() {
    constexpr int32_t kWidth = 32, kHeight = 64;
    return Draw(kWidth, kHeight, [](float x, float y) {
        const float d = RoundedBoxDistance(x, y, 3.0f, 1.0f, float(kWidth) - 3.0f, float(kHeight) - 1.0f, 3.0f);
        if (d > 0.0f)
            return Sample{0.0f, 0.0f};
        return Sample{d > -1.5f ? 1.0f : 0.85f, 1.0f};
    });
}

}  // namespace

void AppendGuiFiles(std::vector<GeneratedFile>& files) {
    files.push_back({"textures\\GUI\\menushadow.tga", MakeShadow()});
    files.push_back({"textures\\GUI\\menubox.tga", MakeFrame(64, 5.0f, 1.5f, 1.0f, 0.95f, 0.72f)});
    files.push_back({"textures\\GUI\\menubox2.tga", MakeFrame(64, 5.0f, 1.5f, 0.55f, 0.8f, 0.6f)});
    files.push_back({"textures\\GUI\\menuboxEditor.tga", MakeFrame(64, 2.0f, 1.0f, 1.0f, 0.82f, 0.82f)});
    files.push_back({"textures\\GUI\\menuarrow.tga", MakeArrow()});
    files.push_back({"textures\\GUI\\menuscrollbar.tga", MakeKnob()});
}
