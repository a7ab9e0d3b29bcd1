// Font definitions: whatever the bytes, the reader stays inside them, every
// glyph it takes lies inside the texture, and measuring and wrapping the
// bytes as text answer finite sizes.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/render/font.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::unique_ptr<CFont> font = std::make_unique<CFont>();
    for (FontGlyph& glyph : font->glyphs)
        glyph = {};
    font->tracking = 0;
    font->textureWidth = 512.0f;
    font->textureHeight = 256.0f;
    font->ReadDefinition(data, size);
    for (const FontGlyph& glyph : font->glyphs)
        if (glyph.left < 0 || glyph.top < 0 || glyph.width < 0 || glyph.height < 0 || glyph.left + glyph.width > 512 ||
            glyph.top + glyph.height > 256)
            __builtin_trap();
    font->MakeDigitsTabular();

    const std::string text(reinterpret_cast<const char*>(data), size < 200 ? size : 200);
    const float width = font->MeasureText(text.c_str(), 37.0f);
    const float height = font->WrapText(text.c_str(), 37.0f, size > 0 ? float(data[0]) : 0.0f, 1.3f);
    if (!std::isfinite(width) || !std::isfinite(height) || height <= 0.0f)
        __builtin_trap();
    return 0;
}
