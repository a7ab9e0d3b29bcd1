#include <cmath>

#include "tests/engine/gui/gui_fixture.h"

namespace {

class MenuPanelTest : public GuiTest {
protected:
    // A shown panel of count items.
    CMenuPanel* Panel(int32_t count, uint32_t columns, uint32_t rows, float w = 400, float h = 300) {
        CMenuPage* page = AddPage(1);
        CMenuPanel* panel = AddPanel(page, 0, 0, w, h, columns, rows);
        for (int32_t i = 0; i < count; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "I%d", int(i));
            AddItem(panel, name);
        }
        menu->UpdatePages();
        Show(1);
        return panel;
    }
    CMenuItem* Item(const CMenuPanel& panel, int32_t i) { return panel.items->Get<CMenuItem>(i); }
};

}  // namespace

TEST_F(MenuPanelTest, ExactlyColumnsTimesRowsItemsDoNotScroll) {
    CMenuPanel* panel = Panel(6, 2, 3);
    EXPECT_FALSE(panel->Scrolls());
    EXPECT_EQ(panel->upArrow, nullptr);
    EXPECT_EQ(panel->knob, nullptr);
    // Cells of 200 x 100, row by row from the top left.
    for (int32_t i = 0; i < 6; ++i) {
        const CMenuItem& item = *Item(*panel, i);
        EXPECT_EQ(item.column, i % 2);
        EXPECT_EQ(item.row, i / 2);
        EXPECT_FLOAT_EQ(item.position.x, -100.0f + 200.0f * float(i % 2)) << i;
        EXPECT_FLOAT_EQ(item.position.y, 100.0f - 100.0f * float(i / 2)) << i;
        EXPECT_FLOAT_EQ(item.size.x, 200.0f);
        EXPECT_FLOAT_EQ(item.size.y, 100.0f);
    }
}

TEST_F(MenuPanelTest, ExplicitSharesAndTheirFallbacks) {
    struct Case {
        const char* name;
        std::vector<float> given;
        std::vector<float> want;  // fractions of the width
    } cases[] = {
        {"one given, two share the rest", {0.5f, 0, 0}, {0.5f, 0.25f, 0.25f}},
        {"too much: equal", {0.7f, 0.4f, 0}, {1 / 3.f, 1 / 3.f, 1 / 3.f}},
        {"nothing left for the zero: equal", {0.6f, 0.4f, 0}, {1 / 3.f, 1 / 3.f, 1 / 3.f}},
        {"under 0.01 each: equal", {0.99f, 0, 0}, {1 / 3.f, 1 / 3.f, 1 / 3.f}},
        {"all given", {0.2f, 0.3f, 0.5f}, {0.2f, 0.3f, 0.5f}},
        // Reaching 1.0 is only a fault when zero entries are left nothing.
        {"all given, reaching 1.0", {0.15f, 0.55f, 0.3f}, {0.15f, 0.55f, 0.3f}},
        {"none given", {0, 0, 0}, {1 / 3.f, 1 / 3.f, 1 / 3.f}},
    };
    for (const Case& c : cases) {
        menu = std::make_unique<CMenu>(menu->desc);
        CMenuPage* page = AddPage(1);
        CMenuPanel* panel = AddPanel(page, 0, 0, 300, 100, 3, 1);
        for (int i = 0; i < 3; ++i) {
            panel->desc.columnWidths[i] = c.given[size_t(i)];
            AddItem(panel, "x");
        }
        menu->UpdatePages();
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(Item(*panel, i)->size.x, c.want[size_t(i)] * 300.0f, 1e-3) << c.name << ", column " << i;
    }
}

TEST_F(MenuPanelTest, RowsBeyondTheVisibleOnesRepeatTheLastHeight) {
    CMenuPage* page = AddPage(1);
    CMenuPanel* panel = AddPanel(page, 0, 0, 400, 400, 1, 2);
    panel->desc.rowHeights[0] = 0.75f;
    for (int i = 0; i < 4; ++i)
        AddItem(panel, "r");
    menu->UpdatePages();
    EXPECT_FLOAT_EQ(Item(*panel, 0)->size.y, 300.0f);
    EXPECT_FLOAT_EQ(Item(*panel, 1)->size.y, 100.0f);
    EXPECT_FLOAT_EQ(Item(*panel, 3)->size.y, 100.0f);
    EXPECT_FLOAT_EQ(Item(*panel, 3)->layoutPosition.y, 200.0f - 300.0f - 100.0f - 100.0f - 50.0f);
}

TEST_F(MenuPanelTest, ScrollingIsClampedAndTheKnobEndsAtTheBottom) {
    CMenuPanel* panel = Panel(10, 1, 4);
    ASSERT_TRUE(panel->Scrolls());
    EXPECT_EQ(panel->scrollRange, 6);
    EXPECT_FLOAT_EQ(Item(*panel, 0)->size.x, 400.0f - kScrollBarWidth) << "the bar takes its width";
    EXPECT_FLOAT_EQ(panel->knob->position.y, panel->knobTopY);
    const float knobHeight = (300.0f - 70.0f) * 4.0f / 10.0f;
    EXPECT_FLOAT_EQ(panel->knobTopY, 150.0f - 35.0f - knobHeight / 2.0f);

    // The down arrow, clicked nine times, stops at the last row.
    cursor = {panel->downArrow->position.x, panel->downArrow->position.y};
    for (int i = 0; i < 9; ++i)
        EXPECT_NE(Frame(1), 0u) << "the arrow is under the cursor";
    EXPECT_EQ(panel->scrollIndex, 6);
    EXPECT_FLOAT_EQ(panel->knob->position.y, panel->knobBottomY);
    EXPECT_EQ(Item(*panel, 5)->alpha, 0.0f) << "scrolled past";
    EXPECT_EQ(Item(*panel, 6)->alpha, 1.0f);
    EXPECT_FLOAT_EQ(Item(*panel, 6)->position.y, 150.0f - 37.5f) << "the first visible row at the top";

    cursor = {panel->upArrow->position.x, panel->upArrow->position.y};
    for (int i = 0; i < 8; ++i)
        Frame(1);
    EXPECT_EQ(panel->scrollIndex, 0);
    EXPECT_FLOAT_EQ(panel->knob->position.y, panel->knobTopY);
}

TEST_F(MenuPanelTest, ScrolledRowsOfSeveralColumnsMoveByWholeRows) {
    // Three columns; of two visible rows the first is 150 high, the second
    // (and every later one) 50. Scrolled by two rows the items move up by the
    // heights of rows 0 and 1 (200), not of the first two items (300).
    CMenuPage* page = AddPage(1);
    CMenuPanel* panel = AddPanel(page, 0, 0, 400, 200, 3, 2);
    panel->desc.rowHeights[0] = 0.75f;
    for (int i = 0; i < 12; ++i)
        AddItem(panel, "c");
    menu->UpdatePages();
    Show(1);
    menu->MoveCursorToItem(Item(*panel, 11));
    EXPECT_EQ(panel->scrollIndex, 2);
    for (int32_t i = 0; i < 12; ++i)
        EXPECT_FLOAT_EQ(Item(*panel, i)->position.y, Item(*panel, i)->layoutPosition.y + 200.0f) << i;
    EXPECT_FLOAT_EQ(Item(*panel, 6)->position.y + Item(*panel, 6)->size.y / 2.0f, 100.0f)
        << "the first visible row starts at the top";
    EXPECT_EQ(menu->ItemUnderCursor(), Item(*panel, 11));
    menu->MoveCursorToItem(Item(*panel, 0));
    EXPECT_EQ(panel->scrollIndex, 0);
    EXPECT_FLOAT_EQ(Item(*panel, 0)->position.y, 25.0f);
}

TEST_F(MenuPanelTest, TheWheelScrollsOnlyOverThePanelOfTheTopPage) {
    CMenuPanel* panel = Panel(10, 1, 4);
    cursor = {0.0f, 0.0f};
    device.TurnWheel(-120);
    Frame();
    EXPECT_EQ(panel->scrollIndex, 1) << "wheel towards the user: down";
    device.TurnWheel(120);
    Frame();
    EXPECT_EQ(panel->scrollIndex, 0);

    cursor = {0.0f, 400.0f};
    device.TurnWheel(-120);
    Frame();
    EXPECT_EQ(panel->scrollIndex, 0) << "outside the panel";

    // Under a sub-page the panel does not take the wheel.
    CMenuPage* sub = AddPage(2);
    AddItem(AddPanel(sub, 0, 400, 100, 50, 1, 1), "S");
    menu->UpdatePages();
    menu->OpenPageFrom(2, nullptr);
    Frames(3);
    cursor = {0.0f, 0.0f};
    device.TurnWheel(-120);
    Frame();
    EXPECT_EQ(panel->scrollIndex, 0);
}

TEST_F(MenuPanelTest, NeighbourSearch) {
    // A 3 x 3 grid of 100 x 100 cells; the middle one is disabled.
    CMenuPanel* panel = Panel(9, 3, 3, 300, 300);
    Item(*panel, 4)->desc.disabled = 1;
    struct Case {
        const char* name;
        float x, y;
        uint32_t direction;
        int32_t want;  // item index, -1 none
    } cases[] = {
        {"right from the top left", -100, 100, kMenuRight, 1},
        {"down from the top left", -100, 100, kMenuDown, 3},
        {"up from the top", -100, 100, kMenuUp, -1},
        {"the nearest column first, even off the cursor's row", -100, 0, kMenuRight, 1},
        // On equal distance the smaller angle from the direction wins, with
        // angles taken in 0..2 pi: one just below the direction counts as far off.
        {"right between the upper rows", -100, 50, kMenuRight, 1},
        {"right between the lower rows still takes the upper", -100, -50, kMenuRight, 1},
        {"left between the upper rows", 100, 50, kMenuLeft, 1},
        {"an item covering the cursor's column is not taken", -40, 100, kMenuRight, 2},
        {"down from below the grid", 0, -200, kMenuDown, -1},
    };
    for (const Case& c : cases) {
        cursor = {c.x, c.y};
        const CMenuItem* found = panel->FindNeighbour(c.direction);
        const CMenuItem* want = c.want < 0 ? nullptr : Item(*panel, c.want);
        EXPECT_EQ(found, want) << c.name;
    }
}

TEST_F(MenuPanelTest, FadeFoldShowHideAndDrawOrder) {
    CMenuPage* page = AddPage(1);
    CMenuPanel* panel = AddPanel(page, 0, 0, 400, 300, 1, 2);
    panel->desc.style = Style();
    panel->desc.style.fold = 1;
    panel->desc.style.shadow = 1;
    std::snprintf(panel->desc.header, sizeof panel->desc.header, "%s", "Header");
    for (int i = 0; i < 4; ++i)
        AddItem(panel, "x");
    menu->UpdatePages();
    ASSERT_NE(panel->headerItem, nullptr);
    EXPECT_EQ(panel->headerItem->desc.kind, kItemTextLine);
    EXPECT_FLOAT_EQ(panel->headerItem->position.y, 150.0f - 17.5f);
    EXPECT_FLOAT_EQ(Item(*panel, 0)->size.y, (300.0f - 35.0f) / 2.0f) << "the header takes its height from the grid";
    ASSERT_NE(panel->shadow, nullptr);
    EXPECT_EQ(panel->shadow->visible, 0u);

    panel->SetFade(0.8f);
    EXPECT_EQ(panel->shadow->visible, 1u);
    EXPECT_FLOAT_EQ(panel->shadow->alpha, 0.8f);
    EXPECT_FLOAT_EQ(Item(*panel, 0)->alpha, 0.8f);
    EXPECT_FLOAT_EQ(Item(*panel, 2)->alpha, 0.0f) << "outside the visible rows";
    const float s = 1.0f - 0.2f * 2.857142857f;
    EXPECT_NEAR(panel->knob->scale.x, s, 1e-5);
    EXPECT_NEAR(panel->upArrow->scale.x, 35.0f * s, 1e-4);
    panel->SetFade(0.6f);
    EXPECT_FLOAT_EQ(panel->knob->scale.x, 0.0f) << "folded away at 0.65 and below";
    panel->SetFade(0.0f);
    EXPECT_EQ(panel->shadow->visible, 0u);
    EXPECT_EQ(panel->knob->visible, 0u);
    EXPECT_EQ(Item(*panel, 0)->background->visible, 0u);

    panel->Show();
    EXPECT_EQ(panel->knob->visible, 1u);
    EXPECT_FLOAT_EQ(panel->headerItem->alpha, 1.0f);
    panel->Hide();
    EXPECT_EQ(panel->knob->visible, 0u);
    EXPECT_FLOAT_EQ(Item(*panel, 0)->alpha, 0.0f);

    panel->SetDrawOrder(300.0f);
    EXPECT_EQ(panel->shadow->layer, 300.0f);
    EXPECT_EQ(panel->knob->layer, 301.0f);
    EXPECT_EQ(Item(*panel, 1)->background->layer, 301.0f);
    EXPECT_EQ(LabelOf(*Item(*panel, 1)).object.layer, 302.0f);

    panel->MoveTo({10.0f, -20.0f, 0.0f});
    EXPECT_FLOAT_EQ(Item(*panel, 0)->position.x, 10.0f - 17.5f);
    EXPECT_FLOAT_EQ(LabelOf(*Item(*panel, 0)).object.position.y, Item(*panel, 0)->position.y);
    EXPECT_FLOAT_EQ(panel->shadow->position.y, -20.0f);
    EXPECT_FLOAT_EQ(panel->knob->position.y, panel->knobTopY);
}

TEST_F(MenuPanelTest, AGridOfNoColumnsOrRowsCountsAsOne) {
    CMenuPanel* panel = Panel(2, 0, 0, 100, 100);
    EXPECT_EQ(panel->scrollRange, 1);
    EXPECT_FLOAT_EQ(Item(*panel, 1)->layoutPosition.y, -100.0f);
}

// Rows fitted to their lines: with the fixture's font a character is 10
// units wide at the size 20, a line 26 high (1.3 of the size); a row of one
// line is 40 high. "bbbbbbbbbb cccccccccc dddddddddd" takes three lines in
// a row 200 wide (19 characters a line), 18 f one line there and two beside
// the scroll bar (16 a line).
class FittedRowsTest : public MenuPanelTest {
protected:
    static constexpr float kTop = 137.5f, kRow = 40.0f, kLine = 26.0f, kHeader = 35.0f;
    CMenuPanel* Fitted(const std::vector<const char*>& texts, float room) {
        CMenuPage* page = AddPage(1);
        CMenuPanel* panel = AddPanel(page, 0, 100, 200, 75, 1, 1);  // its top at kTop
        std::snprintf(panel->desc.header, sizeof panel->desc.header, "%s", "Title");
        panel->desc.style = Style();
        panel->desc.style.textMode = 2;
        panel->desc.fitRowHeight = kRow;
        panel->desc.fitRoom = room;
        for (const char* text : texts)
            AddItem(panel, text);
        menu->UpdatePages();
        Show(1);
        return panel;
    }
    // Each row's top and height, from the header down.
    static void ExpectRows(const CMenuPanel& panel, const std::vector<float>& heights, const char* when) {
        float top = kTop - kHeader;
        for (size_t i = 0; i < heights.size(); ++i) {
            const CMenuItem& item = *panel.items->Get<CMenuItem>(int32_t(i));
            EXPECT_FLOAT_EQ(item.layoutSize.y, heights[i]) << when << ", row " << i;
            EXPECT_FLOAT_EQ(item.layoutPosition.y, top - heights[i] / 2.0f) << when << ", row " << i;
            top -= heights[i];
        }
    }
};

TEST_F(FittedRowsTest, ALongRowTakesItsLinesAtTheStylesSizeAndARefillKeepsThem) {
    CMenuPanel* panel = Fitted({"a", "bbbbbbbbbb cccccccccc dddddddddd", "e"}, 200.0f);
    const float wrapped = kRow + 2.0f * kLine;
    ExpectRows(*panel, {kRow, wrapped, kRow}, "laid out");
    EXPECT_FALSE(panel->Scrolls());
    EXPECT_EQ(panel->VisibleRows(), 3);
    EXPECT_FLOAT_EQ(panel->desc.size.y, kHeader + 2.0f * kRow + wrapped);
    EXPECT_FLOAT_EQ(panel->desc.position.y + panel->desc.size.y / 2.0f, kTop) << "its top kept";
    const CMenuItem& long_ = *Item(*panel, 1);
    EXPECT_EQ(long_.LinesAtTextSize(), 3);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(LabelOf(long_, i).size, 20.0f) << "not shrunk, line " << i;

    // A refill lays the rows out the same, whatever the panel's grid had.
    panel->desc.visibleRows = 7;
    panel->Update();
    ExpectRows(*panel, {kRow, wrapped, kRow}, "refilled");
    EXPECT_FLOAT_EQ(panel->desc.size.y, kHeader + 2.0f * kRow + wrapped);

    // Short rows again: the plain grid of one-line rows.
    std::snprintf(Item(*panel, 1)->desc.text, kItemTextLength, "%s", "b");
    panel->Update();
    ExpectRows(*panel, {kRow, kRow, kRow}, "short");
    EXPECT_FLOAT_EQ(panel->desc.size.y, kHeader + 3.0f * kRow);
    EXPECT_FLOAT_EQ(panel->desc.position.y + panel->desc.size.y / 2.0f, kTop);
}

TEST_F(FittedRowsTest, RowsPastTheRoomScrollAndAPointedRowIsTheOneUnderTheCursor) {
    CMenuPanel* panel =
        Fitted({"a", "bbbbbbbbbb cccccccccc dddddddddd", "e", "ffffffffffffffffff", "g", "h"}, 150.0f);
    const float wrapped = kRow + 2.0f * kLine;
    ASSERT_TRUE(panel->Scrolls());
    EXPECT_FLOAT_EQ(Item(*panel, 3)->size.x, 200.0f - kScrollBarWidth);
    EXPECT_EQ(Item(*panel, 3)->LinesAtTextSize(), 2) << "measured beside the scroll bar";
    ExpectRows(*panel, {kRow, wrapped, kRow, kRow + kLine, kRow, kRow}, "scrolling");
    // From the top two rows fit into 150 (40 + 92), from the third three
    // (40 + 66 + 40): the panel is as tall as the taller run, and the last
    // three rows end the scrolling.
    EXPECT_EQ(panel->VisibleRows(), 2);
    EXPECT_EQ(panel->scrollRange, 3);
    EXPECT_FLOAT_EQ(panel->desc.size.y, kHeader + 2.0f * kRow + kLine + kRow);
    EXPECT_FLOAT_EQ(panel->desc.position.y + panel->desc.size.y / 2.0f, kTop);
    EXPECT_EQ(Item(*panel, 2)->alpha, 0.0f) << "below the rows shown";

    // Scrolled to the last row: three rows shown, moved up by the rows above them.
    menu->MoveCursorToItem(Item(*panel, 5));
    EXPECT_EQ(panel->scrollIndex, 3);
    EXPECT_EQ(panel->VisibleRows(), 3);
    EXPECT_EQ(Item(*panel, 2)->alpha, 0.0f);
    for (int32_t i = 3; i < 6; ++i)
        EXPECT_EQ(Item(*panel, i)->alpha, 1.0f) << i;
    EXPECT_FLOAT_EQ(Item(*panel, 3)->position.y, kTop - kHeader - (kRow + kLine) / 2.0f);
    EXPECT_FLOAT_EQ(Item(*panel, 5)->position.y, kTop - kHeader - (kRow + kLine) - kRow - kRow / 2.0f);
    EXPECT_EQ(menu->ItemUnderCursor(), Item(*panel, 5));
    PointAt(*Item(*panel, 3));
    Frame();
    EXPECT_EQ(menu->ItemUnderCursor(), Item(*panel, 3));
    // Back up to the long row: it comes first, with the row below it.
    menu->MoveCursorToItem(Item(*panel, 1));
    EXPECT_EQ(panel->scrollIndex, 1);
    EXPECT_EQ(panel->VisibleRows(), 2);
    EXPECT_EQ(menu->ItemUnderCursor(), Item(*panel, 1));
}

TEST_F(FittedRowsTest, ARowTakesTheLinesTypedIntoItsFieldAndGivesThemBack) {
    CMenuPanel* panel = Fitted({"a"}, 400.0f);
    char buffer[64] = "";
    MenuItemDesc desc;
    std::snprintf(desc.text, sizeof desc.text, "%s", "Score: ");
    desc.kind = kItemTextInput;
    desc.inputBuffer = buffer;
    desc.inputSize = sizeof buffer;
    desc.labelPrefix = 1;
    CMenuItem* field = AddItem(panel, desc);
    AddItem(panel, "z");
    panel->Update();
    ExpectRows(*panel, {kRow, kRow, kRow}, "empty");
    field->Press();
    ASSERT_TRUE(field->Editing());
    // "Score: " and 13 digits and the caret's blank are 21 characters: two lines.
    for (const char c : std::string("1234567890123")) {
        device.TypeCharacter(uint8_t(c));
        Frame();
    }
    EXPECT_STREQ(buffer, "1234567890123");
    EXPECT_EQ(field->LinesAtTextSize(), 2);
    ExpectRows(*panel, {kRow, kRow + kLine, kRow}, "typed");
    EXPECT_FLOAT_EQ(panel->desc.size.y, kHeader + 3.0f * kRow + kLine);
    for (int32_t i = 0; i < field->LabelCount() - 1; ++i)
        EXPECT_FLOAT_EQ(LabelOf(*field, i).size, 20.0f) << "not shrunk, line " << i;
    EXPECT_TRUE(field->Editing()) << "still taking keys";
    // Erased again: one line.
    for (int32_t i = 0; i < 13; ++i) {
        device.TypeCharacter('\b');
        Frame();
    }
    EXPECT_STREQ(buffer, "");
    ExpectRows(*panel, {kRow, kRow, kRow}, "erased");
}

TEST(FrameMesh, NineCellsWithBordersAndInsets) {
    float v[kFrameVertexCount][5];
    FillFrameVertices(100.0f, 40.0f, 1.0f, v);
    // The top-left cell: x -50..-40, y 20..10, u 0..0.1, v 0..0.1.
    EXPECT_FLOAT_EQ(v[1][0], -50.0f);
    EXPECT_FLOAT_EQ(v[1][1], 20.0f);
    EXPECT_FLOAT_EQ(v[1][3], 0.0f);
    EXPECT_FLOAT_EQ(v[1][4], 0.0f);
    EXPECT_FLOAT_EQ(v[2][0], -40.0f);
    EXPECT_FLOAT_EQ(v[0][1], 10.0f);
    EXPECT_FLOAT_EQ(v[0][4], 0.1f);
    // The middle cell (index 4): a wide frame, so u has no inset; its height
    // (40) is under half its width (100) but not under a quarter: v takes 0.25.
    const float (*middle)[5] = v + 4 * 6;
    EXPECT_FLOAT_EQ(middle[1][3], 0.1f);
    EXPECT_FLOAT_EQ(middle[2][3], 0.9f);
    EXPECT_FLOAT_EQ(middle[1][4], 0.35f);
    EXPECT_FLOAT_EQ(middle[0][4], 0.65f);
    for (const auto& vertex : v)
        EXPECT_EQ(vertex[2], 0.0f);

    struct Case {
        float w, h;
        float iu;
    } cases[] = {{50, 100, 0.0f}, {49, 100, 0.25f}, {25, 100, 0.25f}, {24, 100, 0.35f}};
    for (const Case& c : cases) {
        FillFrameVertices(c.w, c.h, 1.0f, v);
        EXPECT_FLOAT_EQ(v[4 * 6 + 1][3], 0.1f + c.iu) << c.w << " x " << c.h;
    }
}
