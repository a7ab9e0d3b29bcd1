/*
 * Reads a bitmap font's definition into a glyph table, then measures, wraps and draws text from
 * it. Load must come first: it takes the texture's size, parses the records against it and evens
 * out the digits. MeasureText, WrapText and DrawText share that table and advance a pen by the
 * same steps, so a change to one pen must be made in all three. DrawText writes its quads into the
 * mesh's system copy, aligns them once the full width is known, and uploads them.
 */
#include "engine/render/font.h"

#include <cstring>
#include <vector>

#include "engine/core/log.h"
#include "engine/render/render_mesh.h"
#include "engine/render/renderer.h"
#include "engine/render/resource_file.h"
#include "engine/render/texture.h"
#include "engine/render/vertex_colour.h"

namespace {

// Numbers of a definition beyond this size are refused: no texture, offset or
// kerning of a real font comes near it, and it keeps every sum in range.
constexpr int32_t kMaxDefinitionNumber = 65535;

// Adjustments of the definition's glyph fields.
constexpr int32_t kGlyphRectPad = 10;
constexpr int32_t kGlyphAdvancePad = 5;

// Caret underline: its height and a blank's inset, in sizes; a blank that
// ends the text is this wide.
constexpr float kCaretHeight = 0.1f;
constexpr float kCaretBlankInset = 0.05f;
constexpr float kCaretLastBlankWidth = 0.5f;
constexpr float kCaretShorten = 2.0f;  // units

// Lines span y = -size..0 before this upward shift (in sizes) centres them.
constexpr float kVerticalCentre = 0.5f;

constexpr uint32_t kTextVertexFormat = kGfxFvfPosDiffuseTex;
struct TextVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
// Three position floats, the packed colour and two texture coordinates make 12 + 4 + 8 = 24 bytes.
// The vertices are written straight into the mesh's memory, so padding would break the layout the
// format describes.
static_assert(sizeof(TextVertex) == 24, "format 322");
constexpr uint32_t kQuadBytes = 6 * sizeof(TextVertex);

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }
bool IsBlank(uint8_t c) { return c == ' ' || c == '\t' || c == '\r'; }

// Reads count integers separated by blanks from p..end; false when one is
// missing, malformed or beyond the limit. Anything after them is ignored.
bool ReadNumbers(const uint8_t* p, const uint8_t* end, int32_t* out, int32_t count) {
    for (int32_t i = 0; i < count; i++) {
        while (p < end && IsBlank(*p))
            p++;
        bool negative = false;
        if (p < end && (*p == '-' || *p == '+'))
            negative = *p++ == '-';
        if (p == end || !IsDigit(*p))
            return false;
        int32_t value = 0;
        while (p < end && IsDigit(*p)) {
            value = value * 10 + (*p++ - '0');
            // Tested after each digit, so value never exceeds 655359 before the refusal and cannot
            // overflow however long the digit run is.
            if (value > kMaxDefinitionNumber)
                return false;
        }
        // A number must end at a blank or the line's end, so "12x" is refused instead of being
        // read as 12. A carriage return counts as a blank, which lets lines ending in CR LF pass.
        if (p < end && !IsBlank(*p))
            return false;
        out[i] = negative ? -value : value;
    }
    return true;
}

// One quad of two clockwise triangles (as seen with y up).
TextVertex* PutQuad(TextVertex* v, float left, float top, float right, float bottom, uint32_t colour, float u0,
                    float v0, float u1, float v1) {
    // The corners run bottom left, top left, top right, then top right, bottom right, bottom left.
    // v0 belongs to the top edge because texture rows count downward while y grows upward.
    v[0] = {left, bottom, 0.0f, colour, u0, v1};
    v[1] = {left, top, 0.0f, colour, u0, v0};
    v[2] = {right, top, 0.0f, colour, u1, v0};
    v[3] = v[2];
    v[4] = {right, bottom, 0.0f, colour, u1, v1};
    v[5] = v[0];
    return v + 6;
}

}  // namespace

uint32_t FontAlignmentOfItem(uint32_t itemAlignment) {
    switch (itemAlignment) {
    case kItemAlignLeft: return kFontAlignLeft;
    case kItemAlignRight: return kFontAlignRight;
    default: return kFontAlignCentre;
    }
}

CFont::CFont() { std::memset(glyphs, 0, sizeof glyphs); }

uint32_t CFont::Load(const char* textureName, const char* definitionName) {
    CRenderer* renderer = GetRenderer();
    // The texture comes before the definition because ReadDefinition checks each rectangle against
    // its size. Without a texture both sizes are 0 and that check is skipped, so the metrics still
    // load.
    texture = renderer ? renderer->GetTexture(textureName) : nullptr;
    textureWidth = texture ? float(texture->description.width) : 0.0f;
    textureHeight = texture ? float(texture->description.height) : 0.0f;
    baseSize = 100.0f;
    tracking = 0;
    std::memset(glyphs, 0, sizeof glyphs);

    std::vector<uint8_t> bytes;
    const bool read = definitionName && ReadResourceFile(definitionName, bytes);
    if (read) {
        const int32_t refused = ReadDefinition(bytes.data(), bytes.size());
        if (refused > 0)
            LogMessagef("Font %s: %d records refused", definitionName, int(refused));
    }
    // Runs after all records are in, since it overwrites what they gave for the digits 1 to 9.
    MakeDigitsTabular();
    return texture && read ? 1 : 0;
}

// Records are applied in file order, so a later one for the same glyph or pair replaces the
// earlier. Nothing is cleared here; Load does that beforehand.
int32_t CFont::ReadDefinition(const uint8_t* bytes, size_t size) {
    int32_t refused = 0;
    const uint8_t* p = bytes;
    const uint8_t* const end = bytes + size;
    while (p < end) {
        const uint8_t marker = *p++;
        if (marker != '$' && marker != '#' && marker != '_')
            continue;
        // A last line without a newline ends at the end of the bytes.
        const uint8_t* lineEnd = static_cast<const uint8_t*>(std::memchr(p, '\n', size_t(end - p)));
        if (!lineEnd)
            lineEnd = end;
        bool taken = false;
        int32_t n[7];
        // The length test comes first because *p, the character being defined, may lie past the
        // end. That character may itself be a marker: in "$$ ..." the second one is the glyph's
        // code.
        if (marker == '$' && lineEnd - p >= 1 && ReadNumbers(p + 1, lineEnd, n, 7)) {
            FontGlyph& glyph = glyphs[*p];
            // For "$A 20 30 50 60 12 14 45" the glyph gets left 30, top 40, width 40, height 50,
            // xOffset 2, yOffset 4 and advance 40. Nothing is stored until the whole rectangle has
            // passed the test.
            const int32_t left = n[0] + kGlyphRectPad, top = n[1] + kGlyphRectPad;
            const int32_t width = n[2] - kGlyphRectPad, height = n[3] - kGlyphRectPad;
            // With the texture's size known, the rectangle must lie inside it.
            const bool inside = textureWidth <= 0.0f ||
                                (float(left + width) <= textureWidth && float(top + height) <= textureHeight);
            if (left >= 0 && top >= 0 && width >= 0 && height >= 0 && inside) {
                glyph.left = left;
                glyph.top = top;
                glyph.width = width;
                glyph.height = height;
                glyph.xOffset = n[4] - kGlyphRectPad;
                glyph.yOffset = n[5] - kGlyphRectPad;
                glyph.advance = n[6] - kGlyphAdvancePad;
                taken = true;
            }
        } else if (marker == '#' && lineEnd - p >= 2 && ReadNumbers(p + 2, lineEnd, n, 1)) {
            glyphs[p[0]].kerning[p[1]] = n[0];
            taken = true;
        } else if (marker == '_' && ReadNumbers(p, lineEnd, n, 1)) {
            tracking = n[0];
            taken = true;
        }
        if (!taken)
            refused++;
        // Skips the rest of the line whether or not the record was taken, so marker characters
        // inside it do not start another record.
        p = lineEnd;
    }
    return refused;
}

void CFont::MakeDigitsTabular() {
    // A copy, because the loop also writes to the entry of "0" itself.
    const FontGlyph zero = Glyph('0');
    for (int32_t d = '0'; d <= '9'; d++) {
        FontGlyph& glyph = glyphs[d];
        // Must run before width is overwritten. With a "0" 40 wide, a "1" at left 100 and 20 wide
        // moves to left 90 and becomes 40 wide, which keeps its shape in the middle.
        glyph.left -= (zero.width - glyph.width) / 2;
        glyph.width = zero.width;
        glyph.height = zero.height;
        glyph.xOffset = zero.xOffset;
        glyph.yOffset = zero.yOffset;
        glyph.advance = zero.advance;
        std::memcpy(glyph.kerning, zero.kerning, sizeof zero.kerning);
    }
    // The row copies above cover what follows a digit; this covers what precedes one. Together
    // they give every pair of digits the kerning of "00", so "111" measures the same as "800".
    for (FontGlyph& glyph : glyphs)
        for (int32_t d = '1'; d <= '9'; d++)
            glyph.kerning[d] = glyph.kerning[int32_t('0')];
}

float CFont::MeasureText(const char* text, float size) const {
    const auto* s = reinterpret_cast<const uint8_t*>(text);
    if (!s || !s[0])
        return 0.0f;
    // The same steps as the pen of DrawText, so right-aligned text ends at 0.
    const float k = size / baseSize;
    // The first character's left bearing is dropped so its ink starts at 0, except for a digit,
    // which keeps it so that numbers stay equally wide. At size 50 (k = 0.5), an "A" with xOffset
    // 4 and advance 40 and tracking 1 starts at -2 and leaves the pen at 18.5.
    float pen = IsDigit(s[0]) ? 0.0f : -float(glyphs[s[0]].xOffset) * k;
    for (size_t i = 0; s[i]; i++) {
        if (i > 0)
            pen += float(glyphs[s[i - 1]].kerning[s[i]]) * k;
        pen += float(glyphs[s[i]].advance + tracking) * k;
    }
    return pen;
}

// Counts lines without recording where they break. An empty text still counts as one line.
float CFont::WrapText(const char* text, float size, float width, float lineSpacing) const {
    const auto* s = reinterpret_cast<const uint8_t*>(text);
    const size_t length = text ? std::strlen(text) : 0;
    const float k = size / baseSize;
    int32_t lines = 0;
    size_t start = 0;
    // Each round ends because next is greater than start, whichever kind of break set it.
    for (;;) {
        lines++;
        size_t lastBreak = SIZE_MAX;  // the line's last blank; none yet
        size_t next = SIZE_MAX;       // where the next line starts; none when this one ends the text
        float pen = 0.0f;             // the line's width so far, as MeasureText counts it
        for (size_t i = start; i < length; i++) {
            const uint8_t c = s[i];
            if (c == '\n') {
                // A new line at the very end still opens a further, empty line: "A\n" counts as
                // two. An overflow break with nothing after it adds none.
                next = i + 1;
                break;
            }
            // Noted before the width test, so a blank that itself overflows becomes the break.
            if (c == ' ')
                lastBreak = i;
            // Each line starts its pen afresh, with no kerning across the break.
            if (i == start)
                pen = IsDigit(c) ? 0.0f : -float(glyphs[c].xOffset) * k;
            else
                pen += float(glyphs[s[i - 1]].kerning[c]) * k;
            pen += float(glyphs[c].advance + tracking) * k;
            // Exactly the width still fits. If "ab cd" overflows at "d", the break is the blank at
            // index 2 and the next line starts at index 3, measuring "c" again.
            if (pen > width) {
                // Without a break point the line ends before the character that
                // did not fit, but it always holds at least one character.
                next = lastBreak != SIZE_MAX ? lastBreak + 1 : (i > start ? i : i + 1);
                // Nothing left after the break: no further line.
                if (next >= length)
                    next = SIZE_MAX;
                break;
            }
        }
        if (next == SIZE_MAX)
            break;
        start = next;
    }
    return float(lines) * size * lineSpacing;
}

void CFont::DrawText(CRenderMesh* mesh, const char* text, float size, float red, float green, float blue,
                     float alpha, uint32_t alignment, int32_t caretIndex) const {
    if (!mesh || mesh->GetKind() != MeshKind::KeepCopy)
        return;
    const size_t length = text ? std::strlen(text) : 0;
    mesh->texture = texture;
    mesh->blendMode = kBlendAdd;
    mesh->stride = sizeof(TextVertex);
    mesh->vertexFormat = kTextVertexFormat;
    // Set before the early return below, so a mesh that finds no room is left with no triangles to
    // draw.
    mesh->triangleCount = 0;
    // At most one quad per character and the caret's.
    const uint64_t room = (uint64_t(length) + 1) * kQuadBytes;
    // A quad takes 6 x 24 = 144 bytes, so "abc" asks for room for four, 576 bytes. The product is
    // 64-bit so that a huge length is caught here instead of wrapping.
    if (room > UINT32_MAX || !mesh->EnsureCapacity(uint32_t(room), kTextVertexFormat) || !mesh->GetSystemCopy()) {
        mesh->Upload(nullptr, 0, 0);
        return;
    }

    const auto* s = reinterpret_cast<const uint8_t*>(text);
    const float k = size / baseSize;
    const uint32_t colour = PackVertexColour(red, green, blue, alpha);
    const float texelU = textureWidth > 0.0f ? 1.0f / textureWidth : 0.0f;
    const float texelV = textureHeight > 0.0f ? 1.0f / textureHeight : 0.0f;
    auto* const first = reinterpret_cast<TextVertex*>(mesh->GetSystemCopy());
    TextVertex* v = first;

    float pen = length > 0 && !IsDigit(s[0]) ? -float(glyphs[s[0]].xOffset) * k : 0.0f;
    for (size_t i = 0; i < length; i++) {
        const uint8_t c = s[i];
        const FontGlyph& glyph = glyphs[c];
        if (i > 0)
            pen += float(glyphs[s[i - 1]].kerning[c]) * k;
        const float left = pen + float(glyph.xOffset) * k;
        // Just the space is left out. A new line goes through like any other character, so the
        // text always lies on one line.
        if (c != ' ') {
            // yOffset counts upward from -size. At size 50, yOffset 80 and height 70 give a top of
            // -10 and a bottom of -45, which the final shift moves to 15 and -20.
            const float top = float(glyph.yOffset) * k - size;
            // The half-texel inset puts the edges on texel centres: left 30 and width 40 sample
            // from 30.5 to 69.5, which keeps filtering from blending in neighbouring glyphs.
            v = PutQuad(v, left, top, left + float(glyph.width) * k, top - float(glyph.height) * k, colour,
                        (float(glyph.left) + 0.5f) * texelU, (float(glyph.top) + 0.5f) * texelV,
                        (float(glyph.left + glyph.width) - 0.5f) * texelU,
                        (float(glyph.top + glyph.height) - 0.5f) * texelV);
        }
        const float step = float(glyph.advance + tracking) * k;
        // Taken before the pen moves on, as the caret belongs under this character. A blank has no
        // quad, so its caret starts slightly inside the pen position.
        const float caretLeft = c == ' ' ? pen + kCaretBlankInset * size : left;
        pen += step;
        // The sign is tested before the cast, which would turn -1 into a huge index. An index at
        // or past the text's length draws no caret.
        if (caretIndex >= 0 && size_t(caretIndex) == i) {
            const float top = float(Glyph('_').yOffset) * k - size;
            const float wide = c == ' ' && i + 1 == length ? kCaretLastBlankWidth * size : step;
            v = PutQuad(v, caretLeft, top, caretLeft + wide - kCaretShorten, top - kCaretHeight * size, colour,
                        kCaretU0, kCaretV0, kCaretU1, kCaretV1);
        }
    }

    // The pen now holds the same width MeasureText returns, so the shift can only be applied after
    // the loop.
    const float shiftX = alignment == kFontAlignCentre ? -0.5f * pen : alignment == kFontAlignRight ? -pen : 0.0f;
    const float shiftY = kVerticalCentre * size;
    for (TextVertex* p = first; p < v; p++) {
        p->x += shiftX;
        p->y += shiftY;
    }
    const uint32_t used = uint32_t(v - first) * sizeof(TextVertex);
    // The upload's source is the mesh's own system copy, filled above. Spaces make used smaller
    // than the room reserved.
    mesh->Upload(first, used, 0);
    mesh->triangleCount = used / sizeof(TextVertex) / 3;
}
