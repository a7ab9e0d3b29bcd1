/*
 * Fills the level editor's property panel with rows that suit what is selected: elements, player
 * spawns, sensors, walls or an edited preset. For elements, ShowEntityMenu condenses the selection
 * into a summary, marks the properties whose values differ, and picks one menu builder by type.
 * The selection builders share a frame: BeginPropertyMenu refuses or clears the panel, rows are
 * added in display order, and EndPropertyMenu styles, lays out and shows them. Rows hold an
 * element id and small parameters rather than callbacks. State passes between steps through the
 * mixed-value table, the global property descriptor that DescribeProperty overwrites, and the
 * remembered preset category and type.
 */
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "editor/le_element_ids.h"
#include "editor/le_gui.h"
#include "editor/le_gui_build.h"
#include "editor/le_page_ids.h"
#include "editor/level_editor.h"
#include "elements/bonus_generator.h"
#include "elements/detector_sensors.h"
#include "elements/element_types.h"
#include "elements/enemy.h"
#include "elements/labels.h"
#include "elements/logic_gates.h"
#include "elements/music_trigger.h"
#include "elements/preset.h"
#include "elements/presetable_element.h"
#include "elements/property_kinds.h"
#include "elements/script_trigger.h"
#include "elements/sensor.h"
#include "elements/spawner.h"
#include "elements/timing_gates.h"
#include "engine/gui/menu.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_page.h"
#include "engine/gui/menu_panel.h"
#include "game/kelto_unit.h"
#include "game/levelstate.h"
#include "game/sound_manager.h"
#include "menus/gui_manager.h"

namespace {

// Rows that assign an input or a spawner are green when the link exists across the selection and
// red when it is missing or differs.
constexpr float kRowLinked[3] = {0.114f, 0.95f, 0.114f};
constexpr float kRowUnlinked[3] = {0.95f, 0.114f, 0.114f};
// Added to the brightest channel of the panel's text colour by Darken, so it has to stay negative
// to dim a row.
constexpr float kReadOnlyShift = -0.215f;
// Upper bound for the height of both the property panel and the spawn order list; longer content
// scrolls.
constexpr int32_t kMaxPanelRows = 15;
constexpr uint32_t kHelpSpawnOrder = 22;
// Passed to snprintf as the size of the name buffers and of the spawner number texts, so a buffer
// handed to those rows must hold at least 64 characters, the terminator included.
constexpr int32_t kNameSize = 64;
constexpr uint32_t kNameFilter = 6;       // letters and digits
constexpr uint32_t kPresetNameLimit = 32;
constexpr uint32_t kPresetNameFilter = 0;
constexpr uint32_t kDigitsFilter = 1;

// Spawner properties by index (the spawner's describe operation).
constexpr int32_t kSpawnerInterval = 0, kSpawnerPerInterval = 1, kSpawnerThird = 2, kSpawnerType = 3,
                  kSpawnerBreak = 4, kSpawnerLoops = 5, kSpawnerSilent = 6, kSpawnerProximity = 7;
// Bonus generator properties.
constexpr int32_t kBonusKind = 0, kBonusRunWithoutInput = 1, kBonusLoops = 2;
// Script launcher properties.
constexpr int32_t kLauncherScriptName = 0;

// Decides whether the general menu has an input row: one selected element of a type outside this
// list clears allHaveInput for the whole selection.
bool TakesInput(uint32_t type) {
    switch (type) {
    case kElementLevelEnd:
    case kElementCheckpoint:
    case kElementText:
    case kElementScriptLauncher:
    case kElementSpawner:
    case kElementMusic:
    case kElementFogGenerator:
    case kElementLed:
    case kElementPing:
    case kElementBonusGenerator:
        return true;
    default:
        return false;
    }
}

// One element of these types in the selection is enough to drop the Name row from the general
// menu. The menus for a single kind of element decide about their own Name row and do not look at
// this.
bool HasNoName(uint32_t type) {
    return type == kElementCheckpoint || type == kElementLevelEnd || type == kElementScriptLauncher ||
           type == kElementLed || type == kElementPing || type == kElementText;
}

// Gives null without a loaded level, so callers have to test the result before reading a name or
// type from it.
CPreset* FindPreset(int32_t id) { return g_CurrentLevelstate ? g_CurrentLevelstate->FindPresetById(id) : nullptr; }

// A preset's name as titles show it: its base's when it has one, with "*"
// when it really is a mutation.
std::string PresetTitleName(const CPreset& preset, bool& mutation) {
    // The flag comes from the preset itself and not from the presence of a base name, so the star
    // and the choice of name are independent.
    mutation = preset.IsMutation() != 0;
    return preset.baseName[0] ? preset.baseName : preset.name;
}

// The name is an argument and not part of the format, so a percent sign in it is harmless.
// Title("Mixed", 3) gives "Mixed (3)", and text beyond the buffer is cut.
std::string Title(const char* name, int32_t count) {
    char text[160];
    std::snprintf(text, sizeof text, "%s (%d)", name, count);
    return text;
}

std::string PresetTitle(const CPreset& preset, int32_t count) {
    bool mutation = false;
    const std::string name = PresetTitleName(preset, mutation);
    char text[160];
    // The star stands between name and count: a mutation whose base is "Turret", selected twice,
    // reads "Turret* (2)".
    std::snprintf(text, sizeof text, mutation ? "%s* (%d)" : "%s (%d)", name.c_str(), count);
    return text;
}

// Works on an item that already belongs to a panel. The panel's whole style is copied first
// because the item uses its own style block from then on; setting just the colour would lose the
// other settings of the panel.
void ColourRgb(CMenuItem* item, const float rgb[3]) {
    item->desc.style = item->panel->desc.style;
    item->desc.style.ownStyle = 1;
    std::memcpy(item->desc.style.textColour, rgb, 3 * sizeof(float));
    item->desc.style.textColour[3] = 1.0f;
}

// The panel's text colour with its value lowered, for a row that only tells.
void Darken(CMenuItem* item) {
    // The three channels are scaled by the same factor, which keeps the hue. With (0.8, 0.4, 0.2)
    // the top is 0.8, lowered is 0.585, the factor is about 0.73 and the result is about (0.585,
    // 0.293, 0.146). A top below 0.215 ends as black, and the test for top > 0 avoids dividing by
    // zero on a black panel colour.
    float rgb[3];
    std::memcpy(rgb, item->panel->desc.style.textColour, sizeof rgb);
    const float top = std::fmax(rgb[0], std::fmax(rgb[1], rgb[2]));
    const float lowered = std::fmax(0.0f, top + kReadOnlyShift);
    for (float& c : rgb)
        c = top > 0.0f ? c * lowered / top : 0.0f;
    ColourRgb(item, rgb);
}

// A row's text wraps at the body size instead of shrinking to the row's width.
void WrapAtBodySize(CMenuItem* item) {
    // A row that already has its own style keeps it. This runs after ColourRgb has coloured link
    // and read-only rows, so copying the panel's style over them would wipe out those colours.
    MenuStyleBlock& style = item->desc.style;
    if (!style.ownStyle) {
        style = item->panel->desc.style;
        style.ownStyle = 1;
    }
    style.textMode = 2;
}

// The hint line names the wall menu's hole key while that menu offers it.
void RefreshHoleHint(CLeGui& gui) {
    // Sets the bar to the mode it is already in, so that its text is made again. Callers must
    // change holesOffered before this call; in other bar modes there is nothing to refresh.
    if (gui.bottomMode == kBarNormal || gui.bottomMode == kBarMenus)
        gui.SetBottomBar(gui.bottomMode);
}

// The values of the row initialiser go by position: text, item kind, element id, two parameters,
// one further word, shortcut key, page to open, disabled, and a last flag set on rows that close
// their page. The same order holds for the other AddEditorItem calls, so inserting a value shifts
// the meaning of what follows.
CMenuItem* AddButton(CMenuPanel* panel, const char* text, int32_t id, int32_t p1, uint32_t disabled) {
    return AddEditorItem(panel, {text, kItemButton, id, p1, 0, 0, 0, 0, disabled, 0});
}
// These rows share one choice page. The element id tells which list the page has to offer, and p1
// mostly carries the current value.
CMenuItem* AddChoice(CMenuPanel* panel, const char* text, int32_t id, int32_t p1) {
    return AddEditorItem(panel, {text, kItemSubPage, id, p1, 0, 0, 0, kLePageChoice, 0, 0});
}
// A text line; the ones the menus call disabled are drawn faint.
CMenuItem* AddLine(CMenuPanel* panel, const char* text, uint32_t disabled = 0) {
    return AddEditorItem(panel, {text, kItemTextLine, 0, 0, 0, 0, 0, 0, disabled, 0});
}

// A text input of the caller's buffer, its label before the text.
CMenuItem* AddTextInput(CMenuPanel* panel, const char* label, int32_t id, uint32_t p1, char* buffer, int32_t size,
                        uint32_t filter) {
    // The label is copied into the description, but the text is edited in the caller's buffer, so
    // that buffer has to outlive the row. This is why the callers pass members or buffers of the
    // tool and not local arrays.
    MenuItemDesc desc;
    std::snprintf(desc.text, sizeof desc.text, "%s", label);
    desc.kind = kItemTextInput;
    desc.event.actionCode = id;
    desc.event.parameter = p1;
    desc.inputBuffer = buffer;
    desc.inputSize = uint32_t(size);
    desc.inputClass = filter;
    desc.labelPrefix = 1;
    // Made directly instead of through AddEditorItem, because the short row initialiser has no
    // place for the buffer, its size and its filter.
    CMenuItem* item = new CMenuItem(desc, panel);
    panel->AddItem(item);
    return item;
}
// The parameter is left at 0; a caller that needs to say which property the number belongs to sets
// it on the returned item, as ShowSpawnerParameters does.
CMenuItem* AddNumberInput(CMenuPanel* panel, const char* label, int32_t id, char* buffer, int32_t size) {
    return AddTextInput(panel, label, id, 0, buffer, size, kDigitsFilter);
}

// "%s" of a three-way setting: "On"/"True" when all are set, the other word
// when none is, nothing when they differ; the row's parameter is the value a
// press sets (0 when all are set, else 1).
struct Tri {
    // Add is called once per selected sensor, and the row is built from the two counts. With two
    // of three set, neither All nor None holds, so Word is empty and Next is 1: the first press
    // turns the setting on for all three, and the next one turns it off.
    int32_t set = 0, total = 0;
    void Add(bool on) {
        set += on ? 1 : 0;
        ++total;
    }
    // The test on total keeps an empty selection from counting as all set. It counts as none set
    // instead, so it shows the off word and offers 1.
    bool All() const { return total > 0 && set == total; }
    bool None() const { return set == 0; }
    const char* Word(const char* on, const char* off) const { return All() ? on : None() ? off : ""; }
    int32_t Next() const { return All() ? 0 : 1; }
};

// The format must hold exactly one %s, since it is used with a single text argument.
std::string WithWord(const char* format, const char* word) {
    char text[128];
    std::snprintf(text, sizeof text, format, word);
    // "Loop:" without a value when the sensors differ.
    std::string out = text;
    // Removes the space that the format leaves before an empty word, so "Loop: " becomes "Loop:".
    // A word that is present is not touched.
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

// The menus of one kind of element read their first element.
bool HasElements(const EntityMenuInput& input) { return input.elements && input.elements->GetCount() > 0; }

template <typename T>
T* As(CSensor* sensor) {
    // Gives null when the sensor is of another class, so the lambdas below test the result before
    // reading a field.
    return dynamic_cast<T*>(sensor);
}

}  // namespace

// The flags that start with "all" are set to 1 and cleared by the first element that breaks them,
// while the common values are seeded from element 0 and dropped at the first difference. One pass
// is enough, and no flag that was cleared is set again.
EntitySelectionSummary SummariseEntitySelection(const NX_CPtrArray& elements, const NX_CPtrArray& spawns) {
    EntitySelectionSummary s;
    s.elementCount = elements.GetCount();
    s.spawnCount = spawns.GetCount();
    // Player spawns count as not hostile, so a selection that contains one does not get the
    // spawner row.
    s.allHostile = s.spawnCount == 0 ? 1 : 0;
    s.allHaveSpawner = s.allUsePresets = s.allHaveInput = s.allPlainExtras = 1;
    for (int32_t i = 0; i < s.elementCount; ++i) {
        CEnemy* element = elements.Get<CEnemy>(i);
        const uint32_t type = element->elementType;
        if (i == 0) {
            s.commonType = type;
            s.common = element;
            s.commonInput = int32_t(element->GetInputId());
        } else {
            // The mark for mixed types is final: a later element whose type equals that of the
            // first still differs from the mark and sets it again.
            if (type != s.commonType)
                s.commonType = kPropsMixedTypes;
            // Elements share a menu by preset and not by type. Presets 7, 7, 9 drop the common
            // element at the third, and the null test keeps it dropped for the rest.
            if (s.common && element->presetId != s.common->presetId)
                s.common = nullptr;
            // The menus test for a value above 0, so both "no input" (0) and "different inputs"
            // (-1) draw the input row in red.
            if (s.commonInput != int32_t(element->GetInputId()))
                s.commonInput = -1;
        }
        // An element that is not hostile leaves allHaveSpawner alone. That is harmless because the
        // general menu reads it just when allHostile holds.
        const bool hostile = IsHostileType(type);
        if (!hostile)
            s.allHostile = 0;
        else if (element->GetSpawnerId(0) == 0)
            s.allHaveSpawner = 0;
        if (!TypeUsesPresets(type))
            s.allUsePresets = 0;
        s.spawners += type == kElementSpawner ? 1 : 0;
        // Category 0 is counted apart so the general menu can still offer enemy presets for a
        // selection of several enemy types; a single element of another category ends that offer.
        if (GetElementCategory(type) == 0)
            ++s.enemies;
        else
            ++s.others;
        if (!TakesInput(type))
            s.allHaveInput = 0;
        const CPreset* preset = FindPreset(int32_t(element->presetId));
        // An element fails this when it is outside category 4, when its preset cannot be found, or
        // when its preset is a mutation.
        if (GetElementCategory(type) != 4 || !preset || preset->IsMutation())
            s.allPlainExtras = 0;
        if (HasNoName(type))
            s.unnamed = 1;
    }
    // Without elements the loop clears nothing, and the flags would claim things about an empty
    // selection.
    if (s.elementCount == 0)
        s.allHostile = s.allHaveSpawner = s.allUsePresets = s.allHaveInput = s.allPlainExtras = 0;
    return s;
}

// Compares the properties of the source with those of the other elements and writes one entry per
// property index: 1 where some element differs, else 0. The result is the OR of the entries. A
// null source leaves the table empty and returns 0. The elements are expected to have the same
// property layout as the source, which ShowEntityMenu ensures by passing a source only when the
// preset is shared.
uint32_t ComputeMixedValues(CPresetableElement* source, const NX_CPtrArray& elements, std::vector<uint32_t>& table) {
    table.clear();
    uint32_t mark = 0;
    if (!source)
        return 0;
    // Stops at the first absent index and adds an entry for each index before it, so the position
    // in the table equals the property index. Skipping an entry would shift the marks to the wrong
    // rows.
    for (int32_t index = 0; index < kMaxPropertyIndex; ++index) {
        if (source->DescribeProperty(index, 0, kPropertyTextSize) == kPropertyAbsent)
            break;
        // A copy is needed: describing the same property of another element below overwrites the
        // global descriptor.
        const PropertyDescriptor described = g_PropertyDescriptor;
        uint32_t differs = 0;
        // Properties with this flag set are not compared and get the entry 0.
        if (!described.flag) {
            const bool text = IsTextProperty(described.kind) != 0;
            for (int32_t i = 0; i < elements.GetCount() && !differs; ++i) {
                CEnemy* other = elements.Get<CEnemy>(i);
                // The cast brings both pointers to the same base class before the comparison,
                // which leaves the source out of the comparison with itself.
                if (static_cast<CPresetableElement*>(other) == source)
                    continue;
                other->DescribeProperty(index, 0, kPropertyTextSize);
                differs = text ? g_PropertyDescriptor.GetText() != described.GetText()
                               : g_PropertyDescriptor.value != described.value;
            }
        }
        table.push_back(differs);
        mark |= differs;
    }
    // The loop leaves the last described property in the global descriptor, so it is cleared
    // before other code can take it for its own.
    g_PropertyDescriptor.Clear();
    return mark;
}

// While this holds, BeginPropertyMenu returns null and the menu builders leave at once, so a
// change of selection does not draw over a dialog or the preset pages.
bool CLeGui::PropertyPanelBlocked() const {
    return openDialog != 0 || openPage == kLePagePresets || openPage == kLePagePresetEditor;
}

// Besides the rows, this takes away what was opened from them: the spawn order list and the two
// pages whose contents refer to the previous selection.
void CLeGui::ClearPropertyPanel() {
    if (CMenuPanel* panel = Panel(kSlotPropertyPanel))
        panel->DeleteItems();
    if (CMenuPanel* order = Panel(kSlotSpawnOrderPanel))
        order->Hide();
    ClosePage(kLePageMutationCommands);
    ClosePage(kLePageSelectInput);
    // The hole key is offered only by the wall menu, so any clearing withdraws it. ShowHullMenu
    // sets it again after its BeginPropertyMenu call. The flag is changed before the refresh
    // because the hint line is made from it.
    if (holesOffered) {
        holesOffered = 0;
        RefreshHoleHint(*this);
    }
}

CMenuPanel* CLeGui::BeginPropertyMenu(const char* title) {
    // Tested before anything is cleared, so a refused call leaves the present panel as it is.
    // Callers must handle the null.
    if (PropertyPanelBlocked())
        return nullptr;
    CMenuPanel* panel = PropertyPanel();
    ClearPropertyPanel();
    std::snprintf(panel->desc.header, sizeof panel->desc.header, "%s", title);
    return panel;
}

// Has to come after the last row is added, since rows added later would miss the wrapping and the
// layout. The panel's own style is completed from its page first because WrapAtBodySize copies it
// into rows that have none of their own.
void CLeGui::EndPropertyMenu(CMenuPanel* panel) {
    // A long row wraps at the body size rather than shrink to the column's
    // width; the panel fits its rows to their lines (FitPropertyRows).
    InheritStyle(panel->desc.style, panel->page->desc.style);
    for (int32_t i = 0; i < panel->items->GetCount(); ++i)
        WrapAtBodySize(panel->items->Get<CMenuItem>(i));
    RefillEditorPanel(panel);
    panel->Show();
}

void CLeGui::FitPropertyRows(CMenuPanel* panel) {
    // Positions are centres and y grows upwards, so the top edge is the centre plus half the
    // height.
    const float top = panel->desc.position.y + panel->desc.size.y * 0.5f;
    // No deeper than the hint line's top, so a short screen scrolls the
    // rows instead of hiding the last ones behind the line or the edge.
    const CMenuPanel* line = Panel(kSlotBottomPanel);
    const float lowest = line ? line->desc.position.y + line->desc.size.y * 0.5f : -500.0f;  // else the screen's edge
    // The margin is taken off before dividing, and the cast drops a partial row: room for 12.6
    // rows gives 12.
    const int32_t fit = int32_t((top - lowest - kEditorPanelMargin) / column.rowHeight);
    // Keeps the count between 1 and kMaxPanelRows. A space for 20 rows gives 15, and a space too
    // low for one row still gives 1, so the panel does not vanish.
    const int32_t most = fit < 1 ? 1 : fit < kMaxPanelRows ? fit : kMaxPanelRows;
    // Every layout, a refill's too, sizes the rows by their lines.
    panel->desc.fitRowHeight = column.rowHeight;
    // The room is a height and not a number of rows, because a wrapped row takes several lines.
    // Fifteen lines of room may hold just ten rows if some of them wrap.
    panel->desc.fitRoom = float(most) * column.rowHeight;
}

// The tool kind travels as the row's parameter, so the rename handler can tell an entity from a
// sensor.
CMenuItem* CLeGui::AddNameRow(CMenuPanel* panel, uint32_t toolKind, char* buffer, const char* text) {
    // Without a buffer there is nothing to edit, so a faint line takes the place of the input.
    if (!buffer)
        return AddLine(panel, "Name:", 1);
    // A null text keeps what the buffer holds, whereas an empty text clears it. The menus pass an
    // empty text for several elements, so the name of an earlier selection does not stay behind.
    if (text)
        std::snprintf(buffer, kNameSize, "%s", text);
    return AddTextInput(panel, "Name: ", kElemRename, toolKind, buffer, kNameSize, kNameFilter);
}

// The input slot is the first parameter and the tool kind the second; together they tell the
// assignment what to connect. The linked value affects just the colour, and the row can be pressed
// either way to change the link.
CMenuItem* CLeGui::AddInputRow(CMenuPanel* panel, const char* text, uint32_t input, uint32_t toolKind,
                               uint32_t linked) {
    CMenuItem* item = AddEditorItem(panel, {text, kItemSubPage, kElemAssignInput, int32_t(input), int32_t(toolKind), 0,
                                            0, kLePageSelectInput, 0, 0});
    ColourRgb(item, linked ? kRowLinked : kRowUnlinked);
    return item;
}

// Carries no slot or tool kind, unlike the input row, and opens the page for choosing a spawner.
CMenuItem* CLeGui::AddSpawnerRow(CMenuPanel* panel, uint32_t linked) {
    CMenuItem* item =
        AddEditorItem(panel, {"Set Spawner", kItemSubPage, kElemAssignSpawner, 0, 0, 0, 0, kLePageSelectSpawner, 0, 0});
    ColourRgb(item, linked ? kRowLinked : kRowUnlinked);
    return item;
}

namespace {

constexpr uint32_t kKeyM = 50;
// Once the level's list holds this many presets, the Mutate row is disabled: with 499 it can still
// be pressed, with 500 it cannot.
constexpr int32_t kMutateLimit = 500;

// Whether a preset may be offered for a row of the category and type
// (category 0 or 1: of that category; 4: of the type; else any).
bool Offered(const CPreset& preset, int32_t category, uint32_t type) {
    // Mutations are kept out of the choice lists whatever the category, as are presets of types
    // that do not use presets.
    if (!TypeUsesPresets(preset.elementType) || preset.IsMutation())
        return false;
    // The mixed type acts as a wildcard inside the category: category 0 with mixed types accepts
    // each enemy preset, while a real type narrows it to that type.
    if (category == 0 || category == 1)
        return GetElementCategory(preset.elementType) == category && (type == kPropsMixedTypes || preset.elementType == type);
    // Compares the type alone and ignores the preset's category, so a fog generator row asks with
    // 4 and its own type.
    if (category == 4)
        return preset.elementType == type;
    // Other categories are not narrowed here; ListPresetChoices applies the category and type
    // tests for them.
    return true;
}

}  // namespace

std::string SelectPresetText(const CPreset* preset) {
    // A selection without a common preset shows an invitation in place of a name.
    if (!preset)
        return "Select Preset";
    bool mutation = false;
    const std::string name = PresetTitleName(*preset, mutation);
    return "Preset: " + name + (mutation ? "*" : "");
}

CMenuItem* CLeGui::AddSelectPresetItem(CMenuPanel* panel, int32_t param1, const CPreset* preset, uint32_t enabled,
                                       int32_t category, uint32_t type) {
    // Remembered for ListPresetChoices, which fills the choice page later and has no other source
    // for them. The row added last decides what the page lists.
    presetRowCategory = category;
    presetRowType = type;
    // The scan stops at the first suitable preset, since it is needed only to know whether the
    // page would have something to show.
    bool any = false;
    if (owner)
        for (int32_t i = 0; i < owner->presets.GetCount() && !any; ++i)
            any = Offered(*owner->presets.Get<CPreset>(i), category, type);
    const uint32_t disabled = enabled && any ? 0 : 1;
    // The current preset's id goes along as the second parameter, or -1 when there is none. The
    // temporary string behind the text lives until the end of this call.
    return AddEditorItem(panel, {SelectPresetText(preset).c_str(), kItemSubPage, kElemPresetChoice, param1,
                                 preset ? preset->id : -1, 0, 0, kLePageChoice, disabled, 0});
}

// The row stays in the menu but is disabled when there is no common preset, its type does not use
// presets, or the list is full. A preset that cannot be used is passed as id 0.
CMenuItem* CLeGui::AddMutatePresetItem(CMenuPanel* panel, const CPreset* preset) {
    const bool uses = preset && TypeUsesPresets(preset->elementType);
    const bool full = owner && owner->presets.GetCount() >= kMutateLimit;
    return AddEditorItem(panel, {"Mutate Preset", kItemSubPage, kElemEditPreset, 2, uses ? preset->id : 0, 0, kKeyM,
                                 kLePagePresetEditor, uses && !full ? 0u : 1u, 0});
}

// Usable only for a preset that is itself a mutation; for a plain preset the row remains visible
// but disabled.
CMenuItem* CLeGui::AddMutationCommandsItem(CMenuPanel* panel, const CPreset* preset) {
    const bool usable = preset && TypeUsesPresets(preset->elementType) && preset->IsMutation();
    return AddEditorItem(panel, {"Mutation Commands", kItemSubPage, kElemMutationCommands, preset ? preset->id : 0, 0,
                                 0, 0, kLePageMutationCommands, usable ? 0u : 1u, 0});
}

void CLeGui::ListPresetChoices(CMenuPanel* list, int32_t openerParam, int32_t currentId) {
    if (!owner)
        return;
    // The heading names the type if the row was for one type and the category otherwise.
    const std::string title = presetRowType == kPropsMixedTypes ? GetCategoryName(presetRowCategory)
                                                                : GetElementTypeName(presetRowType);
    std::snprintf(list->desc.header, sizeof list->desc.header, "%s", title.c_str());
    // Category by category, in list order within each; one category unless any is
    // asked. A row that offers by type (4) lists that type's own category, so the
    // page holds what enabled the row.
    int32_t only = presetRowCategory >= 0 && presetRowCategory < kLeGuiGroups ? presetRowCategory : -1;
    // The value 4 asks by type, and that type may belong to another category. Using 4 as the
    // category filter would then leave the page empty even though the row was enabled.
    if (presetRowCategory == 4 && presetRowType != kPropsMixedTypes)
        only = GetElementCategory(presetRowType);
    // The outer loop groups the rows by category; within a category they keep the order of the
    // preset list.
    for (int32_t category = 0; category < kLeGuiGroups; ++category) {
        if (only >= 0 && category != only)
            continue;
        for (int32_t i = 0; i < owner->presets.GetCount(); ++i) {
            const CPreset& preset = *owner->presets.Get<CPreset>(i);
            // The last test is needed for categories where Offered accepts every type that uses
            // presets: it still limits the page to the type the row was made for.
            if (GetElementCategory(preset.elementType) != category || !Offered(preset, presetRowCategory, presetRowType) ||
                (presetRowType != kPropsMixedTypes && preset.elementType != presetRowType))
                continue;
            // The row carries the preset's index in the list and not its id, so the list must keep
            // its order while the page is open. The opener's parameter is passed on for the
            // handler.
            CMenuItem* row =
                AddEditorItem(list, {preset.name, kItemCloseButton, kElemApplyPreset, i, openerParam, 0, 0, 0, 0, 1});
            row->desc.selected = preset.id == currentId ? 1 : 0;
        }
    }
    if (list->items->GetCount() == 0)
        AddLine(list, "No presets available.");
}

// Returns the element whose properties the menu stands for, or null if there is no single one.
// Submodes 3, 4 and 6 are handled first and return null: two update the buttons of an open dialog,
// and the third has a menu of its own.
CPresetableElement* CLeGui::ShowEntityMenu(const EntityMenuInput& input) {
    if (input.subMode == 3) {
        // One linked element is enough to count, in contrast to the property rows, where the link
        // must hold for the whole selection.
        uint32_t any = 0;
        for (int32_t i = 0; input.elements && i < input.elements->GetCount(); ++i)
            any |= input.elements->Get<CEnemy>(i)->GetInputId() != 0 ? 1u : 0u;
        SetInputDialogButtons(any);
        return nullptr;
    }
    if (input.subMode == 4) {
        uint32_t any = 0;
        for (int32_t i = 0; input.elements && i < input.elements->GetCount(); ++i)
            any |= input.elements->Get<CEnemy>(i)->GetSpawnerId(0) != 0 ? 1u : 0u;
        SetSpawnerDialogButtons(any);
        return nullptr;
    }
    // Taken before the summary because the spawn order menu works from the spawner's own list and
    // not from the selected elements.
    if (input.subMode == 6) {
        ShowSpawnOrderMenu(input);
        return nullptr;
    }
    // An empty array stands in for a null one, so the summary and the comparison need no null
    // tests.
    static const NX_CPtrArray kNone{1};
    const NX_CPtrArray& elements = input.elements ? *input.elements : kNone;
    const NX_CPtrArray& spawns = input.spawns ? *input.spawns : kNone;
    const EntitySelectionSummary s = SummariseEntitySelection(elements, spawns);
    // The rows of a shared element show no value where the selection differs.
    mixedMark = 0;
    // Values are compared only when the elements share a preset, since otherwise the same index
    // could mean different properties. If this step is skipped the table keeps its old contents,
    // and mixedMark at 0 says that it does not apply.
    if (s.common && s.spawnCount == 0 && input.subMode != 2)
        mixedMark = ComputeMixedValues(s.common, elements, mixedValues);
    // The general menu also serves mixed selections: player spawns beside elements, or elements of
    // several types. The special menus can therefore rely on a single type.
    if ((s.spawnCount > 0 && s.elementCount > 0) || (s.elementCount > 0 && s.commonType == kPropsMixedTypes)) {
        ShowElementMenu(input, s);
    } else if (s.spawnCount > 0) {
        ShowPlayerSpawnMenu(input);
    } else if (s.elementCount > 0) {
        switch (s.commonType) {
        case kElementSpawner: ShowSpawnerMenu(input, s); break;
        case kElementBonusGenerator: ShowBonusGeneratorMenu(input, s); break;
        case kElementScriptLauncher: ShowScriptLauncherMenu(input, s); break;
        case kElementScriptPosition: ShowScriptPositionMenu(input, s); break;
        case kElementMusic:
            ShowMusicMenu(input, s, g_SoundManager ? g_SoundManager->GetCurrentSong() : 0);
            break;
        case kElementFogGenerator: ShowFogMenu(input, s); break;
        default: ShowElementMenu(input, s); break;
        }
    } else {
        ShowElementMenu(input, s);
    }
    // Reset once the rows are built, so that rows made later for something else, such as a preset,
    // are not blanked by this selection's marks.
    mixedMark = 0;
    // In create mode the preset placed from stands for nothing selected.
    return s.common && s.spawnCount == 0 && input.subMode != 2 ? static_cast<CPresetableElement*>(s.common) : nullptr;
}

void CLeGui::ShowPlayerSpawnMenu(const EntityMenuInput& input) {
    if (!input.spawns)
        return;
    const NX_CPtrArray& spawns = *input.spawns;
    const int32_t count = spawns.GetCount();
    // The type's name is the fallback; the first player spawn preset in the list replaces it.
    std::string name = GetElementTypeName(kElementPlayerSpawn);
    if (owner)
        for (int32_t i = 0; i < owner->presets.GetCount(); ++i)
            if (owner->presets.Get<CPreset>(i)->elementType == kElementPlayerSpawn) {
                name = owner->presets.Get<CPreset>(i)->name;
                break;
            }
    CMenuPanel* panel = BeginPropertyMenu(Title(name.c_str(), count).c_str());
    if (!panel)
        return;
    // Compares the others with the first unit. If teams differ, the label ends after "Team: " and
    // the row carries 0.
    int32_t team = count > 0 ? spawns.Get<CKeltoUnit>(0)->colorIndex : 0;
    bool same = true;
    for (int32_t i = 1; i < count; ++i)
        same = same && spawns.Get<CKeltoUnit>(i)->colorIndex == team;
    const std::string label = "Team: " + (same ? GetTeamLabel(team, 0) : std::string());
    AddChoice(panel, label.c_str(), kElemSpawnTeamChoice, same ? team : 0);
    AddNameRow(panel, kPropsToolEntity, input.nameText, count == 1 ? spawns.Get<CKeltoUnit>(0)->name.c_str() : "");
    EndPropertyMenu(panel);
}

void CLeGui::ShowElementMenu(const EntityMenuInput& input, const EntitySelectionSummary& s) {
    // Elements and player spawns are counted together for the title, so two of one and three of
    // the other give "Mixed (5)".
    const int32_t count = s.elementCount + s.spawnCount;
    const CPreset* preset = s.common ? FindPreset(int32_t(s.common->presetId)) : nullptr;
    std::string title;
    // Player spawns beside elements are types apart, whatever the elements
    // share: "Mixed (%d)".
    const bool mixedKinds = s.spawnCount > 0;
    // A shared preset gives its own name, such as "Turret (2)". A shared type with different
    // presets puts "Mixed" before the type name, and different types leave just "Mixed" with the
    // count.
    if (preset && s.elementCount > 0 && !mixedKinds)
        title = PresetTitle(*preset, count);
    else if (count > 0)
        title = s.commonType != kPropsMixedTypes && !mixedKinds
                    ? Title(("Mixed " + GetElementTypeName(s.commonType)).c_str(), count)
                    : Title("Mixed", count);
    else
        title = "Nothing Selected";
    CMenuPanel* panel = BeginPropertyMenu(title.c_str());
    if (!panel)
        return;
    // Outside submode 0, or with player spawns selected, the menu keeps its title and perhaps a
    // Name row, but has no rows that change elements.
    if (count > 0 && input.subMode == 0 && s.spawnCount == 0) {
        // Without a shared preset the row has no current name but can still assign one: from the
        // common type if there is one, or from the enemy category if the selection is made of
        // enemies alone.
        if (!s.common) {
            if (s.commonType != kPropsMixedTypes)
                AddSelectPresetItem(panel, 0, nullptr, 1, GetElementCategory(s.commonType), s.commonType);
            else if (s.enemies > 0 && s.others == 0)
                AddSelectPresetItem(panel, 0, nullptr, 1, 0, kPropsMixedTypes);
        } else if (TypeUsesPresets(s.common->elementType)) {
            AddSelectPresetItem(panel, 0, preset, 1, GetElementCategory(s.common->elementType), s.common->elementType);
        }
        // The row covers slot 0, the one the summary compared. It is green only if the elements
        // share the same input, not merely if each has one.
        if (s.allHaveInput) {
            char text[96];
            std::snprintf(text, sizeof text, "Set %s Input", GetInputSlotName(0).c_str());
            AddInputRow(panel, text, 0, kPropsToolEntity, s.commonInput > 0 ? 1 : 0);
        }
        if (s.allHostile)
            AddSpawnerRow(panel, s.allHaveSpawner);
        // Both rows are added even when there is no common preset; they then appear disabled.
        if (s.allUsePresets) {
            AddMutatePresetItem(panel, preset);
            AddMutationCommandsItem(panel, preset);
        }
        AddPropertyRows(panel, s.common);
    }
    if (!s.unnamed) {
        // A spawn of a spawner that does not spawn once keeps its spawner's name.
        const CEnSpawner* asSpawner = nullptr;
        // A spawner id alone is not enough: the spawner is looked up in the level, and if it is
        // not found the name remains editable.
        if (s.common && s.common->GetSpawnerId(0) != 0 && g_CurrentLevelstate)
            asSpawner = g_CurrentLevelstate->FindSpawnerById(s.common->GetSpawnerId(0));
        // A loops value of 1 means the spawner spawns once, and its element may then have a name
        // of its own. Other values lead to a dimmed line in place of the input.
        if (asSpawner && asSpawner->loops != 1) {
            Darken(AddLine(panel, "Name:", 1));
        } else {
            // The present name is filled in for exactly one element; otherwise the input starts
            // empty.
            const bool one = count == 1 && s.common;
            AddNameRow(panel, kPropsToolEntity, input.nameText, one ? s.common->scriptName.c_str() : "");
        }
    }
    EndPropertyMenu(panel);
}

void CLeGui::ShowSpawnerMenu(const EntityMenuInput& input, const EntitySelectionSummary& s) {
    if (!HasElements(input))
        return;
    CMenuPanel* panel = BeginPropertyMenu(Title("Spawner", s.elementCount).c_str());
    if (!panel)
        return;
    const NX_CPtrArray& elements = *input.elements;
    CEnSpawner* first = dynamic_cast<CEnSpawner*>(elements.Get<CEnemy>(0));
    AddInputRow(panel, "Set Run Input", 0, kPropsToolEntity, s.commonInput > 0 ? 1 : 0);
    // The value 4 stands for "no common type", and the tests below treat values under 4 as a type
    // shared by the selection. A single spawner that differs, or an element that is no spawner,
    // sets it.
    int32_t commonType = first ? first->type : 4;
    for (int32_t i = 1; i < elements.GetCount(); ++i) {
        const CEnSpawner* other = dynamic_cast<const CEnSpawner*>(elements.Get<CEnemy>(i));
        if (!other || other->type != commonType)
            commonType = 4;
    }
    // Its spawns are the elements it made.
    int32_t spawns = 0;
    // Counts the level's elements that point back to this spawner by id, as the spawner's own list
    // is not consulted here.
    if (first && g_CurrentLevelstate)
        for (int32_t i = 0; i < g_CurrentLevelstate->elements.GetCount(); ++i)
            spawns += g_CurrentLevelstate->elements.Get<CEnemy>(i)->GetSpawnerId(0) == first->elementId ? 1 : 0;
    // Ordering needs exactly one spawner with two or more spawns, and a spawner that works by
    // proximity has no order to set. The help text below follows the same condition.
    const bool canOrder = s.elementCount == 1 && spawns >= 2 && first && first->type != kSpawnerProximityBased;
    AddButton(panel, "Spawn Order", kElemSpawnOrder, 0, canOrder ? 0 : 1);
    if (canOrder && g_GuiManager)
        g_GuiManager->ShowHelpText(kHelpSpawnOrder, 1, 0, nullptr);
    // The call is made for its effect: it fills the global descriptor, whose label starts the
    // line. The text after the colon stays empty when the types differ.
    if (first && first->DescribeProperty(kSpawnerType, 1, kPropertyTextSize) == kPropertyApplies) {
        char text[160];
        std::snprintf(text, sizeof text, "%s: %s", g_PropertyDescriptor.label,
                      commonType < 4 ? GetSpawnerTypeName(commonType).c_str() : "");
        Darken(AddLine(panel, text));
    }
    // Disabled for different types, because the parameter rows depend on the type.
    AddEditorItem(panel, {"Parameters", kItemSubPage, kElemParameters, 0, 0, 0, 0, kLePageParameters,
                          commonType < 4 ? 0u : 1u, 0});
    const bool one = s.elementCount == 1;
    AddNameRow(panel, kPropsToolEntity, input.nameText, one ? elements.Get<CEnemy>(0)->scriptName.c_str() : "");
    EndPropertyMenu(panel);
    // Done after the property menu is complete, as it fills another panel. The values come from
    // the first spawner, with the mixed marks blanking numbers that differ.
    if (first && commonType < 4)
        ShowSpawnerParameters(first);
}

// Tells whether a value taken over from another property fits the described one. Numbers, headings
// and texts have no list of choices and accept it unconditionally; other kinds accept only a value
// they offer.
bool AcceptsCarriedValue(const PropertyDescriptor& described, int32_t value) {
    const uint32_t kind = described.kind;
    if (kind == kPropertyNumber || kind == kPropertyHeading || IsTextProperty(kind))
        return true;
    // A named colour is checked against its companion value in place of the maximum that other
    // kinds use.
    return IsOfferedPropertyValue(kind, value,
                                  kind == kPropertyNamedColour ? float(described.companionValue) : described.maximum,
                                  described.companionValue);
}

// Fills the parameters page for one spawner and leaves it to the caller to show it. Nothing
// happens if the element is no spawner or the panel does not exist.
void CLeGui::ShowSpawnerParameters(CEnemy* spawner) {
    CEnSpawner* asSpawner = dynamic_cast<CEnSpawner*>(spawner);
    CMenuPanel* panel = Panel(kSlotParametersPanel);
    if (!asSpawner || !panel)
        return;
    panel->DeleteItems();
    const int32_t type = asSpawner->type;
    std::snprintf(panel->desc.header, sizeof panel->desc.header, "%s Parameters", GetSpawnerTypeName(type).c_str());
    // The list sets the order on screen, not the order of the property indexes. The first row is
    // the proximity or the interval, depending on what triggers the spawner.
    std::vector<int32_t> rows = {type == kSpawnerProximityBased ? kSpawnerProximity : kSpawnerInterval,
                                 kSpawnerPerInterval, kSpawnerLoops};
    // The third property needs both a type from 1 to 3 and a description that says it applies; the
    // break below belongs to type 1 alone.
    if (type >= 1 && type <= 3 && spawner->DescribeProperty(kSpawnerThird, 1, kPropertyTextSize) == kPropertyApplies)
        rows.push_back(kSpawnerThird);
    if (type == 1)
        rows.push_back(kSpawnerBreak);
    rows.push_back(kSpawnerSilent);
    for (int32_t index : rows) {
        // Each index is described again right before its row is built, because the descriptor
        // holds just one property at a time. Properties that do not apply to this spawner are
        // skipped.
        if (spawner->DescribeProperty(index, 1, kPropertyTextSize) != kPropertyApplies)
            continue;
        // This is a reference to the global descriptor and not a copy, so it is valid only until
        // the next description and must not be used after the row is made.
        const PropertyDescriptor& d = g_PropertyDescriptor;
        // Each number row edits its own text, which the tool takes as its
        // spawner text when the row is entered: one shared buffer would show
        // the last row's value in every row.
        char* text = PropertyText(index);
        if (d.kind == kPropertyNumber && text) {
            char label[96];
            std::snprintf(label, sizeof label, "%s: ", d.label);
            // An empty text marks a number that differs across the selection, so the first
            // spawner's value does not pass for the common one.
            if (PropertyDiffers(index))
                text[0] = 0;
            else
                std::snprintf(text, kNameSize, "%g", double(d.value));
            CMenuItem* item = AddNumberInput(panel, label, kElemPropertyValue, text, kNameSize);
            // AddNumberInput sets the parameter to 0, so the property index is written afterwards;
            // without it, the number rows would look the same to the handler.
            item->desc.event.parameter = uint32_t(index);
            item->desc.event.words[0] = 1;
        } else {
            AddPropertyRows(panel, spawner, index);
        }
    }
    RefillEditorPanel(panel);
}

void CLeGui::ShowBonusGeneratorMenu(const EntityMenuInput& input, const EntitySelectionSummary& s) {
    if (!HasElements(input))
        return;
    const CPreset* preset = s.common ? FindPreset(int32_t(s.common->presetId)) : nullptr;
    CMenuPanel* panel = BeginPropertyMenu(Title(preset ? preset->name : "Bonus Generator", s.elementCount).c_str());
    if (!panel)
        return;
    // Without a shared preset the first generator supplies the displayed values.
    CEnemy* element = s.common ? s.common : input.elements->Get<CEnemy>(0);
    // Properties are added one at a time by index so that the input row can stand directly below
    // the setting that makes it unnecessary.
    AddPropertyRows(panel, element, kBonusRunWithoutInput);
    const CEnPowerUpSpawner* generator = dynamic_cast<const CEnPowerUpSpawner*>(element);
    if (generator && generator->runWithoutInput) {
        AddLine(panel, "No Input", 1);
    } else {
        CMenuItem* row = AddInputRow(panel, "Set Run Input", 0, kPropsToolEntity, s.commonInput > 0 ? 1 : 0);
        // The row is made enabled and then disabled outside submode 0, so it stays visible there.
        row->desc.disabled = input.subMode == 0 ? 0 : 1;
    }
    AddPropertyRows(panel, element, kBonusKind);
    AddPropertyRows(panel, element, kBonusLoops);
    EndPropertyMenu(panel);
}

void CLeGui::ShowScriptLauncherMenu(const EntityMenuInput& input, const EntitySelectionSummary& s) {
    if (!HasElements(input))
        return;
    CMenuPanel* panel = BeginPropertyMenu(Title("Script Launcher", s.elementCount).c_str());
    if (!panel)
        return;
    char text[96];
    std::snprintf(text, sizeof text, "Set %s Input", GetInputSlotName(0).c_str());
    AddInputRow(panel, text, 0, kPropsToolEntity, s.commonInput > 0 ? 1 : 0);
    AddButton(panel, "Open Folder in Explorer", kElemOpenFolder, 0, 0);
    // The script name shows only when every launcher names the same script,
    // whatever their presets.
    const NX_CPtrArray& elements = *input.elements;
    // If the first element is no launcher the loop does not run and the names count as the same.
    const CEnScript* first = dynamic_cast<const CEnScript*>(elements.Get<CEnemy>(0));
    bool same = true;
    for (int32_t i = 1; i < elements.GetCount() && first && same; ++i) {
        const CEnScript* other = dynamic_cast<const CEnScript*>(elements.Get<CEnemy>(i));
        // The comparison is bounded by the size of the array, so it does not read past a name that
        // fills it. The loop ends at the first difference.
        same = other && std::strncmp(other->scriptName, first->scriptName, sizeof first->scriptName) == 0;
    }
    // Without a shared preset the table was not computed for this selection and may hold the marks
    // of an earlier one. It is replaced by a single clear entry before the name is judged.
    if (!s.common) {
        mixedValues.assign(1, 0);
        mixedMark = 0;
    }
    // Marks the script name as differing so its row shows no value. The table may be empty, and it
    // needs an entry at this index before one can be written; ShowEntityMenu resets the mark
    // afterwards.
    if (!same) {
        if (mixedValues.empty())
            mixedValues.resize(1);
        mixedValues[kLauncherScriptName] = 1;
        mixedMark = 1;
    }
    AddPropertyRows(panel, elements.Get<CEnemy>(0));
    EndPropertyMenu(panel);
}

void CLeGui::ShowScriptPositionMenu(const EntityMenuInput& input, const EntitySelectionSummary& s) {
    if (!HasElements(input))
        return;
    CMenuPanel* panel = BeginPropertyMenu(Title("Script Position", s.elementCount).c_str());
    if (!panel)
        return;
    const NX_CPtrArray& elements = *input.elements;
    // The sums are kept in double precision. For one element the average is its own position; for
    // x values 10 and 20 the line reads "Avg. X: 15.00".
    double x = 0.0, y = 0.0;
    for (int32_t i = 0; i < elements.GetCount(); ++i) {
        x += double(elements.Get<CEnemy>(i)->graphic->position.x);
        y += double(elements.Get<CEnemy>(i)->graphic->position.y);
    }
    const double n = double(elements.GetCount() > 0 ? elements.GetCount() : 1);
    const bool several = elements.GetCount() > 1;
    char text[64];
    std::snprintf(text, sizeof text, several ? "Avg. X: %.2f" : "X: %.2f", x / n);
    AddLine(panel, text);
    std::snprintf(text, sizeof text, several ? "Avg. Y: %.2f" : "Y: %.2f", y / n);
    AddLine(panel, text);
    AddNameRow(panel, kPropsToolEntity, input.nameText, several ? "" : elements.Get<CEnemy>(0)->scriptName.c_str());
    EndPropertyMenu(panel);
}

void CLeGui::ShowMusicMenu(const EntityMenuInput& input, const EntitySelectionSummary& s, int32_t playingSong) {
    if (!HasElements(input))
        return;
    CMenuPanel* panel = BeginPropertyMenu(Title("Music", s.elementCount).c_str());
    if (!panel)
        return;
    char text[96];
    std::snprintf(text, sizeof text, "Set %s Input", GetInputSlotName(0).c_str());
    AddInputRow(panel, text, 0, kPropsToolEntity, s.commonInput > 0 ? 1 : 0);
    const NX_CPtrArray& elements = *input.elements;
    // Folds the songs into one value: 3, 3 gives 3, while 3, 3, 5 gives kPropsMixedSongs, which
    // stays for the rest. An element that is no music trigger counts as song 0.
    int32_t song = -1;
    for (int32_t i = 0; i < elements.GetCount(); ++i) {
        const CEnMusic* trigger = dynamic_cast<const CEnMusic*>(elements.Get<CEnemy>(i));
        const int32_t own = trigger ? trigger->song : 0;
        song = i == 0 ? own : song == own ? song : int32_t(kPropsMixedSongs);
    }
    // With one common song, Stop appears only while that very song plays; another song still
    // leaves Play. With different songs, anything that plays can be stopped.
    const bool stop = (song > 0 && song != int32_t(kPropsMixedSongs) && playingSong == song) ||
                      (playingSong != 0 && song == int32_t(kPropsMixedSongs));
    if (stop)
        AddButton(panel, "Stop", kElemStopMusic, 0, 0);
    else
        AddButton(panel, "Play", kElemPlayMusic, 0, song <= 0 || song == int32_t(kPropsMixedSongs) ? 1 : 0);
    AddPropertyRows(panel, elements.Get<CEnemy>(0));
    EndPropertyMenu(panel);
}

void CLeGui::ShowFogMenu(const EntityMenuInput& input, const EntitySelectionSummary& s) {
    const CPreset* preset = s.common ? FindPreset(int32_t(s.common->presetId)) : nullptr;
    // A shared preset that cannot be found falls back to the plain type name, which differs from
    // the title for generators with different presets.
    std::string title = !s.common   ? Title("Mixed Fog Generators", s.elementCount)
                        : preset    ? PresetTitle(*preset, s.elementCount)
                                    : Title("Fog Generator", s.elementCount);
    CMenuPanel* panel = BeginPropertyMenu(title.c_str());
    if (!panel)
        return;
    // Asks by type, so only fog generator presets are offered even though other types share the
    // list of presets.
    AddSelectPresetItem(panel, 0, preset, 1, 4, kElementFogGenerator);
    AddInputRow(panel, "Set Run Input", 0, kPropsToolEntity, s.commonInput > 0 ? 1 : 0);
    // These two rows are left out without a known common preset, whereas the general menu shows
    // them disabled.
    if (preset) {
        AddMutatePresetItem(panel, preset);
        AddMutationCommandsItem(panel, preset);
    }
    (void)input;
    AddPropertyRows(panel, s.common);
    EndPropertyMenu(panel);
}

void CLeGui::ShowSpawnOrderMenu(const EntityMenuInput& input) {
    const char* name = input.orderSpawner ? input.orderSpawner->scriptName.c_str() : "";
    char title[128];
    std::snprintf(title, sizeof title, "Spawn Order %s", name);
    CMenuPanel* panel = BeginPropertyMenu(title);
    if (!panel)
        return;
    AddButton(panel, "Back", kElemLeaveSpawnOrder, 0, 0);
    AddChoice(panel, "Auto", kElemAutoSort, 0)->desc.disabled = input.canSort ? 0 : 1;
    // The shape works as two bits: 1 allows moving up, 2 allows moving down, and 3 allows both.
    // Other values disable both buttons.
    const uint32_t shape = input.selectionShape;
    AddButton(panel, "Move Up", kElemMoveSpawns, 1, shape == 1 || shape == 3 ? 0 : 1);
    AddButton(panel, "Move Down", kElemMoveSpawns, 0, shape == 2 || shape == 3 ? 0 : 1);
    AddButton(panel, input.showArrows ? "Hide Arrows" : "Show Arrows", kElemSpawnArrows, 0, 0);
    EndPropertyMenu(panel);

    CMenuPanel* list = Panel(kSlotSpawnOrderPanel);
    if (!list)
        return;
    // The rows are kept between calls unless the caller asks for a rebuild, gives no flag, or the
    // number of spawns has changed. A change of order alone keeps the count, so the caller has to
    // set the flag for it.
    if (!input.rebuildOrder || *input.rebuildOrder || list->items->GetCount() != input.spawnCount) {
        list->DeleteItems();
        for (int32_t i = 0; i < input.spawnCount && input.spawnArray; ++i) {
            const CEnemy* spawn = input.spawnArray[i];
            const CPreset* preset = FindPreset(int32_t(spawn->presetId));
            char text[96];
            // Numbers on screen start at 1, while the row's parameter is the index from 0.
            std::snprintf(text, sizeof text, "%d: %s", i + 1, preset ? preset->name : "");
            AddButton(list, text, kElemSpawnEntry, i, 0);
        }
        // Tells the caller that its request is done; otherwise the list would be rebuilt on each
        // call.
        if (input.rebuildOrder)
            *input.rebuildOrder = 0;
    }
    // The selection is marked anew even when the rows were kept, since it changes without a
    // rebuild. The test against spawnCount keeps the index inside the spawn array.
    for (int32_t i = 0; i < list->items->GetCount(); ++i) {
        bool selected = false;
        for (int32_t j = 0; input.orderSelection && j < input.orderSelection->GetCount() && i < input.spawnCount; ++j)
            selected = selected || input.orderSelection->GetAt(j) == input.spawnArray[i];
        list->items->Get<CMenuItem>(i)->desc.selected = selected ? 1 : 0;
    }
    // An empty list still has the height of one row, and a long one scrolls after kMaxPanelRows.
    const int32_t rows = input.spawnCount < 1 ? 1 : input.spawnCount > kMaxPanelRows ? kMaxPanelRows : input.spawnCount;
    list->desc.visibleRows = uint32_t(rows);
    list->desc.size.y = float(rows) * column.rowHeight + kEditorPanelMargin;
    // Puts the list's top edge on the panel's bottom edge. With the panel's centre at 100 and
    // heights of 200 and 60, the list's centre is 100 - 100 - 30 = -30 and its top is 0. It needs
    // the panel's final size, hence the place after EndPropertyMenu.
    list->desc.position.y = panel->desc.position.y - panel->desc.size.y * 0.5f - list->desc.size.y * 0.5f;
    list->desc.position.x = panel->desc.position.x;
    // Restores the remembered scroll position before the refill lays out the rows.
    list->scrollIndex = spawnOrderScroll;
    RefillEditorPanel(list);
    list->Show();
}

void CLeGui::ShowSensorMenu(const NX_CPtrArray& sensors, char* nameText) {
    const int32_t count = sensors.GetCount();
    // The value -1 stands for different types or no sensors. No case below matches it, so such a
    // selection gets just a Name row.
    int32_t type = count > 0 ? int32_t(sensors.Get<CSensor>(0)->type) : -1;
    for (int32_t i = 1; i < count; ++i)
        if (int32_t(sensors.Get<CSensor>(i)->type) != type)
            type = -1;
    const std::string title = type < 0 ? Title("Mixed", count) : Title(GetSensorTypeName(type).c_str(), count);
    CMenuPanel* panel = BeginPropertyMenu(title.c_str());
    if (!panel)
        return;
    // Whether every selected sensor has an input at index i.
    auto linked = [&](int32_t input) {
        // One missing link makes the row red. The ids are only tested for being present, so
        // sensors with different inputs still count as linked.
        for (int32_t i = 0; i < count; ++i)
            if (sensors.Get<CSensor>(i)->GetInputId(input) <= 0)
                return 0u;
        return 1u;
    };
    // A value common to all, or -1.
    auto common = [&](auto value) {
        // The lambdas return -1 for a sensor of the wrong class too, so -1 reads as "no value to
        // show" in each case. Values 2, 2 give 2; values 2, 3 give -1, and no later sensor can
        // bring the 2 back.
        int32_t out = count > 0 ? value(sensors.Get<CSensor>(0)) : -1;
        for (int32_t i = 1; i < count; ++i)
            if (value(sensors.Get<CSensor>(i)) != out)
                out = -1;
        return out;
    };
    auto initialRow = [&](auto initial) {
        // Shared by the time, delay and switch sensors, whose initial values live in different
        // classes; the argument knows how to read each one.
        Tri on;
        for (int32_t i = 0; i < count; ++i)
            on.Add(initial(sensors.Get<CSensor>(i)) != 0);
        AddButton(panel, WithWord("Initial State: %s", on.Word("On", "Off")).c_str(), kElemInitialState, on.Next(), 0);
    };
    char text[96];
    switch (type) {
    case kSensorArea: {
        const int32_t shape = common([](CSensor* s) { return As<CSeArea>(s) ? int32_t(As<CSeArea>(s)->shape) : -1; });
        const int32_t team = common([](CSensor* s) { return As<CSeArea>(s) ? int32_t(As<CSeArea>(s)->team) : -1; });
        AddChoice(panel, ("Area: " + (shape >= 0 ? GetAreaTypeName(shape) : std::string())).c_str(),
                  kElemAreaTypeChoice, shape);
        AddChoice(panel, ("Team: " + (team >= 0 ? GetTeamLabel(team, 0) : std::string())).c_str(), kElemAreaTeamChoice,
                  team);
        break;
    }
    case kSensorTime: {
        Tri free;
        for (int32_t i = 0; i < count; ++i)
            free.Add(As<CSeTime>(sensors.Get<CSensor>(i)) && As<CSeTime>(sensors.Get<CSensor>(i))->alwaysOn);
        // One sensor that runs without input is enough to hide the input row. If the sensors
        // differ, the label has no value and a press sets them all to run without input.
        if (!free.None()) {
            AddButton(panel, WithWord("Run Without Input: %s", free.All() ? "True" : "").c_str(), kElemAlwaysOn,
                      free.All() ? 0 : 1, 0);
            AddLine(panel, "No Input", 1);
        } else {
            AddButton(panel, "Run Without Input: False", kElemAlwaysOn, 1, 0);
            AddInputRow(panel, "Set Run Input", 0, kPropsToolSensor, linked(0));
        }
        const int32_t same = common([](CSensor* s) { return As<CSeTime>(s) ? As<CSeTime>(s)->ticks : -1; });
        // The text buffer is a member because the row edits it after this method has returned. It
        // is shared by the time, delay and extend rows, which do not appear together. A time of 0
        // is shown as "0", and only -1 leaves the text empty.
        if (same >= 0)
            std::snprintf(sensorNumberText, sizeof sensorNumberText, "%d", same);
        else
            sensorNumberText[0] = 0;
        AddNumberInput(panel, "Time: ", kElemTicks, sensorNumberText, sizeof sensorNumberText);
        Tri loop;
        for (int32_t i = 0; i < count; ++i)
            loop.Add(As<CSeTime>(sensors.Get<CSensor>(i)) && As<CSeTime>(sensors.Get<CSensor>(i))->loop);
        AddButton(panel, WithWord("Loop: %s", loop.Word("True", "False")).c_str(), kElemLoop, loop.Next(), 0);
        initialRow([](CSensor* s) { return As<CSeTime>(s) ? As<CSeTime>(s)->initialOutput : 0u; });
        break;
    }
    case kSensorSpawn: {
        // Starts at 1 and is cleared by the first tracker without a spawner; after that it stays
        // 0.
        uint32_t all = 1;
        for (int32_t i = 0; i < count; ++i)
            all &= As<CSeSpawn>(sensors.Get<CSensor>(i)) && As<CSeSpawn>(sensors.Get<CSensor>(i))->GetSpawnerId() != 0
                       ? 1u
                       : 0u;
        AddSpawnerRow(panel, all);
        const int32_t mode = common([](CSensor* s) { return As<CSeSpawn>(s) ? int32_t(As<CSeSpawn>(s)->mode) : -1; });
        AddChoice(panel, mode >= 0 ? ("Setting: " + GetSpawnTrackerModeName(mode)).c_str() : "Setting:",
                  kElemTrackerModeChoice, mode);
        break;
    }
    case kSensorLogAnd:
    case kSensorLogOr:
        // The slots are 0 and 1, but the labels count them as 1 and 2.
        for (int32_t input = 0; input < 2; ++input) {
            std::snprintf(text, sizeof text, "Set Input %d", input + 1);
            AddInputRow(panel, text, uint32_t(input), kPropsToolSensor, linked(input));
        }
        break;
    // These gates read the single slot 0 and differ only in the rows after it: the detector adds
    // its flank, delay and extender add a number, and the inverter adds nothing.
    case kSensorLogNot:
    case kSensorLogChangeDetector:
    case kSensorLogDelay:
    case kSensorLogExtender:
        AddInputRow(panel, "Set Input", 0, kPropsToolSensor, linked(0));
        if (type == kSensorLogChangeDetector) {
            const int32_t flank = common([](CSensor* s) {
                return As<CSeLogChangeDetector>(s) ? int32_t(As<CSeLogChangeDetector>(s)->GetMode()) : -1;
            });
            AddChoice(panel, ("Flank Setting: " + (flank >= 0 ? GetFlankName(flank) : std::string())).c_str(),
                      kElemFlankChoice, flank);
        } else if (type == kSensorLogDelay || type == kSensorLogExtender) {
            char* buffer = sensorNumberText;
            // The type is captured because the two gates keep their number in different fields.
            // Sensors with different numbers leave the text empty.
            const int32_t same = common([type](CSensor* s) {
                if (type == kSensorLogDelay)
                    return As<CSeLogDelay>(s) ? As<CSeLogDelay>(s)->delay : -1;
                return As<CSeLogExtender>(s) ? As<CSeLogExtender>(s)->duration : -1;
            });
            if (same >= 0)
                std::snprintf(buffer, sizeof sensorNumberText, "%d", same);
            else
                buffer[0] = 0;
            AddNumberInput(panel, type == kSensorLogDelay ? "Delay: " : "Extend: ",
                           type == kSensorLogDelay ? kElemDelay : kElemExtend, buffer, sizeof sensorNumberText);
            if (type == kSensorLogDelay)
                initialRow([](CSensor* s) { return As<CSeLogDelay>(s) ? As<CSeLogDelay>(s)->initialState : 0u; });
        }
        break;
    case kSensorLogSwitch:
        // The on input is slot 1 and the off input slot 0, so the rows run against the slot order.
        // Swapping the numbers would connect the wrong side of the switch.
        AddInputRow(panel, "Set On Input", 1, kPropsToolSensor, linked(1));
        AddInputRow(panel, "Set Off Input", 0, kPropsToolSensor, linked(0));
        initialRow([](CSensor* s) { return As<CSeLogSwitch>(s) ? As<CSeLogSwitch>(s)->GetInitialState() : 0u; });
        break;
    default:
        break;
    }
    // The sensor tool kind sends the rename to the selected sensors and not to the entities.
    AddNameRow(panel, kPropsToolSensor, nameText, count == 1 ? sensors.Get<CSensor>(0)->scriptName.c_str() : "");
    EndPropertyMenu(panel);
}

// Builds the wall menu from values the caller has already worked out; the flags decide which
// buttons are enabled. Buttons that do not apply remain in place but disabled, so the rows keep
// their positions.
void CLeGui::ShowHullMenu(const HullMenuInput& input) {
    const std::string title =
        input.commonPreset ? PresetTitle(*input.commonPreset, input.count) : Title("Mixed Walls", input.count);
    CMenuPanel* panel = BeginPropertyMenu(title.c_str());
    if (!panel)
        return;
    // Category 1 with the wall type limits the choice to plain wall presets.
    AddSelectPresetItem(panel, 0, input.commonPreset, 1, 1, kElementWall);
    if (input.commonPreset) {
        AddMutatePresetItem(panel, input.commonPreset);
        AddMutationCommandsItem(panel, input.commonPreset);
    }
    AddButton(panel, input.touchedWalls > 1 ? "Select Entire Walls" : "Select Entire Wall", kElemSelectEntireWall, 0,
              input.partial ? 0 : 1);
    AddButton(panel, "Insert", kElemInsertNode, 0, 0);
    // The plural starts at four selected nodes; the label does not affect the action.
    AddButton(panel, input.count < 4 ? "Create Door" : "Create Doors", kElemCreateDoors, 0, input.doorFlag ? 0 : 1);
    AddButton(panel, "Merge Nodes", kElemMergeNodes, 0, input.mergeFlag ? 0 : 1);
    // Hole assignment: "Select Hull" asks for the wall the selected ones are cut into.
    holesOffered = input.touchedWalls > 0 ? 1 : 0;
    // holesOffered has to be set after BeginPropertyMenu, which resets it, and it also decides
    // whether this row is enabled.
    AddEditorItem(panel, {"Make Hole", kItemSubPage, kElemHoleMode, 0, 0, 0, kEditorHoleKey, kLePageSelectHull,
                          holesOffered ? 0u : 1u, 0});
    AddPropertyRows(panel, input.propertySource);
    EndPropertyMenu(panel);
    // Comes last because BeginPropertyMenu may have taken the hole key out of the hint line; this
    // brings the line in step with the new value.
    RefreshHoleHint(*this);
}

void CLeGui::ShowPresetPanel(const PresetPanelInput& input) {
    CPreset* preset = input.preset;
    CMenuPanel* panel = Panel(kSlotPresetEditorList);
    if (!preset || !panel)
        return;
    // The property panel gives way to the preset panel, so its pages are closed and the panel is
    // hidden before the new rows are made.
    ClosePropertyMenus(0);
    if (CMenuPanel* properties = Panel(kSlotPropertyPanel))
        properties->Hide();
    panel->DeleteItems();
    const bool mutation = preset->IsMutation() != 0;
    AddButton(panel, input.showOnly ? "Show Preset" : mutation ? "Mutate Preset" : "Edit Preset", 0, 0, 0);
    // A mutation goes by its base's name, so it gets a fixed line with a star. The same plain line
    // is used when the preset cannot be edited or no buffer was given.
    if (input.editable && !mutation && input.nameBuffer) {
        AddTextInput(panel, "Name: ", kElemPresetName, 0, input.nameBuffer, kPresetNameLimit, kPresetNameFilter);
    } else {
        char text[96];
        std::snprintf(text, sizeof text, mutation ? "Name: %s*" : "Name: %s", mutation ? preset->baseName : preset->name);
        AddLine(panel, text);
    }
    char group[96];
    // A group the preset's element lacks (another preset was opened) shows all.
    if (input.shownGroup > 0 && (!preset->holder || !preset->holder->GetGroupName(input.shownGroup, group, sizeof group)))
        propertyGroup = 0;
    // Group numbers run from 1 to 5, and a number without a name is skipped. The button passes the
    // group's number and not its place in the panel, so gaps do no harm.
    for (int32_t g = 1; preset->holder && g <= 5; ++g)
        if (preset->holder->GetGroupName(g, group, sizeof group))
            AddButton(panel, group, kElemPropertyGroup, g, 0);
    char shown[128] = "Show: All";
    if (input.shownGroup > 0 && preset->holder && preset->holder->GetGroupName(input.shownGroup, group, sizeof group))
        std::snprintf(shown, sizeof shown, "Show: %s", group);
    AddEditorItem(panel, {shown, kItemSubPage, kElemShowGroup, 0, 0, 0, 0, kLePageShowPreset, 0, 0});
    // Zero stands for no restriction to a group, and negative values are brought to it before the
    // conversion to unsigned.
    const uint32_t shownGroup = uint32_t(input.shownGroup > 0 ? input.shownGroup : 0);
    // An editable preset gets rows that can be changed, and otherwise the same group of properties
    // is listed for reading.
    if (input.editable)
        AddPropertyRows(panel, preset->holder, -1, 0, shownGroup);
    else
        ListProperties(panel, preset->holder, kPropertyListPreset, 0, shownGroup, 0);
    // Opened from the preset page, the button leads back there; otherwise it closes the preset
    // menus. The two cases use different element ids.
    AddEditorItem(
        panel, {input.fromPage ? "Back" : "Close", kItemCloseButton,
                input.fromPage ? kElemPresetEditorBack : kElemClosePresets, input.fromPage ? 1 : 0, 0, 0, 0, 0, 0, 1});
    RefillEditorPanel(panel);
    BuildElementExtraPanel(preset);
}

void CLeGui::FillGroupChoices() {
    CMenuPage* page = pages[kLePageShowPreset];
    // The page or its panel may not exist yet, and then nothing is filled.
    CMenuPanel* list = page && page->panels->GetCount() > 0 ? page->panels->Get<CMenuPanel>(0) : nullptr;
    if (!list)
        return;
    list->DeleteItems();
    // Each row closes the page and chooses its group (element 43, as the
    // preset editor's own group rows).
    CMenuItem* all = AddEditorItem(list, {"All", kItemButton, kElemPropertyGroup, 0, 0, 0, 0, 0, 0, 1});
    all->desc.selected = propertyGroup == 0 ? 1 : 0;
    // Without an edited preset the list holds "All" alone.
    const CPreset* preset = owner ? owner->EditedPreset() : nullptr;
    char group[96];
    // Starts at 1 for the "All" row, so three named groups give 4 rows and a height of four row
    // heights plus the margin, and nothing has to scroll.
    int32_t rows = 1;
    for (int32_t g = 1; preset && preset->holder && g <= 5; ++g)
        if (preset->holder->GetGroupName(g, group, sizeof group)) {
            // Marks the group now shown, so exactly one row is selected as long as propertyGroup
            // names an existing group or 0.
            CMenuItem* row = AddEditorItem(list, {group, kItemButton, kElemPropertyGroup, g, 0, 0, 0, 0, 0, 1});
            row->desc.selected = propertyGroup == uint32_t(g) ? 1 : 0;
            ++rows;
        }
    list->desc.visibleRows = uint32_t(rows);
    list->desc.size.y = float(rows) * column.rowHeight + kEditorPanelMargin;
    RefillEditorPanel(list);
}
