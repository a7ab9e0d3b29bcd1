#pragma once
#include "engine/gui/menu_media.h"

class CFont;

// The menus' font and labels over the engine's bitmap font and text labels.
class CFontMenuFont : public IMenuFont {
public:
    explicit CFontMenuFont(CFont* font) : font(font) {}
    float MeasureText(const char* text, float size) override;
    IMenuLabel* CreateLabel() override;

private:
    CFont* font;  // not owned
};
