/*
 * Computes two white textures whose shape lies wholly in the alpha, and appends them as TGA
 * entries. Both measure the distance d from the centre so that 1 is the middle of an edge; the
 * corners beyond it stay transparent.
 */
#include "tools/databuild/effect_files.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "tools/databuild/image_file.h"

namespace {

uint32_t WhiteWithAlpha(double alpha) {
    // The clamp keeps the rounded value within 8 bits; 0.5 gives 128, so 0x80FFFFFF.
    const uint32_t a = uint32_t(std::lround(std::clamp(alpha, 0.0, 1.0) * 255.0));
    return a << 24 | 0x00FFFFFFu;
}

// A bright core with a glow that fades to nothing at the rim.
std::vector<uint8_t> MakeDroneTexture() {
    constexpr int32_t kSide = 32;
    std::vector<uint32_t> pixels(kSide * kSide);
    for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x) {
            const double d = std::hypot(x + 0.5 - kSide / 2.0, y + 0.5 - kSide / 2.0) / (kSide / 2.0);
            // The core reaches 0 at d = 0.35, where the glow is still 0.65 squared times 0.6,
            // about 0.25. Taking the larger leaves no dark ring between them.
            const double core = std::clamp(1.0 - d / 0.35, 0.0, 1.0);
            const double glow = std::pow(std::clamp(1.0 - d, 0.0, 1.0), 2.0) * 0.6;
            pixels[size_t(y * kSide + x)] = WhiteWithAlpha(std::max(core, glow));
        }
    return EncodeTga(kSide, kSide, pixels);
}

// A cloud: a smooth falloff from the middle, broken by a fixed grain so that
// overlapping clouds do not band.
std::vector<uint8_t> MakeFogTexture() {
    constexpr int32_t kSide = 64;
    std::vector<uint32_t> pixels(kSide * kSide);
    // The fixed seed repeats the same grain on every run. It must not be zero, as the xorshift
    // steps would then stay at zero.
    uint32_t grain = 0x2545F491u;
    for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x) {
            grain ^= grain << 13;
            grain ^= grain >> 17;
            grain ^= grain << 5;
            // Noise runs from -0.5 to 0.5, so the factor below lies between 0.7 and 1.0 and only
            // ever thins the cloud.
            const double noise = double(grain & 0xFF) / 255.0 - 0.5;
            const double d = std::hypot(x + 0.5 - kSide / 2.0, y + 0.5 - kSide / 2.0) / (kSide / 2.0);
            const double falloff = std::pow(std::clamp(1.0 - d, 0.0, 1.0), 1.5);
            pixels[size_t(y * kSide + x)] = WhiteWithAlpha(falloff * (0.85 + 0.3 * noise));
        }
    return EncodeTga(kSide, kSide, pixels);
}

}  // namespace

void AppendEffectFiles(std::vector<GeneratedFile>& files) {
    files.push_back({"textures\\drone.tga", MakeDroneTexture()});
    files.push_back({"textures\\effects\\fog_alphafixed.tga", MakeFogTexture()});
}
