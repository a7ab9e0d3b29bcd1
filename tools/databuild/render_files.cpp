/*
 * Makes the bitmap font and the frame animations as run-length coded TGA files and adds them to
 * the list of generated files. MakeFontFiles rasterises glyphs with FreeType, evens out the
 * digits, packs everything into one texture and writes a text definition with metrics and kerning;
 * these steps work on one shared glyph list and depend on their order. The animations are painted
 * from formulas, one alpha value per pixel. AppendRenderFiles runs both and ends the program when
 * the font fails.
 */
#include "tools/databuild/render_files.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// --- Bitmap font -------------------------------------------------------------

// Metrics are texels of text drawn at size 100: the font's line (ascender to
// descender) is rasterised 100 texels high.
constexpr double kLineHeight = 100.0;
// Texels kept clear around every glyph, so that mip levels do not mix neighbours.
constexpr int32_t kGlyphGap = 10;
// The caret's texture region (u 0.7041..0.70898, v 0.07324..0.07812 of the
// texture: texels 721..725 x 75..79) lies inside this solid white block, big
// enough to stay solid at the smaller mip levels.
constexpr int32_t kCaretBlockX0 = 705, kCaretBlockY0 = 59, kCaretBlockX1 = 742, kCaretBlockY1 = 96;
// The definition's glyph fields carry these pads (the font reader takes them off).
constexpr int32_t kRectPad = 10;
constexpr int32_t kAdvancePad = 5;
// Clear texels are white rather than black, so that filtering across a glyph's edge changes only
// the alpha and leaves no dark fringe.
constexpr uint32_t kClearWhite = 0x00FFFFFFu;

// One character on its way into the texture. MakeFontFiles fills in the metrics and coverage,
// MakeDigitsTabular may replace them for digits, and Pack sets x and y. A glyph without ink, such
// as the space, keeps x and y at 0 and matters only for its advance.
struct RasterGlyph {
    uint8_t code = 0;
    uint32_t index = 0;           // the face's glyph index
    int32_t width = 0;            // ink, texels
    int32_t height = 0;
    int32_t bearingX = 0;         // pen to ink's left edge
    int32_t top = 0;              // baseline to ink's top edge, upward
    int32_t advance = 0;
    std::vector<uint8_t> coverage;  // width x height, rows from the top
    int32_t x = 0, y = 0;         // ink's place in the texture
};

// Latin-1 characters the GUI can show: printable ASCII and 160..255.
bool IsFontCharacter(int32_t code) { return (code >= 32 && code <= 126) || (code >= 160 && code <= 255); }

// Tests a glyph's box, right and bottom edges exclusive, against the caret block widened by the
// gap: x 695 to 752, y 49 to 106. Touching does not count, so a glyph may start at x = 752.
bool Overlaps(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    return x0 < kCaretBlockX1 + kGlyphGap && x1 + kGlyphGap > kCaretBlockX0 && y0 < kCaretBlockY1 + kGlyphGap &&
           y1 + kGlyphGap > kCaretBlockY0;
}

// Digits share one box: the widest ink and the tallest span, each digit's ink
// centred in it on the common baseline, so that all ten measure and draw alike.
void MakeDigitsTabular(std::vector<RasterGlyph>& glyphs) {
    RasterGlyph* digits[10] = {};
    for (RasterGlyph& g : glyphs)
        if (g.code >= '0' && g.code <= '9')
            digits[g.code - '0'] = &g;
    // The zero supplies the common bearing and advance, so without it the digits stay as they are.
    if (!digits[0])
        return;
    int32_t width = 0, top = INT32_MIN, bottom = INT32_MAX;
    for (RasterGlyph* g : digits) {
        if (!g)
            continue;
        width = std::max(width, g->width);
        top = std::max(top, g->top);
        // Heights count upward from the baseline, so a digit dipping below it has a negative
        // bottom: top 70 and height 71 give -1.
        bottom = std::min(bottom, g->top - g->height);
    }
    const int32_t height = top - bottom;
    const RasterGlyph& zero = *digits[0];
    // Keeps the zero's ink where it was. With a zero 40 wide at bearing 5 and a widest digit of
    // 44, the box starts at 3 and the zero sits 2 texels inside it. Both values are copied before
    // the loop, which overwrites the zero itself.
    const int32_t bearingX = zero.bearingX - (width - zero.width) / 2;
    const int32_t advance = zero.advance;
    for (RasterGlyph* g : digits) {
        if (!g)
            continue;
        std::vector<uint8_t> box(size_t(width) * size_t(height), 0);
        // Extra width is split between both sides; vertically the digit moves down by the distance
        // of its top from the highest one, which keeps the baselines level.
        const int32_t ox = (width - g->width) / 2, oy = top - g->top;
        for (int32_t y = 0; y < g->height; y++)
            for (int32_t x = 0; x < g->width; x++)
                box[size_t(y + oy) * size_t(width) + size_t(x + ox)] =
                    g->coverage[size_t(y) * size_t(g->width) + size_t(x)];
        g->coverage = std::move(box);
        g->width = width;
        g->height = height;
        g->top = top;
        g->bearingX = bearingX;
        g->advance = advance;
    }
}

// Shelf packing, tallest glyphs first, around the caret block.
bool Pack(std::vector<RasterGlyph>& glyphs) {
    // Only pointers are sorted, so the glyphs stay in code order for the definition written later.
    // The stable sort keeps equal heights in code order too, which makes the layout repeatable.
    std::vector<RasterGlyph*> order;
    for (RasterGlyph& g : glyphs)
        if (g.width > 0 && g.height > 0)
            order.push_back(&g);
    std::stable_sort(order.begin(), order.end(),
                     [](const RasterGlyph* a, const RasterGlyph* b) { return a->height > b->height; });
    int32_t x = kGlyphGap, y = kGlyphGap, shelf = 0;
    for (RasterGlyph* g : order) {
        // Every change of position is tested again from the top: jumping past the caret block may
        // run over the right edge, and a new shelf may run off the bottom or meet the block. The
        // search fails only when the bottom is reached.
        for (;;) {
            if (x + g->width + kGlyphGap > kFontTextureSide) {
                x = kGlyphGap;
                y += shelf + kGlyphGap;
                shelf = 0;
            }
            if (y + g->height + kGlyphGap > kFontTextureSide)
                return false;
            if (!Overlaps(x, y, x + g->width, y + g->height))
                break;
            // Continues at 742 + 10 = 752 on the same shelf, the first column clear of the block
            // and its gap.
            x = kCaretBlockX1 + kGlyphGap;
        }
        g->x = x;
        g->y = y;
        x += g->width + kGlyphGap;
        shelf = std::max(shelf, g->height);
    }
    return true;
}

void AppendLine(std::string& text, const char* format, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e,
                int32_t f, int32_t g) {
    char line[128];
    std::snprintf(line, sizeof line, format, a, b, c, d, e, f, g);
    text += line;
}

// --- Frame animations -------------------------------------------------------

using Image = std::vector<uint32_t>;

// White with the coverage as alpha, so that colorize and alpha effects tint it.
uint32_t WhiteAlpha(double alpha) {
    // Shades may go beyond 1, as the flash's does, and are cut off here.
    const double a = std::clamp(alpha, 0.0, 1.0);
    return uint32_t(std::lround(a * 255.0)) << 24 | 0x00FFFFFFu;
}

// Soft disc coverage at distance d from the centre for radius r.
double Disc(double d, double r) { return std::clamp(r - d + 0.5, 0.0, 1.0); }

// Calls the shade once per pixel with the pixel's centre, so the first is at (0.5, 0.5) and shapes
// centred on half the side come out symmetric.
template <typename Shade>
Image Paint(int32_t width, int32_t height, Shade shade) {
    Image pixels(size_t(width) * size_t(height));
    for (int32_t y = 0; y < height; y++)
        for (int32_t x = 0; x < width; x++)
            pixels[size_t(y) * size_t(width) + size_t(x)] = WhiteAlpha(shade(x + 0.5, y + 0.5));
    return pixels;
}

const double kPi = std::acos(-1.0);

// Loading: ten dots on a ring, the lit one running round, the three behind it fading.
Image LoadingImage(int32_t frame) {
    constexpr int32_t kW = 128, kH = 64, kDots = 10;
    return Paint(kW, kH, [frame](double x, double y) {
        double alpha = 0.0;
        for (int32_t i = 0; i < kDots; i++) {
            // Dot 0 is at the top, because y grows downward, and the following dots go clockwise.
            const double angle = 2.0 * kPi * i / kDots - kPi / 2.0;
            const double cx = kW / 2.0 + 22.0 * std::cos(angle), cy = kH / 2.0 + 22.0 * std::sin(angle);
            // Counts how many steps ago the dot was lit. In frame 2, dot 9 gives (2 - 9 + 10) % 10
            // = 3 and so level 0.34; from 4 on the level is a flat 0.15.
            const int32_t behind = (frame - i + kDots) % kDots;
            const double level = behind < 4 ? 1.0 - 0.22 * behind : 0.15;
            alpha = std::max(alpha, level * Disc(std::hypot(x - cx, y - cy), 4.5));
        }
        return alpha;
    });
}

// The unit's core: a glowing disc that swells and settles once per cycle.
Image CoreImage(int32_t frame) {
    constexpr int32_t kSide = 64;
    // The pulse is 1 in frame 0 (radius 22) and 0 in frame 10 (radius 17). Frame 20 would equal
    // frame 0, so the 20 frames loop without a jump.
    const double pulse = 0.5 + 0.5 * std::cos(2.0 * kPi * frame / 20.0);
    const double radius = 17.0 + 5.0 * pulse;
    return Paint(kSide, kSide, [radius, pulse](double x, double y) {
        const double d = std::hypot(x - kSide / 2.0, y - kSide / 2.0);
        // Inside the disc the exponent is 0 and the glow constant; outside it falls off over a few
        // pixels. Taking the larger of glow and disc lets the one pass into the other without
        // adding up.
        const double glow = std::exp(-std::pow(std::max(0.0, d - radius) / 6.0, 2.0)) * (0.35 + 0.3 * pulse);
        return std::max(Disc(d, radius) * (0.75 + 0.25 * (1.0 - d / radius)), glow);
    });
}

// A spark: a four-pointed star turning and fading out.
Image SparkImage(int32_t frame) {
    constexpr int32_t kSide = 32;
    // Ten frames cover a quarter turn, after which a four-pointed star looks the same. The fade
    // goes from 1 down to 0.28 in frame 9.
    const double turn = kPi / 2.0 * frame / 10.0, fade = 1.0 - 0.08 * frame;
    return Paint(kSide, kSide, [turn, fade](double x, double y) {
        const double dx = x - kSide / 2.0, dy = y - kSide / 2.0;
        const double d = std::hypot(dx, dy), a = std::atan2(dy, dx) - turn;
        // The cosine of the doubled angle peaks four times per turn, and the eighth power narrows
        // the peaks to points: the arm reaches 14 pixels there and 3 halfway between them.
        const double arm = 3.0 + 11.0 * std::pow(std::fabs(std::cos(2.0 * a)), 8.0);
        return fade * Disc(d, arm) * (1.0 - d / 16.0 * 0.5);
    });
}

// A flash: a wide ellipse that opens and fades.
Image FlashImage(int32_t frame) {
    constexpr int32_t kW = 128, kH = 64;
    // Runs from 0 in frame 0 to exactly 1 in frame 19. The ellipse then measures 62 by 30 from its
    // centre, just within the 128 x 64 picture, at a fade of 0.15.
    const double t = frame / 19.0;
    const double rx = 12.0 + 50.0 * t, ry = 6.0 + 24.0 * t, fade = 1.0 - 0.85 * t;
    return Paint(kW, kH, [rx, ry, fade](double x, double y) {
        const double e = std::hypot((x - kW / 2.0) / rx, (y - kH / 2.0) / ry);
        // The factor 1.5 gives the early frames a solid middle: in frame 0 alpha is full out to a
        // third of the radius.
        return fade * std::clamp(1.0 - e, 0.0, 1.0) * 1.5;
    });
}

// The painted image must hold width x height pixels, as the encoder reads that many without
// checking.
struct AnimationSpec {
    const char* nameFormat;  // "%d" where the pattern has its "#" run
    int32_t frames;
    int32_t width, height;
    Image (*paint)(int32_t frame);
};

// The frame counts belong to the divisors in the paint functions; changing one alone breaks the
// loop or the fade.
const AnimationSpec kAnimations[] = {
    {"textures\\animations\\player\\core_%d.tga", 20, 64, 64, CoreImage},
    {"textures\\animations\\spark\\spark%d.tga", 10, 32, 32, SparkImage},
    {"textures\\animations\\loading\\loading_%d.tga", 10, 128, 64, LoadingImage},
    {"textures\\animations\\flash\\flash_%d.tga", 20, 128, 64, FlashImage},
};

}  // namespace

// Pixels must hold at least width x height values, and both sides must fit the header's 16-bit
// fields. Each row is split into runs of equal texels and literal stretches of at most 128.
std::vector<uint8_t> EncodeTgaRunLength(int32_t width, int32_t height, const std::vector<uint32_t>& pixels) {
    std::vector<uint8_t> file(18, 0);
    file[2] = 10;  // run-length coded true colour
    file[12] = uint8_t(width);
    file[13] = uint8_t(width >> 8);
    file[14] = uint8_t(height);
    file[15] = uint8_t(height >> 8);
    file[16] = 32;
    file[17] = 0x28;  // 8 alpha bits, origin top left
    // Lowest byte first, which puts the colour in the file as blue, green, red, alpha.
    auto put = [&file](uint32_t argb) {
        file.push_back(uint8_t(argb));
        file.push_back(uint8_t(argb >> 8));
        file.push_back(uint8_t(argb >> 16));
        file.push_back(uint8_t(argb >> 24));
    };
    // Packets stay inside one row, as readers expect.
    for (int32_t row = 0; row < height; row++) {
        const uint32_t* p = pixels.data() + size_t(row) * size_t(width);
        int32_t i = 0;
        while (i < width) {
            int32_t run = 1;
            while (i + run < width && run < 128 && p[i + run] == p[i])
                run++;
            if (run > 1) {
                // The high bit marks a run and the low seven bits hold its length less one: 5
                // equal texels give 0x84, 128 give 0xFF.
                file.push_back(uint8_t(0x80 | (run - 1)));
                put(p[i]);
                i += run;
                continue;
            }
            // The texel at i is known to differ from its successor. The stretch grows until two
            // equal texels follow, which are left to the next run: A B C C C becomes a literal of
            // 2 and a run of 3.
            int32_t literal = 1;
            while (i + literal < width && literal < 128 &&
                   (i + literal + 1 >= width || p[i + literal] != p[i + literal + 1]))
                literal++;
            file.push_back(uint8_t(literal - 1));
            for (int32_t k = 0; k < literal; k++)
                put(p[i + k]);
            i += literal;
        }
    }
    return file;
}

// Appends both font files or, on failure, neither: they are added only after everything else has
// succeeded.
bool MakeFontFiles(const std::string& fontFile, std::vector<GeneratedFile>& files) {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return false;
    if (FT_New_Face(library, fontFile.c_str(), 0, &face) != 0 || face->ascender <= face->descender) {
        std::fprintf(stderr, "databuild: cannot read the font %s\n", fontFile.c_str());
        FT_Done_FreeType(library);
        return false;
    }
    const double span = double(face->ascender) - double(face->descender);
    // Scales the em so that ascender to descender fills the line. With 1000 units per em, ascender
    // 900 and descender -300, the em is 100 * 1000 / 1200 = 83.3 pixels and the ascent 75. At 72
    // dpi a point is a pixel, and FreeType takes sizes in 64ths.
    const double emPixels = kLineHeight * face->units_per_EM / span;
    FT_Set_Char_Size(face, 0, FT_F26Dot6(std::lround(emPixels * 64.0)), 72, 72);
    // The line's top lies this far above the baseline.
    const int32_t ascent = int32_t(std::lround(kLineHeight * face->ascender / span));

    std::vector<RasterGlyph> glyphs;
    for (int32_t code = 0; code < 256; code++) {
        if (!IsFontCharacter(code))
            continue;
        const FT_UInt index = FT_Get_Char_Index(face, FT_ULong(code));
        // Index 0 means the face lacks the character, which is then left out of the font.
        if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0)
            continue;
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        // An empty bitmap passes whatever its mode, so that the space keeps its advance.
        if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && bitmap.rows > 0)
            continue;
        RasterGlyph g;
        g.code = uint8_t(code);
        g.index = index;
        g.width = int32_t(bitmap.width);
        g.height = int32_t(bitmap.rows);
        g.bearingX = slot->bitmap_left;
        g.top = slot->bitmap_top;
        g.advance = int32_t(std::lround(double(slot->advance.x) / 64.0));
        // The coverage is copied because the next load reuses the face's glyph slot. Source rows
        // are stepped by the pitch, which may be larger than the width.
        g.coverage.resize(size_t(g.width) * size_t(g.height));
        for (int32_t y = 0; y < g.height; y++)
            for (int32_t x = 0; x < g.width; x++)
                g.coverage[size_t(y) * size_t(g.width) + size_t(x)] = bitmap.buffer[y * bitmap.pitch + x];
        glyphs.push_back(std::move(g));
    }
    // Must come before packing, as it changes the digits' sizes.
    MakeDigitsTabular(glyphs);
    if (!Pack(glyphs)) {
        std::fprintf(stderr, "databuild: the glyphs of %s do not fit a %d texture\n", fontFile.c_str(),
                     int(kFontTextureSide));
        FT_Done_Face(face);
        FT_Done_FreeType(library);
        return false;
    }

    std::vector<uint32_t> pixels(size_t(kFontTextureSide) * kFontTextureSide, kClearWhite);
    for (int32_t y = kCaretBlockY0; y < kCaretBlockY1; y++)
        for (int32_t x = kCaretBlockX0; x < kCaretBlockX1; x++)
            pixels[size_t(y) * kFontTextureSide + size_t(x)] = 0xFFFFFFFFu;
    std::string definition = "_ 0\n";
    for (const RasterGlyph& g : glyphs) {
        for (int32_t y = 0; y < g.height; y++)
            for (int32_t x = 0; x < g.width; x++)
                pixels[size_t(g.y + y) * kFontTextureSide + size_t(g.x + x)] =
                    uint32_t(g.coverage[size_t(y) * size_t(g.width) + size_t(x)]) << 24 | 0x00FFFFFFu;
        definition += '$';
        definition += char(g.code);
        // The vertical field measures from the line's bottom up to the ink's top. With ascent 75
        // and top 70 it is 100 - 75 + 70 = 95, and 105 with the pad.
        AppendLine(definition, " %d %d %d %d %d %d %d\n", g.x - kRectPad, g.y - kRectPad, g.width + kRectPad,
                   g.height + kRectPad, g.bearingX + kRectPad, int32_t(kLineHeight) - ascent + g.top + kRectPad,
                   g.advance + kAdvancePad);
    }
    if (FT_HAS_KERNING(face)) {
        for (const RasterGlyph& a : glyphs) {
            for (const RasterGlyph& b : glyphs) {
                FT_Vector delta = {0, 0};
                if (FT_Get_Kerning(face, a.index, b.index, FT_KERNING_DEFAULT, &delta) != 0)
                    continue;
                // Kerning is in 64ths of a pixel as well: -128 becomes -2. Pairs that round to 0
                // are not written.
                const int32_t k = int32_t(std::lround(double(delta.x) / 64.0));
                if (k == 0)
                    continue;
                char line[32];
                std::snprintf(line, sizeof line, "#%c%c %d\n", char(a.code), char(b.code), int(k));
                definition += line;
            }
        }
    }
    // The face has to stay open until here, since the kerning queries use it.
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    files.push_back({"menufont.tga", EncodeTgaRunLength(kFontTextureSide, kFontTextureSide, pixels)});
    files.push_back({"menufont.fnt", std::vector<uint8_t>(definition.begin(), definition.end())});
    return true;
}

void MakeAnimationFiles(std::vector<GeneratedFile>& files) {
    for (const AnimationSpec& spec : kAnimations) {
        for (int32_t frame = 0; frame < spec.frames; frame++) {
            char name[128];
            // Frames are numbered from 0, so the loading ring gives loading_0.tga to
            // loading_9.tga.
            std::snprintf(name, sizeof name, spec.nameFormat, int(frame));
            files.push_back({name, EncodeTgaRunLength(spec.width, spec.height, spec.paint(frame))});
        }
    }
}

void AppendRenderFiles(std::vector<GeneratedFile>& files) {
    if (!MakeFontFiles(KELTO_FONT_FILE, files)) {
        std::fprintf(stderr, "databuild: the bitmap font could not be made\n");
        // There is no result to report a failure through, so the whole run stops with status 1.
        std::exit(1);
    }
    MakeAnimationFiles(files);
}
