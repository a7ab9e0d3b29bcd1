#include "engine/gui/menu_panel.h"

#include <cmath>
#include <cstring>

#include "engine/core/ptr_array.h"
#include "engine/gui/menu.h"
#include "engine/gui/menu_item.h"
#include "engine/input/input.h"
#include "engine/maths/angle.h"
#include "engine/render/effect.h"
#include "engine/render/graphic_object.h"
#include "engine/render/render_mesh.h"
#include "engine/render/renderer.h"

namespace {

// Fold of the scroll parts: fully folded at alpha 0.65 and below.
constexpr float kScrollFoldRate = 2.857142857f;
constexpr float kShadowGrowth = 1.0005f;
constexpr float kShadowMargin = 7.0f;
constexpr float kMinimumShare = 0.01f;
constexpr const char* kShadowTexture = "textures\\GUI\\menushadow.tga";
constexpr const char* kShadowEffect = "shader\\alpha.fx";
constexpr const char* kScrollEffect = "shader\\colorize.fx";

// The nine-slice inset of the middle texture band along one axis: narrow
// frames take less of the texture's middle, so its shading is not squeezed.
float FrameInset(float along, float across) {
    if (along >= across / 2.0f)
        return 0.0f;
    if (along >= across / 4.0f)
        return 0.25f;
    return 0.35f;
}

// A GUI object: drawn in the overlay pass, never culled by distance.
CGraphicObject* MakeOverlayObject(CRenderMesh* mesh) {
    CGraphicObject* object = new CGraphicObject(mesh);
    object->overlay = 1;
    object->distanceCull = 0;
    return object;
}

void ApplyPartEffect(CGraphicObject* object, const char* file, int32_t id) {
    if (CRenderer* renderer = GetRenderer())
        renderer->ApplyEffect(object, file, id);
}

void ReleaseMesh(CRenderMesh*& mesh) {
    if (!mesh)
        return;
    if (CRenderer* renderer = GetRenderer())
        renderer->ReleaseMesh(mesh);
    else
        delete mesh;
    mesh = nullptr;
}

// Fractions of one axis: explicit entries keep their value and zero entries
// share the rest equally; equal division when nothing is given, when the
// given entries leave nothing (or less than 0.01 each) to share, or when they
// exceed the whole.
void AxisShares(const float* given, int32_t count, bool useGiven, float* out) {
    for (int32_t i = 0; i < count; ++i)
        out[i] = 1.0f / float(count);
    if (!useGiven)
        return;
    float sum = 0.0f;
    int32_t zeros = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (given[i] > 0.0f)
            sum += given[i];
        else
            zeros++;
    }
    if (zeros == count || sum > 1.0f + 1e-5f)
        return;
    const float share = zeros > 0 ? (1.0f - sum) / float(zeros) : 0.0f;
    if (zeros > 0 && (sum >= 1.0f || share < kMinimumShare))
        return;
    for (int32_t i = 0; i < count; ++i)
        out[i] = given[i] > 0.0f ? given[i] : share;
}

// Whether the panel gives explicit column widths or (withRows) row heights
// that its grid (at most 16 by 16) can take; fitted rows take none, and the
// rows they show leave the columns' shares alone.
bool GivesShares(const MenuPanelDesc& desc, bool withRows) {
    const int32_t columns = desc.columns > 0 ? int32_t(desc.columns) : 1;
    const int32_t visible = desc.visibleRows > 0 ? int32_t(desc.visibleRows) : 1;
    if (columns > kMenuGridShares || (withRows && visible > kMenuGridShares))
        return false;
    bool given = false;
    for (int32_t i = 0; i < columns; ++i)
        given = given || desc.columnWidths[i] > 0.0f;
    for (int32_t i = 0; withRows && i < visible; ++i)
        given = given || desc.rowHeights[i] > 0.0f;
    return given;
}

struct Cell {
    float left = 0.0f, width = 0.0f;
};

// Column c of an item area `width` wide from `left`.
Cell ColumnCell(const MenuPanelDesc& desc, float left, float width, int32_t c, bool given) {
    const int32_t columns = desc.columns > 0 ? int32_t(desc.columns) : 1;
    if (columns > kMenuGridShares)
        return {left + width * float(c) / float(columns), width / float(columns)};
    float shares[kMenuGridShares];
    AxisShares(desc.columnWidths, columns, given, shares);
    float start = left;
    for (int32_t i = 0; i < c; ++i)
        start += shares[i] * width;
    return {start, shares[c] * width};
}

}  // namespace

void FillFrameVertices(float w, float h, float border, float out[kFrameVertexCount][5]) {
    const float b = border * 10.0f;
    const float iu = FrameInset(w, h);
    const float iv = FrameInset(h, w);
    const float xs[4] = {-w / 2.0f, -w / 2.0f + b, w / 2.0f - b, w / 2.0f};
    const float ys[4] = {h / 2.0f, h / 2.0f - b, -h / 2.0f + b, -h / 2.0f};
    // Each cell's texture band: start and end of the outer, middle and outer parts.
    const float us[3][2] = {{0.0f, 0.1f}, {0.1f + iu, 0.9f - iu}, {0.9f, 1.0f}};
    const float vs[3][2] = {{0.0f, 0.1f}, {0.1f + iv, 0.9f - iv}, {0.9f, 1.0f}};
    int32_t n = 0;
    for (int32_t row = 0; row < 3; ++row) {
        for (int32_t column = 0; column < 3; ++column) {
            const float x0 = xs[column], x1 = xs[column + 1];
            const float y0 = ys[row], y1 = ys[row + 1];  // top, bottom
            const float u0 = us[column][0], u1 = us[column][1];
            const float v0 = vs[row][0], v1 = vs[row][1];
            // Clockwise seen from the camera, as the sprite quads.
            const float corners[6][4] = {{x0, y1, u0, v1}, {x0, y0, u0, v0}, {x1, y0, u1, v0},
                                         {x1, y0, u1, v0}, {x1, y1, u1, v1}, {x0, y1, u0, v1}};
            for (const auto& c : corners) {
                out[n][0] = c[0];
                out[n][1] = c[1];
                out[n][2] = 0.0f;
                out[n][3] = c[2];
                out[n][4] = c[3];
                ++n;
            }
        }
    }
}

CRenderMesh* CMenuPanel::BuildFrameMesh(float w, float h, float border, CTexture* texture) {
    if (!GetRenderer())
        return nullptr;
    float vertices[kFrameVertexCount][5];
    FillFrameVertices(w, h, border, vertices);
    CRenderMesh* mesh = new CRenderMesh(MeshKind::Static);
    mesh->texture = texture;
    mesh->blendMode = kBlendAlphaChannel;
    mesh->depthWrite = 0;
    mesh->culling = 0;
    mesh->triangleCount = kFrameVertexCount / 3;
    mesh->stride = 20;
    mesh->vertexFormat = kGfxFvfPosTex;
    if (mesh->EnsureCapacity(sizeof vertices, kGfxFvfPosTex))
        mesh->Upload(vertices, sizeof vertices, 1);
    return mesh;
}

CMenuPanel::CMenuPanel(const MenuPanelDesc& panelDesc, CMenuPage* owner)
    : items(new NX_CPtrArray(16)), page(owner), desc(panelDesc) {
    desc.header[sizeof desc.header - 1] = 0;
    for (auto& name : desc.focusTargets)
        name[kMenuNameLength - 1] = 0;
    if (page)
        InheritStyle(desc.style, page->desc.style);
}

CMenuPanel::~CMenuPanel() {
    DeleteDecorations();
    DeleteItems();
    delete items;
}

void CMenuPanel::AddItem(CMenuItem* item) {
    if (item)
        items->Add(item);
}

void CMenuPanel::DeleteItems() {
    for (int32_t i = 0; i < items->GetCount(); ++i)
        delete items->Get<CMenuItem>(i);
    items->RemoveAll();
}

void CMenuPanel::DeleteDecorations() {
    delete headerItem;
    headerItem = nullptr;
    delete upArrow;
    upArrow = nullptr;
    delete downArrow;
    downArrow = nullptr;
    delete knob;
    knob = nullptr;
    ReleaseMesh(knobMesh);
    delete shadow;
    shadow = nullptr;
    ReleaseMesh(shadowMesh);
}

void CMenuPanel::Update() {
    InheritStyle(desc.style, page->desc.style);
    DeleteDecorations();
    const MenuStyleBlock& style = desc.style;
    const float headerHeight =
        desc.header[0] == 0 ? 0.0f : style.headerHeight > 0.0f ? style.headerHeight : kDefaultHeaderHeight;
    fittedRows.clear();
    if (desc.fitRowHeight > 0.0f)
        FitRowsToLines(desc.position.y + desc.size.y / 2.0f - headerHeight, headerHeight);
    const std::vector<float>& fitted = fittedRows;
    const float width = desc.size.x;
    const float height = desc.size.y;
    const float left = desc.position.x - width / 2.0f;
    const float right = left + width;
    const float top = desc.position.y + height / 2.0f;
    const float bottom = top - height;

    if (style.shadow) {
        CRenderer* renderer = GetRenderer();
        shadowMesh = BuildFrameMesh(width * kShadowGrowth + kShadowMargin, height * kShadowGrowth + kShadowMargin,
                                    1.0f, renderer ? renderer->GetTexture(kShadowTexture) : nullptr);
        shadow = MakeOverlayObject(shadowMesh);
        ApplyPartEffect(shadow, kShadowEffect, kEffectIdAlpha);
        shadow->position = desc.position;
        shadow->layer = kShadowDrawOrder;
        shadow->alpha = 0.0f;
        shadow->visible = 0;
    }

    const float areaTop = top - headerHeight;
    if (headerHeight > 0.0f) {
        MenuItemDesc header;
        std::memcpy(header.text, desc.header, sizeof header.text);
        header.kind = kItemTextLine;
        headerItem = new CMenuItem(header, this);
        headerItem->Build({desc.position.x, top - headerHeight / 2.0f, desc.position.z}, {width, headerHeight, 0.0f});
    }

    const int32_t columns = Columns();
    const int32_t visible = VisibleRows();
    const int32_t count = items->GetCount();
    const int32_t rows = (count + columns - 1) / columns;
    if (fitted.empty())
        scrollRange = rows > visible ? rows - visible : 0;
    float areaRight = right;
    if (scrollRange > 0) {
        areaRight -= kScrollBarWidth;
        const float barX = right - kScrollBarWidth / 2.0f;
        const float areaHeight = areaTop - bottom;
        upArrow = MakeOverlayObject(style.arrowMesh);
        upArrow->position = {barX, areaTop - kScrollBarWidth / 2.0f, desc.position.z};
        downArrow = MakeOverlayObject(style.arrowMesh);
        downArrow->position = {barX, bottom + kScrollBarWidth / 2.0f, desc.position.z};
        // Turned by pi: the same art pointing down.
        downArrow->axisX = {-1.0f, 0.0f, 0.0f};
        downArrow->axisY = {0.0f, -1.0f, 0.0f};
        const float knobHeight = (areaHeight - 2.0f * kScrollBarWidth) * float(visible) / float(rows);
        knobMesh = BuildFrameMesh(kScrollBarWidth, knobHeight, 1.0f, style.knobTexture);
        knob = MakeOverlayObject(knobMesh);
        knobTopY = areaTop - kScrollBarWidth - knobHeight / 2.0f;
        knobBottomY = bottom + kScrollBarWidth + knobHeight / 2.0f;
        knob->position = {barX, knobTopY, desc.position.z};
        for (CGraphicObject* part : {upArrow, downArrow, knob}) {
            ApplyPartEffect(part, kScrollEffect, kEffectIdColorize);
            part->colorRed = style.colour[0];
            part->colorGreen = style.colour[1];
            part->colorBlue = style.colour[2];
            part->scale = part == knob ? Vec3{1.0f, 1.0f, 1.0f} : Vec3{kScrollBarWidth, kScrollBarWidth, 1.0f};
        }
    }

    // Cell sizes: equal, or the explicit shares of a grid of at most 16 by 16;
    // fitted rows each by their lines.
    float rowShares[kMenuGridShares];
    const bool given = GivesShares(desc, fitted.empty());
    const int32_t shareRows = visible <= kMenuGridShares ? visible : 1;
    AxisShares(desc.rowHeights, shareRows, given, rowShares);
    const float areaHeight = areaTop - bottom;
    auto rowHeight = [&](int32_t r) {
        if (!fitted.empty())
            return fitted[size_t(r)];
        if (visible > kMenuGridShares)
            return areaHeight / float(visible);
        return rowShares[r < visible ? r : visible - 1] * areaHeight;
    };

    float rowTop = areaTop;
    for (int32_t r = 0, index = 0; r < rows; ++r) {
        const float cellHeight = rowHeight(r);
        for (int32_t c = 0; c < columns && index < count; ++c, ++index) {
            const Cell cell = ColumnCell(desc, left, areaRight - left, c, given);
            CMenuItem* item = items->Get<CMenuItem>(index);
            item->column = c;
            item->row = r;
            item->Build({cell.left + cell.width / 2.0f, rowTop - cellHeight / 2.0f, desc.position.z},
                        {cell.width, cellHeight, 0.0f});
        }
        rowTop -= cellHeight;
    }

    if (scrollIndex > scrollRange)
        scrollIndex = scrollRange;
    if (scrollIndex < 0)
        scrollIndex = 0;
    UpdateScrollBar();
    LayoutRows();
    SetFade(page->fade);
    page->LinkSubPages();
    SetDrawOrder(drawOrder);
}

void CMenuPanel::FitRowsToLines(float areaTop, float headerHeight) {
    const int32_t columns = Columns();
    const int32_t count = items->GetCount();
    const int32_t rows = (count + columns - 1) / columns;
    const float left = desc.position.x - desc.size.x / 2.0f;
    const bool given = GivesShares(desc, false);
    std::vector<float>& heights = fittedRows;
    scrollRange = 0;
    // Measured without the scroll bar, and again with it when the rows do not
    // all fit: a narrower row never takes fewer lines, so they still do not.
    for (int32_t pass = 0; pass < 2 && rows > 0; ++pass) {
        heights.assign(size_t(rows), desc.fitRowHeight);
        const float areaWidth = desc.size.x - (pass == 0 ? 0.0f : kScrollBarWidth);
        for (int32_t index = 0; index < count; ++index) {
            CMenuItem* item = items->Get<CMenuItem>(index);
            const MenuStyleBlock& style = item->desc.style;
            InheritStyle(item->desc.style, desc.style);
            if (style.textMode != 2 && style.textMode != 3)
                continue;
            const Cell cell = ColumnCell(desc, left, areaWidth, index % columns, given);
            item->Build({cell.left + cell.width / 2.0f, areaTop - desc.fitRowHeight / 2.0f, desc.position.z},
                        {cell.width, desc.fitRowHeight, 0.0f});
            const int32_t lines = item->LinesAtTextSize();
            if (lines < 2)
                continue;
            const float line = item->TextSizeOfLines() * style.lineSpacing;
            // A line higher for each further line, and never too low for
            // them all, so the text keeps its size.
            const float cellHeight = std::fmax(desc.fitRowHeight + float(lines - 1) * line,
                                               style.verticalMargin + float(lines) * line + 0.5f);
            float& rowHeight = heights[size_t(index / columns)];
            rowHeight = std::fmax(rowHeight, cellHeight);
        }
        scrollRange = 0;
        while (scrollRange + RowsShownFrom(scrollRange) < rows)
            ++scrollRange;
        if (scrollRange == 0)
            break;
    }
    // As tall as the tallest run it shows, whatever row comes first.
    float tallest = desc.fitRowHeight;
    for (int32_t first = 0; first <= scrollRange && rows > 0; ++first) {
        float run = 0.0f;
        for (int32_t r = first; r < first + RowsShownFrom(first); ++r)
            run += heights[size_t(r)];
        tallest = first == 0 ? run : std::fmax(tallest, run);
    }
    const float top = areaTop + headerHeight;
    desc.visibleRows = uint32_t(rows > 0 ? RowsShownFrom(0) : 1);
    desc.size.y = tallest + headerHeight;
    desc.position.y = top - desc.size.y / 2.0f;
}

int32_t CMenuPanel::RowsShownFrom(int32_t first) const {
    if (fittedRows.empty())
        return desc.visibleRows > 0 ? int32_t(desc.visibleRows) : 1;
    // At least the first row, however tall.
    int32_t shown = 0;
    float run = 0.0f;
    for (size_t r = size_t(first > 0 ? first : 0); r < fittedRows.size(); ++r) {
        run += fittedRows[r];
        if (shown > 0 && run > desc.fitRoom + 0.01f)
            break;
        ++shown;
    }
    return shown > 0 ? shown : 1;
}

int32_t CMenuPanel::ScrollShowing(int32_t row) const {
    int32_t first = scrollIndex < row ? scrollIndex : row;
    while (first < row && row >= first + RowsShownFrom(first))
        ++first;
    return first > scrollRange ? scrollRange : first < 0 ? 0 : first;
}

void CMenuPanel::Tick() {
    CMenu& menu = *page->menu;
    if (Scrolls() && page->openDepth > 0 && page->openDepth == menu.openDepth && !page->transition) {
        const MenuCursor& cursor = menu.Cursor();
        const float half = kScrollBarWidth / 2.0f;
        int32_t index = scrollIndex;
        for (CGraphicObject* arrow : {upArrow, downArrow}) {
            if (std::fabs(cursor.x - arrow->position.x) > half || std::fabs(cursor.y - arrow->position.y) > half)
                continue;
            menu.cursorOver = 1;
            if (menu.confirm)
                index += arrow == upArrow ? -1 : 1;
        }
        if (std::fabs(cursor.x - desc.position.x) <= desc.size.x / 2.0f &&
            std::fabs(cursor.y - desc.position.y) <= desc.size.y / 2.0f) {
            menu.cursorOver = 1;
            if (const CInput* input = GetInput()) {
                const int32_t wheel = input->mice[0].current.wheel;
                index += wheel > 0 ? -1 : wheel < 0 ? 1 : 0;
            }
        }
        ScrollTo(index);
    }
    UpdateItems(*items);
    if (headerItem)
        headerItem->Update();
}

bool CMenuPanel::ScrollTo(int32_t index) {
    if (index > scrollRange)
        index = scrollRange;
    if (index < 0)
        index = 0;
    if (index == scrollIndex)
        return false;
    scrollIndex = index;
    UpdateScrollBar();
    UpdateVisibleRows();
    LayoutRows();
    return true;
}

void CMenuPanel::SetScrollPartsAlpha(float a) {
    const float fold = desc.style.fold ? std::fmax(0.0f, 1.0f - (1.0f - a) * kScrollFoldRate) : 1.0f;
    for (CGraphicObject* part : {upArrow, downArrow, knob}) {
        if (!part)
            continue;
        part->visible = a > 0.0f ? 1 : 0;
        part->alpha = a;
        if (desc.style.fold) {
            const float s = part == knob ? fold : kScrollBarWidth * fold;
            part->scale = {s, s, 1.0f};
        }
    }
}

bool CMenuPanel::ShowsAt(float x, float y) const {
    // Its edge is not its own: a panel laid half over another (a title over its
    // row) meets the row's middle there, where focus puts the pointer.
    if (std::fabs(x - desc.position.x) >= desc.size.x * 0.5f || std::fabs(y - desc.position.y) >= desc.size.y * 0.5f)
        return false;
    // Hide() leaves the fade as it is and hides the parts.
    if (headerItem && headerItem->alpha > 0.0f)
        return true;
    for (int32_t i = 0; i < items->GetCount(); ++i)
        if (items->Get<CMenuItem>(i)->alpha > 0.0f)
            return true;
    return false;
}

void CMenuPanel::SetFade(float a) {
    alpha = a;
    for (int32_t i = 0; i < items->GetCount(); ++i)
        items->Get<CMenuItem>(i)->SetAlpha(a);
    if (headerItem)
        headerItem->SetAlpha(a);
    if (a > 0.0f)
        UpdateVisibleRows();
    if (shadow) {
        shadow->visible = a > 0.0f ? 1 : 0;
        shadow->alpha = a;
    }
    SetScrollPartsAlpha(a);
}

void CMenuPanel::Show() {
    for (int32_t i = 0; i < items->GetCount(); ++i)
        items->Get<CMenuItem>(i)->SetAlpha(1.0f);
    if (Scrolls())
        UpdateVisibleRows();
    if (headerItem)
        headerItem->SetAlpha(1.0f);
    if (shadow) {
        shadow->visible = 1;
        shadow->alpha = 1.0f;
    }
    for (CGraphicObject* part : {upArrow, downArrow, knob}) {
        if (!part)
            continue;
        part->visible = 1;
        part->alpha = 1.0f;
    }
}

void CMenuPanel::Hide() {
    for (int32_t i = 0; i < items->GetCount(); ++i)
        items->Get<CMenuItem>(i)->SetAlpha(0.0f);
    if (headerItem)
        headerItem->SetAlpha(0.0f);
    for (CGraphicObject* part : {upArrow, downArrow, knob, shadow})
        if (part)
            part->visible = 0;
}

void CMenuPanel::SetDrawOrder(float z) {
    drawOrder = z;
    for (int32_t i = 0; i < items->GetCount(); ++i)
        items->Get<CMenuItem>(i)->SetDrawOrder(z + 1.0f);
    if (headerItem)
        headerItem->SetDrawOrder(z + 1.0f);
    for (CGraphicObject* part : {upArrow, downArrow, knob})
        if (part)
            part->layer = z + 1.0f;
    if (shadow)
        shadow->layer = z;
}

void CMenuPanel::MoveTo(const Vec3& to) {
    const Vec3 delta = Vec3Sub(to, desc.position);
    desc.position = to;
    for (int32_t i = 0; i < items->GetCount(); ++i) {
        CMenuItem* item = items->Get<CMenuItem>(i);
        Vec3AddAssign(item->layoutPosition, delta);
        item->MoveTo(Vec3Add(item->position, delta));
    }
    if (headerItem) {
        Vec3AddAssign(headerItem->layoutPosition, delta);
        headerItem->MoveTo(Vec3Add(headerItem->position, delta));
    }
    for (CGraphicObject* part : {upArrow, downArrow, knob, shadow})
        if (part)
            Vec3AddAssign(part->position, delta);
    knobTopY += delta.y;
    knobBottomY += delta.y;
}

void CMenuPanel::ResetScroll() {
    scrollIndex = 0;
    if (knob)
        knob->position.y = knobTopY;
    LayoutRows();
}

void CMenuPanel::UpdateScrollBar() {
    if (!Scrolls() || !knob)
        return;
    knob->position.y = knobTopY - (knobTopY - knobBottomY) / float(scrollRange) * float(scrollIndex);
}

void CMenuPanel::UpdateVisibleRows() {
    for (int32_t i = 0; i < items->GetCount(); ++i) {
        CMenuItem* item = items->Get<CMenuItem>(i);
        item->SetAlpha(ShowsRow(item->row) ? alpha : 0.0f);
    }
}

void CMenuPanel::LayoutRows() {
    if (!Scrolls())
        return;
    // The rows scrolled past, one height per row: with several columns the
    // first items of the list are not the first rows.
    const int32_t columns = Columns();
    float offset = 0.0f;
    for (int32_t r = 0; r < scrollIndex && r * columns < items->GetCount(); ++r)
        offset += items->Get<CMenuItem>(r * columns)->layoutSize.y;
    for (int32_t i = 0; i < items->GetCount(); ++i) {
        CMenuItem* item = items->Get<CMenuItem>(i);
        item->MoveTo({item->layoutPosition.x, item->layoutPosition.y + offset, item->layoutPosition.z});
    }
}

CMenuItem* CMenuPanel::FindNeighbour(uint32_t direction) const {
    static const float kDirections[4][2] = {{0.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, -1.0f}, {-1.0f, 0.0f}};
    if (direction > kMenuLeft)
        return nullptr;
    const MenuCursor& cursor = page->menu->Cursor();
    const bool vertical = direction == kMenuUp || direction == kMenuDown;
    const bool positive = direction == kMenuUp || direction == kMenuRight;
    float directionAngle = std::atan2(kDirections[direction][1], kDirections[direction][0]);
    if (directionAngle < 0.0f)
        directionAngle += kTwoPi;
    CMenuItem* best = nullptr;
    float bestDistance = 0.0f;
    float bestDeviation = 0.0f;
    for (int32_t i = 0; i < items->GetCount(); ++i) {
        CMenuItem* item = items->Get<CMenuItem>(i);
        if (!item->Selectable())
            continue;
        const float d = vertical ? item->position.y - cursor.y : item->position.x - cursor.x;
        const float halfExtent = (vertical ? item->size.y : item->size.x) / 2.0f;
        if ((positive ? d <= 0.0f : d >= 0.0f) || std::fabs(d) <= halfExtent)
            continue;
        float angle = std::atan2(item->position.y - cursor.y, item->position.x - cursor.x);
        if (angle < 0.0f)
            angle += kTwoPi;
        const float deviation = std::fabs(angle - directionAngle);
        const float distance = std::fabs(d);
        if (!best || distance < bestDistance || (distance == bestDistance && deviation < bestDeviation)) {
            best = item;
            bestDistance = distance;
            bestDeviation = deviation;
        }
    }
    return best;
}
