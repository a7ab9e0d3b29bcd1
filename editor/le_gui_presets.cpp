/*
 * Builds the level editor's menu rows, pages and dialogs for element properties and presets. A
 * walk over an element's properties hands each accepted descriptor to one row builder, which picks
 * a text field, a toggle, a plain line or a button opening the page of choices. That page learns
 * its kind, value and bound from its caller, and finds the current name of a text choice in the
 * per-property text buffers the row builder filled, so rows must be built before their choice
 * page. Preset lists, the removal question, mutation commands and limit messages refill existing
 * panels, and rows refer to presets and scripts by index, so those arrays must keep their order
 * while such rows are shown.
 */
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "editor/le_element_ids.h"
#include "editor/le_entity.h"
#include "editor/le_gui.h"
#include "editor/le_gui_build.h"
#include "editor/le_hull.h"
#include "editor/le_page_ids.h"
#include "editor/le_sensor.h"
#include "editor/level_editor.h"
#include "elements/element_types.h"
#include "elements/hull_style.h"
#include "elements/labels.h"
#include "elements/preset.h"
#include "elements/presetable_element.h"
#include "elements/property_kinds.h"
#include "engine/gui/menu.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_page.h"
#include "engine/gui/menu_panel.h"
#include "files/game_colours.h"
#include "files/game_values.h"
#include "files/value_texts.h"
#include "game/levelstate.h"
#include "platform/input/latin1_text.h"
#include "platform/os/files.h"

namespace lepresets {

// Subtracted from each text colour channel, while the two shades below multiply the background. A
// row that is both odd and the start of a group ends at 0.85 * 0.7 = 0.595 of its colour.
constexpr float kReadOnlyDarker = 0.215f;
constexpr float kOddRowShade = 0.85f;
constexpr float kGroupShade = 0.7f;
constexpr uint32_t kFilterAny = 0, kFilterLetters = 3, kFilterDigits = 1, kFilterSigned = 2;
constexpr uint32_t kFilterFraction = 8, kFilterSignedFraction = 9;
// With the 8 columns below, 96 colours fill exactly 12 rows.
constexpr int32_t kPaletteColours = 96;
constexpr int32_t kPaletteColumns = 8;
// Counted in Latin-1 bytes after conversion, extension included, because the check runs on the
// converted file name.
constexpr int32_t kScriptNameLimit = 63;
constexpr int32_t kNamedColours = 15;
constexpr int32_t kMaterials = 9;
// The hull styles one walks into or through, and the solid ones.
constexpr int32_t kObstacleStyles[] = {0, 1, 2, 4, 8};
// Together with the obstacle styles this covers 0 to 8 once each. A style added to neither array
// is not offered by the choice page.
constexpr int32_t kFieldStyles[] = {3, 5, 6, 7};

// "%g" of a value the describer gives as f32, widened exactly.
std::string Number(float value) {
    // "%g" keeps six significant digits, so 48 characters hold even a negative value with an
    // exponent.
    char text[48];
    std::snprintf(text, sizeof text, "%g", double(value));
    return text;
}

// An infinity counts as whole, a NaN does not, since it never equals itself.
bool Whole(float value) { return std::nearbyint(double(value)) == double(value); }

// The characters a number input takes: a minus only when the range reaches
// below 0, one decimal point only when the range is fractional.
uint32_t NumberFilter(const PropertyDescriptor& d) {
    // Only the bounds decide, not the current value: 0 to 10 takes digits, 0 to 2.5 a fraction, -1
    // to 1 signed whole numbers, -0.5 to 1 signed fractions.
    const bool fraction = !Whole(d.minimum) || !Whole(d.maximum);
    if (d.minimum >= 0.0f)
        return fraction ? kFilterFraction : kFilterDigits;
    return fraction ? kFilterSignedFraction : kFilterSigned;
}

// Gives the item a private copy of its panel's style, once. Every colour change below goes through
// here first; a second call leaves earlier changes alone, so tints and shades can be combined.
void OwnStyle(CMenuItem* item) {
    if (item->desc.style.ownStyle)
        return;
    item->desc.style = item->panel->desc.style;
    // Set after the copy, because the assignment above also brings in the panel's own flag.
    item->desc.style.ownStyle = 1;
}

void TextColour(CMenuItem* item, float r, float g, float b) {
    OwnStyle(item);
    item->desc.style.textColour[0] = r;
    item->desc.style.textColour[1] = g;
    item->desc.style.textColour[2] = b;
    item->desc.style.textColour[3] = 1.0f;
}

// Works on whatever text colour the item has by now, so a tint must be applied before it. Channels
// stop at 0: 0.1 becomes 0, not -0.115. Alpha stays as it is.
void Darker(CMenuItem* item) {
    OwnStyle(item);
    for (int32_t i = 0; i < 3; ++i)
        item->desc.style.textColour[i] = std::fmax(0.0f, item->desc.style.textColour[i] - kReadOnlyDarker);
}

// Multiplies the background colour in place, so repeated calls add up; alpha is not touched.
void Shade(CMenuItem* item, float factor) {
    OwnStyle(item);
    for (int32_t i = 0; i < 3; ++i)
        item->desc.style.colour[i] *= factor;
}

// Stores the raw bits of three floats in event words 3 to 5, not converted integers. Whoever reads
// them has to copy the bits back into a float, the page number included.
void CarryValues(CMenuItem* item, float value, float maximum, int32_t page) {
    const float page32 = float(page);
    std::memcpy(&item->desc.event.words[3], &value, sizeof value);
    std::memcpy(&item->desc.event.words[4], &maximum, sizeof maximum);
    std::memcpy(&item->desc.event.words[5], &page32, sizeof page32);
}

int32_t Round(float value) {
    // NaN, infinities and values beyond two thousand million give -1, because casting them to
    // int32_t would be undefined. The result cannot be told from a real -1.
    if (!std::isfinite(value) || value < -2.0e9f || value > 2.0e9f)
        return -1;
    // In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    return int32_t(std::nearbyint(double(value)));
}

// The value's label for the item of a choice kind.
std::string ChoiceText(const PropertyDescriptor& d) {
    const int32_t value = Round(d.value);
    switch (d.kind) {
    case kPropertyHiddenText:
    case kPropertyObjectName: {
        const std::string text(d.GetText());
        // An empty name is shown as "None" in the row only; the text buffer itself stays empty.
        return text.empty() ? "None" : text;
    }
    case kPropertyWallGeometry:
        return GetHullStyleName(value);
    case kPropertySong:
        return GetMusicTrackName(value);
    case kPropertyMusicTransition:
        return GetMusicTransitionName(value);
    // A palette colour has no words. Its row tints the text instead, and its page paints the
    // cells.
    case kPropertyPaletteColour:
        return {};
    default:
        return GetPropertyChoiceLabel(d.kind, d.value);
    }
}

// Kinds for which the choice page is not built. The second test is a numeric range, so the heading
// and read-only kinds have to stay next to each other in the enumeration.
bool OpensNoList(uint32_t kind) { return kind == kPropertyUnused27 || (kind >= kPropertyHeading && kind <= kPropertyReadOnlyValue3); }

}  // namespace lepresets

using namespace lepresets;

// --- Which values a choice kind offers ----------------------------------

// The list positions of a kind's page, mapped to values; maximum bounds
// kind 18, material the colours of kind 34.
static std::vector<int32_t> PropertyChoiceValues(uint32_t kind, float maximum, uint32_t material) {
    // The order in which values are pushed is the order of the rows on the choice page. A kind
    // without a case yields an empty list, and so nothing to offer.
    std::vector<int32_t> values;
    auto range = [&](int32_t first, int32_t last) {
        for (int32_t v = first; v <= last; ++v)
            values.push_back(v);
    };
    switch (kind) {
    case kPropertySpawnerType: range(0, 3); break;
    case kPropertyBodyGraphic:
    case kPropertyPartGraphic:
        // Graphics 0 to 11 are candidates, and each kind keeps only those its own test accepts, so
        // the list may have gaps.
        for (int32_t g = 0; g <= 11; ++g)
            if (kind == kPropertyBodyGraphic ? IsBodyGraphic(g) : IsPartGraphic(g))
                values.push_back(g);
        break;
    case kPropertyCondition:
        // The loop counts list positions, not values; GetConditionListValue decides which
        // condition stands at each of the 13 places.
        for (int32_t p = 0; p <= 12; ++p)
            values.push_back(GetConditionListValue(p));
        break;
    case kPropertyOperator: range(0, 2); break;
    case kPropertyScope: range(0, 1); break;
    case kPropertyAction: range(0, 8); break;
    case kPropertyTarget: range(0, 6); break;
    case kPropertyAreaAround: range(0, 3); break;
    case kPropertyTrailGraphic: range(0, 0); break;
    case kPropertyShotKind: range(0, 2); break;
    case kPropertyShootStyle: {
        // Values run from -1 to one below the maximum: a maximum of 5 offers -1 to 4, a maximum of
        // 0 only -1. An unusable maximum rounds to -1, which makes the range empty. The cap at
        // 4095 stops a huge maximum from building a huge list.
        const int32_t end = Round(maximum);
        range(-1, end > 4096 ? 4095 : end - 1);
        break;
    }
    case kPropertyBaseDirection:
    case kPropertyProjectileGraphic:
    case kPropertyShootLocation:
    case kPropertyLedShape:
    case kPropertyBarrel:
    case kPropertyProximity: range(0, 1); break;
    case kPropertyPaletteColour: range(0, kPaletteColours - 1); break;
    case kPropertyOffStyle:
    case kPropertyPlantSize:
    case kPropertyAlignment:
    case kPropertyOutcome: range(0, 2); break;
    case kPropertySong: range(0, 10); break;
    case kPropertyMusicTransition: range(1, 4); break;  // 0 has no label
    case kPropertyBonus: range(0, 3); break;
    case kPropertyWallGeometry:
        // Obstacles first, then fields, matching the two headed groups on the choice page.
        values.assign(std::begin(kObstacleStyles), std::end(kObstacleStyles));
        values.insert(values.end(), std::begin(kFieldStyles), std::end(kFieldStyles));
        break;
    case kPropertyMaterial: range(0, kMaterials - 1); break;
    case kPropertyNamedColour:
        // Which colours exist depends on the material, so the same colour number can be offered
        // for one material and refused for another.
        for (int32_t c = 0; c < kNamedColours; ++c)
            if (IsHullVariantAllowed(int32_t(material), c))
                values.push_back(c);
        break;
    default: break;
    }
    return values;
}

static std::string PropertyChoiceLabel(uint32_t kind, int32_t value) {
    // A descriptor with just kind and value filled in, so that list rows and property rows take
    // their wording from the same ChoiceText.
    PropertyDescriptor d{};
    d.kind = kind;
    d.value = float(value);
    return ChoiceText(d);
}

// Tells whether a value could be picked in the editor. It follows the choice page: a value in
// range but without a label has no row there and is refused here. Palette colours are exempt,
// since their label is empty by design, and check boxes take 0 or 1 without having a page.
bool IsOfferedPropertyValue(uint32_t kind, int32_t value, float maximum, uint32_t material) {
    if (kind == kPropertyCheckBox || kind == kPropertyCheckBoxLabel)
        return value == 0 || value == 1;
    for (int32_t v : PropertyChoiceValues(kind, maximum, material))
        if (v == value)
            return kind == kPropertyPaletteColour || !PropertyChoiceLabel(kind, v).empty();
    return false;
}

// --- Property items -----------------------------------------------------

char* CLeGui::PropertyText(int32_t index) {
    if (index < 0 || index >= kMaxPropertyIndex)
        return nullptr;
    // Buffers are made on first use. Growing the vector moves only the pointers, not the character
    // arrays, so an address already given to a text input stays valid.
    if (size_t(index) >= propertyTexts.size())
        propertyTexts.resize(size_t(index) + 1);
    if (!propertyTexts[size_t(index)]) {
        // One byte more than kPropertyTextSize, for the terminator.
        propertyTexts[size_t(index)] = std::make_unique<char[]>(kPropertyTextSize + 1);
        propertyTexts[size_t(index)][0] = 0;
    }
    return propertyTexts[size_t(index)].get();
}

// The reading counterpart of PropertyText: it creates nothing and gives null when no row has asked
// for that index yet, so callers test the result before comparing.
const char* CLeGui::PropertyTextOf(int32_t index) const {
    if (index < 0 || size_t(index) >= propertyTexts.size())
        return nullptr;
    return propertyTexts[size_t(index)].get();
}

// Turns one described property into one menu row and returns it, or null when no row was made.
// Callers advance their row counter only on a non-null result, which keeps the striping regular.
CMenuItem* CLeGui::AddPropertyItem(CMenuPanel* panel, const PropertyDescriptor& d, const PropertyItemPlace& place) {
    if (!panel)
        return nullptr;
    const uint32_t kind = d.kind;
    // Headings are left out of read-only lists.
    if (place.readOnly && kind == kPropertyHeading)
        return nullptr;
    // When the value differs, the row keeps its label but shows no value, and a text input starts
    // out empty.
    const bool showValue = !place.differs;
    char text[256];
    CMenuItem* item = nullptr;
    auto line = [&](const char* caption) {
        return AddEditorItem(panel, {caption, kItemTextLine, 0, 0, 0, 0, 0, 0, place.disabled, 0});
    };
    auto input = [&](const char* label, const std::string& value, uint32_t filter) -> CMenuItem* {
        char* buffer = PropertyText(place.index);
        if (!buffer)
            return nullptr;
        // Cuts the value to kPropertyTextSize characters. The buffer is written for read-only rows
        // too, so listing a property replaces the text held for its index.
        std::snprintf(buffer, kPropertyTextSize + 1, "%s", showValue ? value.c_str() : "");
        if (place.readOnly) {
            // label may be text itself
            const std::string caption = std::string(label) + buffer;
            return line(caption.c_str());
        }
        // Assembled by hand rather than through AddEditorItem because a text input also needs its
        // buffer, size and character filter.
        MenuItemDesc desc;
        std::snprintf(desc.text, sizeof desc.text, "%s", label);
        desc.kind = kItemTextInput;
        desc.event.actionCode = kElemPropertyValue;
        desc.event.parameter = uint32_t(place.index);
        desc.event.words[0] = uint32_t(place.mode);
        desc.event.words[1] = kind;
        // The item holds the property's own buffer, not a copy. Two inputs for the same index
        // would therefore share one text.
        desc.inputBuffer = buffer;
        desc.inputSize = uint32_t(kPropertyTextSize);
        desc.inputClass = filter;
        desc.labelPrefix = 1;
        desc.disabled = place.disabled;
        CMenuItem* made = new CMenuItem(desc, panel);
        panel->AddItem(made);
        return made;
    };
    switch (kind) {
    case kPropertyText:
    case kPropertyTextSecondMode: {
        std::snprintf(text, sizeof text, "%s: ", d.label);
        item = input(text, std::string(d.GetText()), kind == kPropertyText ? kFilterAny : kFilterLetters);
        break;
    }
    case kPropertyNumber: {
        const std::string low = Number(d.minimum), high = Number(d.maximum);
        // The mark follows both bounds: label "Speed", 0 to 100 and mark '%' give "Speed (0% to
        // 100%): ".
        if (d.unitMark)
            std::snprintf(text, sizeof text, "%s (%s%c to %s%c): ", d.label, low.c_str(), d.unitMark, high.c_str(),
                          d.unitMark);
        else
            std::snprintf(text, sizeof text, "%s (%s to %s): ", d.label, low.c_str(), high.c_str());
        item = input(text, Number(d.value), NumberFilter(d));
        break;
    }
    case kPropertyCheckBox:
    case kPropertyCheckBoxLabel: {
        const bool on = d.value != 0.0f;
        if (kind == kPropertyCheckBox)
            std::snprintf(text, sizeof text, "%s: %s", d.label, showValue ? (on ? "True" : "False") : "");
        else
            std::snprintf(text, sizeof text, "%s", d.label);
        if (place.readOnly) {
            item = line(text);
        } else {
            // The event carries the value the click should set, the opposite of the present one: 0
            // when the box is on, 1 when it is off.
            item = AddEditorItem(panel, {text, kItemButton, kElemPropertyCheck, place.index, place.mode, on ? 0 : 1, 0,
                                         0, place.disabled, 0});
            // Only the label-only kind shows its state by being selected; the other kind already
            // says True or False in its text.
            item->desc.selected = kind == kPropertyCheckBoxLabel && on && showValue ? 1 : 0;
        }
        break;
    }
    case kPropertyHeading:
        item = AddEditorItem(panel, {d.label, kItemButton, 0, 0, 0, 0, 0, 0, place.disabled, 0});
        break;
    case kPropertyReadOnlyValue:
    case kPropertyReadOnlyValue2:
    case kPropertyReadOnlyValue3:
        // The label is the entire text of these rows; the value is not printed.
        item = line(d.label);
        break;
    case kPropertyReadOnlyLabel:
        // Two decimals always, so 1.5 reads "1.50", unlike the "%g" form used for inputs.
        std::snprintf(text, sizeof text, "%s: %.2f", d.label, double(d.value));
        item = line(text);
        break;
    case kPropertyUnused27:
        std::snprintf(text, sizeof text, "%s: %s", d.label, showValue ? Number(d.value).c_str() : "");
        item = line(text);
        break;
    default: {
        // The current name of a named choice, for its page to mark.
        if (kind == kPropertyHiddenText || kind == kPropertyObjectName)
            if (char* buffer = PropertyText(place.index))
                std::snprintf(buffer, kPropertyTextSize + 1, "%s", showValue ? std::string(d.GetText()).c_str() : "");
        // The remaining kinds are choices: label and current value in a row that opens the
        // parameter page, or a plain line when read-only.
        const std::string value = showValue ? ChoiceText(d) : std::string();
        std::snprintf(text, sizeof text, "%s: %s", d.label, value.c_str());
        if (place.readOnly) {
            item = line(text);
        } else {
            item = AddEditorItem(panel, {text, kItemSubPage, kElemOpenChoice, place.index, place.mode, int32_t(kind), 0,
                                         kLePageParameterMenu, place.disabled, 0});
            // A named colour sends its companion value in place of the maximum, because the choice
            // page reads the material from there, both for its title and to select the allowed
            // colours.
            CarryValues(item, d.value, kind == kPropertyNamedColour ? float(d.companionValue) : d.maximum,
                        place.returnPage);
        }
        // Shows the colour through the text itself. It comes before the darkening below, so a
        // read-only row shows a darker form of the same colour.
        if (kind == kPropertyPaletteColour && showValue) {
            const Rgba colour = GetTeamColor(Round(d.value));
            TextColour(item, colour.r, colour.g, colour.b);
        }
        break;
    }
    }
    if (!item)
        return nullptr;
    // The three read-only value kinds keep their normal text colour even in a read-only list.
    if (place.readOnly && !(kind >= kPropertyReadOnlyValue && kind <= kPropertyReadOnlyValue3))
        Darker(item);
    // Rows count from 0, so the second, fourth and following even-placed rows are shaded.
    if (place.row % 2 == 1)
        Shade(item, kOddRowShade);
    if (place.newGroup)
        Shade(item, kGroupShade);
    return item;
}

// Walks the element's properties: those that apply, pass the filter and the
// group, each with its index, the group-start mark and its row.
template <typename Each>
static void WalkProperties(CPresetableElement* element, int32_t filter, uint32_t ownerGroup, int32_t onlyIndex,
                           Each each) {
    if (!element)
        return;
    uint32_t lastGroup = 0;
    bool first = true;
    // An absent answer ends the walk, whereas a property that merely does not apply is skipped.
    // Indices must therefore run without holes up to the first absent one.
    for (int32_t i = 0; i < kMaxPropertyIndex; ++i) {
        const uint32_t answer = element->DescribeProperty(i, 1, kPropertyTextSize);
        if (answer == kPropertyAbsent)
            break;
        if (answer != kPropertyApplies || (onlyIndex >= 0 && i != onlyIndex))
            continue;
        // Copied out of the global that the description call fills, so the callback works on
        // values a later description cannot change.
        const PropertyDescriptor d = g_PropertyDescriptor;
        // The preset filter keeps descriptors with flag 1, the element filter those with flag 0;
        // any other filter value lets both through.
        if ((filter == kPropertyListPreset && d.flag != 1) || (filter == kPropertyListElement && d.flag != 0))
            continue;
        if (ownerGroup > 0 && d.group != ownerGroup)
            continue;
        // Compared with the last property that passed, not the last one described. Groups 1, 1, 2
        // give false, false, true, and the first accepted property never starts a group, so a walk
        // for a single index never reports one.
        const bool newGroup = !first && d.group != lastGroup;
        first = false;
        lastGroup = d.group;
        each(i, d, newGroup);
    }
}

int32_t CLeGui::ListProperties(CMenuPanel* panel, CPresetableElement* element, int32_t filter, int32_t mode,
                               uint32_t ownerGroup, int32_t firstRow) {
    // Starting at a given row and returning the next free one lets a caller put several lists in
    // one panel with the stripes running on.
    int32_t row = firstRow;
    WalkProperties(element, filter, ownerGroup, -1, [&](int32_t index, const PropertyDescriptor& d, bool newGroup) {
        PropertyItemPlace place;
        place.index = index;
        place.mode = mode;
        place.row = row;
        // Every row here is for reading only, so text properties become plain lines instead of
        // inputs.
        place.readOnly = 1;
        place.newGroup = newGroup ? 1 : 0;
        if (AddPropertyItem(panel, d, place))
            ++row;
    });
    return row;
}

void CLeGui::AddPropertyRows(CMenuPanel* panel, CPresetableElement* element, int32_t index, int32_t mode,
                             uint32_t group) {
    int32_t row = 0;
    // Mode 0 shows just the properties with the preset flag, other modes show all of them. A
    // negative index means no restriction; otherwise a single property is added, and it lands on
    // row 0.
    WalkProperties(element, mode == 0 ? kPropertyListPreset : kPropertyListAll, group, index, [&](int32_t i, const PropertyDescriptor& d, bool newGroup) {
        PropertyItemPlace place;
        place.index = i;
        place.mode = mode;
        place.row = row;
        place.newGroup = newGroup ? 1 : 0;
        // Differences are asked for in mode 1 alone; in other modes the value is always shown.
        place.differs = mode == 1 && PropertyDiffers(i) ? 1 : 0;
        if (AddPropertyItem(panel, d, place))
            ++row;
    });
}

// --- The property choice page -------------------------------------------

static const char* PropertyChoiceTitle(uint32_t kind) {
    // Kinds without a title get an empty header. The named colour is among them here, and its
    // title is composed by the page builder from the material.
    switch (kind) {
    case kPropertyHiddenText: return "Scripts";
    case kPropertySpawnerType: return "Spawner Types";
    case kPropertyObjectName: return "Enemies";
    case kPropertyBodyGraphic:
    case kPropertyPartGraphic: return "Graphics";
    case kPropertyCondition: return "Condition";
    case kPropertyOperator: return "Operator";
    case kPropertyScope: return "Scope";
    case kPropertyAction: return "Action";
    case kPropertyTarget: return "Target";
    case kPropertyAreaAround: return "Area Around";
    case kPropertyTrailGraphic: return "Trail Graphic";
    case kPropertyShotKind:
    case kPropertyShootStyle: return "Shoot Style";
    case kPropertyBaseDirection: return "Base Direction";
    case kPropertyProjectileGraphic: return "Projectile Graphic";
    case kPropertyShootLocation: return "Shoot Location";
    case kPropertyLedShape: return "Shape";
    case kPropertyOffStyle: return "Off Style";
    case kPropertyPlantSize: return "Plant Size";
    case kPropertyAlignment: return "Alignment";
    case kPropertySong: return "Song";
    case kPropertyMusicTransition: return "Transition";
    case kPropertyBarrel: return "Barrel";
    case kPropertyBonus: return "Bonus";
    case kPropertyMaterial: return "Material";
    case kPropertyProximity: return "Proximity";
    case kPropertyOutcome: return "Outcome";
    default: return "";
    }
}

// Refills the shared parameter page for one property kind, marks the row of the current value and
// opens the page. The panels are emptied only after all checks, so a refused call leaves the page
// as it was.
void CLeGui::BuildPropertyChoicePage(uint32_t kind, float value, float maximum, int32_t mode) {
    CMenuPage* page = pages[kLePageParameterMenu];
    if (!page || page->panels->GetCount() < 2 || OpensNoList(kind) || kind >= kPropertyKindCount)
        return;
    CMenuPanel* list = page->panels->Get<CMenuPanel>(0);
    CMenuPanel* back = page->panels->Get<CMenuPanel>(1);
    list->DeleteItems();
    back->DeleteItems();
    // Kept in the object because the rows carry a value or index and the mode, but not the kind.
    propertyChoiceKind = kind;
    const int32_t current = Round(value);
    int32_t marked = -1;
    // Travels in each row's event in the slot otherwise used for the maximum (word 4); 0 stands
    // for no requested page.
    const float pageBack = currentPageRequest > 0 ? float(currentPageRequest) : 0.0f;
    auto add = [&](const std::string& caption, int32_t id, int32_t p1, bool isCurrent) {
        CMenuItem* item = AddEditorItem(list, {caption.c_str(), kItemCloseButton, id, p1, mode, 0, 0, 0, 0, 1});
        CarryValues(item, 0.0f, pageBack, 0);
        if (isCurrent) {
            item->desc.selected = 1;
            // A position among the items, headings included, not a value. For wall style 3 it is
            // 7: a heading, five obstacles and the second heading come before it.
            marked = list->items->GetCount() - 1;
        }
        return item;
    };
    std::string title = PropertyChoiceTitle(kind);
    // For this kind the maximum holds the material, as packed by AddPropertyItem.
    if (kind == kPropertyNamedColour)
        title = GetMaterialName(Round(maximum)) + " Color";
    std::snprintf(list->desc.header, sizeof list->desc.header, "%s", title.c_str());
    // Reset on each build, because the palette leaves the same panel with 8 columns.
    list->desc.columns = 1;

    if (kind == kPropertyHiddenText) {
        // The level folder's scripts; names the panel keeps for the rows' indices.
        for (int32_t i = 0; i < names.GetCount(); ++i)
            std::free(names.GetAt(i));
        names.RemoveAll();
        std::vector<OsFoundFile> files;
        if (owner)
            files = OsFindFiles(owner->LevelFolder() + "/*.txt");
        // The name last written for this property by its row; null when that buffer was never
        // made, in which case nothing is marked.
        const char* chosen = PropertyTextOf(currentListIndex);
        int32_t shown = 0;
        for (const OsFoundFile& found : files) {
            if (found.isDirectory)
                continue;
            // Counts files with unusable names too, so the "No scripts available." line appears
            // only when the folder has no matching file at all.
            ++shown;
            // The index the name will get if it is added. Refused files add no name, so they leave
            // no gap between rows and names.
            const int32_t at = names.GetCount();
            uint8_t narrow[kItemTextLength] = {};
            bool latin1 = false;
            const int32_t length =
                Utf8ToLatin1(found.name.c_str(), narrow, int32_t(sizeof narrow) - 1, &latin1);
            // A name that does not fit Latin-1 is still listed, as a disabled line, so that the
            // user sees why the script cannot be chosen.
            if (!latin1) {
                AddEditorItem(list, {"Script name unsupported.", kItemTextLine, 0, 0, 0, 0, 0, 0, 1, 0});
                continue;
            }
            const std::string file(reinterpret_cast<const char*>(narrow), size_t(length));
            // 63 bytes are accepted, 64 are refused.
            if (length > kScriptNameLimit) {
                AddEditorItem(list, {"Script name too long.", kItemTextLine, 0, 0, 0, 0, 0, 0, 1, 0});
                continue;
            }
            // The array owns this copy until the next build for scripts; the row's event holds
            // just its index.
            names.Add(strdup(file.c_str()));
            add(file, kElemChooseName, at, chosen && file == chosen);
        }
        if (shown == 0)
            AddEditorItem(list, {"No scripts available.", kItemTextLine, 0, 0, 0, 0, 0, 0, 0, 0});
    } else if (kind == kPropertyObjectName) {
        if (owner)
            for (int32_t i = 0; i < owner->presets.GetCount(); ++i) {
                const CPreset& preset = *owner->presets.Get<CPreset>(i);
                // Only category 0 presets that are not mutations can be named here. Their rows use
                // the index in the whole preset array, so the numbers may skip.
                if (GetElementCategory(preset.elementType) != 0 || preset.IsMutation())
                    continue;
                const char* chosen = PropertyTextOf(currentListIndex);
                add(preset.name, kElemChoosePreset, i, chosen && std::strcmp(chosen, preset.name) == 0);
            }
        // Also reached when there is no owner, as the list is then still empty.
        if (list->items->GetCount() == 0)
            AddEditorItem(list, {"No presets available.", kItemTextLine, 0, 0, 0, 0, 0, 0, 0, 0});
    } else if (kind == kPropertyPaletteColour) {
        list->desc.columns = kPaletteColumns;
        for (int32_t v = 0; v < kPaletteColours; ++v) {
            CMenuItem* item = add("", kElemChooseName, v, v == current);
            const Rgba colour = GetTeamColor(v);
            // Needed before the writes below, so that the cell's other style fields start as the
            // panel's and the colour belongs to this item alone.
            OwnStyle(item);
            item->desc.style.colour[0] = colour.r;
            item->desc.style.colour[1] = colour.g;
            item->desc.style.colour[2] = colour.b;
        }
    } else if (kind == kPropertyWallGeometry) {
        // Headings are plain lines without an action; they still count as items when the marked
        // position is taken.
        auto group = [&](const char* heading, const int32_t* styles, size_t count) {
            AddEditorItem(list, {heading, kItemTextLine, 0, 0, 0, 0, 0, 0, 0, 0});
            for (size_t i = 0; i < count; ++i)
                add(GetHullStyleName(styles[i]), kElemChooseName, styles[i], styles[i] == current);
        };
        group("Obstacles", kObstacleStyles, std::size(kObstacleStyles));
        group("Fields", kFieldStyles, std::size(kFieldStyles));
    } else {
        // The maximum goes in twice: as the bound for shoot styles and, rounded, as the material
        // for named colours. Each kind reads the one it needs.
        for (int32_t v : PropertyChoiceValues(kind, maximum, uint32_t(Round(maximum)))) {
            const std::string label = PropertyChoiceLabel(kind, v);
            if (!label.empty())
                add(label, kElemChooseName, v, v == current);
        }
    }
    AddEditorItem(back, {"Cancel", kItemCloseButton, 0, 0, 0, 0, 0, 0, 0, 1});
    // Marked is -1 when no row matches the current value.
    OpenListPage(kLePageParameterMenu, list, back, marked);
}

// --- The preset window's lists ------------------------------------------

namespace lepresets {

constexpr int32_t kPresetListRows = 12;
constexpr float kPresetHeaderColour[4] = {0.325f, 0.75f, 0.975f, 1.0f};
constexpr float kEqualNamesake[3] = {0.114f, 0.95f, 0.114f};
constexpr float kDifferentNamesake[3] = {0.95f, 0.114f, 0.114f};

// 1 when the other list holds a preset of that name with equal properties,
// -1 when only different ones, 0 when none.
int32_t Namesake(const CPreset& preset, const NX_CPtrArray& other) {
    // A single equal namesake outweighs different ones: if the first match differs and the second
    // is equal, the answer is 1. The name comparison is bounded by the array size, so it does not
    // need a terminator.
    int32_t found = 0;
    for (int32_t i = 0; i < other.GetCount(); ++i) {
        const CPreset& candidate = *other.Get<CPreset>(i);
        if (std::strncmp(candidate.name, preset.name, sizeof preset.name) != 0)
            continue;
        if (candidate.CompareProperties(preset) == 1)
            return 1;
        found = -1;
    }
    return found;
}

}  // namespace lepresets

// Appends the presets of one side, grouped by category, and colours each name by how it compares
// with the other side. Side 0 is the level, side 1 the library. Existing items are kept and count
// towards the padding, so a caller wanting a fresh list empties the panel first.
void CLeGui::FillPresetList(CMenuPanel* panel, int32_t side, int32_t elementId, uint32_t markSelected,
                            uint32_t* collapsed) {
    if (!panel || !owner || (side != 0 && side != 1))
        return;
    const NX_CPtrArray& list = side == 0 ? owner->presets : owner->presetLibrary;
    const NX_CPtrArray& other = side == 0 ? owner->presetLibrary : owner->presets;
    int32_t shownPresets = 0;
    // One pass over the whole list per category gives the grouping without sorting, and keeps the
    // list's own order inside a group.
    for (int32_t category = 0; category < kLeGuiGroups; ++category) {
        bool header = false;
        for (int32_t i = 0; i < list.GetCount(); ++i) {
            const CPreset& preset = *list.Get<CPreset>(i);
            if (preset.IsMutation() || GetElementCategory(preset.elementType) != category ||
                !TypeUsesPresets(preset.elementType))
                continue;
            // Counted before the collapsed test, so closing every group does not bring up the "No
            // presets available." line.
            ++shownPresets;
            // The header is made when the first fitting preset turns up, so a category without any
            // gets none.
            if (!header) {
                header = true;
                CMenuItem* item = AddEditorItem(panel, {GetCategoryName(category).c_str(), kItemButton,
                                                        kElemPresetGroup, side, category, 0, 0, 0, 0, 0});
                TextColour(item, kPresetHeaderColour[0], kPresetHeaderColour[1], kPresetHeaderColour[2]);
                // A selected header means an open group. Without a collapsed array all groups are
                // open.
                item->desc.selected = collapsed && collapsed[category] ? 0 : 1;
            }
            if (collapsed && collapsed[category])
                continue;
            // The row carries the index in its side's list plus the side; both are needed to find
            // the preset again, and reordering the list makes shown rows point elsewhere.
            CMenuItem* item =
                AddEditorItem(panel, {preset.name, kItemButton, elementId, i, side, 0, 0, 0, 0, 0});
            item->desc.selected = markSelected && owner->IsInList(list.Get<CPreset>(i), side) ? 1 : 0;
            const int32_t namesake = Namesake(preset, other);
            if (namesake == 1)
                TextColour(item, kEqualNamesake[0], kEqualNamesake[1], kEqualNamesake[2]);
            else if (namesake == -1)
                TextColour(item, kDifferentNamesake[0], kDifferentNamesake[1], kDifferentNamesake[2]);
        }
    }
    if (shownPresets == 0)
        AddEditorItem(panel, {"No presets available.", kItemTextLine, 0, 0, 0, 0, 0, 0, 0, 0});
    const int32_t columns = panel->desc.columns > 0 ? int32_t(panel->desc.columns) : 1;
    // Fills up with blank lines to 12 rows in each column, for example 24 items with two columns.
    // Longer lists are left as they are.
    while (panel->items->GetCount() < kPresetListRows * columns) {
        CMenuItem* blank = AddEditorItem(panel, {" ", kItemTextLine, 0, 0, 0, 0, 0, 0, 0, 0});
        Darker(blank);
    }
}

// --- The preset-selection lists -----------------------------------------

uint32_t CLevelEditor::IsInList(const CPreset* preset, int32_t list) const {
    if (list != 0 && list != 1)
        return 0;
    // Compares addresses, not names, so a namesake from the other list does not count as selected.
    for (int32_t i = 0; i < presetSelection[list].GetCount(); ++i)
        if (presetSelection[list].GetAt(i) == preset)
            return 1;
    return 0;
}

int32_t CLevelEditor::GetListCount(int32_t list) const {
    return list == 0 || list == 1 ? presetSelection[list].GetCount() : 0;
}

// Answers 1 as soon as one selected preset has either no namesake in the other list or a
// comparable namesake with equal properties. It answers 0 when the selection is empty or when
// every selected preset has namesakes but none that is comparable and equal.
uint32_t CLevelEditor::HasEqualNamesake(int32_t list) const {
    if (list != 0 && list != 1)
        return 0;
    const NX_CPtrArray& other = list == 0 ? presetLibrary : presets;
    for (int32_t i = 0; i < presetSelection[list].GetCount(); ++i) {
        const CPreset& listed = *presetSelection[list].Get<CPreset>(i);
        bool named = false;
        for (int32_t k = 0; k < other.GetCount(); ++k) {
            const CPreset& candidate = *other.Get<CPreset>(k);
            if (std::strncmp(candidate.name, listed.name, sizeof listed.name) != 0)
                continue;
            named = true;
            // Properties are compared only between two entity types or two category 1 types. Any
            // other pair sharing a name still counts as a namesake, just never as an equal one.
            const bool comparable = (IsEntityType(candidate.elementType) && IsEntityType(listed.elementType)) ||
                                    (GetElementCategory(candidate.elementType) == 1 &&
                                     GetElementCategory(listed.elementType) == 1);
            // CompareProperties answers 1 for equal.
            if (comparable && candidate.CompareProperties(listed) == 1)
                return 1;
        }
        if (!named)
            return 1;
    }
    return 0;
}

void CLevelEditor::SortPresets() {
    // A bubble sort by byte value, so capitals come before small letters. Only a strictly greater
    // name is swapped, which keeps equal names in order. Pointers to presets stay good, but
    // indices held by menu rows do not.
    for (int32_t end = presets.GetCount() - 1; end > 0; --end)
        for (int32_t i = 0; i < end; ++i)
            if (std::strncmp(presets.Get<CPreset>(i)->name, presets.Get<CPreset>(i + 1)->name, kPresetNameSize) > 0)
                presets.Swap(i, i + 1);
}

void CLevelEditor::NewPreset() {
    constexpr uint32_t kFirstPresetType = 33;
    // Read before the delete below: a new preset started while another is pending takes over its
    // type.
    const uint32_t type = pendingNewPreset ? pendingNewPreset->elementType : kFirstPresetType;
    delete pendingNewPreset;
    pendingNewPreset = nullptr;
    auto taken = [&](const char* name) {
        for (int32_t i = 0; i < presets.GetCount(); ++i)
            if (std::strncmp(presets.Get<CPreset>(i)->name, name, kPresetNameSize) == 0)
                return true;
        return false;
    };
    char name[kPresetNameSize] = "New Preset";
    // Numbering starts at 2. With "New Preset" and "New Preset 2" in the level, the loop stops at
    // "New Preset 3". Library names are not looked at.
    for (int32_t n = 2; taken(name) && n < 1000000; ++n)
        std::snprintf(name, sizeof name, "New Preset %d", int(n));
    // Held apart from the level's presets, which is why the next call has to delete it.
    pendingNewPreset = new CPreset(NewPresetId(), type, name, 0);
}

// --- The removal question -----------------------------------------------

std::string PresetRemovalQuestion(int32_t selected, int32_t elements, int32_t invalid) {
    const char* plural = selected == 1 ? "" : "s";
    char text[400] = {};
    size_t used = 0;
    auto append = [&](const char* format, auto... args) {
        // snprintf returns the length it wanted to write, so after a cut-off text the count
        // reaches or passes the buffer size and later parts are skipped instead of being written
        // past the end.
        if (used < sizeof text)
            used += size_t(std::snprintf(text + used, sizeof text - used, format, args...));
    };
    // One selected preset and two elements give "This will also remove 2 elements based on the
    // selected preset or mutations of it from the level", left without a full stop so that the
    // next part can go on with the sentence.
    if (elements > 0)
        append("This will also remove %d element%s based on the selected preset%s or mutations of %s from the level",
               int(elements), elements == 1 ? "" : "s", plural, selected == 1 ? "it" : "them");
    const char* which = selected == 1 ? "the selected one" : "at least one of those selected";
    if (invalid > 0)
        append(elements > 0 ? " and make %d preset%s requiring %s invalid.\nContinue?"
                            : "This will also make %d preset%s requiring %s invalid.\nContinue?",
               int(invalid), invalid == 1 ? "" : "s", which);
    else
        append("%s", ".\nContinue?");
    return text;
}

void CLeGui::SetRemoveQuestion(int32_t selected, int32_t elements, int32_t mutationElements, int32_t invalid) {
    CMenuPage* page = pages[kLePageRemovePresets];
    if (!page || page->panels->GetCount() == 0)
        return;
    CMenuPanel* panel = page->panels->Get<CMenuPanel>(0);
    if (panel->items->GetCount() == 0)
        return;
    // Elements of the presets and of their mutations are one number in the question, whose wording
    // covers both.
    const int32_t e = elements + mutationElements;
    SetEditorItemText(panel->items->Get<CMenuItem>(0), PresetRemovalQuestion(selected, e, invalid).c_str());
    // The two-part question is longer and gets 46.5 more height. The size has to be set before the
    // refill.
    panel->desc.size.y = e > 0 && invalid > 0 ? 186.0f : 139.5f;
    RefillEditorPanel(panel);
}

// --- Mutations, the new preset's header, messages, the extra panel ------

namespace lepresets {

constexpr uint32_t kHeaderNameFilter = 0;
constexpr int32_t kHeaderRows = 10;
constexpr int32_t kRequiredRows = 8;
constexpr float kExtraRowHeight = 46.5f;

// Despite the default of 0, any panel can be asked for by index. A missing page or too short a
// panel list gives null, so callers need a single test.
CMenuPanel* FirstPanelOf(CMenuPage* page, int32_t index = 0) {
    return page && page->panels->GetCount() > index ? page->panels->Get<CMenuPanel>(index) : nullptr;
}

// Rows and height of a panel after its items changed.
void FitRows(CMenuPanel* panel, int32_t rows, float rowHeight) {
    // An empty panel still gets one row of height. Three rows of 46.5 make 139.5 plus the margin.
    // Only the description changes here; the caller has to refill or update the panel afterwards.
    panel->desc.visibleRows = uint32_t(rows < 1 ? 1 : rows);
    panel->desc.size.y = float(panel->desc.visibleRows) * rowHeight + kEditorPanelMargin;
}

}  // namespace lepresets

void CLeGui::BuildMutationCommands(const CPreset* preset) {
    CMenuPanel* panel = FirstPanelOf(pages[kLePageMutationCommands]);
    if (!panel)
        return;
    panel->DeleteItems();
    // Revert and overwrite need a base that is there and differs.
    const CPreset* base = preset && owner ? owner->FindPresetByName(preset->baseName) : nullptr;
    // The order of the tests matters, as the comparison needs both presets. A preset whose base
    // name leads back to itself also counts as having no base.
    const uint32_t noBase = !preset || !base || base == preset || base->CompareProperties(*preset) == 1 ? 1 : 0;
    AddEditorItem(panel, {"Revert Mutation", kItemButton, kElemRevertMutation, 0, 0, 0, 0, 0, noBase, 1});
    // Needs a preset but no base, so it stays available when the mutation equals its original or
    // the original is gone.
    AddEditorItem(panel, {"Create Preset", kItemButton, kElemConfirmNewPreset, 0, 0, 0, 0, 0, preset ? 0u : 1u, 1});
    AddEditorItem(panel, {"Overwrite Original", kItemButton, kElemMergePreset, 0, 0, 0, 0, 0, noBase, 1});
    AddEditorItem(panel, {"Back", kItemCloseButton, kElemMutationBack, 0, 0, 0, 0, 0, 0, 1});
    RefillEditorPanel(panel);
}

void CLeGui::BuildPresetHeader(const CPreset* preset, char* nameBuffer, uint32_t size) {
    CMenuPanel* panel = FirstPanelOf(pages[kLePageNewPreset]);
    if (!panel || !preset)
        return;
    panel->DeleteItems();
    const std::string type = "Type: " + GetElementTypeName(preset->elementType);
    AddEditorItem(panel, {type.c_str(), kItemSubPage, kElemSelectType, 0, 0, 0, 0, kLePageSelectType, 0, 0});
    if (nameBuffer && size > 0) {
        // The smaller of the caller's buffer and the preset name size, so typing can overrun
        // neither.
        const uint32_t limit = size < uint32_t(kPresetNameSize) ? size : uint32_t(kPresetNameSize);
        std::snprintf(nameBuffer, limit, "%s", preset->name);
        MenuItemDesc desc;
        std::snprintf(desc.text, sizeof desc.text, "%s", "Name: ");
        desc.kind = kItemTextInput;
        desc.event.actionCode = kElemPresetName;
        // The item keeps this pointer, so the caller's buffer has to live as long as the row does.
        desc.inputBuffer = nameBuffer;
        desc.inputSize = limit;
        desc.inputClass = kHeaderNameFilter;
        desc.labelPrefix = 1;
        panel->AddItem(new CMenuItem(desc, panel));
    }
    const int32_t count = panel->items->GetCount();
    FitRows(panel, count < kHeaderRows ? count : kHeaderRows, column.rowHeight);
    RefillEditorPanel(panel);
}

// The meaning of type follows the code: an element type for spawn and element limits, a sensor
// type for the sensor limit, unused otherwise. An unknown code gives an empty text, which the
// caller takes as nothing to show.
std::string LimitMessageText(int32_t code, uint32_t type) {
    char text[200] = {};
    switch (code) {
        case kPastePresetLimit:
            return "New Presets would exceed the maximum limit.\nThe following presets are required:";
        case kPasteSpawnLimit:
        case kPasteElementLimit: {
            // A paste refused on its count alone names no one type.
            const std::string name = GetElementTypeName(type);
            std::snprintf(text, sizeof text, "New %s would exceed the maximum limit.",
                          name.empty() ? "Elements" : name.c_str());
            return text;
        }
        case kHullReadHulls: return "New Hulls would exceed the maximum limit.";
        case kHullReadNodes: return "New Nodes would exceed the maximum limit.";
        case kPasteSensorLimit: {
            const std::string name = GetSensorTypeName(int32_t(type));
            std::snprintf(text, sizeof text, "New %s would exceed the maximum limit.",
                          name.empty() ? "Sensors" : name.c_str());
            return text;
        }
        case kToolReadLimit: return "New Doors would exceed the maximum limit.";
        case kPastePresetConflict: return "Preset import failed.\nThe following presets are required:";
        case kToolUnresolvedLink: return "Relinking all elements failed.";
        default: return {};
    }
}

// Fills and opens the limit dialog. Panel 0 holds the text, panel 1 the buttons and panel 2 the
// list of required presets. An unknown code returns before anything is changed.
void CLeGui::ShowLimitMessage(int32_t code, const NX_CPtrArray* required, uint32_t type) {
    CMenuPage* page = pages[kLePageLimitMessage];
    CMenuPanel* panel = FirstPanelOf(page);
    if (!panel)
        return;
    const std::string text = LimitMessageText(code, type);
    if (text.empty())
        return;
    panel->DeleteItems();
    AddEditorItem(panel, {text.c_str(), kItemTextLine, 0, 0, 0, 0, 0, 0, 0, 0});
    FitRows(panel, 2, column.rowHeight);
    RefillEditorPanel(panel);
    // The second panel lists what the level lacks; made once, kept empty otherwise.
    CMenuPanel* list = FirstPanelOf(page, 2);
    if (!list) {
        // The position given here is provisional, since all panels are placed anew further down.
        list = AddEditorPanel(page, "", panel->desc.position.x, panel->desc.position.y - panel->desc.size.y,
                              panel->desc.size.x, column.rowHeight, 1, 1);
    }
    list->DeleteItems();
    if ((code == kPastePresetLimit || code == kPastePresetConflict) && required && owner) {
        // The limit of 8 applies to rows actually added, so presets the level already has do not
        // use up places.
        for (int32_t i = 0; i < required->GetCount() && list->items->GetCount() < kRequiredRows; ++i) {
            const CPreset* needed = required->Get<CPreset>(i);
            if (!needed || owner->FindPresetByName(needed->name))
                continue;
            char row[160];
            std::snprintf(row, sizeof row, "%s (%s)", needed->name, GetElementTypeName(needed->elementType).c_str());
            AddEditorItem(list, {row, kItemTextLine, 0, 0, 0, 0, 0, 0, 0, 0});
        }
    }
    const int32_t rows = list->items->GetCount();
    FitRows(list, rows, column.rowHeight);
    // Text, then the list when it has rows, then the "OK" row, centred as a whole.
    CMenuPanel* buttons = FirstPanelOf(page, 1);
    // FitRows gives even an empty list the height of one row, so its share is taken as 0 here to
    // avoid a gap above the buttons.
    const float listHeight = rows > 0 ? list->desc.size.y : 0.0f;
    const float buttonHeight = buttons ? buttons->desc.size.y : 0.0f;
    // Positions are panel centres and y grows upwards. Heights of 100, 50 and 50 start at top 100
    // and put the centres at 50, -25 and -75, filling 100 down to -100.
    float top = (panel->desc.size.y + listHeight + buttonHeight) * 0.5f;
    panel->desc.position = Vec3{0.0f, top - panel->desc.size.y * 0.5f, 0.0f};
    top -= panel->desc.size.y;
    list->desc.position = Vec3{0.0f, top - listHeight * 0.5f, 0.0f};
    top -= listHeight;
    if (buttons) {
        buttons->desc.position = Vec3{0.0f, top - buttonHeight * 0.5f, 0.0f};
        buttons->Update();
    }
    panel->Update();
    RefillEditorPanel(list);
    menu->OpenPageFrom(kLePageLimitMessage, nullptr);
    openDialog = kLePageLimitMessage;
    if (rows == 0)
        list->Hide();
}

// Keeps the side panel of the preset editor in step with the preset: created when its element has
// extra records, refilled on later calls, removed when there are none.
void CLeGui::BuildElementExtraPanel(const CPreset* preset) {
    CPresetableElement* element = preset ? preset->holder : nullptr;
    CMenuPanel* panel = Panel(kSlotExtraPanel);
    if (!element || element->GetExtraRecordCount() <= 0) {
        // The slot is cleared along with the panel, so no later call finds a pointer to a deleted
        // one.
        slots[kSlotExtraPanel] = nullptr;
        DeleteEditorPanel(panel);
        return;
    }
    CMenuPanel* editor = Panel(kSlotPresetEditorList);
    if (!panel) {
        if (!editor || !pages[kLePagePresetEditor])
            return;
        // Half as wide as the editor list and placed against its right edge. An editor at x 0 with
        // width 400 gives width 200 and centre 300, so the left edge is at 200.
        const float width = editor->desc.size.x * 0.5f;
        panel = AddEditorPanel(pages[kLePagePresetEditor], "",
                               editor->desc.position.x + editor->desc.size.x * 0.5f + width * 0.5f,
                               editor->desc.position.y, width, kExtraRowHeight, 1, 1);
        slots[kSlotExtraPanel] = panel;
    }
    panel->DeleteItems();
    element->AddEditorMenuItems(panel, kElemPresetMenuItem, panel->desc.size.x);
    // The element creates the items; the page they lead to is set here for all of them.
    for (int32_t i = 0; i < panel->items->GetCount(); ++i)
        panel->items->Get<CMenuItem>(i)->desc.targetPage = kLePageListing;
    const int32_t items = panel->items->GetCount();
    int32_t columns = panel->desc.columns > 0 ? int32_t(panel->desc.columns) : 1;
    // Fewer items than columns would leave empty columns, so the count shrinks to the items. It
    // stays at least 1 because the row count is divided by it.
    if (items < columns)
        columns = items > 0 ? items : 1;
    panel->desc.columns = uint32_t(columns);
    const int32_t rows = items / columns;
    FitRows(panel, rows, kExtraRowHeight);
    RefillEditorPanel(panel);
    panel->Show();
}
