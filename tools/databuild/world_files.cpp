#include "tools/databuild/world_files.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "tools/databuild/image_file.h"

namespace {

constexpr int32_t N = kWorldTextureSide;
constexpr double kPiDouble = 3.14159265358979323846;

struct Colour {
    double r, g, b;
};

struct NamedColour {
    const char* word;
    Colour colour;
};

// The hull colours 0..12 by the words of their file names.
constexpr NamedColour kColours[] = {
    {"lightBlue", {0.45, 0.75, 1.0}}, {"blue", {0.15, 0.3, 1.0}},   {"purple", {0.55, 0.2, 0.95}},
    {"pink", {1.0, 0.45, 0.8}},       {"red", {0.95, 0.15, 0.12}},  {"orange", {1.0, 0.55, 0.1}},
    {"gold", {1.0, 0.8, 0.25}},       {"lime", {0.65, 1.0, 0.2}},   {"green", {0.15, 0.8, 0.3}},
    {"cyan", {0.1, 0.9, 0.95}},       {"black", {0.12, 0.12, 0.14}}, {"grey", {0.55, 0.56, 0.58}},
    {"white", {0.95, 0.95, 0.97}},
};

// Which colours each family has.
constexpr int32_t kMaterialColours[] = {0, 1, 2, 3, 4, 5, 7, 8, 10, 12};
constexpr int32_t kTransparentColours[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12};

// A well-mixed hash of a texel and a seed: the same numbers on every run.
uint32_t Hash(int32_t x, int32_t y, uint32_t seed) {
    uint32_t h = uint32_t(x) * 0x8DA6B343u ^ uint32_t(y) * 0xD8163841u ^ seed * 0xCB1AB31Fu;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

// 0..1.
double Noise(int32_t x, int32_t y, uint32_t seed) { return double(Hash(x, y, seed) & 0xFFFF) / 65535.0; }

// Smooth noise over a lattice of cells texels, wrapping at the texture's side.
double SmoothNoise(double x, double y, int32_t cells, uint32_t seed) {
    const int32_t period = N / cells;
    const double fx = x / cells, fy = y / cells;
    const int32_t x0 = int32_t(std::floor(fx)), y0 = int32_t(std::floor(fy));
    const double tx = fx - x0, ty = fy - y0;
    auto at = [&](int32_t i, int32_t j) {
        return Noise(((i % period) + period) % period, ((j % period) + period) % period, seed);
    };
    const double sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
    const double top = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * sx;
    const double bottom = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * sx;
    return top + (bottom - top) * sy;
}

uint32_t Byte(double v) { return uint32_t(std::clamp(v, 0.0, 1.0) * 255.0 + 0.5); }

uint32_t Pixel(const Colour& c, double alpha = 1.0) {
    return Byte(alpha) << 24 | Byte(c.r) << 16 | Byte(c.g) << 8 | Byte(c.b);
}

Colour Scale(const Colour& c, double s) { return {c.r * s, c.g * s, c.b * s}; }
Colour Mix(const Colour& a, const Colour& b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

template <typename Paint>
std::vector<uint8_t> Texture(Paint paint) {
    std::vector<uint32_t> pixels(size_t(N) * N);
    for (int32_t y = 0; y < N; ++y)
        for (int32_t x = 0; x < N; ++x)
            pixels[size_t(y) * N + size_t(x)] = paint(x, y);
    return EncodeTga(N, N, pixels);
}

// Metal plates, four to a tile: bevelled edges lit from the top left, dark
// seams, a rivet in each corner and brushed grain.
std::vector<uint8_t> MaterialTexture(const Colour& colour, uint32_t seed) {
    const Colour base = Scale(colour, 0.7);
    return Texture([&](int32_t x, int32_t y) {
        const int32_t px = x % 32, py = y % 32;
        const double grain = 0.92 + 0.08 * Noise(0, y, seed) + 0.05 * (Noise(x, y, seed + 1) - 0.5);
        Colour c = Scale(base, grain);
        if (px == 0 || py == 0) {
            c = Scale(base, 0.25);
        } else if (px <= 2 || py <= 2) {
            c = Mix(c, {1, 1, 1}, 0.3);
        } else if (px >= 30 || py >= 30) {
            c = Scale(c, 0.55);
        }
        for (const int32_t cx : {6, 26})
            for (const int32_t cy : {6, 26}) {
                const double d = std::hypot(px - cx, py - cy);
                if (d < 2.0)
                    c = Mix(Scale(base, 0.5), {1, 1, 1}, d < 1.0 ? 0.55 : 0.15);
            }
        return Pixel(c);
    });
}

// A glowing panel: the colour near white in a band along the middle, slim
// seams every 16 texels across it.
std::vector<uint8_t> BrightTexture(const Colour& colour) {
    return Texture([&](int32_t x, int32_t y) {
        const double band = std::cos((y + 0.5) / N * 2 * kPiDouble);  // 1 at the edges, -1 in the middle
        Colour c = Mix(colour, {1, 1, 1}, 0.45 * (0.5 - 0.5 * band));
        c = Scale(c, 0.8 + 0.2 * (0.5 - 0.5 * band));
        if (x % 16 == 0)
            c = Scale(c, 0.6);
        if (y == 0 || y == N / 2)
            c = Scale(c, 0.75);
        return Pixel(c);
    });
}

// A curtain of light for additive drawing: soft vertical streaks whose
// strength is the alpha, fading towards the top.
std::vector<uint8_t> TransparentTexture(const Colour& colour, uint32_t seed) {
    return Texture([&](int32_t x, int32_t y) {
        const double streaks = 0.5 + 0.5 * std::sin((x + 0.5) / N * 2 * kPiDouble * 4);
        const double flicker = SmoothNoise(x, 0, 8, seed);
        const double rise = 0.55 + 0.45 * (0.5 - 0.5 * std::cos((y + 0.5) / N * 2 * kPiDouble));
        const double alpha = 0.12 + 0.6 * streaks * rise * (0.6 + 0.4 * flicker);
        return Pixel(Mix(colour, {1, 1, 1}, 0.2 * streaks), alpha);
    });
}

// Pointy hexagons of two columns by one row of the lattice per tile, light
// rims on a dark floor that brightens towards each cell's middle.
std::vector<uint8_t> HexGridTexture() {
    const double sqrt3 = std::sqrt(3.0);
    return Texture([&](int32_t x, int32_t y) {
        const double hx = (x + 0.5) / N * 2 * sqrt3, hy = (y + 0.5) / N * 3;
        double nearest = 1e9, second = 1e9;
        for (int32_t i = -1; i <= 3; ++i) {
            for (int32_t j = -1; j <= 2; ++j) {
                for (int32_t shifted = 0; shifted < 2; ++shifted) {
                    const double cx = sqrt3 * (i + 0.5 * shifted), cy = 3.0 * j + 1.5 * shifted;
                    const double d = std::hypot(hx - cx, hy - cy);
                    if (d < nearest) {
                        second = nearest;
                        nearest = d;
                    } else if (d < second) {
                        second = d;
                    }
                }
            }
        }
        const double edge = second - nearest;  // 0 on a rim
        const double rim = std::clamp(1.6 - edge / 0.14, 0.0, 1.0);
        const double floor = 0.2 + 0.12 * (1.0 - std::min(nearest, 1.0));
        const double v = floor + (0.95 - floor) * rim;
        return Pixel({v, v, v * 1.04});
    });
}

// A dark circuit panel: traces on a 16-texel grid, some cut, glowing in the
// colour, with pads where they meet.
std::vector<uint8_t> GlowtechTexture(const Colour& glow, uint32_t seed) {
    return Texture([&](int32_t x, int32_t y) {
        const double panel = 0.07 + 0.04 * SmoothNoise(x, y, 8, seed);
        Colour c = {panel, panel, panel * 1.1};
        const int32_t gx = x / 16, gy = y / 16;
        const int32_t ox = x % 16, oy = y % 16;
        // A trace runs along a cell's top unless the cell's hash cuts it, and down its left side likewise.
        const bool horizontal = oy == 8 && (Hash(gx, gy, seed) & 3) != 0;
        const bool vertical = ox == 8 && (Hash(gx, gy, seed + 7) & 3) != 0;
        const bool pad = std::abs(ox - 8) <= 1 && std::abs(oy - 8) <= 1;
        const bool nearTrace = (std::abs(oy - 8) == 1 && (Hash(gx, gy, seed) & 3) != 0) ||
                               (std::abs(ox - 8) == 1 && (Hash(gx, gy, seed + 7) & 3) != 0);
        if (horizontal || vertical || pad)
            c = Mix(glow, {1, 1, 1}, 0.3);
        else if (nearTrace)
            c = Mix(c, glow, 0.45);
        if (ox == 0 || oy == 0)
            c = Scale(c, 0.6);
        return Pixel(c);
    });
}

// Black stone: irregular cells with dark cracks between them and grit.
std::vector<uint8_t> StoneTexture(uint32_t seed) {
    constexpr int32_t kCells = 4;  // per side
    constexpr double kCell = double(N) / kCells;
    return Texture([&](int32_t x, int32_t y) {
        double nearest = 1e9, second = 1e9;
        uint32_t owner = 0;
        for (int32_t i = -1; i <= kCells; ++i) {
            for (int32_t j = -1; j <= kCells; ++j) {
                const int32_t wi = (i + kCells) % kCells, wj = (j + kCells) % kCells;
                const double px = (i + 0.15 + 0.7 * Noise(wi, wj, seed)) * kCell;
                const double py = (j + 0.15 + 0.7 * Noise(wi, wj, seed + 1)) * kCell;
                const double d = std::hypot(x + 0.5 - px, y + 0.5 - py);
                if (d < nearest) {
                    second = nearest;
                    nearest = d;
                    owner = uint32_t(wj * kCells + wi);
                } else if (d < second) {
                    second = d;
                }
            }
        }
        const double tone = 0.1 + 0.07 * Noise(int32_t(owner), 0, seed + 2);
        const double grit = 0.03 * (Noise(x, y, seed + 3) - 0.5) + 0.03 * SmoothNoise(x, y, 4, seed + 4);
        double v = tone + grit;
        if (second - nearest < 1.5)
            v *= 0.35;
        return Pixel({v, v, v * 1.05});
    });
}

std::string WorldName(const std::string& file) { return "textures\\world\\" + file + ".tga"; }

}  // namespace

void AppendWorldFiles(std::vector<GeneratedFile>& files) {
    for (int32_t colour : kMaterialColours)
        files.push_back({WorldName(std::string("material_") + kColours[colour].word),
                         MaterialTexture(kColours[colour].colour, uint32_t(100 + colour))});
    for (int32_t colour = 0; colour < int32_t(std::size(kColours)); ++colour)
        files.push_back({WorldName(std::string("bright_") + kColours[colour].word), BrightTexture(kColours[colour].colour)});
    for (int32_t colour : kTransparentColours)
        files.push_back({WorldName(std::string("transparent_") + kColours[colour].word),
                         TransparentTexture(kColours[colour].colour, uint32_t(200 + colour))});
    files.push_back({WorldName("hexgrid"), HexGridTexture()});
    files.push_back({WorldName("glowtechBlue"), GlowtechTexture({0.3, 0.6, 1.0}, 300)});
    files.push_back({WorldName("glowtechWhite"), GlowtechTexture({0.85, 0.9, 1.0}, 301)});
    files.push_back({WorldName("stone_black"), StoneTexture(400)});
}
