/*
 * Checks the preset side of the level editor's menus: how property descriptors become menu items,
 * how choice pages and preset lists are filled, and how the editor names, sorts, selects and
 * compares presets. The item tests build a descriptor, hand it to the gui with a place in the
 * list, and read the kind, text, event and colour back from the item's desc. Other tests act on
 * the editor directly and then read its lists or its pending preset. Items are appended to one
 * shared panel, so tests that fill it repeatedly empty it between cases. Two tests use no fixture
 * because they check free functions.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "editor/editor_command.h"
#include "editor/le_element_ids.h"
#include "editor/le_gui.h"
#include "editor/le_gui_props.h"
#include "editor/le_page_ids.h"
#include "editor/level_editor.h"
#include "elements/element_types.h"
#include "elements/hull_style.h"
#include "elements/labels.h"
#include "elements/preset.h"
#include "elements/presetable_element.h"
#include "elements/property_kinds.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_page.h"
#include "engine/gui/menu_panel.h"
#include "engine/gui/text_input.h"
#include "files/value_texts.h"
#include "tests/editor/editor_panel_fixture.h"
#include "tests/game/level_fixture.h"

namespace {

// Builds a descriptor from zeroed memory, so fields without a parameter stay 0. The text comes
// last, after value, limits and unit, which is why text cases pass four zeros before it.
PropertyDescriptor Property(uint32_t kind, const char* label, float value = 0.0f, float minimum = 0.0f,
                            float maximum = 0.0f, char unit = 0, const char* text = "") {
    PropertyDescriptor d{};
    d.kind = kind;
    d.value = value;
    d.minimum = minimum;
    d.maximum = maximum;
    d.unitMark = unit;
    d.SetLabel(label);
    d.SetText(text);
    return d;
}

// The gui, the editor and the panel come from the base fixture; this class adds short ways to
// append a property row and to read the choice page.
class LeGuiPresetsTest : public EditorListPanelTest {
protected:
    // Appends one property row in mode 0 and returns it, or null when the gui leaves the row out,
    // as it does for a read-only heading. The default index of 3 is not zero, so a test can tell
    // that it really reached the event. The pointer is good only until the panel's items are
    // deleted.
    CMenuItem* Add(const PropertyDescriptor& d, uint32_t readOnly = 0, uint32_t differs = 0, int32_t index = 3) {
        PropertyItemPlace place;
        place.index = index;
        place.mode = 0;
        place.readOnly = readOnly;
        place.differs = differs;
        return gui->AddPropertyItem(panel, d, place);
    }
    // Looks the panel up anew at each call. Panel 0 of the page holds the choices; panel 1 holds
    // the row that cancels.
    CMenuPanel& ChoiceList() const { return *gui->pages[kLePageParameterMenu]->panels->Get<CMenuPanel>(0); }
    // Copies the texts into strings, so a result can still be compared after the page has been
    // rebuilt for another kind.
    std::vector<std::string> ChoiceTexts() const {
        std::vector<std::string> texts;
        for (int32_t i = 0; i < ChoiceList().items->GetCount(); ++i)
            texts.push_back(ChoiceList().items->Get<CMenuItem>(i)->desc.text);
        return texts;
    }
};

// The text an item shows: an input's label and its text.
std::string Shown(const CMenuItem& item) {
    // A text input keeps its label in the item and the typed value in a separate buffer, so "Speed
    // (0.5 to 4): " and "1.5" have to be joined before they can be compared with one expected
    // string. Other kinds already hold the whole text.
    std::string text = item.desc.text;
    if (item.desc.kind == kItemTextInput && item.desc.inputBuffer)
        text += item.desc.inputBuffer;
    return text;
}

// Runs each case twice, first with one common value and then marked as differing between the
// selected elements. A differing row must keep its label and lose its value.
TEST_F(LeGuiPresetsTest, EveryPropertyKindBecomesItsItem) {
    // The id is the expected action code, where 0 stands for a row that does nothing when pressed.
    // The two texts are what the row shows with a common value and with differing ones.
    struct Case {
        PropertyDescriptor property;
        uint32_t itemKind;
        int32_t id;
        std::string shown;
        std::string shownWhenDiffering;
    };
    // The unit mark belongs to the limits and not to the value: 50 in 1 to 100 with '%' reads
    // "Weight (1% to 100%): 50". Empty script and object names read "None". Rows whose two texts
    // are equal, such as "Loop" or "Mass: 2.50", ignore the differing mark, and a palette colour
    // has no value text in either state.
    const Case cases[] = {
        {Property(kPropertyText, "Name", 0, 0, 0, 0, "Rex"), kItemTextInput, 46, "Name: Rex", "Name: "},
        {Property(kPropertyTextSecondMode, "Tag", 0, 0, 0, 0, "ab"), kItemTextInput, 46, "Tag: ab", "Tag: "},
        {Property(kPropertyNumber, "Speed", 1.5f, 0.5f, 4.0f), kItemTextInput, 46, "Speed (0.5 to 4): 1.5",
         "Speed (0.5 to 4): "},
        {Property(kPropertyNumber, "Weight", 50, 1, 100, '%'), kItemTextInput, 46, "Weight (1% to 100%): 50",
         "Weight (1% to 100%): "},
        {Property(kPropertyCheckBox, "Silent", 0), kItemButton, 48, "Silent: False", "Silent: "},
        {Property(kPropertyCheckBox, "Silent", 1), kItemButton, 48, "Silent: True", "Silent: "},
        {Property(kPropertyCheckBoxLabel, "Loop", 1), kItemButton, 48, "Loop", "Loop"},
        {Property(kPropertyHeading, "Movement"), kItemButton, 0, "Movement", "Movement"},
        {Property(kPropertyReadOnlyValue, "Derived", 2), kItemTextLine, 0, "Derived", "Derived"},
        {Property(kPropertyReadOnlyLabel, "Mass", 2.5f), kItemTextLine, 0, "Mass: 2.50", "Mass: 2.50"},
        {Property(kPropertyHiddenText, "Script", 0, 0, 0, 0, ""), kItemSubPage, 136, "Script: None", "Script: "},
        {Property(kPropertyHiddenText, "Script", 0, 0, 0, 0, "go.txt"), kItemSubPage, 136, "Script: go.txt",
         "Script: "},
        {Property(kPropertyObjectName, "Enemy", 0, 0, 0, 0, ""), kItemSubPage, 136, "Enemy: None", "Enemy: "},
        {Property(kPropertyPaletteColour, "Colour", 5), kItemSubPage, 136, "Colour: ", "Colour: "},
        {Property(kPropertyWallGeometry, "Geometry", 1), kItemSubPage, 136,
         std::string("Geometry: ") + GetHullStyleName(1), "Geometry: "},
        {Property(kPropertySpawnerType, "Spawner", 2), kItemSubPage, 136,
         "Spawner: " + GetSpawnerTypeName(2), "Spawner: "},
        {Property(kPropertySong, "Song", 3), kItemSubPage, 136, "Song: " + GetMusicTrackName(3), "Song: "},
        {Property(kPropertyOutcome, "Outcome", 1), kItemSubPage, 136, "Outcome: " + GetOutcomeName(1),
         "Outcome: "},
    };
    for (const Case& c : cases) {
        for (uint32_t differs = 0; differs <= 1; ++differs) {
            // Rows are appended, so without this the panel would keep growing through the cases.
            panel->DeleteItems();
            const CMenuItem* item = Add(c.property, 0, differs);
            ASSERT_NE(item, nullptr) << c.property.label;
            EXPECT_EQ(item->desc.kind, c.itemKind) << c.property.label;
            EXPECT_EQ(item->desc.event.actionCode, c.id) << c.property.label;
            EXPECT_EQ(Shown(*item), differs ? c.shownWhenDiffering : c.shown) << c.property.label;
            // Rows without an action are not checked for index and mode, since no press is
            // expected to carry them.
            if (c.id != 0) {
                EXPECT_EQ(item->desc.event.parameter, 3u) << "the property index";
                EXPECT_EQ(item->desc.event.words[0], 0u) << "the mode";
            }
        }
    }
    // A check box's third word is the value a press sets.
    panel->DeleteItems();
    // The word holds the opposite of the current state: a box at 0 carries 1 and a box at 1
    // carries 0.
    EXPECT_EQ(Add(Property(kPropertyCheckBox, "Silent", 0))->desc.event.words[1], 1u);
    EXPECT_EQ(Add(Property(kPropertyCheckBox, "Silent", 1))->desc.event.words[1], 0u);
    // A choice carries its kind, value and maximum to its page.
    const CMenuItem* style = Add(Property(kPropertyShootStyle, "Style", 2, -1, 5));
    EXPECT_EQ(style->desc.event.words[1], uint32_t(kPropertyShootStyle));
    // The event's words are integers, yet the value and the maximum travel as floats with their
    // bits unchanged, in two neighbouring words from the fourth on. Copying the bytes restores 2
    // and 5, where converting the integers would give other numbers.
    float carried[2];
    std::memcpy(carried, &style->desc.event.words[3], sizeof carried);
    EXPECT_EQ(carried[0], 2.0f);
    EXPECT_EQ(carried[1], 5.0f);
}

// A read-only listing turns inputs and buttons into plain text lines, so the value has to be part
// of the item's own text.
TEST_F(LeGuiPresetsTest, ReadOnlyListingsAreDarkerTextLines) {
    // Read from the panel, because the darker colour is measured from the panel's own text colour.
    const float base = panel->desc.style.textColour[0];
    const CMenuItem* number = Add(Property(kPropertyNumber, "Speed", 2, 0, 4), 1);
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(number->desc.kind, kItemTextLine);
    EXPECT_EQ(Shown(*number), "Speed (0 to 4): 2") << "text items append their value";
    // The colour drops by 0.215 and stops at 0, so a dark panel does not yield a negative
    // component.
    EXPECT_FLOAT_EQ(number->desc.style.textColour[0], std::fmax(0.0f, base - 0.215f));
    EXPECT_EQ(Add(Property(kPropertyHeading, "Movement"), 1), nullptr) << "headings are left out";
    const CMenuItem* check = Add(Property(kPropertyCheckBox, "Silent", 1), 1);
    EXPECT_EQ(check->desc.kind, kItemTextLine);
    EXPECT_EQ(Shown(*check), "Silent: True");
    // This kind is a text line in an editable listing too, so it has no colour change to signal
    // and keeps no style of its own.
    const CMenuItem* plain = Add(Property(kPropertyReadOnlyValue, "Derived"), 1);
    EXPECT_EQ(plain->desc.style.ownStyle, 0u) << "read-only kinds keep their colour";
}

// The "%g" form keeps six significant digits and turns to an exponent for very small or large
// numbers: 123456789 becomes 1.23457e+08 and 0.00001 becomes 1e-05. The value 0.1f, which a float
// cannot hold exactly, still reads 0.1.
TEST_F(LeGuiPresetsTest, NumbersAreWrittenWithPlainG) {
    const CMenuItem* item = Add(Property(kPropertyNumber, "Range", 0.1f, 1e-5f, 123456789.0f));
    EXPECT_STREQ(item->desc.text, "Range (1e-05 to 1.23457e+08): ");
    EXPECT_STREQ(item->desc.inputBuffer, "0.1");
}

// The input class of a number row follows from its limits: a fractional limit lets a point in, and
// a negative minimum lets a minus in.
TEST_F(LeGuiPresetsTest, NumberInputsTakeADecimalPointOnlyForFractionalRanges) {
    struct Case {
        float minimum, maximum;
        const char* typed;
        const char* kept;
    };
    const Case cases[] = {
        {0.1f, 2.0f, "0.25", "0.25"},   // fractional range: one point
        {0.1f, 2.0f, "0.2.5", "0.25"},  // a second point is refused
        {0.1f, 2.0f, "-1", "1"},        // no minus above 0
        {-0.5f, 2.0f, "-0.5", "-0.5"},
        {0.0f, 100.0f, "2.5", "25"},    // whole range: no point
        {-10.0f, 10.0f, "-3", "-3"},
    };
    for (const Case& c : cases) {
        panel->DeleteItems();
        const CMenuItem* item = Add(Property(kPropertyNumber, "Speed", 1, c.minimum, c.maximum));
        std::string text;
        // Plays the typing one character at a time, offering each together with the text kept so
        // far. A refused character is dropped and typing goes on: in "0.2.5" the second point is
        // refused because "0.2" already has one, and the 5 then gives "0.25".
        for (const char* p = c.typed; *p; ++p)
            if (AcceptsCharacter(item->desc.inputClass, uint8_t(*p), text.c_str()))
                text += *p;
        EXPECT_EQ(text, c.kept) << c.typed << " in " << c.minimum << ".." << c.maximum;
    }
}

// Lists a real preset's properties through its holder and checks the returned position, the item
// kind and the shading of alternate rows.
TEST_F(LeGuiPresetsTest, ListingsWalkTheShownPropertiesAndShadeRows) {
    CPreset* preset = new CPreset(300, kElementBall, "Ball", 0);
    editor->AddPreset(preset, 0);
    ASSERT_NE(preset->holder, nullptr);
    // The listing starts at 0 in an empty panel, so the returned next position has to equal the
    // number of items added.
    const int32_t next = gui->ListProperties(panel, preset->holder, kPropertyListAll, 0, 0, 0);
    ASSERT_GT(next, 1);
    EXPECT_EQ(next, panel->items->GetCount());
    bool anyShaded = false, anyPlain = false;
    for (int32_t i = 0; i < panel->items->GetCount(); ++i) {
        const CMenuItem& item = *panel->items->Get<CMenuItem>(i);
        EXPECT_EQ(item.desc.kind, kItemTextLine);
        (i % 2 ? anyShaded : anyPlain) = true;
        // Odd rows are the shaded ones: their red component may not exceed the panel's, with 1e-6
        // left for rounding. The two flags record that rows of both parities were met, so the loop
        // cannot pass on a single row.
        if (i % 2) {
            EXPECT_LT(item.desc.style.colour[0], panel->desc.style.colour[0] + 1e-6f);
        }
    }
    EXPECT_TRUE(anyShaded && anyPlain);
}

// Builds the page for several kinds in turn, each build replacing the rows of the one before, and
// compares the rows with the label functions.
TEST_F(LeGuiPresetsTest, TheChoicePageListsEveryLabelledValue) {
    struct Case {
        uint32_t kind;
        float maximum;
        const char* title;
        std::vector<std::string> rows;
    };
    // The first value depends on the kind: transitions start at 1, shoot styles at -1, directions
    // and outcomes at 0. For shoot styles the maximum is excluded, so 2 gives -1, 0 and 1.
    const Case cases[] = {
        {kPropertyMusicTransition, 0, "Transition",
         {GetMusicTransitionName(1), GetMusicTransitionName(2), GetMusicTransitionName(3),
          GetMusicTransitionName(4)}},
        {kPropertyShootStyle, 2, "Shoot Style", {GetShootStyleName(-1), GetShootStyleName(0), GetShootStyleName(1)}},
        {kPropertyBaseDirection, 0, "Base Direction", {GetBaseDirectionName(0), GetBaseDirectionName(1)}},
        {kPropertyOutcome, 0, "Outcome", {GetOutcomeName(0), GetOutcomeName(1), GetOutcomeName(2)}},
    };
    for (const Case& c : cases) {
        gui->BuildPropertyChoicePage(c.kind, 0.0f, c.maximum, 0);
        EXPECT_STREQ(ChoiceList().desc.header, c.title);
        // The expected rows come from the same label functions as the page, so a reworded label
        // needs no change here.
        std::vector<std::string> expected;
        for (const std::string& row : c.rows)
            if (!row.empty())
                expected.push_back(row);  // an empty label is left out
        EXPECT_EQ(ChoiceTexts(), expected) << c.title;
        EXPECT_EQ(gui->openPage, kLePageParameterMenu);
        // The way out sits in a panel of its own, so it does not count among the choices.
        const CMenuPanel& back = *gui->pages[kLePageParameterMenu]->panels->Get<CMenuPanel>(1);
        ASSERT_EQ(back.items->GetCount(), 1);
        EXPECT_STREQ(back.items->Get<CMenuItem>(0)->desc.text, "Cancel");
    }
    // Each row gives its value (47) with the opener's mode; the current one is marked.
    gui->BuildPropertyChoicePage(kPropertyOutcome, 2.0f, 0, 1);
    // Outcomes start at 0, so the row at position 2 is also the value 2, which was passed as the
    // current one.
    const CMenuItem& last = *ChoiceList().items->Get<CMenuItem>(2);
    EXPECT_EQ(last.desc.event.actionCode, kElemChooseName);
    EXPECT_EQ(last.desc.event.parameter, 2u);
    EXPECT_EQ(last.desc.event.words[0], 1u);
    EXPECT_EQ(last.desc.selected, 1u);
    // Geometries under their two headings, palette colours in columns.
    gui->BuildPropertyChoicePage(kPropertyWallGeometry, 0.0f, 0, 0);
    const std::vector<std::string> geometry = ChoiceTexts();
    // Eleven rows are the nine geometries 0 to 8 and the two headings. The size is asserted
    // because the first row is read next.
    ASSERT_EQ(geometry.size(), 11u);
    EXPECT_EQ(geometry[0], "Obstacles");
    EXPECT_EQ(std::count(geometry.begin(), geometry.end(), "Fields"), 1);
    gui->BuildPropertyChoicePage(kPropertyPaletteColour, 0.0f, 0, 0);
    EXPECT_EQ(ChoiceList().items->GetCount(), 96);
    EXPECT_GT(ChoiceList().desc.columns, 1u);
    // Kinds that open no list leave the page alone.
    gui->BuildPropertyChoicePage(kPropertyReadOnlyLabel, 0.0f, 0, 0);
    EXPECT_EQ(ChoiceList().items->GetCount(), 96);
}

TEST_F(LeGuiPresetsTest, EnemyChoicesAndAnEmptyScriptFolder) {
    // Asked before the level has an enemy preset, so the page has to fill its list with a single
    // line of explanation.
    gui->BuildPropertyChoicePage(kPropertyObjectName, 0.0f, 0, 0);
    EXPECT_EQ(ChoiceTexts(), std::vector<std::string>{"No presets available."});
    CPreset* scout = new CPreset(310, kElementEnemy, "Scout", 0);
    editor->AddPreset(scout, 0);
    gui->BuildPropertyChoicePage(kPropertyObjectName, 0.0f, 0, 0);
    const std::vector<std::string> rows = ChoiceTexts();
    // Searched by name and not by position, so the check does not depend on how the page orders
    // its rows.
    EXPECT_NE(std::find(rows.begin(), rows.end(), "Scout"), rows.end());
    EXPECT_EQ(ChoiceList().items->Get<CMenuItem>(0)->desc.event.actionCode, kElemChoosePreset);
    // Scripts are listed for the hidden text kind. The title is what is compared here, not the
    // rows.
    gui->BuildPropertyChoicePage(kPropertyHiddenText, 0.0f, 0, 0);
    EXPECT_STREQ(ChoiceList().desc.header, "Scripts");
}

// Follows a new preset through two rounds: the name depends on the names already in the level, and
// the type on the pending preset that is being replaced.
TEST_F(LeGuiPresetsTest, NewPresetsAreNamedWithTheFirstFreeNumber) {
    editor->NewPreset();
    ASSERT_NE(editor->pendingNewPreset, nullptr);
    EXPECT_STREQ(editor->pendingNewPreset->name, "New Preset");
    EXPECT_EQ(editor->pendingNewPreset->elementType, 33u) << "the first type";
    // The pending preset is not yet in the level's list, so a preset named "New Preset" is added
    // to occupy the name. The next free one is then "New Preset 2", as the first carries no
    // number.
    editor->AddPreset(new CPreset(editor->NewPresetId(), kElementEnemy, "New Preset", 0), 0);
    // Changed before the second call, so that the new pending preset has a type to take over that
    // is not the first one.
    editor->pendingNewPreset->SetType(kElementEnemy);
    editor->NewPreset();
    EXPECT_STREQ(editor->pendingNewPreset->name, "New Preset 2");
    EXPECT_EQ(editor->pendingNewPreset->elementType, uint32_t(kElementEnemy)) << "the old pending preset's type";
}

// Goes through the editor's command handler as a press would. The order matters: the type command
// acts on the pending preset, which the first command has to make.
TEST_F(LeGuiPresetsTest, TheNewButtonMakesThePendingPresetWhoseTypeIsThenChosen) {
    EditorCommand make;
    make.code = kCmdNewPreset;
    editor->HandleEditorCommand(make);
    ASSERT_NE(editor->pendingNewPreset, nullptr);
    EXPECT_STREQ(editor->pendingNewPreset->name, "New Preset");
    EditorCommand type;
    type.code = kCmdSetNewPresetType;
    type.word1 = kElementEnemy;
    editor->HandleEditorCommand(type);
    EXPECT_EQ(editor->pendingNewPreset->elementType, uint32_t(kElementEnemy));
}

TEST_F(LeGuiPresetsTest, SortingByNameKeepsEqualNamesInOrder) {
    // Remembers the presets the editor already holds, since the test needs the list for itself and
    // has to give them back.
    NX_CPtrArray kept{10};
    for (int32_t i = 0; i < editor->presets.GetCount(); ++i)
        kept.Add(editor->presets.GetAt(i));
    editor->presets.RemoveAll();
    // These presets live on the stack. Two share the name "a" and differ in their ids, 2 and 4,
    // which makes their relative order visible.
    CPreset b(1, kElementEnemy, "b", 0), a1(2, kElementEnemy, "a", 0), c(3, kElementEnemy, "c", 0),
        a2(4, kElementEnemy, "a", 0);
    for (CPreset* p : {&b, &a1, &c, &a2})
        editor->presets.Add(p);
    // Announcing the change is what sorts the list. The ids go in as 1, 2, 3, 4 with the names b,
    // a, c, a, and come out as 2, 4, 1, 3: both "a" first, in their old order.
    editor->PresetsChanged();
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < editor->presets.GetCount(); ++i)
        ids.push_back(editor->presets.Get<CPreset>(i)->id);
    EXPECT_EQ(ids, (std::vector<int32_t>{2, 4, 1, 3}));
    // The stack presets end with this test, so the list must let go of them before it takes back
    // its own.
    editor->presets.RemoveAll();
    for (int32_t i = 0; i < kept.GetCount(); ++i)
        editor->presets.Add(kept.GetAt(i));
}

// Selection lists are kept by number, and a change to list 0 must not show in lists 1 and 2.
TEST_F(LeGuiPresetsTest, SelectionListsToggleAndCount) {
    CPreset* one = new CPreset(320, kElementEnemy, "One", 0);
    CPreset* two = new CPreset(321, kElementEnemy, "Two", 0);
    editor->AddPreset(one, 0);
    editor->AddPreset(two, 0);
    // The four calls add one, add two, remove one and add it again. It returns at the end, so two
    // has moved up to the front.
    editor->ToggleInList(one, 0, 0);
    editor->ToggleInList(two, 0, 0);
    editor->ToggleInList(one, 0, 0);
    editor->ToggleInList(one, 0, 0);
    EXPECT_EQ(editor->GetListCount(0), 2);
    EXPECT_EQ(editor->presetSelection[0].GetAt(0), two) << "toggling twice leaves the list as it was";
    EXPECT_EQ(editor->IsInList(one, 0), 1u);
    EXPECT_EQ(editor->IsInList(one, 1), 0u);
    EXPECT_EQ(editor->GetListCount(2), 0);
    editor->ToggleInList(one, 0, 1);
    EXPECT_EQ(editor->GetListCount(0), 1) << "clear first leaves only that preset";
}

// Puts a preset into the level and a copy of the same name into the library, then makes them
// differ in one value and watches the colour of the row change.
TEST_F(LeGuiPresetsTest, NamesakesAreGreenWhenEqualAndRedWhenDifferent) {
    CPreset* level = new CPreset(330, kElementEnemy, "Twin", 0);
    editor->AddPreset(level, 0);
    // The flag makes the copy keep its name; the two can only be namesakes if the names match.
    CPreset* library = level->Clone(kPresetSameName, 0);
    ASSERT_NE(library, nullptr);
    editor->presetLibrary.Add(library);
    // A collapsed group hides its rows, and the lookup below would then answer "missing".
    gui->levelListCollapsed[GetElementCategory(kElementEnemy)] = 0;
    // Refills the list at each call, since the colour is decided while the rows are made. A green
    // component above 0.9 counts as green and everything else as red.
    auto colourOf = [&]() {
        panel->DeleteItems();
        gui->FillPresetList(panel, 0, 25, 1, gui->levelListCollapsed);
        for (int32_t i = 0; i < panel->items->GetCount(); ++i) {
            const CMenuItem& item = *panel->items->Get<CMenuItem>(i);
            if (std::string(item.desc.text) == "Twin")
                return std::string(item.desc.style.textColour[1] > 0.9f ? "green" : "red");
        }
        return std::string("missing");
    };
    EXPECT_EQ(colourOf(), "green");
    // The question about namesakes is asked of the presets selected in list 0, so the level's
    // preset has to be selected first.
    EXPECT_EQ(editor->ToggleInList(level, 0, 1), 1u);
    EXPECT_EQ(editor->HasEqualNamesake(0), 1u);
    // One value differs: red, and no equal namesake.
    ASSERT_NE(library->holder, nullptr);
    // Walks the property indices until one is reported absent, looking for a number that can be
    // changed.
    for (int32_t i = 0; i < kMaxPropertyIndex; ++i) {
        const uint32_t answer = library->holder->DescribeProperty(i, 1, kPropertyTextSize);
        if (answer == kPropertyAbsent)
            break;
        // Copied at once, because the description is left in a global that the next call
        // overwrites.
        const PropertyDescriptor d = g_PropertyDescriptor;
        // The limits have to be apart, otherwise there would be no second allowed value to switch
        // to.
        if (answer == kPropertyApplies && d.kind == kPropertyNumber && d.maximum > d.minimum) {
            // Picks a limit that is surely another value: 2 in 0.5 to 4 becomes 4, while 4 itself
            // becomes 0.5.
            float changed = d.value == d.maximum ? d.minimum : d.maximum;
            library->holder->BeginChange(0);
            library->holder->SetProperty(i, &changed, int32_t(sizeof changed));
            library->holder->EndChange();
            break;
        }
    }
    // Confirms that the loop did find and change something, as the checks below mean nothing for
    // two equal presets.
    ASSERT_NE(level->CompareProperties(*library), 1u);
    EXPECT_EQ(colourOf(), "red");
    EXPECT_EQ(editor->HasEqualNamesake(0), 0u);
}

// Follows the library's list through three states: empty, with its group collapsed, and with it
// open.
TEST_F(LeGuiPresetsTest, PresetListsAreGroupedAndPadded) {
    panel->desc.columns = 1;
    ASSERT_EQ(editor->presetLibrary.GetCount(), 0);
    gui->FillPresetList(panel, 1, 25, 1, gui->libraryListCollapsed);
    EXPECT_STREQ(panel->items->Get<CMenuItem>(0)->desc.text, "No presets available.");
    EXPECT_EQ(panel->items->GetCount(), 12) << "padded to 12 rows";
    CPreset* scout = new CPreset(340, kElementEnemy, "Scout", 0);
    CPreset* mutation = new CPreset(341, kElementEnemy, "Scout M", 0);
    // The base name is what makes this preset a mutation. It has a name of its own, so it would
    // show up as a separate row if it were listed.
    std::snprintf(mutation->baseName, sizeof mutation->baseName, "%s", "Gone");
    editor->presetLibrary.Add(scout);
    editor->presetLibrary.Add(mutation);
    const int32_t category = GetElementCategory(kElementEnemy);
    // Collapsed, the header is followed by 11 blank rows; open, by "Scout" and 10 blank ones. Both
    // come to 12, and a blank row's text is one space.
    for (uint32_t collapsed : {1u, 0u}) {
        gui->libraryListCollapsed[category] = collapsed;
        panel->DeleteItems();
        gui->FillPresetList(panel, 1, 25, 1, gui->libraryListCollapsed);
        const CMenuItem& header = *panel->items->Get<CMenuItem>(0);
        EXPECT_EQ(header.desc.text, GetCategoryName(category));
        EXPECT_EQ(header.desc.event.actionCode, kElemPresetGroup);
        // The header carries its category, which tells the groups apart when one is pressed.
        EXPECT_EQ(header.desc.event.words[0], uint32_t(category));
        EXPECT_FLOAT_EQ(header.desc.style.textColour[0], 0.325f);
        EXPECT_FLOAT_EQ(header.desc.style.textColour[2], 0.975f);
        const std::string second = panel->items->Get<CMenuItem>(1)->desc.text;
        EXPECT_EQ(second, collapsed ? " " : "Scout") << "mutations never show";
        EXPECT_EQ(panel->items->GetCount(), 12);
    }
}

// Checks the whole sentence, since singular and plural change in several places at once.
TEST(PresetRemoval, TheQuestionNamesWhatGoesWithThePresets) {
    struct Case {
        int32_t s, e, n;
        const char* text;
    };
    // The numbers are the selected presets, the elements that go with them and the presets that
    // become invalid. A zero leaves out its half of the sentence, and with both present they are
    // joined by "and make" under a single question.
    const Case cases[] = {
        {2, 1, 0, "This will also remove 1 element based on the selected presets or mutations of them from the "
                  "level.\nContinue?"},
        {1, 3, 0, "This will also remove 3 elements based on the selected preset or mutations of it from the "
                  "level.\nContinue?"},
        {1, 0, 3, "This will also make 3 presets requiring the selected one invalid.\nContinue?"},
        {2, 0, 1, "This will also make 1 preset requiring at least one of those selected invalid.\nContinue?"},
        {2, 2, 2, "This will also remove 2 elements based on the selected presets or mutations of them from the "
                  "level and make 2 presets requiring at least one of those selected invalid.\nContinue?"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PresetRemovalQuestion(c.s, c.e, c.n), c.text) << c.s << " " << c.e << " " << c.n;
}

TEST_F(LeGuiPresetsTest, TheRemovalQuestionPanelGrowsForBothParts) {
    const CMenuPanel& question = *gui->pages[kLePageRemovePresets]->panels->Get<CMenuPanel>(0);
    gui->SetRemoveQuestion(1, 1, 1, 2);
    EXPECT_FLOAT_EQ(question.desc.size.y, 186.0f);
    gui->SetRemoveQuestion(1, 0, 0, 2);
    EXPECT_FLOAT_EQ(question.desc.size.y, 139.5f);
    EXPECT_STREQ(question.items->Get<CMenuItem>(0)->desc.text,
                 "This will also make 2 presets requiring the selected one invalid.\nContinue?");
}

// Tests values on both sides of each kind's limits.
TEST(PropertyChoiceValues, OnlyOfferedValuesAreTaken) {
    struct Case {
        uint32_t kind;
        int32_t value;
        float maximum;
        uint32_t material;
        bool offered;
    };
    // Shoot styles exclude their maximum, so 3 is refused when the maximum is 3, although -1 is
    // taken. Palette colours end at 95, geometries at 8, and transitions start at 1. A number is
    // typed and not chosen from a list, so no value is offered for it.
    const Case cases[] = {
        {kPropertyCheckBox, 1, 0, 0, true},       {kPropertyCheckBox, 2, 0, 0, false},
        {kPropertyMusicTransition, 0, 0, 0, false}, {kPropertyMusicTransition, 4, 0, 0, true},
        {kPropertyShootStyle, -1, 3, 0, true},    {kPropertyShootStyle, 3, 3, 0, false},
        {kPropertyPaletteColour, 95, 0, 0, true}, {kPropertyPaletteColour, 96, 0, 0, false},
        {kPropertyOutcome, -1, 0, 0, false},      {kPropertyWallGeometry, 8, 0, 0, true},
        {kPropertyWallGeometry, 9, 0, 0, false},  {kPropertyNumber, 1, 0, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsOfferedPropertyValue(c.kind, c.value, c.maximum, c.material), c.offered)
            << c.kind << " " << c.value;
}

}  // namespace
