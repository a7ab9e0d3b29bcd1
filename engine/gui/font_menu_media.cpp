/*
 * Adapts the engine's bitmap font and text labels to the interfaces the menus draw through;
 * without a font, text measures 0 and no label is made.
 */
#include "engine/gui/font_menu_media.h"

#include "engine/render/font.h"
#include "engine/render/text_label.h"

namespace {

class CFontMenuLabel : public IMenuLabel {
public:
    explicit CFontMenuLabel(CFont* font) : label(font) {}
    void SetText(const char* text, float size, const float colour[4], uint32_t alignment, int32_t caret) override {
        CreateTextLabel(&label, text, size, colour[0], colour[1], colour[2], colour[3], int32_t(alignment), caret);
    }
    CGraphicObject* GetObject() override { return label.object; }

private:
    CTextLabel label;
};

}  // namespace

float CFontMenuFont::MeasureText(const char* text, float size) {
    return font ? font->MeasureText(text, size) : 0.0f;
}

// The new label is not kept here, so releasing it falls to the caller.
IMenuLabel* CFontMenuFont::CreateLabel() {
    return font ? new CFontMenuLabel(font) : nullptr;
}
