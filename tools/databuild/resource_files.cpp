/*
 * Draws the program's resource textures from code: logos, backgrounds, editor icons, items, body
 * parts, auras and markers. A drawing function builds a Canvas, paints layers onto it from back to
 * front and returns it; Shape predicates and glow functions say where paint goes, and Lettering
 * adds text from a font file. The finished canvas is encoded as targa, or as PNG for the Workshop
 * image, and appended to the caller's file list under its texture name. Lettering must have opened
 * a font before text is drawn, and both entry points fall back from the bold face to the plain one
 * and end the process if neither opens.
 */
#include "tools/databuild/resource_files.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <functional>

#include "engine/maths/angle.h"
#include "tools/databuild/png_file.h"
#include "tools/databuild/render_files.h"

namespace {

// The symbols are placed by literal coordinates for a 64 pixel square, so changing this alone
// resizes the canvas without scaling what is drawn on it.
constexpr int32_t kIconSide = 64;
// 4 by 4 gives 16 samples, so edge coverage comes in steps of 1/16. The cost of an edge pixel
// grows with the square of this number.
constexpr int32_t kSamplesPerSide = 4;  // samples per pixel side of a filled shape, for smooth edges

// Channels run from 0 to 1 and stay floating point through all blending; rounding to bytes happens
// once, in Argb.
struct Rgba {
    float r, g, b, a;
};
constexpr Rgba kWhite = {1.0f, 1.0f, 1.0f, 1.0f};
// The plate lets 15% of what lies behind the icon through. Symbols also use this colour to paint
// dark details, such as door knobs and pupils, on top of their bright parts.
constexpr Rgba kIconPlate = {0.08f, 0.10f, 0.16f, 0.85f};
constexpr Rgba kLogicColour = {0.45f, 0.80f, 1.00f, 1.0f};
constexpr Rgba kElementColour = {1.00f, 0.78f, 0.35f, 1.0f};
constexpr Rgba kScriptColour = {0.70f, 1.00f, 0.55f, 1.0f};

float Square(float v) { return v * v; }

// Straight (not premultiplied) colours: the game draws these textures
// additively by their alpha or through the alpha effect, which tints them.
class Canvas {
public:
    // The canvas starts fully clear, so whatever no layer touches keeps alpha 0 in the encoded
    // image.
    Canvas(int32_t w, int32_t h) : width(w), height(h), pixels(size_t(w) * size_t(h), Rgba{0, 0, 0, 0}) {}

    // Paints the colour over the pixel with a share of coverage.
    void Over(int32_t x, int32_t y, Rgba colour, float coverage) {
        // Pixels off the canvas are dropped here, so callers such as Draw may place ink past the
        // edges without clipping it themselves.
        if (x < 0 || y < 0 || x >= width || y >= height || coverage <= 0.0f)
            return;
        Rgba& d = pixels[size_t(y) * size_t(width) + size_t(x)];
        // The paint's own alpha and the coverage multiply into one opacity: the plate's 0.85 at
        // half coverage counts as 0.425.
        const float a = std::clamp(colour.a * coverage, 0.0f, 1.0f);
        const float out = a + d.a * (1.0f - a);
        // Two clear layers give an opacity of 0, which would be the divisor in mix.
        if (out <= 0.0f)
            return;
        // Each colour is weighted by the opacity it contributes, then divided by the total to stay
        // straight. White at half coverage over a clear pixel stays pure white with alpha 0.5;
        // over opaque black it becomes grey 0.5 with alpha 1.
        auto mix = [&](float s, float t) { return (s * a + t * d.a * (1.0f - a)) / out; };
        d = {mix(colour.r, d.r), mix(colour.g, d.g), mix(colour.b, d.b), out};
    }
    // Paints where the shape holds, by the share of a pixel's samples inside
    // it; only pixels of the columns x0..x1 and rows y0..y1 are tried.
    void Fill(const std::function<bool(float, float)>& inside, Rgba colour, int32_t x0 = 0, int32_t y0 = 0,
              int32_t x1 = INT32_MAX, int32_t y1 = INT32_MAX) {
        // Samples sit at the middle of their sub-squares, at 0.125, 0.375, 0.625 and 0.875 of the
        // pixel, so they never fall on whole-number pixel borders.
        auto sample = [&inside](int32_t x, int32_t y, int32_t sx, int32_t sy) {
            return inside(float(x) + (float(sx) + 0.5f) / kSamplesPerSide,
                          float(y) + (float(sy) + 0.5f) / kSamplesPerSide);
        };
        constexpr int32_t last = kSamplesPerSide - 1;
        // The end column and row are exclusive, and the limits are cut to the canvas, so the
        // INT32_MAX defaults mean the whole of it.
        for (int32_t y = std::max(y0, 0); y < std::min(y1, height); y++) {
            for (int32_t x = std::max(x0, 0); x < std::min(x1, width); x++) {
                // A pixel whose corner samples agree lies wholly in or out: every
                // stroke is wider than a pixel.
                const bool corner = sample(x, y, 0, 0);
                if (sample(x, y, last, 0) == corner && sample(x, y, 0, last) == corner &&
                    sample(x, y, last, last) == corner) {
                    // Inner and outer pixels are settled by four calls of the shape; only pixels
                    // along an edge pay for the full grid below.
                    Over(x, y, colour, corner ? 1.0f : 0.0f);
                    continue;
                }
                int32_t hits = 0;
                for (int32_t sy = 0; sy < kSamplesPerSide; sy++)
                    for (int32_t sx = 0; sx < kSamplesPerSide; sx++)
                        hits += sample(x, y, sx, sy) ? 1 : 0;
                // The share of hits becomes the coverage: 6 of 16 samples inside paints at 0.375.
                Over(x, y, colour, float(hits) / float(kSamplesPerSide * kSamplesPerSide));
            }
        }
    }
    // Paints with a coverage the function gives at each pixel's centre (glows, gradients).
    void Shade(const std::function<float(float, float)>& coverage, Rgba colour) {
        // One evaluation per pixel is enough here because the functions given to Shade change
        // smoothly; a hard edge drawn this way would come out jagged.
        for (int32_t y = 0; y < height; y++)
            for (int32_t x = 0; x < width; x++)
                Over(x, y, colour, std::clamp(coverage(float(x) + 0.5f, float(y) + 0.5f), 0.0f, 1.0f));
    }
    std::vector<uint8_t> Encode() const { return EncodeTgaRunLength(width, height, Argb()); }
    std::vector<uint8_t> EncodeAsPng() const { return EncodePng(uint32_t(width), uint32_t(height), Argb()); }
    // Packs the pixels as 0xAARRGGBB, the order both encoders are handed, keeping the rows from
    // the top.
    std::vector<uint32_t> Argb() const {
        std::vector<uint32_t> argb(pixels.size());
        // Clamping comes before scaling so that a value slightly over 1 cannot spill into the
        // neighbouring channel. Rounding is to the nearest step: the plate's alpha of 0.85 gives
        // 216.75, stored as 217.
        auto byte = [](float v) { return uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
        for (size_t i = 0; i < pixels.size(); i++) {
            const Rgba& p = pixels[i];
            argb[i] = byte(p.a) << 24 | byte(p.r) << 16 | byte(p.g) << 8 | byte(p.b);
        }
        return argb;
    }

    int32_t width, height;
    // Holds width times height entries; Over computes its index from the width, so the three
    // members must change together.
    std::vector<Rgba> pixels;  // rows from the top
};

using Shape = std::function<bool(float, float)>;

// Shapes work in canvas pixels with y growing downwards. They capture their numbers by value, so a
// shape stays usable after the function that built it has returned.
Shape Disc(float cx, float cy, float r) {
    return [=](float x, float y) { return Square(x - cx) + Square(y - cy) <= r * r; };
}
// The width is split evenly about the radius: radius 54 with width 6 covers distances 51 to 57
// from the centre.
Shape Ring(float cx, float cy, float r, float w) {
    return [=](float x, float y) { return std::fabs(std::hypot(x - cx, y - cy) - r) <= w / 2.0f; };
}
Shape Ellipse(float cx, float cy, float rx, float ry) {
    return [=](float x, float y) { return Square((x - cx) / rx) + Square((y - cy) / ry) <= 1.0f; };
}
// A thick line with round ends.
Shape Stroke(float ax, float ay, float bx, float by, float w) {
    return [=](float x, float y) {
        const float dx = bx - ax, dy = by - ay;
        // t is the place of the nearest point on the segment, 0 at a and 1 at b. Clamping it makes
        // points beyond an end measure to that end, which is what rounds the caps. The ends must
        // differ, as the squared length is the divisor.
        const float t = std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
        return Square(x - ax - t * dx) + Square(y - ay - t * dy) <= w * w / 4.0f;
    };
}
Shape Box(float x0, float y0, float x1, float y1) {
    return [=](float x, float y) { return x >= x0 && x <= x1 && y >= y0 && y <= y1; };
}
// The nearest point of the box shrunk by r is found, and the sample must lie within r of it; along
// the straight sides that always holds, so only the corners are cut. The box must be at least 2r
// wide and high, or the clamp limits would cross.
Shape RoundBox(float x0, float y0, float x1, float y1, float r) {
    return [=](float x, float y) {
        const float cx = std::clamp(x, x0 + r, x1 - r), cy = std::clamp(y, y0 + r, y1 - r);
        return x >= x0 && x <= x1 && y >= y0 && y <= y1 && Square(x - cx) + Square(y - cy) <= r * r;
    };
}
// Any simple polygon, by the crossings of a ray.
Shape Polygon(std::vector<std::pair<float, float>> points) {
    return [points = std::move(points)](float x, float y) {
        bool inside = false;
        for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
            const auto [xi, yi] = points[i];
            const auto [xj, yj] = points[j];
            // An edge counts only when its ends lie on different sides of the sample's row, with
            // one side including the row itself. A corner shared by two edges is thus not counted
            // twice, and level edges are skipped, which keeps yj - yi from being 0 in the
            // division.
            if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
                inside = !inside;
        }
        return inside;
    };
}
// r reaches to the corners, not the sides, and the first corner lies at angle turn. A hexagon with
// turn 0 points right and left; with kPi / 6 it points up and down.
Shape RegularPolygon(float cx, float cy, float r, int32_t corners, float turn) {
    std::vector<std::pair<float, float>> points;
    for (int32_t i = 0; i < corners; i++) {
        const float a = turn + 2.0f * kPi * float(i) / float(corners);
        points.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return Polygon(std::move(points));
}
// The cut is made in the shape before any paint is laid, so the hole shows what is already on the
// canvas, such as the icon's plate.
Shape Minus(Shape a, Shape b) {
    return [a = std::move(a), b = std::move(b)](float x, float y) { return a(x, y) && !b(x, y); };
}
// An arrow from (ax, ay) to (bx, by) with its head at b.
Shape Arrow(float ax, float ay, float bx, float by, float w) {
    const float length = std::hypot(bx - ax, by - ay);
    const float ux = (bx - ax) / length, uy = (by - ay) / length;
    // The head scales with the line: for width 5 it is 12 long and 19.2 across. An arrow from (24,
    // 32) to (54, 32) has its shaft end at x = 42 and the head's corners at y = 22.4 and 41.6. The
    // length should exceed the head, and the two ends must differ.
    const float head = w * 2.4f;
    const float baseX = bx - ux * head, baseY = by - uy * head;
    Shape shaft = Stroke(ax, ay, baseX, baseY, w);
    Shape tip = Polygon({{bx, by}, {baseX - uy * head * 0.8f, baseY + ux * head * 0.8f},
                         {baseX + uy * head * 0.8f, baseY - ux * head * 0.8f}});
    return [shaft = std::move(shaft), tip = std::move(tip)](float x, float y) { return shaft(x, y) || tip(x, y); };
}

// A radial glow: full at the centre, nothing at the radius.
std::function<float(float, float)> Glow(float cx, float cy, float radius, float power) {
    return [=](float x, float y) {
        const float t = 1.0f - std::hypot(x - cx, y - cy) / radius;
        // The test keeps negative values from pow, which gives no number for them with a
        // fractional power. A higher power tightens the glow: halfway out, 1.5 leaves 0.35 and 2
        // leaves 0.25.
        return t > 0.0f ? std::pow(t, power) : 0.0f;
    };
}

// Lettering rasterised from a font file.
class Lettering {
public:
    bool Open(const std::string& fontFile) {
        // The face is opened only if the library started. On failure the object can still be
        // destroyed, and Draw does nothing while there is no face.
        return FT_Init_FreeType(&library) == 0 && FT_New_Face(library, fontFile.c_str(), 0, &face) == 0;
    }
    ~Lettering() {
        // The face goes first because closing the library also releases the faces opened from it,
        // which would leave this handle dangling.
        if (face)
            FT_Done_Face(face);
        if (library)
            FT_Done_FreeType(library);
    }

    // Draws the text at pixelSize with its ink centred on (cx, cy).
    void Draw(Canvas& canvas, const char* text, int32_t pixelSize, float cx, float cy, Rgba colour) {
        // A width of 0 tells FreeType to use the height for both directions.
        if (!face || FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelSize)) != 0)
            return;
        // A glyph kept until the whole text has been measured. left counts from the text's start,
        // top counts upwards from the baseline to the glyph's first row.
        struct Placed {
            std::vector<uint8_t> coverage;
            int32_t width, rows, left, top;
        };
        std::vector<Placed> glyphs;
        int32_t pen = 0;
        // Vertical limits are in font direction, with up positive, so the top starts at the
        // minimum and the bottom at the maximum.
        int32_t inkLeft = INT32_MAX, inkRight = INT32_MIN, inkTop = INT32_MIN, inkBottom = INT32_MAX;
        for (const char* c = text; *c; c++) {
            // The cast through uint8_t keeps characters above 127 from turning into huge codes
            // where char is signed. A character that fails to load is left out and takes no room.
            if (FT_Load_Char(face, FT_ULong(uint8_t(*c)), FT_LOAD_RENDER) != 0)
                continue;
            const FT_Bitmap& bitmap = face->glyph->bitmap;
            Placed placed{{}, int32_t(bitmap.width), int32_t(bitmap.rows), pen + face->glyph->bitmap_left,
                          face->glyph->bitmap_top};
            // FreeType reuses one glyph slot, so the next load would overwrite this bitmap; it is
            // copied now. Its rows are pitch bytes apart, which can be more than the width.
            for (int32_t y = 0; y < placed.rows; y++)
                for (int32_t x = 0; x < placed.width; x++)
                    placed.coverage.push_back(bitmap.buffer[y * bitmap.pitch + x]);
            // A space has no ink and must not widen the box, yet it still moves the pen below.
            if (placed.width > 0 && placed.rows > 0) {
                inkLeft = std::min(inkLeft, placed.left);
                inkRight = std::max(inkRight, placed.left + placed.width);
                inkTop = std::max(inkTop, placed.top);
                inkBottom = std::min(inkBottom, placed.top - placed.rows);
            }
            // Advances come in 1/64 pixel, so the shift gives whole pixels: 1664 becomes 26. No
            // kerning is applied between letters.
            pen += int32_t(face->glyph->advance.x >> 6);
            glyphs.push_back(std::move(placed));
        }
        // The limits are still at their starting values if nothing had ink; returning here also
        // keeps their sum from being used as a position.
        if (inkLeft > inkRight)
            return;
        // Baseline and pen start that centre the ink box on (cx, cy).
        const int32_t originX = int32_t(std::lround(cx - float(inkLeft + inkRight) / 2.0f));
        // The sum is added because canvas rows grow downwards. Ink from 28 above the baseline down
        // to 0, centred on row 32, puts the baseline at 46 and the first inked row at 18.
        const int32_t baseline = int32_t(std::lround(cy + float(inkTop + inkBottom) / 2.0f));
        for (const Placed& g : glyphs)
            for (int32_t y = 0; y < g.rows; y++)
                for (int32_t x = 0; x < g.width; x++)
                    canvas.Over(originX + g.left + x, baseline - g.top + y, colour,
                                float(g.coverage[size_t(y) * size_t(g.width) + size_t(x)]) / 255.0f);
    }

private:
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

// A repeatable sequence of pseudo-random numbers in [0, 1), the same on every run.
class Noise {
public:
    explicit Noise(uint32_t seed) : state(seed) {}
    float Next() {
        // The product wraps at 32 bits by the rules of unsigned arithmetic, so the sequence is the
        // same on every platform.
        state = state * 1664525u + 1013904223u;
        // The upper 24 bits are used: they vary better than the low ones and fit a float exactly.
        // The largest result is 16777215 / 16777216, still below 1.
        return float(state >> 8) / 16777216.0f;
    }

private:
    uint32_t state;
};

// --- Logos, backgrounds and GUI ------------------------------------------------

// The maker's mark: a hexagon around a bar-and-posts "H", and the name.
Canvas MakerLogo(Lettering& text) {
    Canvas c(512, 128);
    // Both hexagons stand on a corner and share their centre; the radii 52 and 42 leave sides
    // about 8.7 pixels thick.
    c.Fill(Minus(RegularPolygon(64, 64, 52, 6, kPi / 6), RegularPolygon(64, 64, 42, 6, kPi / 6)), kWhite);
    c.Fill(Box(44, 38, 54, 90), kWhite);
    c.Fill(Box(74, 38, 84, 90), kWhite);
    c.Fill(Box(44, 59, 84, 69), kWhite);
    text.Draw(c, "HALVORIGEN", 50, 316, 64, kWhite);
    return c;
}

// The product logo: the two words over a glow, a core with its drones
// circling on an arc.
Canvas ProductLogo(Lettering& text) {
    Canvas c(512, 256);
    // Dividing x and y by different lengths makes the glow an ellipse, reaching 250 pixels
    // sideways and 120 up and down.
    c.Shade([](float x, float y) { return 0.45f * std::max(0.0f, 1.0f - std::hypot((x - 256) / 250, (y - 128) / 120)); },
            {0.25f, 0.75f, 1.0f, 1.0f});
    for (int32_t i = 0; i < 9; i++) {
        // The nine angles run from 0.15 to 0.85 of a half turn. The sine is subtracted to lift the
        // arc's middle: the fifth glow, at a quarter turn, sits highest at (256, 14).
        const float a = kPi * (0.15f + 0.7f * float(i) / 8.0f);
        c.Shade(Glow(256 + 200 * std::cos(a), 50 - 36 * std::sin(a), 9, 1.5f), {0.55f, 0.95f, 1.0f, 1.0f});
    }
    text.Draw(c, "KELTO", 100, 256, 100, kWhite);
    text.Draw(c, "PARDOVEL", 52, 256, 190, {0.75f, 0.92f, 1.0f, 1.0f});
    return c;
}

// A Workshop item's image when its author gave none: the product's words
// over the drones' glow on a dark field, opaque (the store shows no alpha).
Canvas StandardImage(Lettering& text) {
    Canvas c(512, 512);
    // This opaque layer must come first. Painting over alpha 1 always gives alpha 1 again, so the
    // layers above cannot make the image transparent.
    c.Fill([](float, float) { return true; }, {0.04f, 0.07f, 0.13f, 1.0f});
    c.Shade([](float x, float y) { return 0.6f * std::max(0.0f, 1.0f - std::hypot((x - 256) / 240, (y - 256) / 240)); },
            {0.25f, 0.75f, 1.0f, 1.0f});
    for (int32_t i = 0; i < 12; i++) {
        const float a = 2.0f * kPi * float(i) / 12.0f;
        c.Shade(Glow(256 + 150 * std::cos(a), 256 + 150 * std::sin(a), 12, 1.5f), {0.55f, 0.95f, 1.0f, 1.0f});
    }
    text.Draw(c, "KELTO", 96, 256, 220, kWhite);
    text.Draw(c, "PARDOVEL", 50, 256, 300, {0.75f, 0.92f, 1.0f, 1.0f});
    return c;
}

// "Blue Mist": a deep blue sky lightening towards the bottom, with soft mist.
Canvas Sky() {
    Canvas c(256, 256);
    c.Shade([](float, float) { return 1.0f; }, {0.02f, 0.04f, 0.10f, 1.0f});
    // The lighter blue grows with the row, from almost nothing at the top to about 0.8 at the
    // bottom, over a dark base that is already opaque.
    c.Shade([](float, float y) { return y / 256.0f * 0.8f; }, {0.16f, 0.30f, 0.52f, 1.0f});
    Noise noise(17);
    for (int32_t i = 0; i < 14; i++) {
        // The three numbers are drawn in the order x, y, r, so each patch takes three steps of the
        // sequence. Adding or reordering calls would move the later patches. Centres stay in the
        // lower three quarters of the image.
        const float x = noise.Next() * 256, y = 64 + noise.Next() * 192, r = 30 + noise.Next() * 60;
        c.Shade([=](float px, float py) { return 0.18f * Glow(x, y, r, 2.0f)(px, py); }, {0.6f, 0.75f, 0.95f, 1.0f});
    }
    return c;
}

Canvas SkipButton(Lettering& text) {
    Canvas c(256, 64);
    text.Draw(c, "SKIP", 40, 96, 32, kWhite);
    c.Fill(Polygon({{170, 16}, {196, 32}, {170, 48}}), kWhite);
    c.Fill(Polygon({{198, 16}, {224, 32}, {198, 48}}), kWhite);
    return c;
}

// Static: grey grains, fine or in blocks of two.
Canvas Static(uint32_t seed, int32_t grain) {
    Canvas c(128, 128);
    Noise noise(seed);
    for (int32_t y = 0; y < c.height; y += grain) {
        for (int32_t x = 0; x < c.width; x += grain) {
            // One number serves a whole block: grain 1 draws 16384 of them, grain 2 only 4096.
            // Opaque paint at full coverage simply replaces the pixel.
            const float v = noise.Next();
            for (int32_t dy = 0; dy < grain; dy++)
                for (int32_t dx = 0; dx < grain; dx++)
                    c.Over(x + dx, y + dy, {v, v, v, 1.0f}, 1.0f);
        }
    }
    return c;
}

// With alpha 0 Over leaves the pixels untouched, so an invisible colour gives an all-clear image.
Canvas Plain(Rgba colour) {
    Canvas c(8, 8);
    c.Shade([](float, float) { return 1.0f; }, colour);
    return c;
}

// --- Level objects and effects ------------------------------------------------

// A hull corner's handle: a white square with a dark rim.
Canvas PolyNode() {
    Canvas c(16, 16);
    c.Fill(Box(1, 1, 15, 15), {0.1f, 0.1f, 0.1f, 1.0f});
    c.Fill(Box(3, 3, 13, 13), kWhite);
    return c;
}

// A door's light beam: bright along its middle, fading sideways and at both ends.
Canvas DoorBeam() {
    Canvas c(32, 128);
    c.Shade([](float x, float y) {
        // A bell curve about column 16: full there, about 0.14 at 8 pixels to the side and
        // practically nothing at the borders.
        const float across = std::exp(-Square(x - 16.0f) / (2.0f * 16.0f));
        // The light rises over 12 rows at each end and is full between them; 6 rows in, it stands
        // at half.
        const float along = std::min(1.0f, std::min(y, 128.0f - y) / 12.0f);
        return across * along;
    }, kWhite);
    return c;
}

// One hair strand: thin, fading towards its tip.
Canvas BotHair() {
    Canvas c(16, 64);
    // The root is at the top row. Two pixels from the middle the strand is down to about 0.37, and
    // halfway along, everything is halved again.
    c.Shade([](float x, float y) { return std::exp(-Square(x - 8.0f) / 4.0f) * (1.0f - y / 64.0f); }, kWhite);
    return c;
}

// --- Editor icons -------------------------------------------------------------

// An icon: the symbol on a dark rounded plate.
Canvas Icon(const std::function<void(Canvas&)>& symbol) {
    // The plate is laid before the symbol, which is then painted over it. The symbol runs before
    // this returns, so it may capture the caller's locals by reference.
    Canvas c(kIconSide, kIconSide);
    c.Fill(RoundBox(3, 3, 61, 61, 10), kIconPlate);
    symbol(c);
    return c;
}

Canvas DoorIcon() {
    return Icon([](Canvas& c) {
        // Both boxes end at row 54, so the frame is open at the bottom, where the two leaves
        // stand.
        c.Fill(Minus(Box(13, 10, 51, 54), Box(17, 14, 47, 54)), kElementColour);
        c.Fill(Box(20, 17, 31, 54), kElementColour);
        c.Fill(Box(33, 17, 44, 54), kElementColour);
        c.Fill(Disc(28, 36, 1.6f), kIconPlate);
        c.Fill(Disc(36, 36, 1.6f), kIconPlate);
    });
}

Canvas TimerIcon() {
    return Icon([](Canvas& c) {
        c.Fill(Ring(32, 35, 18, 4), kLogicColour);
        c.Fill(Box(28, 9, 36, 14), kLogicColour);
        c.Fill(Stroke(32, 35, 32, 23, 3.5f), kLogicColour);
        c.Fill(Stroke(32, 35, 41, 39, 3.5f), kLogicColour);
    });
}

Canvas ExitIcon() {
    return Icon([](Canvas& c) {
        c.Fill(Stroke(14, 12, 14, 52, 4), kElementColour);
        c.Fill(Stroke(14, 12, 34, 12, 4), kElementColour);
        c.Fill(Stroke(14, 52, 34, 52, 4), kElementColour);
        c.Fill(Arrow(24, 32, 54, 32, 5), kElementColour);
    });
}

// The caller picks the size to fit the plate: the three-letter words use 19, the shorter "OR" 24.
Canvas WordIcon(Lettering& text, const char* word, int32_t size) {
    return Icon([&](Canvas& c) { text.Draw(c, word, size, 32, 32, kLogicColour); });
}

// A change of signal: rising, falling or both.
Canvas ChangeIcon(bool up, bool down) {
    return Icon([=](Canvas& c) {
        c.Fill(Stroke(10, 52, 54, 52, 2.5f), kLogicColour);
        if (up && down) {
            c.Fill(Arrow(22, 46, 22, 12, 5), kLogicColour);
            c.Fill(Arrow(42, 12, 42, 46, 5), kLogicColour);
        } else {
            // With neither flag set this would draw the falling arrow; the calls below set at
            // least one.
            c.Fill(up ? Arrow(32, 46, 32, 12, 6) : Arrow(32, 12, 32, 46, 6), kLogicColour);
        }
    });
}

// An hourglass.
Canvas DelayIcon() {
    return Icon([](Canvas& c) {
        c.Fill(Box(16, 10, 48, 14), kLogicColour);
        c.Fill(Box(16, 50, 48, 54), kLogicColour);
        // The neck is two pixels wide, from x = 31 to 33. Only the upper bulb is hollowed, so the
        // lower one looks full.
        c.Fill(Minus(Polygon({{19, 14}, {45, 14}, {33, 32}, {45, 50}, {19, 50}, {31, 32}}),
                     Polygon({{23, 16}, {41, 16}, {32, 29}})),
               kLogicColour);
    });
}

// A short pulse drawn out into a long one.
Canvas ExtenderIcon() {
    return Icon([](Canvas& c) {
        const Rgba colour = kLogicColour;
        // The pulses are built from separate strokes whose round ends overlap at the shared
        // corners, which closes the joints. The short pulse is 8 pixels wide; the long one starts
        // at 32 and runs to 54.
        c.Fill(Stroke(8, 30, 14, 30, 3), colour);
        c.Fill(Stroke(14, 30, 14, 14, 3), colour);
        c.Fill(Stroke(14, 14, 22, 14, 3), colour);
        c.Fill(Stroke(22, 14, 22, 30, 3), colour);
        c.Fill(Stroke(22, 30, 28, 30, 3), colour);
        c.Fill(Arrow(20, 46, 10, 46, 3), colour);
        c.Fill(Arrow(44, 46, 54, 46, 3), colour);
        c.Fill(Stroke(32, 30, 32, 14, 3), colour);
        c.Fill(Stroke(32, 14, 54, 14, 3), colour);
    });
}

Canvas SwitchIcon(bool on) {
    return Icon([=](Canvas& c) {
        const Rgba track = on ? Rgba{0.35f, 0.85f, 0.40f, 1.0f} : Rgba{0.40f, 0.42f, 0.48f, 1.0f};
        c.Fill(RoundBox(10, 22, 54, 42, 10), track);
        // The knob sits at the centre of one of the track's rounded ends, at x = 20 or 44; radius
        // 8 inside the ends' 10 leaves a rim of 2 all round.
        c.Fill(Disc(on ? 44.0f : 20.0f, 32, 8), kWhite);
    });
}

// A page with braces: a script.
Canvas ScriptIcon(Lettering& text, bool output) {
    return Icon([&text, output](Canvas& c) {
        // The page is 10 pixels narrower for an output, to make room for the arrow. The folded
        // corner, the inner cut and the braces' centre all follow from this edge: the braces sit
        // at x = 30 or 25.
        const float right = output ? 38.0f : 48.0f;
        c.Fill(Minus(Polygon({{12, 10}, {right - 8, 10}, {right, 18}, {right, 54}, {12, 54}}),
                     Polygon({{16, 14}, {right - 10, 14}, {right - 4, 20}, {right - 4, 50}, {16, 50}})),
               kScriptColour);
        text.Draw(c, "{}", 18, (12 + right) / 2, 33, kScriptColour);
        if (output)
            c.Fill(Arrow(40, 32, 58, 32, 4), kScriptColour);
    });
}

// A source sending things out in four directions.
Canvas SpawnerIcon() {
    return Icon([](Canvas& c) {
        c.Fill(Disc(32, 32, 7), kElementColour);
        c.Fill(Arrow(32, 22, 32, 7, 4), kElementColour);
        c.Fill(Arrow(32, 42, 32, 57, 4), kElementColour);
        c.Fill(Arrow(22, 32, 7, 32, 4), kElementColour);
        c.Fill(Arrow(42, 32, 57, 32, 4), kElementColour);
    });
}

// A map pin.
Canvas PositionMarkerIcon() {
    return Icon([](Canvas& c) {
        // Head and point are joined before painting, so a sample lying in both counts once and no
        // seam shows where they overlap.
        Shape pin = [head = Disc(32, 24, 13), point = Polygon({{21, 31}, {43, 31}, {32, 56}})](float x, float y) {
            return head(x, y) || point(x, y);
        };
        c.Fill(Minus(std::move(pin), Disc(32, 24, 5)), kScriptColour);
    });
}

// An eye that watches a spawner.
Canvas SpawnTrackerIcon() {
    return Icon([](Canvas& c) {
        c.Fill(Minus(Ellipse(32, 32, 24, 13), Ellipse(32, 32, 20, 9.5f)), kLogicColour);
        c.Fill(Disc(32, 32, 7), kLogicColour);
        c.Fill(Disc(32, 32, 3), kIconPlate);
    });
}

Canvas FogIcon() {
    return Icon([](Canvas& c) {
        const Rgba grey = {0.85f, 0.88f, 0.92f, 1.0f};
        // The outer discs and the box all end at row 45, which gives the cloud its flat base.
        c.Fill(Disc(24, 34, 11), grey);
        c.Fill(Disc(36, 28, 13), grey);
        c.Fill(Disc(46, 36, 9), grey);
        c.Fill(Box(16, 36, 48, 45), grey);
    });
}

// A flag on a pole.
Canvas CheckpointIcon() {
    return Icon([](Canvas& c) {
        c.Fill(Box(17, 10, 21, 56), kElementColour);
        c.Fill(Polygon({{21, 11}, {50, 19}, {21, 29}}), {0.35f, 0.90f, 0.40f, 1.0f});
    });
}

// Two beamed notes.
Canvas MusicIcon() {
    return Icon([](Canvas& c) {
        c.Fill(Ellipse(20, 46, 7, 5), kElementColour);
        c.Fill(Ellipse(42, 42, 7, 5), kElementColour);
        c.Fill(Box(25, 14, 28, 46), kElementColour);
        c.Fill(Box(47, 10, 50, 42), kElementColour);
        c.Fill(Polygon({{25, 14}, {50, 10}, {50, 17}, {25, 21}}), kElementColour);
    });
}

// Rings spreading from a point.
Canvas PingIcon() {
    return Icon([](Canvas& c) {
        c.Fill(Disc(32, 32, 4), kElementColour);
        c.Fill(Ring(32, 32, 12, 3), kElementColour);
        // The outer rings lose alpha, not brightness, so they fade into the plate. The last one
        // ends 29 pixels from the centre, just at the plate's edge.
        c.Fill(Ring(32, 32, 21, 3), {kElementColour.r, kElementColour.g, kElementColour.b, 0.7f});
        c.Fill(Ring(32, 32, 28, 2), {kElementColour.r, kElementColour.g, kElementColour.b, 0.4f});
    });
}

// --- Panel icons ----------------------------------------------------------------
// White on clear, so the item's colour shows round them.

// A pointer to the right: the preset new objects are placed from.
Canvas PlacingIcon() {
    Canvas c(kIconSide, kIconSide);
    c.Fill(Polygon({{14, 10}, {54, 32}, {14, 54}}), kWhite);
    return c;
}

// The three highlight toggles' "on": a tick, an eye and a filled box.
Canvas ToggleIcon(int32_t kind) {
    // Kind 0 is the tick, 1 the eye and any other value the box; the file names given in
    // MakeResourceFiles rely on this order.
    Canvas c(kIconSide, kIconSide);
    if (kind == 0) {
        c.Fill(Stroke(10, 34, 26, 50, 5), kWhite);
        c.Fill(Stroke(26, 50, 54, 14, 5), kWhite);
    } else if (kind == 1) {
        c.Fill(Minus(Ellipse(32, 32, 28, 15), Ellipse(32, 32, 23, 11)), kWhite);
        c.Fill(Disc(32, 32, 8), kWhite);
    } else {
        c.Fill(Minus(Box(8, 8, 56, 56), Box(13, 13, 51, 51)), kWhite);
        c.Fill(Box(19, 19, 45, 45), kWhite);
    }
    return c;
}

// --- Items --------------------------------------------------------------------

// An item: its symbol over a soft glow of its colour.
Canvas Item(Rgba colour, const std::function<void(Canvas&)>& symbol) {
    Canvas c(kIconSide, kIconSide);
    // The radius of 31 keeps the glow inside the 64 pixel square, so it dies out before the border
    // instead of being cut off.
    c.Shade(Glow(32, 32, 31, 1.5f), {colour.r, colour.g, colour.b, 0.6f});
    symbol(c);
    return c;
}

// Three chevrons upward: a level more.
Canvas PowerLevelItem() {
    const Rgba gold = {1.0f, 0.82f, 0.25f, 1.0f};
    return Item(gold, [gold](Canvas& c) {
        for (int32_t i = 0; i < 3; i++) {
            // The chevrons' tips lie at rows 20, 31 and 42; the first, topmost one is white to
            // stand out.
            const float y = 20.0f + 11.0f * float(i);
            c.Fill(Stroke(18, y + 9, 32, y, 5), i == 0 ? kWhite : gold);
            c.Fill(Stroke(32, y, 46, y + 9, 5), i == 0 ? kWhite : gold);
        }
    });
}

// A lightning bolt.
Canvas SpeedBoostItem() {
    const Rgba yellow = {1.0f, 0.95f, 0.35f, 1.0f};
    return Item(yellow, [](Canvas& c) {
        c.Fill(Polygon({{36, 8}, {18, 36}, {30, 36}, {26, 56}, {46, 26}, {34, 26}, {40, 8}}), kWhite);
    });
}

// A swarm of drones, packed tight.
Canvas DroneRageItem() {
    const Rgba red = {1.0f, 0.30f, 0.25f, 1.0f};
    return Item(red, [red](Canvas& c) {
        c.Fill(Disc(32, 32, 6), kWhite);
        for (int32_t i = 0; i < 6; i++) {
            const float a = kPi / 3.0f * float(i);
            // Six discs on a circle of radius 15 are also 15 apart, so with radius 5 neighbours
            // leave 5 pixels between them, and 4 to the middle disc.
            c.Fill(Disc(32 + 15 * std::cos(a), 32 + 15 * std::sin(a), 5), red);
        }
    });
}

// A battery with a plus: charges refill sooner.
Canvas RechargeBoostItem() {
    const Rgba green = {0.35f, 1.0f, 0.45f, 1.0f};
    return Item(green, [green](Canvas& c) {
        c.Fill(Minus(RoundBox(12, 20, 48, 44, 4), RoundBox(16, 24, 44, 40, 2)), kWhite);
        c.Fill(Box(48, 27, 53, 37), kWhite);
        c.Fill(Box(21, 30, 39, 34), green);
        c.Fill(Box(28, 27, 32, 37), green);
    });
}

// --- Body parts, auras and markers --------------------------------------------

// Either of two shapes.
Shape Either(Shape a, Shape b) {
    return [a = std::move(a), b = std::move(b)](float x, float y) { return a(x, y) || b(x, y); };
}

// One cell of the body-part strip: a shape an enemy's body can be made of,
// filled (the base layer) or as its outline (the second layer). Cell g + 3
// is body graphic g, drawn as its name says ("Circle" .. "Cross"); cells 14
// and 15 are the shots' sparkle and flare.
Shape BodyPart(int32_t cell, float x0) {
    // Shapes are given in strip coordinates: x0 is the cell's left edge and cx its middle. They
    // must stay within 64 columns of x0, since BodyParts paints no further.
    const float cx = x0 + 32.0f, cy = 32.0f;
    switch (cell) {
    case 0: return Ellipse(cx, cy, 28, 16);
    case 1: return RegularPolygon(cx, cy, 28, 3, 0);
    case 2: return RegularPolygon(cx, cy, 27, 6, 0);
    case 3: return Disc(cx, cy, 27);                                              // Circle
    case 4: return Minus(RoundBox(x0 + 4, 14, x0 + 60, 50, 8), Disc(cx, 54, 14)); // Bridge
    case 5:                                                                       // Clover
        return Either(Either(Disc(cx - 13, cy, 14), Disc(cx + 13, cy, 14)),
                      Either(Disc(cx, cy - 13, 14), Disc(cx, cy + 13, 14)));
    case 6: return Minus(Disc(cx, cy, 27), Disc(cx, cy, 14));                    // Ring
    case 7: return Ellipse(cx, cy, 28, 16);                                       // Ellipse
    case 8: return Minus(Disc(cx, cy, 26), Ring(cx - 8, cy - 8, 8, 2));          // Ball, with its shine
    case 9: return Either(Disc(cx + 8, cy, 18), Polygon({{x0 + 4, cy}, {cx + 6, 15}, {cx + 6, 49}}));  // Drop
    case 10: return Polygon({{x0 + 4, 40}, {x0 + 32, 6}, {x0 + 60, 40}, {x0 + 32, 58}});             // Shard
    case 11: return RegularPolygon(cx, cy, 27, 4, 0);                            // Diamond
    // The cutting disc is shifted right by 12, so it opens the right side and leaves a crescent 17
    // pixels thick at the left.
    case 12: return Minus(Disc(cx, cy, 27), Disc(cx + 12, cy, 22));              // Claw
    // Half the width of 16 is added past each end as a round cap, so the cross fills its cell
    // exactly, from edge to edge.
    case 13: return Either(Stroke(x0 + 8, cy, x0 + 56, cy, 16), Stroke(cx, 8, cx, 56, 16));  // Cross
    case 14: return Polygon({{x0 + 6, 26}, {x0 + 58, cy}, {x0 + 6, 38}});
    default: return Ellipse(cx, cy, 20, 26);
    }
}

Canvas BodyParts(bool outline) {
    // Sixteen cells of 64 pixels make up the width. The filled and the outlined strip come from
    // the same shapes, so the two layers line up cell for cell.
    Canvas c(1024, 64);
    for (int32_t cell = 0; cell < 16; cell++) {
        const float x0 = 64.0f * float(cell);
        Shape shape = BodyPart(cell, x0);
        // Limiting the columns keeps paint out of the neighbouring cells and spares testing the
        // other 15/16 of the strip.
        const int32_t left = int32_t(x0), right = left + 64;
        if (!outline) {
            c.Fill(shape, kWhite, left, 0, right, 64);
            continue;
        }
        // The rim: the shape less the shape drawn 3 pixels in from every side.
        c.Fill([shape](float x, float y) {
            // A sample is on the rim if a step of 3 pixels in any of the four directions leaves
            // the shape. For the circle of radius 27, the rim along its horizontal axis runs from
            // 24 to 27; edges of holes get a rim too.
            return shape(x, y) && !(shape(x - 3, y) && shape(x + 3, y) && shape(x, y - 3) && shape(x, y + 3));
        }, kWhite, left, 0, right, 64);
    }
    return c;
}

// The auras units and elements wear: rings and glows of several styles.
Canvas Aura(int32_t style) {
    Canvas c(128, 128);
    const float m = 64.0f;
    // Style numbers become part of the texture names. Those without a case of their own take the
    // default; of the styles made below, that is 13.
    switch (style) {
    case 0: c.Shade(Glow(m, m, 62, 1.2f), kWhite); break;
    case 1: c.Fill(Ring(m, m, 54, 6), kWhite); break;
    case 2:
        c.Fill(Ring(m, m, 56, 4), kWhite);
        c.Fill(Ring(m, m, 44, 3), kWhite);
        break;
    case 3:
        c.Fill([ring = Ring(m, m, 54, 6)](float x, float y) {
            // atan2 gives -kPi to kPi; adding kPi keeps fmod's argument from going negative, as
            // its result would then be negative and always pass the test.
            const float a = std::atan2(y - 64.0f, x - 64.0f) + kPi;
            // Each eighth of the circle is drawn for its first half, which gives eight dashes with
            // gaps of the same angle.
            return ring(x, y) && std::fmod(a, kPi / 4.0f) < kPi / 8.0f;
        }, kWhite);
        break;
    case 4: {
        std::vector<std::pair<float, float>> spikes;
        for (int32_t i = 0; i < 24; i++) {
            // The 24 corners alternate between radius 62 and 48, making twelve spikes. The disc of
            // 44 cut out below must stay under the inner radius, or the ring would break between
            // them.
            const float a = kPi / 12.0f * float(i), r = i % 2 ? 48.0f : 62.0f;
            spikes.push_back({m + r * std::cos(a), m + r * std::sin(a)});
        }
        c.Fill(Minus(Polygon(std::move(spikes)), Disc(m, m, 44)), kWhite);
        break;
    }
    case 5: c.Fill(Minus(RegularPolygon(m, m, 60, 6, 0), RegularPolygon(m, m, 52, 6, 0)), kWhite); break;
    case 6:
        // A soft ring, brightest 48 pixels from the centre and down to about a third 8 pixels to
        // either side.
        c.Shade([](float x, float y) { return std::exp(-Square(std::hypot(x - 64.0f, y - 64.0f) - 48.0f) / 60.0f); },
                kWhite);
        break;
    case 10:
        // A shield of hexagon cells inside its rim.
        c.Fill(Ring(m, m, 58, 5), kWhite);
        for (int32_t row = -4; row <= 4; row++)
            for (int32_t col = -4; col <= 4; col++) {
                // Odd rows move by half the column spacing, and 15.6 is about 18 times half the
                // root of 3, so neighbouring centres are equally far apart. Negative odd rows give
                // -1 for the remainder, which also counts as true, so they are shifted as well.
                const float x = m + 18.0f * float(col) + (row % 2 ? 9.0f : 0.0f), y = m + 15.6f * float(row);
                // A cell reaches 9 pixels from its centre, so it ends by 55, just inside the rim's
                // inner edge at 55.5.
                if (std::hypot(x - m, y - m) < 46.0f)
                    c.Fill(Minus(RegularPolygon(x, y, 9, 6, kPi / 6), RegularPolygon(x, y, 7, 6, kPi / 6)),
                           {1.0f, 1.0f, 1.0f, 0.7f}, int32_t(x) - 10, int32_t(y) - 10, int32_t(x) + 11,
                           int32_t(y) + 11);
            }
        break;
    case 11:
        c.Fill(Ring(m, m, 52, 5), kWhite);
        // The diagonals end about 57 pixels from the centre, so they stick out a little past the
        // ring, whose outer edge is at 54.5.
        c.Fill(Stroke(m - 40, m - 40, m + 40, m + 40, 4), kWhite);
        c.Fill(Stroke(m - 40, m + 40, m + 40, m - 40, 4), kWhite);
        break;
    case 12:
        for (float r : {58.0f, 48.0f, 38.0f})
            c.Fill(Ring(m, m, r, 2.5f), kWhite);
        break;
    default:
        c.Fill([ring = Ring(m, m, 54, 8)](float x, float y) {
            const float a = std::atan2(y - 64.0f, x - 64.0f) + kPi;
            // The circle is split in three; each arc covers 1.6 of about 2.09 radians, leaving
            // gaps of roughly 28 degrees.
            return ring(x, y) && std::fmod(a, 2.0f * kPi / 3.0f) < 1.6f;
        }, kWhite);
        break;
    }
    return c;
}

// A marker over a unit: a pointer downwards, or a diamond.
Canvas Marker(int32_t kind) {
    Canvas c(kIconSide, kIconSide);
    if (kind == 0)
        c.Fill(Polygon({{12, 14}, {52, 14}, {32, 52}}), kWhite);
    else
        c.Fill(Minus(Polygon({{32, 6}, {58, 32}, {32, 58}, {6, 32}}), Polygon({{32, 16}, {48, 32}, {32, 48}, {16, 32}})),
               kWhite);
    return c;
}

}  // namespace

bool MakeResourceFiles(const std::string& boldFontFile, std::vector<GeneratedFile>& files) {
    Lettering text;
    // The font is tested before anything is added, so a false return leaves the list as it was and
    // the caller can try another font.
    if (!text.Open(boldFontFile)) {
        std::fprintf(stderr, "databuild: cannot read the font %s\n", boldFontFile.c_str());
        return false;
    }
    // The canvas is encoded at once, so the list holds finished bytes and no canvas outlives its
    // own call.
    auto add = [&files](const char* name, const Canvas& canvas) { files.push_back({name, canvas.Encode()}); };
    add("textures\\GUI\\MakerLogo.tga", MakerLogo(text));
    add("textures\\GUI\\KPLogo.tga", ProductLogo(text));
    add("textures\\background\\sky1.tga", Sky());
    add("textures\\GUI\\skip.tga", SkipButton(text));
    add("textures\\GUI\\noise1.tga", Static(101, 1));
    add("textures\\GUI\\noise2.tga", Static(202, 2));
    add("textures\\editor\\polyNode.tga", PolyNode());
    add("textures\\effects\\door.tga", DoorBeam());
    add("textures\\effects\\botHair.tga", BotHair());
    add("textures\\editor\\door.tga", DoorIcon());
    add("textures\\editor\\timer.tga", TimerIcon());
    add("textures\\editor\\exit.tga", ExitIcon());
    add("textures\\editor\\and.tga", WordIcon(text, "AND", 19));
    add("textures\\editor\\or.tga", WordIcon(text, "OR", 24));
    add("textures\\editor\\not.tga", WordIcon(text, "NOT", 19));
    add("textures\\editor\\changeDetectorBoth.tga", ChangeIcon(true, true));
    add("textures\\editor\\changeDetectorUp.tga", ChangeIcon(true, false));
    add("textures\\editor\\changeDetectorDown.tga", ChangeIcon(false, true));
    add("textures\\editor\\delay.tga", DelayIcon());
    add("textures\\editor\\extender.tga", ExtenderIcon());
    add("textures\\editor\\switchOn.tga", SwitchIcon(true));
    add("textures\\editor\\switchOff.tga", SwitchIcon(false));
    add("textures\\editor\\scriptElement.tga", ScriptIcon(text, false));
    add("textures\\editor\\spawner.tga", SpawnerIcon());
    add("textures\\editor\\posMarker.tga", PositionMarkerIcon());
    add("textures\\editor\\scriptOutput.tga", ScriptIcon(text, true));
    add("textures\\editor\\spawnTracker.tga", SpawnTrackerIcon());
    add("textures\\items\\powerLevel.tga", PowerLevelItem());
    add("textures\\items\\speedBoost.tga", SpeedBoostItem());
    add("textures\\items\\droneRage.tga", DroneRageItem());
    add("textures\\items\\rechargeBoost.tga", RechargeBoostItem());
    add("textures\\editor\\fog.tga", FogIcon());
    add("textures\\editor\\checkpoint.tga", CheckpointIcon());
    add("textures\\editor\\music.tga", MusicIcon());
    add("textures\\editor\\ping.tga", PingIcon());
    add("textures\\editor\\placing.tga", PlacingIcon());
    add("textures\\editor\\toggleCheck.tga", ToggleIcon(0));
    add("textures\\editor\\toggleEye.tga", ToggleIcon(1));
    add("textures\\editor\\toggleBox.tga", ToggleIcon(2));
    add("textures\\black.tga", Plain({0, 0, 0, 1}));
    add("textures\\white.tga", Plain(kWhite));
    add("textures\\invisible.tga", Plain({0, 0, 0, 0}));
    // The two strips must keep the same cell order; both get it from BodyPart.
    add("textures\\bodyparts.tga", BodyParts(false));
    add("textures\\bodypartsOC.tga", BodyParts(true));
    // The list has gaps, and a new style needs an entry here besides its case in Aura, or no file
    // is written for it.
    for (int32_t style : {0, 1, 2, 3, 4, 5, 6, 10, 11, 12, 13}) {
        const std::string name = "textures\\aura\\aura" + std::to_string(style) + ".tga";
        files.push_back({name, Aura(style).Encode()});
    }
    add("textures\\aura\\marker0.tga", Marker(0));
    add("textures\\aura\\marker1.tga", Marker(1));
    return true;
}

namespace {

// The bold face of the family the build's font file belongs to.
std::string BoldFontFile() {
    std::string bold = KELTO_FONT_FILE;
    // "Name.ttf" becomes "Name-Bold.ttf". A path without that ending is returned unchanged, so
    // both attempts would then open the same file.
    const size_t dot = bold.rfind(".ttf");
    if (dot != std::string::npos)
        bold.insert(dot, "-Bold");
    return bold;
}

}  // namespace

void AppendResourceFiles(std::vector<GeneratedFile>& files) {
    // The second call runs only if the first failed, and the first then added nothing, so no
    // texture appears twice. A missing bold face still prints its message even when the plain face
    // succeeds.
    if (!MakeResourceFiles(BoldFontFile(), files) && !MakeResourceFiles(KELTO_FONT_FILE, files)) {
        std::fprintf(stderr, "databuild: the resource textures could not be made\n");
        // The process ends with status 1, so the caller never carries on with a list that lacks
        // the textures.
        std::exit(1);
    }
}

void AppendWorkshopImage(std::vector<GeneratedFile>& files) {
    Lettering text;
    // The same order of preference as for the textures, but a missing bold face passes without a
    // message here.
    if (!text.Open(BoldFontFile()) && !text.Open(KELTO_FONT_FILE)) {
        std::fprintf(stderr, "databuild: the Workshop standard image could not be made\n");
        std::exit(1);
    }
    // This image goes out as PNG, unlike the targa textures, from the same kind of canvas.
    files.push_back({kWorkshopStandardImage, StandardImage(text).EncodeAsPng()});
}
