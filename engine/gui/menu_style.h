#pragma once
#include <cstdint>

#include "engine/render/font.h"

class CRenderMesh;
class CTexture;
class IMenuFont;
class IMenuSound;

// Directions of focus movement, everywhere in the menus.
constexpr uint32_t kMenuUp = 0;
constexpr uint32_t kMenuRight = 1;
constexpr uint32_t kMenuDown = 2;
constexpr uint32_t kMenuLeft = 3;

// Item alignments are kItemAlignCentre, kItemAlignLeft and kItemAlignRight
// (engine/render/font.h, beside their one translation to the font's numbering).

// The visual settings that every level of a menu carries: the menu gives its
// block to pages, a page to its panels, a panel to its items. A level whose
// own-style flag is 0 takes its parent's block whole each time it is built or
// updated, so it keeps following the parent; a level with the flag set keeps
// its own. Screens zero a block and fill it field by field.
struct MenuStyleBlock {
    uint32_t ownStyle = 0;             // 0: follow the parent (the flag stays 0); 1: keep this block
    int32_t fadeFrames = 0;            // frames a page takes to fade in or out; below 1 counts as 1
    uint32_t fold = 0;                 // 1: alpha also scales items and scroll parts, which fold away
    float textSize = 0.0f;             // GUI units; 0 or less fits the item height less its vertical margin
    float horizontalMargin = 0.0f;     // GUI units kept free across an item's text; 0 = 5.0
    float verticalMargin = 0.0f;       // GUI units kept free above and below it; 0 = 5.0
    float lineSpacing = 0.0f;          // line height in text sizes; 0 or less = 1.3
    uint32_t alignment = 0;            // kItemAlignCentre, kItemAlignLeft or kItemAlignRight
    uint32_t textMode = 0;             // 0 one line, 1 one line at halvings of textSize, 2 wrapped, 3 wrapped as a block of lines
    float headerHeight = 0.0f;         // GUI units of a panel's header line; 0 or less = 35
    IMenuFont* font = nullptr;         // draws and measures the texts; null: no text is drawn and texts measure 0
    CTexture* backgroundTexture = nullptr;  // of item backgrounds; null untextured
    CRenderMesh* arrowMesh = nullptr;  // scroll arrow: a unit quad pointing up, shared; null: arrows are not drawn
    CTexture* knobTexture = nullptr;   // of the scroll knob; null untextured
    IMenuSound* clickSound = nullptr;  // played when an item is activated; null: silent
    float colour[4] = {};              // [0..2] colour factors of item backgrounds and scroll parts; [3] alpha of the hot-key label
    float textColour[4] = {};          // red, green, blue, alpha of texts
    uint32_t shadow = 0;               // 1: panels draw a shadow frame
    uint32_t screenWords[4] = {};      // the screens' own; copied with the block, not read by the menus
};

// Takes the parent's block when the own-style flag is 0; the flag stays 0.
inline void InheritStyle(MenuStyleBlock& own, const MenuStyleBlock& parent) {
    if (own.ownStyle != 0)
        return;
    own = parent;
    own.ownStyle = 0;
}
