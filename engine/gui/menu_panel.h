#pragma once
#include <cstdint>
#include <vector>

#include "engine/gui/menu_page.h"
#include "engine/gui/menu_style.h"
#include "engine/maths/vector.h"

class CGraphicObject;
class CMenuItem;
class CRenderMesh;
class CTexture;
class NX_CPtrArray;

constexpr int32_t kMenuGridShares = 16;     // explicit column widths and row heights a panel can give
constexpr float kScrollBarWidth = 35.0f;    // GUI units; also the arrows' size
constexpr float kDefaultHeaderHeight = 35.0f;
constexpr float kPanelDrawOrder = 100.0f;   // of a panel not yet on an open page
constexpr float kShadowDrawOrder = 198.0f;

// What a screen builds a panel from; zeroed and filled field by field.
struct MenuPanelDesc {
    char header[1024] = {};             // header line; "" none
    Vec3 position;                      // centre, GUI units
    Vec3 size;                          // width, height (depth unused)
    uint32_t columns = 0;               // grid columns; 0 counts as 1
    uint32_t visibleRows = 0;           // rows shown at once; 0 counts as 1; more rows scroll
    MenuStyleBlock style;
    float columnWidths[kMenuGridShares] = {};  // fractions of the width; 0 shares what the others leave
    float rowHeights[kMenuGridShares] = {};    // fractions of the height, for the visible rows
    char focusTargets[4][kMenuNameLength] = {}; // item the cursor leaves to, per direction (up, right, down, left); "" none
    // Rows fitted to their text (0: off): a row of one line is this many GUI
    // units high and a row whose wrapped text (text modes 2 and 3) takes more
    // lines at the style's size a line higher for each. From its first shown
    // row the panel shows the rows that fit into fitRoom and scrolls the
    // rest; each layout sets its height, its top edge kept, to the tallest
    // run it shows and its header (visibleRows is then the run shown first).
    float fitRowHeight = 0.0f;
    float fitRoom = 0.0f;               // GUI units the rows may take below the header
};

// A rectangle of a page holding items in a grid of columns and rows. Items
// beyond the visible rows scroll (arrows, knob, mouse wheel). A panel fades
// and folds with its page and can show a header line and a shadow frame.
class CMenuPanel {
public:
    // Copies the descriptor and takes the page's style when it has none of its own.
    CMenuPanel(const MenuPanelDesc& desc, CMenuPage* page);
    // Deletes the header, the items and every decoration with its mesh.
    ~CMenuPanel();
    CMenuPanel(const CMenuPanel&) = delete;
    CMenuPanel& operator=(const CMenuPanel&) = delete;

    // Appends an item made with this panel as its owner; the panel owns it.
    void AddItem(CMenuItem* item);
    void DeleteItems();
    // Builds (or rebuilds) the decorations and lays every item out.
    void Update();
    // Once a frame: scrolling by arrows and wheel, then every item's input.
    void Tick();

    void SetFade(float alpha);
    void Show();
    void Hide();
    void SetDrawOrder(float z);
    void MoveTo(const Vec3& position);
    // Back to the first row.
    void ResetScroll();
    void UpdateScrollBar();
    // Items in the visible rows take the panel's alpha, the others 0.
    void UpdateVisibleRows();
    // Moves the items up by the height of the rows scrolled past.
    void LayoutRows();
    // The next enabled item that is not a text line in the direction from the
    // cursor (kMenuUp...); null when none.
    CMenuItem* FindNeighbour(uint32_t direction) const;

    // A nine-slice frame of w by h units centred on 0, with borders of
    // border x 10 units and the texture's outer tenths as its border.
    static CRenderMesh* BuildFrameMesh(float w, float h, float border, CTexture* texture);

    // Grid shape, with 0 counted as 1.
    int32_t Columns() const { return desc.columns > 0 ? int32_t(desc.columns) : 1; }
    // Rows shown at once; with rows fitted to their text, the rows shown from the first shown row.
    int32_t VisibleRows() const {
        if (!fittedRows.empty())
            return RowsShownFrom(scrollIndex);
        return desc.visibleRows > 0 ? int32_t(desc.visibleRows) : 1;
    }
    // Rows shown when the row is the first shown one.
    int32_t RowsShownFrom(int32_t first) const;
    // The first shown row that shows the row, scrolling no further than needed.
    int32_t ScrollShowing(int32_t row) const;
    bool Scrolls() const { return scrollRange > 0; }
    // Its rectangle holds the point and it shows something (an item or its header).
    bool ShowsAt(float x, float y) const;
    // Whether the row is inside the visible window.
    bool ShowsRow(int32_t row) const { return row >= scrollIndex && row < scrollIndex + VisibleRows(); }

    // First and in one line: what a closed page's tick reads of every panel each frame.
    alignas(64) NX_CPtrArray* items;      // CMenuItem, owned (grow step 16), in focus order
    CMenuPage* page;                      // owner
    CMenuItem* headerItem = nullptr;      // text line of the header; null without one
    int32_t scrollRange = 0;              // rows that can be scrolled; 0: the panel does not scroll
    int32_t scrollIndex = 0;              // first visible row
    MenuPanelDesc desc;
    CGraphicObject* upArrow = nullptr;    // scroll parts; null while the panel does not scroll
    CGraphicObject* downArrow = nullptr;
    CGraphicObject* knob = nullptr;
    CRenderMesh* knobMesh = nullptr;
    CGraphicObject* shadow = nullptr;     // null without the style's shadow flag
    CRenderMesh* shadowMesh = nullptr;
    float drawOrder = kPanelDrawOrder;
    float alpha = 0.0f;                   // the panel's fade, 0..1
    float knobTopY = 0.0f;                // highest and lowest centre of the knob
    float knobBottomY = 0.0f;
    std::vector<float> fittedRows;        // each row's height with rows fitted to their text; else empty

private:
    void DeleteDecorations();
    // The rows' heights by their lines (fittedRows) and what fits fitRoom:
    // sets visibleRows, the size and position (top kept) and the scroll range.
    void FitRowsToLines(float areaTop, float headerHeight);
    // Clamps the index and brings bar, rows and layout up to date; true when it changed.
    bool ScrollTo(int32_t index);
    void SetScrollPartsAlpha(float a);
};

// The nine-slice frame's vertices, six per cell, cells row by row from the
// top left: x, y, z (0), u, v each.
constexpr int32_t kFrameVertexCount = 54;
void FillFrameVertices(float w, float h, float border, float out[kFrameVertexCount][5]);
