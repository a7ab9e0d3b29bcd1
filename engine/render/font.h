#pragma once
#include <cstddef>
#include <cstdint>

class CRenderMesh;
class CTexture;

// Text alignment as the font takes it (and the script print records and text
// elements give it): 0 left, 1 centred, 2 right. Any other value draws as left.
constexpr uint32_t kFontAlignLeft = 0;
constexpr uint32_t kFontAlignCentre = 1;
constexpr uint32_t kFontAlignRight = 2;

// GUI items number their alignments differently: 0 centred, 1 left, 2 right.
constexpr uint32_t kItemAlignCentre = 0;
constexpr uint32_t kItemAlignLeft = 1;
constexpr uint32_t kItemAlignRight = 2;

// The one translation between the two numberings: an item's alignment as the
// font's. Values outside the item's three draw centred, the item's default.
uint32_t FontAlignmentOfItem(uint32_t itemAlignment);

// Texture coordinates of the solid region of the font texture that the caret
// underline is drawn with.
constexpr float kCaretU0 = 0.7041f;
constexpr float kCaretU1 = 0.70898f;
constexpr float kCaretV0 = 0.07324f;
constexpr float kCaretV1 = 0.07812f;

// One character of the font. Texture fields are texels; the metrics are units
// of text drawn at the font's base size (100), where one unit is one texel.
struct FontGlyph {
    int32_t left;          // glyph rectangle in the texture
    int32_t top;
    int32_t width;
    int32_t height;
    int32_t xOffset;       // left bearing: from the pen to the glyph's left edge
    int32_t yOffset;       // the glyph's top edge lies at yOffset - 100, the line's top at 0 (y grows upward)
    int32_t advance;       // pen movement after the character, tracking not included
    int32_t kerning[256];  // added to the pen before the character of that index when it follows this one
};

// The engine's bitmap font: one texture holding every glyph, and a text
// definition file giving each glyph's place, offsets and advance, kerning for
// pairs and one tracking value. It measures texts, wraps them, and fills
// text meshes with coloured glyph quads. Texts are 8-bit (Latin-1) strings;
// a character the definition leaves out measures as tracking alone and draws
// as a zero-size quad.
//
// Definition file, read byte by byte: a record starts at its marker and runs
// to the end of its line, numbers separated by blanks; every other byte is
// skipped.
//   "$" c x y w h ox oy adv   glyph c: left x + 10, top y + 10, width w - 10,
//                             height h - 10, offsets ox - 10 and oy - 10,
//                             advance adv - 5
//   "#" a b k                 kerning of a followed by b = k
//   "_" n                     tracking = n, added after every character
// A record with a missing or out-of-range number, or whose glyph would lie
// outside the texture, is refused (the character keeps what it had).
class CFont {
public:
    // Every glyph zero, base size 100, tracking 0, no texture.
    CFont();
    // The texture belongs to the renderer's texture list.
    ~CFont() = default;
    CFont(const CFont&) = delete;
    CFont& operator=(const CFont&) = delete;

    // Loads the texture and reads its size, clears every glyph and the
    // tracking, reads the definition from the resource container and makes
    // the digits tabular. 1 when both files were read; a missing texture
    // leaves a font that measures but draws untextured.
    uint32_t Load(const char* textureName, const char* definitionName);
    // The records of a definition file's bytes; answers how many were refused.
    int32_t ReadDefinition(const uint8_t* bytes, size_t size);
    // Gives every digit the metrics, kerning row and kerning column of "0",
    // each glyph staying centred in its rectangle, so numbers measure alike.
    void MakeDigitsTabular();

    // Width of the text at the size; 0 for an empty text.
    float MeasureText(const char* text, float size) const;
    // Height of the text wrapped at blanks and new lines into the width:
    // lines x size x line spacing. A line holds at least one character.
    float WrapText(const char* text, float size, float width, float lineSpacing) const;
    // Fills a keep-copy text mesh (CRenderMesh::ForText) with the text's glyph
    // quads in the colour (format 322, the font's texture, drawn additively
    // by the glyphs' alpha), and the caret underline under the character at
    // caretIndex (-1 none). The text is aligned on x = 0 and centred
    // vertically on y = 0.
    void DrawText(CRenderMesh* mesh, const char* text, float size, float red, float green, float blue, float alpha,
                  uint32_t alignment, int32_t caretIndex) const;

    // The glyph of a character, and the kerning of a followed by b.
    FontGlyph& Glyph(uint8_t c) { return glyphs[c]; }
    const FontGlyph& Glyph(uint8_t c) const { return glyphs[c]; }
    int32_t Kerning(uint8_t a, uint8_t b) const { return glyphs[a].kerning[b]; }

    float textureWidth = 0.0f;   // texels; 0 without texture
    float textureHeight = 0.0f;
    float baseSize = 100.0f;     // the size the metrics are given for
    int32_t tracking = 0;        // units at base size
    FontGlyph glyphs[256];       // by character code
    CTexture* texture = nullptr; // the renderer's; null when it did not load
};
