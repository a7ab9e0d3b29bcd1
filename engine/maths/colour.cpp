/*
 * Converts colours between RGB and two hue models by cutting the hue circle into six sextants.
 * Within a sextant one channel holds the top value, one the bottom, and the third moves between
 * them, so the switches only place values worked out beforehand. Hues are in turns at the
 * interface and in sixths of a turn inside. The functions share no state.
 */
#include "engine/maths/colour.h"

#include <cmath>

const float g_ColourTableA[3][4] = {
    {0.2f, 0.25f, 1.0f, 1.0f},
    {0.0f, 0.0f, 0.0f, 0.0f},
    {1.0f, 0.75f, 0.33f, 1.0f},
};

const float g_ColourTableB[4][4] = {
    {0.3f, 1.0f, 0.25f, 1.0f},
    {0.2f, 0.25f, 1.0f, 1.0f},
    {1.0f, 0.1f, 0.1f, 1.0f},
    {1.0f, 0.75f, 0.33f, 1.0f},
};

namespace {

// NaN becomes 0 as well, so no sextant index is ever formed from it.
float Clamp01(float x) { return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f; }

// Into [0, 1); NaN and infinities give 0.
float WrapTurn(float h) {
    if (!std::isfinite(h))
        return 0.0f;
    // For example, -0.25 has floor -1 and becomes 0.75.
    h -= std::floor(h);
    return h < 1.0f ? h : 0.0f;   // a tiny negative h rounds up to 1
}

}  // namespace

void HsvToRgb(float h, float s, float v, float& r, float& g, float& b) {
    s = Clamp01(s);
    v = Clamp01(v);
    if (s == 0.0f) {
        r = g = b = v;
        return;
    }
    float degrees = std::isfinite(h) ? std::fmod(h * 360.0f, 360.0f) : 0.0f;
    if (degrees < 0.0f)
        degrees += 360.0f;
    // Catches a tiny negative angle that rounded up to 360, and the NaN fmod gives when h * 360
    // overflows; both become hue 0.
    if (!(degrees < 360.0f))
        degrees = 0.0f;
    // Hue 0.25 with s = 1 and v = 0.8 is 90 degrees, sector 1.5: i = 1, f = 0.5, p = 0, q = 0.4,
    // so case 1 gives (0.4, 0.8, 0).
    const float sector = degrees / 60.0f;
    int i = static_cast<int>(sector);
    if (i > 5)
        i = 5;
    const float f = sector - static_cast<float>(i);
    const float p = v * (1.0f - s);
    const float q = v * (1.0f - s * f);
    const float t = v * (1.0f - s * (1.0f - f));
    switch (i) {
    case 0: r = v; g = t; b = p; break;
    case 1: r = q; g = v; b = p; break;
    case 2: r = p; g = v; b = t; break;
    case 3: r = p; g = q; b = v; break;
    case 4: r = t; g = p; b = v; break;
    default: r = v; g = p; b = q; break;
    }
}

void RgbToHsv(float r, float g, float b, float& h, float& s, float& v) {
    const float max = std::fmax(r, std::fmax(g, b));
    const float min = std::fmin(r, std::fmin(g, b));
    const float delta = max - min;
    v = max;
    s = max != 0.0f ? delta / max : 0.0f;
    // Grey has no hue, and leaving here keeps the divisions below away from a zero delta.
    if (delta == 0.0f) {
        h = 0.0f;
        return;
    }
    float degrees;
    if (r == max)
        degrees = (g - b) / delta;
    else if (g == max)
        degrees = 2.0f + (b - r) / delta;
    else
        degrees = 4.0f + (r - g) / delta;
    degrees *= 60.0f;
    // With red largest and b above g the position is negative: (1, 0, 0.5) gives -0.5, so -30
    // degrees, which becomes 330.
    if (degrees < 0.0f)
        degrees += 360.0f;
    h = degrees / 360.0f;
}

void HslToRgb(float h, float s, float l, float& r, float& g, float& b) {
    h = WrapTurn(h);
    const float q = l <= 0.5f ? l * (1.0f + s) : l + s - l * s;
    // Negated so that a NaN coming from s or l also ends as black.
    if (!(q > 0.0f)) {
        r = g = b = 0.0f;
        return;
    }
    const float p = l + l - q;
    const float sextantPosition = h * 6.0f;
    int sextant = static_cast<int>(sextantPosition);
    if (sextant > 5)
        sextant = 5;
    const float rise = (q - p) * (sextantPosition - static_cast<float>(sextant));
    const float up = p + rise;     // climbing towards q
    const float down = q - rise;   // falling towards p
    switch (sextant) {
    case 0: r = q; g = up; b = p; break;
    case 1: r = down; g = q; b = p; break;
    case 2: r = p; g = q; b = up; break;
    case 3: r = p; g = down; b = q; break;
    case 4: r = up; g = p; b = q; break;
    default: r = q; g = p; b = down; break;
    }
}
