/*
 * Turns the text of a level description into the bytes of a level file, and reads the simpler
 * sequence descriptions. ParseStatements splits the text into statements with indented fields;
 * LevelCompiler reads them in order into records, resolves sensor, spawner and corner names once
 * all are read, and writes the sections. Presets are looked up at once, so they must stand before
 * the elements and walls that use them. A mistake in the text is thrown by Fail with its line, and
 * the two public functions turn it into an error text. A level that passes a given check is
 * written a second time to say so.
 */
#include "tools/databuild/level_description.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <numbers>
#include <string_view>
#include <utility>

#include "editor/level_check.h"
#include "elements/element_factory.h"
#include "elements/element_types.h"
#include "elements/enemy.h"
#include "elements/hull_resources.h"
#include "elements/hull_style.h"
#include "elements/labels.h"
#include "elements/preset.h"
#include "elements/presetable_element.h"
#include "engine/core/byte_writer.h"
#include "files/level_collection.h"
#include "files/level_header.h"
#include "files/level_records.h"
#include "files/preset_record.h"
#include "files/sensor_record.h"
#include "files/team_layout.h"

namespace {

// The level format's limits, which the editor keeps when it saves.
constexpr size_t kMaxSensors = 1000;
constexpr size_t kMaxElements = 1000;
constexpr size_t kMaxDoors = 100;
// These two count bytes without the closing zero, as std::string::size does, so a text of exactly
// this length is still accepted.
constexpr size_t kMaxText = 63;  // element texts and text properties
constexpr size_t kMaxName = 31;  // preset and sensor names

// Carries a mistake from wherever it is found up to CompileLevelDescription or
// ParseSequenceDescription, which put the path before it, as in "path:12: reason".
struct DescriptionError {
    int32_t line;
    std::string reason;
};

// Does not return, so callers need no value after it and may go on to use what they have just
// tested, as Require does with its field.
[[noreturn]] void Fail(int32_t line, std::string reason) { throw DescriptionError{line, std::move(reason)}; }

// Strips a carriage return too, so lines ending in CRLF read the same as lines ending in LF. A
// text of nothing but blanks gives an empty string.
std::string Trim(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    const size_t last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// "label: value" below a statement.
struct Field {
    std::string label;
    std::string value;
    int32_t line;
    // Set once a reader has dealt with the field; Finish reports the fields where it is still
    // false.
    bool used = false;
};

// "keyword: value" at the start of a line, with its indented fields.
struct Statement {
    std::string keyword;
    std::string value;
    int32_t line;
    std::vector<Field> fields;

    // The field of the label, taken once; null when not given.
    const Field* Take(const std::string& label) {
        // The loop runs on after a match so that a second field of the same label is noticed and
        // reported at its own line. The pointer leads into fields and holds as long as that list
        // is not changed.
        Field* found = nullptr;
        for (Field& field : fields) {
            if (field.label != label)
                continue;
            if (found)
                Fail(field.line, Quoted(label) + " is given twice");
            found = &field;
        }
        if (found)
            found->used = true;
        return found;
    }
    // Reports a missing field at the statement's line, as there is no field whose line could be
    // named.
    const Field& Require(const std::string& label) {
        const Field* field = Take(label);
        if (!field)
            Fail(line, keyword + " " + Quoted(value) + " needs " + Quoted(label));
        return *field;
    }
    // Every field must have been taken.
    void Finish(const std::string& what) const {
        // Catches misspelt and misplaced labels: a field that no reader asked for is still unused
        // here. It therefore has to come after the last Take of a statement.
        for (const Field& field : fields)
            if (!field.used)
                Fail(field.line, what + " has no " + Quoted(field.label));
    }
};

// Skips blank lines and lines starting with '#' but still counts them, so that the stored line
// numbers match the file. An indented '#' line is a remark as well, since the test is on the
// trimmed text.
std::vector<Statement> ParseStatements(const std::string& text) {
    std::vector<Statement> statements;
    int32_t line = 0;
    size_t at = 0;
    while (at <= text.size()) {
        // The last line may lack a newline: find then gives npos, which min turns into the text's
        // size. For the text "ab" end is 2 and at becomes 3, which ends the loop.
        const size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view raw(text.data() + at, end - at);
        at = end + 1;
        ++line;
        const std::string content = Trim(raw);
        if (content.empty() || content[0] == '#')
            continue;
        // The first colon splits the line, so a value may hold colons itself: "a: b: c" gives the
        // label "a" and the value "b: c".
        const size_t colon = content.find(':');
        // Judged on the untrimmed line, because content has lost its leading blanks. raw has at
        // least one character here, as empty lines were skipped above.
        const bool indented = raw[0] == ' ' || raw[0] == '\t';
        if (indented) {
            if (statements.empty())
                Fail(line, "a field before any statement");
            if (colon == std::string::npos)
                Fail(line, "a field needs 'label: value'");
            statements.back().fields.push_back(
                {Trim(content.substr(0, colon)), Trim(content.substr(colon + 1)), line});
            continue;
        }
        Statement statement;
        statement.line = line;
        // A statement without a colon is all keyword and has an empty value, so "header" may stand
        // alone; readers that need a name refuse the empty value themselves.
        statement.keyword = colon == std::string::npos ? content : Trim(content.substr(0, colon));
        statement.value = colon == std::string::npos ? std::string() : Trim(content.substr(colon + 1));
        statements.push_back(std::move(statement));
    }
    return statements;
}

// strtod stops at the first character it cannot use, so the "m" of "12m" is left at end and the
// value is refused. Infinity and NaN, which strtod does accept, are refused as well.
double ParseNumber(const Field& field) {
    const char* start = field.value.c_str();
    char* end = nullptr;
    const double value = std::strtod(start, &end);
    if (field.value.empty() || *end != '\0' || !std::isfinite(value))
        Fail(field.line, Quoted(field.value) + " is not a number");
    return value;
}

// The bound lies well below the largest float, about 3.4e38, so narrowing a large double cannot
// overflow.
float ParseFloat(const Field& field) {
    const double value = ParseNumber(field);
    if (std::fabs(value) > 1e30)
        Fail(field.line, Quoted(field.value) + " is too large");
    return float(value);
}

// Goes through a double, which holds whole numbers exactly up to 2^53; the bounds callers pass
// stay far within that. Other spellings of a whole number pass too: "3.0" gives 3 and "1e2" gives
// 100.
int64_t ParseWhole(const Field& field, int64_t minimum, int64_t maximum) {
    const double value = ParseNumber(field);
    if (value != std::floor(value))
        Fail(field.line, Quoted(field.value) + " is not a whole number");
    if (value < double(minimum) || value > double(maximum))
        Fail(field.line, Quoted(field.value) + " is outside " + std::to_string(minimum) + " to " +
                             std::to_string(maximum));
    return int64_t(value);
}

// The spelling must match exactly: "true" in small letters is refused.
uint32_t ParseFlag(const Field& field) {
    if (field.value == "True" || field.value == "1")
        return 1;
    if (field.value == "False" || field.value == "0")
        return 0;
    Fail(field.line, Quoted(field.value) + " is neither True nor False");
}

// Degrees as authors write them, radians as the file keeps them.
float ParseAngle(const Field& field) { return float(ParseNumber(field) * std::numbers::pi / 180.0); }

// A choice by its label, or by its number, within minimum..maximum.
int32_t ParseChoice(const Field& field, std::string (*label)(int32_t), int32_t minimum, int32_t maximum) {
    // Labels are tried before numbers. A value that has no label is skipped here, so an empty
    // field does not match it, but it can still be given by its number.
    for (int32_t value = minimum; value <= maximum; ++value)
        if (!label(value).empty() && label(value) == field.value)
            return value;
    return int32_t(ParseWhole(field, minimum, maximum));
}

Vec3 ParsePlace(const Field& field) {
    // The value is already trimmed, so the first blank lies between the numbers: "12 -3.5" has its
    // gap at 2 and gives x "12" and y "-3.5". A third number would stay in y, where ParseNumber
    // refuses it. The two copies keep the field's line for such errors.
    const size_t gap = field.value.find_first_of(" \t");
    if (gap == std::string::npos)
        Fail(field.line, "a place needs 'x y'");
    Field x = field;
    Field y = field;
    x.value = Trim(field.value.substr(0, gap));
    y.value = Trim(field.value.substr(gap));
    return Vec3{ParseFloat(x), ParseFloat(y), 0.0f};
}

void CheckLength(const Field& field, const std::string& text, size_t limit, const char* what) {
    if (text.size() > limit)
        Fail(field.line, std::string(what) + " " + Quoted(text) + " is longer than " + std::to_string(limit) +
                             " characters");
}

template <size_t N>
void CopyText(char (&field)[N], const std::string& text) {
    // snprintf writes at most N - 1 bytes and a closing zero and cuts off the rest, so readers
    // that must not lose text test its length first.
    std::snprintf(field, N, "%s", text.c_str());
}

// The level header, by the labels of the editor's level settings.
struct HeaderSetting {
    // One row of the table below: set parses the field and stores the result in the header, and
    // fails at the field's line when the value does not fit.
    const char* label;
    void (*set)(LevelHeader&, const Field&);
};

// A new header setting needs just a row here, since ReadHeader finds it by its label. Labels must
// differ from each other, because ReadHeader keeps the last row that matches.
const HeaderSetting kHeaderSettings[] = {
    {"Game Mode", [](LevelHeader& h, const Field& f) { h.gameMode = ParseChoice(f, GetGameModeName, 0, 2); }},
    {"Win Condition",
     [](LevelHeader& h, const Field& f) { h.winCondition = ParseChoice(f, GetWinConditionName, 0, 3); }},
    {"Upload Score", [](LevelHeader& h, const Field& f) { h.uploadScore = ParseChoice(f, GetUploadScoreName, 0, 2); }},
    {"Death Handling",
     [](LevelHeader& h, const Field& f) {
         // ParseChoice also takes plain numbers, so a number within the range that has no name
         // gets past it; the test for an empty name then refuses that number.
         h.deathHandling = ParseChoice(f, GetDeathHandlingName, 0, kDeathHandlingEndLevel);
         if (GetDeathHandlingName(h.deathHandling).empty())
             Fail(f.line, Quoted(f.value) + " is no way of handling death");
     }},
    {"Time Style", [](LevelHeader& h, const Field& f) { h.timeStyle = ParseChoice(f, GetTimeStyleName, 0, 1); }},
    {"Requires Playthrough", [](LevelHeader& h, const Field& f) { h.requiresPlaythrough = int32_t(ParseFlag(f)); }},
    {"Minimum Score", [](LevelHeader& h, const Field& f) { h.minimumScore = int32_t(ParseWhole(f, 0, INT32_MAX)); }},
    // The byte is the level check's answer, which the builder asks for itself.
    {"Check Passed",
     [](LevelHeader&, const Field& f) {
         Fail(f.line, "\"Check Passed\" is no longer written by hand: the builder runs the level check and sets it");
     }},
    {"Level End Screen", [](LevelHeader& h, const Field& f) { h.levelEndScreen = uint8_t(ParseFlag(f)); }},
    {"Spawn Players At Start", [](LevelHeader& h, const Field& f) { h.spawnPlayersAtStart = uint8_t(ParseFlag(f)); }},
    {"Spawn Proximity",
     [](LevelHeader& h, const Field& f) {
         h.spawnProximity = ParseFloat(f);
         if (h.spawnProximity < 0.0f)
             Fail(f.line, "a spawn proximity is never negative");
     }},
    {"Background", [](LevelHeader& h, const Field& f) { h.background = ParseChoice(f, GetBackgroundName, 0, 1); }},
    {"Default Player Level",
     [](LevelHeader& h, const Field& f) { h.defaultPlayerLevel = int32_t(ParseWhole(f, 0, 5)); }},
    {"Autostart Music", [](LevelHeader& h, const Field& f) { h.autostartMusic = int32_t(ParseFlag(f)); }},
    {"Dash Rule", [](LevelHeader& h, const Field& f) { h.dashRule = ParseChoice(f, GetDashRuleName, 0, 2); }},
    {"Max Players", [](LevelHeader& h, const Field& f) { h.maxPlayers = int32_t(ParseWhole(f, 1, 8)); }},
    {"Team Modes",
     [](LevelHeader& h, const Field& f) {
         // The sum of the allowed modes' bits: 1 free for all, 4, 8, 16 two to four teams, 32 custom.
         const int64_t bits = ParseWhole(f, 1, 63);
         // The range alone would let the bit of value 2 through. 5 passes as 1 + 4, while 6 is
         // refused because it holds 2 as well as 4.
         if ((bits & ~int64_t(1 | 4 | 8 | 16 | 32)) != 0)
             Fail(f.line, Quoted(f.value) + " holds no team mode's bit");
         h.teamModes = uint8_t(bits);
     }},
    {"Team Layouts",
     [](LevelHeader& h, const Field& f) {
         // Counts the layouts stored so far and so is the next free row of teamLayouts. Empty
         // pieces, which several spaces in a row leave behind, are skipped before they can use up
         // a row.
         size_t used = 0;
         for (size_t at = 0; at < f.value.size();) {
             const size_t end = std::min(f.value.find(' ', at), f.value.size());
             const std::string layout = f.value.substr(at, end - at);
             at = end + 1;
             if (layout.empty())
                 continue;
             if (!IsTeamLayoutValid(layout))
                 Fail(f.line, Quoted(layout) + " is no team layout");
             if (used >= kTeamLayoutCount)
                 Fail(f.line, "a level holds at most 4 team layouts");
             // The count was tested just above and the length is tested here, both before the
             // copy: the row exists, and the layout fits with its closing zero.
             CheckLength(f, layout, kTeamLayoutSize - 1, "a team layout");
             CopyText(h.teamLayouts[used++], layout);
         }
     }},
    {"Start Script",
     [](LevelHeader& h, const Field& f) {
         CheckLength(f, f.value, kStartScriptSize - 1, "a script name");
         CopyText(h.startScript, f.value);
     }},
};

// The label a choice kind shows for a value; "" when the kind has none.
std::string ChoiceLabel(uint32_t kind, int32_t value) {
    if (kind == kPropertyWallGeometry)
        return GetHullStyleName(value);
    return GetPropertyChoiceLabel(kind, float(value));
}

// One property of a class's walk, by the label it shows (indents dropped).
struct WalkedProperty {
    // The index that DescribeProperty and SetProperty know the property by. It is not the place in
    // the walked list, which leaves out rows that store nothing.
    int32_t index;
    std::string label;
    std::string grouped;  // "Rule 2 Action": the item of a list, then the label; "" outside lists
    uint32_t kind;
    uint32_t flag;
    float minimum;
    float maximum;
};

// A list item's header row ("- Condition 2", "- Style C", "- Part Style A:
// Used", "- Leg Set 1: Unused") names the item its rows belong to: "Rule 2",
// "Style C", "Part Style A", "Leg Set 1"; the header itself is the item's
// "Condition", "Kind" or "Used".
bool ReadItemHeader(const std::string& label, std::string& item, std::string& own) {
    // For a row that is no header, item and own stay as they were, so the caller's current item
    // carries on over the rows beneath it.
    if (label.rfind("- ", 0) != 0)
        return false;
    // The name runs from behind the dash to the colon, or to the end when there is none. In "-
    // Part Style A: Used" the colon is at 14, so 12 characters from 2 on give "Part Style A".
    const std::string name = Trim(label.substr(2, label.find(':') == std::string::npos ? std::string::npos
                                                                                      : label.find(':') - 2));
    // "- Condition 2" becomes the item "Rule 2", since the 10 characters of "Condition " are
    // dropped, and its own row is later found as "Rule 2 Condition".
    if (name.rfind("Condition ", 0) == 0) {
        item = "Rule " + name.substr(10);
        own = "Condition";
    } else {
        item = name;
        // The test is for a name that begins with "Style ", so "Style C" gives "Kind" while "Part
        // Style A" gives "Used".
        own = name.rfind("Style ", 0) == 0 ? "Kind" : "Used";
    }
    return true;
}

// Asks the element for one property after another until it says that one is absent. Each answer
// comes through the global g_PropertyDescriptor, which is cleared before the call so that nothing
// of the row before remains, and is copied out because the next turn overwrites it.
std::vector<WalkedProperty> WalkProperties(CPresetableElement& element) {
    std::vector<WalkedProperty> walked;
    std::string item;
    for (int32_t index = 0; index < kMaxPropertyIndex; ++index) {
        g_PropertyDescriptor.Clear();
        if (element.DescribeProperty(index, 1, kPropertyTextSize) == kPropertyAbsent)
            break;
        const PropertyDescriptor& d = g_PropertyDescriptor;
        const std::string label = Trim(d.label);
        std::string own = label;
        if (d.kind == kPropertyReadOnlyValue3)
            item.clear();  // a group's heading ends the list before it
        ReadItemHeader(label, item, own);
        // Rows that store no value have still had their effect on item above; they are left out
        // here, at the end, and not earlier.
        if (IsStoredKind(d.kind))
            walked.push_back({index, label, item.empty() ? std::string() : item + " " + own, d.kind, d.flag,
                              d.minimum, d.maximum});
    }
    return walked;
}

// Sets the property a field names ("Label", or "Label #n" for the n-th of a
// label the class gives more than once) on the element.
void SetLabelledProperty(CPresetableElement& element, const Field& field, uint32_t presetFlag,
                            const std::string& className) {
    std::string label = field.label;
    int32_t occurrence = 0;
    // "Speed #2" splits into the label "Speed" and occurrence 2, counted from 1, while 0 means
    // that no number was given. The copied field keeps the line, so a bad number is reported in
    // the right place.
    const size_t mark = label.rfind(" #");
    if (mark != std::string::npos) {
        Field number = field;
        number.value = label.substr(mark + 2);
        occurrence = int32_t(ParseWhole(number, 1, kMaxPropertyIndex));
        label = Trim(label.substr(0, mark));
    }
    // Walked anew for each field, so the label is looked up among the properties the element shows
    // after the earlier fields were set.
    const std::vector<WalkedProperty> walked = WalkProperties(element);
    std::vector<const WalkedProperty*> named;
    // Grouped names come first, and plain labels are tried when no grouped name fits. "Rule 2
    // Action" thus picks the row of one rule, where a plain "Action" would find that row in each
    // rule and need a number.
    for (const WalkedProperty& property : walked)
        if (property.grouped == label)
            named.push_back(&property);
    if (named.empty())
        for (const WalkedProperty& property : walked)
            if (property.label == label)
                named.push_back(&property);
    if (named.empty())
        Fail(field.line, "the " + className + " has no property " + Quoted(label));
    // A label that fits several properties is refused instead of quietly taking the first one.
    if (occurrence == 0 && named.size() > 1)
        Fail(field.line, "the " + className + " has " + std::to_string(named.size()) + " properties " +
                             Quoted(label) + ": write " + Quoted(label + " #1") + " and so on");
    if (occurrence > int32_t(named.size()))
        Fail(field.line, "the " + className + " has no " + Quoted(field.label));
    const WalkedProperty& property = *named[size_t(occurrence > 0 ? occurrence - 1 : 0)];
    // Flag 1 marks values kept in a preset and 0 those kept with a single element. A mismatch is
    // refused, because ReadPreset and ReadElement each write out just their own list of
    // properties.
    if (property.flag != presetFlag)
        Fail(field.line, Quoted(label) + (presetFlag ? " is the element's own: give it with the element"
                                                     : " is a preset's: give it in the preset"));

    if (IsTextProperty(property.kind)) {
        CheckLength(field, field.value, kMaxText, "the text");
        // SetProperty is told the size of the whole buffer, so the text is copied into one of that
        // size, with zeros behind it, and not passed from the string, which may be shorter.
        char text[kPropertyTextSize] = {};
        CopyText(text, field.value);
        element.SetProperty(property.index, text, kPropertyTextSize);
        return;
    }
    // A value is tried as True or False for check boxes, then as a choice's label, and last as a
    // number. Ranges of 4096 and more are not walked for labels, which keeps the loop short and
    // leaves those fields to the number.
    float value = 0.0f;
    bool labelled = false;
    if (property.kind == kPropertyCheckBox || property.kind == kPropertyCheckBoxLabel) {
        value = float(ParseFlag(field));
        labelled = true;
    } else if (property.maximum >= property.minimum && property.maximum - property.minimum < 4096.0f) {
        for (int32_t choice = int32_t(property.minimum); choice <= int32_t(property.maximum); ++choice) {
            if (!ChoiceLabel(property.kind, choice).empty() && ChoiceLabel(property.kind, choice) == field.value) {
                value = float(choice);
                labelled = true;
                break;
            }
        }
    }
    if (!labelled) {
        value = ParseFloat(field);
        // Limits apply when the maximum lies above the minimum; a property with equal limits takes
        // any number that ParseFloat lets through.
        const bool ranged = property.maximum > property.minimum;
        if (ranged && (value < property.minimum || value > property.maximum)) {
            char range[96];
            std::snprintf(range, sizeof range, " is outside %g to %g", double(property.minimum),
                          double(property.maximum));
            Fail(field.line, Quoted(field.value) + range);
        }
    }
    element.SetProperty(property.index, &value, kPropertyTextSize);
}

// The presets a level makes by itself, which descriptions name by their type's label.
constexpr uint32_t kDefaultPresetTypes[] = {kElementSpawner,        kElementCheckpoint, kElementLevelEnd,
                                            kElementBonusGenerator, kElementMusic,      kElementScriptPosition,
                                            kElementScriptLauncher};

// Type 0 gives -1 and type 5 gives -6. These ids stay below zero and so cannot meet those of
// described presets, which count up from nextPresetId.
int32_t DefaultPresetId(uint32_t type) { return -1 - int32_t(type); }

// Types without a name are passed over, as an empty value would otherwise match the first of them.
uint32_t ElementTypeOfLabel(const Field& field) {
    for (uint32_t type = 0; type < kElementTypeCount; ++type)
        if (!GetElementTypeName(type).empty() && GetElementTypeName(type) == field.value)
            return type;
    Fail(field.line, Quoted(field.value) + " is no element type");
}

uint32_t SensorTypeOfLabel(const Field& field) {
    for (uint32_t type = 0; type < kSensorTypeCount; ++type)
        if (GetSensorTypeName(int32_t(type)) == field.value)
            return type;
    Fail(field.line, Quoted(field.value) + " is no sensor kind");
}

// The id is signed because the level's own presets have negative ones. Records store it as
// uint32_t, and FindPresetType casts it back before comparing.
struct NamedPreset {
    int32_t id;
    uint32_t type;
};

// A reference by name to resolve once every statement is read.
struct Reference {
    // Empty when the field was not given. SensorId and SpawnerId turn that into 0, whereas
    // CornerId fails on it.
    std::string name;
    int32_t line;
};

// The record is complete when read except for inputIds and spawnerId, which Resolve fills in from
// the references.
struct PlacedSensor {
    SensorRecord record;
    Reference inputs[2];
    Reference spawner;
};

struct PlacedElement {
    ElementRecord record;
    // The element's own property entries, already in file form; they stay empty when CreateElement
    // makes no object for the type.
    std::vector<uint8_t> ownValues;
    Reference input;
    Reference spawner;
};

struct PlacedDoor {
    DoorRecord record;
    Reference anchors[2];
    Reference sensor;
};

// The fields each sensor kind takes besides "kind" and "place".
bool SensorTakesField(uint32_t type, const std::string& label) {
    // ReadSensor takes its fields without looking at the kind, so this list is what keeps, say, a
    // radius out of a Timer. A new sensor field must be added both here and there.
    auto is = [&](std::initializer_list<const char*> labels) {
        for (const char* known : labels)
            if (label == known)
                return true;
        return false;
    };
    switch (type) {
    case kSensorArea: return is({"shape", "half width", "half height", "radius", "team", "angle"});
    case kSensorTime: return is({"ticks", "always on", "loop", "initial output", "input"});
    case kSensorSpawn: return is({"spawner", "mode"});
    case kSensorLogAnd:
    case kSensorLogOr: return is({"input 1", "input 2"});
    case kSensorLogSwitch: return is({"input 1", "input 2", "initial state"});
    case kSensorLogNot: return is({"input"});
    case kSensorLogChangeDetector: return is({"input", "mode"});
    case kSensorLogDelay: return is({"input", "initial state", "duration"});
    case kSensorLogExtender: return is({"input", "duration"});
    // Kinds without a case take no field beyond "kind" and "place".
    default: return false;
    }
}

class LevelCompiler {
public:
    // Makes the wall styles when none exist yet. This object then owns them, so they last through
    // Compile and a later WriteChecked.
    explicit LevelCompiler(const std::string& levelName) {
        CopyText(header.levelName, levelName);
        // Wall presets take their style's values from the styles.
        if (!g_HullResources)
            hullResources = std::make_unique<CHullResources>();
    }

    // Runs in three steps: read all statements, resolve the names, write the file. Records, names
    // and id counters pile up in the members, so an object serves for one description.
    CompiledLevel Compile(const std::string& text) {
        header.version = kLevelFileVersion;
        for (Statement& statement : ParseStatements(text)) {
            // The first header and the first wall are remembered for LineOf. Lines count from 1,
            // so 0 stands for a line not yet seen. Several header statements are allowed, and a
            // later one overrides settings it repeats.
            if (statement.keyword == "header" && !headerLine)
                headerLine = statement.line;
            if (statement.keyword == "wall" && !firstWallLine)
                firstWallLine = statement.line;
            if (statement.keyword == "header")
                ReadHeader(statement);
            else if (statement.keyword == "preset")
                ReadPreset(statement);
            else if (statement.keyword == "start")
                ReadStart(statement);
            else if (statement.keyword == "sensor")
                ReadSensor(statement);
            else if (statement.keyword == "element")
                ReadElement(statement);
            else if (statement.keyword == "wall")
                ReadWall(statement);
            else if (statement.keyword == "door")
                ReadDoor(statement);
            else if (statement.keyword == "script")
                ReadScript(statement);
            else
                Fail(statement.line, Quoted(statement.keyword) + " is no statement of a level");
        }
        // Comes after the loop, so a sensor may name another that is stated further down, and a
        // door may stand before its walls.
        Resolve();
        return {Write(), scripts};
    }

    // The file again, saying whether the level passed the check.
    std::vector<uint8_t> WriteChecked(uint8_t passed) {
        // Writes the stored records again under the changed header byte. It counts on Compile
        // having run before, as the names are not resolved again.
        header.checkPassed = passed;
        return Write();
    }

    // The description line a finding of the check concerns: the statement or
    // corner of its object; the first wall's or the header's line for what
    // the level lacks; 1 when the description has neither.
    int32_t LineOf(const LevelFinding& finding) const {
        // An object that is not in the map gives 0, which counts as no line and leads to the
        // fallback at the end.
        auto found = [&](const std::map<uint32_t, int32_t>& lines) {
            const auto at = lines.find(finding.object);
            return at == lines.end() ? 0 : at->second;
        };
        int32_t line = 0;
        switch (finding.target) {
        case kCheckTargetElement:
        case kCheckTargetEnemy: line = found(elementLines); break;
        case kCheckTargetWallNode: line = found(nodeLines); break;
        case kCheckTargetSensor: line = found(sensorLines); break;
        case kCheckTargetDoor: line = found(doorLines); break;
        case kCheckTargetPlayerStart:
            // Starts are named by their team; the text gives the position.
            for (const StartLine& start : startLines) {
                // Several starts may share a slot, so the position decides between them. It is
                // printed in the form the finding's text uses: a start at 1.5, -2 is looked for as
                // "1.50 X / -2.00 Y". If that form changes in the check, the search falls back to
                // the header's line.
                char place[64];
                std::snprintf(place, sizeof place, "%.2f X / %.2f Y", double(start.x), double(start.y));
                if (start.slot == finding.object && finding.text.find(place) != std::string::npos) {
                    line = start.line;
                    break;
                }
            }
            break;
        case kCheckTargetWalls: line = firstWallLine; break;
        default: break;
        }
        if (!line)
            line = headerLine;
        return line ? line : 1;
    }

private:
    void ReadHeader(Statement& statement) {
        // Labels that are not in the table are passed over here and left unused, so that Finish
        // reports them.
        for (Field& field : statement.fields) {
            const HeaderSetting* setting = nullptr;
            for (const HeaderSetting& known : kHeaderSettings)
                if (field.label == known.label)
                    setting = &known;
            if (!setting)
                continue;
            // Called for its side effects: it marks the field as used and refuses a label that is
            // given twice in the same header statement.
            statement.Take(field.label);
            setting->set(header, field);
        }
        statement.Finish("the level header");
    }

    void ClaimName(std::map<std::string, int32_t>& names, const std::string& name, int32_t line, const char* what) {
        if (name.empty())
            Fail(line, std::string(what) + " needs a name");
        // emplace leaves an existing entry alone, so on a repeat names[name] still holds the line
        // of the first use for the message.
        if (!names.emplace(name, line).second)
            Fail(line, std::string(what) + " " + Quoted(name) + " is named twice (first on line " +
                           std::to_string(names[name]) + ")");
    }

    void ReadPreset(Statement& statement) {
        if (statement.value.size() > kMaxName)
            Fail(statement.line, "the preset name " + Quoted(statement.value) + " is longer than " +
                                     std::to_string(kMaxName) + " characters");
        ClaimName(presetNames, statement.value, statement.line, "the preset");
        // FindPreset tries described presets first, so one with such a name would hide the level's
        // own preset from the elements that ask for it.
        for (uint32_t type : kDefaultPresetTypes)
            if (GetElementTypeName(type) == statement.value)
                Fail(statement.line, "the preset " + Quoted(statement.value) + " is the level's own");
        const uint32_t type = ElementTypeOfLabel(statement.Require("type"));
        PresetRecord record;
        record.id = nextPresetId++;
        CopyText(record.name, statement.value);
        record.elementType = type;
        // A working object that ends with this function: the fields are set on its holder, and
        // just the entries the holder writes go into the record.
        CPreset preset(record.id, type, record.name, 0);
        for (Field& field : statement.fields) {
            if (field.used)
                continue;
            statement.Take(field.label);
            if (!preset.holder)
                Fail(field.line, "a preset of the " + GetElementTypeName(type) + " holds no values");
            // Fields are set in the order written, each on top of what the earlier ones left. That
            // matters for a wall's style, which brings values of its own.
            SetLabelledProperty(*preset.holder, field, 1, GetElementTypeName(type));
        }
        // Every value of the preset, as the editor saves it: a wall's style
        // brings its own height, thickness and materials, which a reader
        // setting the style inside its change bracket would not apply.
        if (preset.holder) {
            ByteWriter block;
            preset.holder->WritePropertyEntries(block, kPropertyListPreset);
            record.propertyBlock = block.TakeBytes();
        }
        presets.push_back(std::move(record));
        // Reads the id from the stored preset, since record has just been moved from. From here on
        // elements and walls can use the name.
        presetsByName[statement.value] = {presets.back().id, type};
    }

    void ReadStart(Statement& statement) {
        PlayerStartRecord start;
        // kPlayerNameSize counts the closing zero, unlike kMaxName, hence the test for equal as
        // well as longer. An empty name is allowed, and two starts may have the same one.
        if (statement.value.size() >= kPlayerNameSize)
            Fail(statement.line, "the player name " + Quoted(statement.value) + " is too long");
        CopyText(start.name, statement.value);
        const Vec3 place = ParsePlace(statement.Require("place"));
        start.x = place.x;
        start.y = place.y;
        // Without "slot" or "colour" the start keeps what a new PlayerStartRecord holds.
        if (const Field* slot = statement.Take("slot"))
            start.slot = uint32_t(ParseWhole(*slot, 0, 7));
        if (const Field* colour = statement.Take("colour"))
            start.colorIndex = uint32_t(ParseWhole(*colour, 0, 97));
        statement.Finish("a player start");
        starts.push_back(start);
        // Kept beside the records because a finding about a start gives its slot and position
        // instead of an id.
        startLines.push_back({start.slot, start.x, start.y, statement.line});
    }

    void ReadSensor(Statement& statement) {
        if (statement.value.size() > kMaxName)
            Fail(statement.line, "the sensor name " + Quoted(statement.value) + " is longer than " +
                                     std::to_string(kMaxName) + " characters");
        ClaimName(sensorNames, statement.value, statement.line, "the sensor");
        if (sensors.size() >= kMaxSensors)
            Fail(statement.line, "a level holds at most " + std::to_string(kMaxSensors) + " sensors");
        const uint32_t type = SensorTypeOfLabel(statement.Require("kind"));
        PlacedSensor sensor;
        // Starts from a new record of the kind, so fields the description leaves out keep the
        // values NewSensorRecord gave them. The name and place are overwritten just below.
        sensor.record = NewSensorRecord(type, ++ids.sensor, 0.0f, 0.0f);
        sensorLines[uint32_t(ids.sensor)] = statement.line;
        SensorRecord& record = sensor.record;
        record.name = statement.value;
        const Vec3 place = ParsePlace(statement.Require("place"));
        record.x = place.x;
        record.y = place.y;
        const std::string kind = GetSensorTypeName(int32_t(type));
        // "kind" and "place" are taken by now, so each field still unused has to belong to this
        // kind. This stands before the optional fields are taken, because afterwards they would
        // all count as used.
        for (const Field& field : statement.fields)
            if (!field.used && !SensorTakesField(type, field.label))
                Fail(field.line, "a " + kind + " has no " + Quoted(field.label));
        if (const Field* f = statement.Take("shape"))
            record.shape = uint32_t(ParseChoice(*f, GetAreaTypeName, 0, 1));
        if (const Field* f = statement.Take("half width"))
            record.halfWidth = ParseSize(*f);
        if (const Field* f = statement.Take("half height"))
            record.halfHeight = ParseSize(*f);
        if (const Field* f = statement.Take("radius"))
            record.radius = ParseSize(*f);
        if (const Field* f = statement.Take("team"))
            record.team = uint32_t(ParseWhole(*f, 0, 8));
        if (const Field* f = statement.Take("angle"))
            record.angle = ParseAngle(*f);
        if (const Field* f = statement.Take("ticks"))
            record.ticks = int32_t(ParseWhole(*f, 0, INT32_MAX));
        if (const Field* f = statement.Take("always on"))
            record.alwaysOn = ParseFlag(*f);
        if (const Field* f = statement.Take("loop"))
            record.loop = ParseFlag(*f);
        if (const Field* f = statement.Take("initial output"))
            record.initialOutput = ParseFlag(*f);
        if (const Field* f = statement.Take("initial state"))
            record.initialState = ParseFlag(*f);
        if (const Field* f = statement.Take("duration"))
            record.duration = uint32_t(ParseWhole(*f, 0, INT32_MAX));
        // One field with two meanings: a spawn sensor reads it as its tracker mode, and the other
        // kind that accepts it, the change detector, reads it as a flank.
        if (const Field* f = statement.Take("mode"))
            record.mode = uint32_t(type == kSensorSpawn ? ParseChoice(*f, GetSpawnTrackerModeName, 0, 2)
                                                        : ParseChoice(*f, GetFlankName, 0, 2));
        if (const Field* f = statement.Take("spawner"))
            sensor.spawner = {f->value, f->line};
        // "input" and "input 1" both fill the first slot, as kinds with a single input use the
        // shorter label. The empty label fills up the array and is skipped by the test of
        // label[0].
        const char* inputLabels[2][2] = {{"input", "input 1"}, {"", "input 2"}};
        for (int32_t input = 0; input < 2; ++input)
            for (const char* label : inputLabels[input])
                if (const Field* f = label[0] ? statement.Take(label) : nullptr)
                    sensor.inputs[input] = {f->value, f->line};
        // Tested after "always on" has been read, as an input is optional for a Timer that always
        // runs.
        if (type == kSensorTime && record.alwaysOn == 0 && sensor.inputs[0].name.empty())
            Fail(statement.line, "a Timer that is not always on needs an input");
        statement.Finish("a " + kind);
        sensors.push_back(std::move(sensor));
    }

    static float ParseSize(const Field& field) {
        const float size = ParseFloat(field);
        // The test is on the float, so a number too small for one, such as 1e-60, has become 0 by
        // now and is refused.
        if (!(size > 0.0f))
            Fail(field.line, "a size is more than 0");
        return size;
    }

    void ReadElement(Statement& statement) {
        if (elements.size() >= kMaxElements)
            Fail(statement.line, "a level holds at most " + std::to_string(kMaxElements) + " elements");
        // The preset gives the element its type, which decides the properties it can take, so it
        // must be known before the fields are read.
        const NamedPreset preset = FindPreset(statement.value, statement.line);
        PlacedElement element;
        ElementRecord& record = element.record;
        record.elementId = ++ids.element;
        record.presetId = uint32_t(preset.id);
        record.position = ParsePlace(statement.Require("place"));
        if (const Field* f = statement.Take("angle"))
            record.angle = ParseAngle(*f);
        // An empty name is not claimed, so many elements can go without one. A name has to be
        // unique among the elements, because spawner references look it up.
        if (const Field* f = statement.Take("name")) {
            CheckLength(*f, f->value, kMaxText, "the name");
            CopyText(record.text, f->value);
            if (!f->value.empty()) {
                ClaimName(elementNames, f->value, f->line, "the element");
                elementIds[f->value] = record.elementId;
            }
        }
        if (const Field* f = statement.Take("input"))
            element.input = {f->value, f->line};
        if (const Field* f = statement.Take("spawner"))
            element.spawner = {f->value, f->line};
        // A working element that gathers the values and is then dropped. It is made when first
        // needed; if CreateElement gives none, a field that needs it is an error, while an element
        // without such fields is kept with no values of its own.
        std::unique_ptr<CEnemy> made;
        for (Field& field : statement.fields) {
            if (field.used)
                continue;
            statement.Take(field.label);
            if (!made)
                made.reset(CreateElement(preset.type, 0, Vec3{}, nullptr, "", 0, 0));
            if (!made)
                Fail(field.line, "the " + GetElementTypeName(preset.type) + " has no property " +
                                     Quoted(field.label));
            // The flag 0 asks for the element's own properties, so a value that belongs in the
            // preset is refused with a hint to put it there.
            SetLabelledProperty(*made, field, 0, GetElementTypeName(preset.type));
        }
        // Without fields of its own the element still stores its own
        // values, and the angle it takes (an element that does not turn
        // keeps its own), as the editor's save of it would.
        if (!made)
            made.reset(CreateElement(preset.type, 0, Vec3{}, nullptr, "", 0, 0));
        if (made) {
            made->SetRotation(record.angle);
            record.angle = made->angle;
            ByteWriter block;
            made->WritePropertyEntries(block, kPropertyListElement);
            element.ownValues = block.TakeBytes();
        }
        elementLines[record.elementId] = statement.line;
        elements.push_back(std::move(element));
    }

    // Described presets come first, then the level's own by the label of their type. It knows the
    // presets read so far, so one stated further down is not found.
    NamedPreset FindPreset(const std::string& name, int32_t line) const {
        const auto found = presetsByName.find(name);
        if (found != presetsByName.end())
            return found->second;
        for (uint32_t type : kDefaultPresetTypes)
            if (GetElementTypeName(type) == name)
                return {DefaultPresetId(type), type};
        Fail(line, "no preset " + Quoted(name));
    }

    void ReadWall(Statement& statement) {
        const NamedPreset preset = FindPreset(statement.value, statement.line);
        if (!IsWallType(preset.type))
            Fail(statement.line, "the preset " + Quoted(statement.value) + " is no wall's");
        HullRecord hull;
        hull.id = int32_t(++ids.hull);
        hull.presetId = uint32_t(preset.id);
        for (Field& field : statement.fields) {
            std::string name;
            // Other fields are left for Finish. The label "corner a" names its corner "a", and a
            // plain "corner" leaves it without a name, which does for corners that no door uses.
            if (field.label.rfind("corner", 0) != 0)
                continue;
            name = Trim(field.label.substr(6));
            // Marked by hand instead of through Take, which would refuse the second "corner" of a
            // wall as a repeat.
            field.used = true;
            const Vec3 place = ParsePlace(field);
            // Corners keep the order in which they are written. Node ids run on from wall to wall,
            // so an id stands for one corner of the whole level, as doors and nodeLines need.
            hull.nodes.push_back(HullNodeRecord{++ids.node, place.x, place.y});
            nodeLines[hull.nodes.back().id] = field.line;
            if (!name.empty()) {
                // Corner names share one map across all walls, so two walls cannot both have a
                // corner "a". A door could not tell them apart, as it gives the name alone.
                ClaimName(cornerNames, name, field.line, "the corner");
                cornerIds[name] = hull.nodes.back().id;
            }
        }
        if (hull.nodes.size() < 3)
            Fail(statement.line, "a wall needs at least 3 corners");
        statement.Finish("a wall");
        hulls.push_back(std::move(hull));
    }

    void ReadDoor(Statement& statement) {
        if (doors.size() >= kMaxDoors)
            Fail(statement.line, "a level holds at most " + std::to_string(kMaxDoors) + " doors");
        PlacedDoor door;
        door.record.id = ++ids.door;
        const Field& from = statement.Require("from");
        const Field& to = statement.Require("to");
        // The corners and the sensor stay names until Resolve, so the statements a door refers to
        // may follow it.
        door.anchors[0] = {from.value, from.line};
        door.anchors[1] = {to.value, to.line};
        if (const Field* f = statement.Take("sensor"))
            door.sensor = {f->value, f->line};
        statement.Finish("a door");
        doorLines[door.record.id] = statement.line;
        doors.push_back(std::move(door));
    }

    void ReadScript(Statement& statement) {
        // Slashes of both kinds are refused, so the value is a bare file name and not a path into
        // another folder.
        if (statement.value.empty() || statement.value.find_first_of("/\\") != std::string::npos)
            Fail(statement.line, "a script is named by a file beside the description");
        for (const ListedScript& script : scripts)
            if (script.name == statement.value)
                Fail(statement.line, "the script " + Quoted(statement.value) + " is listed twice");
        // The script is not opened here; its name and line go out with the compiled level.
        scripts.push_back({statement.value, statement.line});
        statement.Finish("a script");
    }

    uint32_t SensorId(const Reference& reference) const {
        // No name means no sensor, which the records store as 0.
        if (reference.name.empty())
            return 0;
        for (const PlacedSensor& sensor : sensors)
            if (sensor.record.name == reference.name)
                return sensor.record.id;
        Fail(reference.line, "no sensor " + Quoted(reference.name));
    }

    uint32_t SpawnerId(const Reference& reference) const {
        if (reference.name.empty())
            return 0;
        // The name has to belong to an element whose preset is a spawner's. An element of another
        // type counts as not found, so a sensor or element cannot be tied to it by mistake.
        const auto found = elementIds.find(reference.name);
        if (found != elementIds.end())
            for (const PlacedElement& element : elements)
                if (element.record.elementId == found->second &&
                    FindPresetType(element.record.presetId) == kElementSpawner)
                    return found->second;
        Fail(reference.line, "no spawner " + Quoted(reference.name));
    }

    // The way back from an id to a type. The cast restores the sign: the level's own preset -1 is
    // stored as 4294967295 and compares as -1 again.
    uint32_t FindPresetType(uint32_t presetId) const {
        for (const auto& [name, preset] : presetsByName)
            if (preset.id == int32_t(presetId))
                return preset.type;
        for (uint32_t type : kDefaultPresetTypes)
            if (DefaultPresetId(type) == int32_t(presetId))
                return type;
        return kElementNoType;
    }

    uint32_t CornerId(const Reference& reference) const {
        // A door needs both of its corners, so there is no value for none here. Empty names are
        // not put into cornerIds, so an empty "from" or "to" fails like an unknown name.
        const auto found = cornerIds.find(reference.name);
        if (found == cornerIds.end())
            Fail(reference.line, "no corner " + Quoted(reference.name));
        return found->second;
    }

    // Swaps the names for ids in sensors, elements and doors. Walls and player starts refer to
    // nothing that is resolved late, so they have no part in it.
    void Resolve() {
        for (PlacedSensor& sensor : sensors) {
            for (int32_t input = 0; input < 2; ++input)
                sensor.record.inputIds[input] = SensorId(sensor.inputs[input]);
            sensor.record.spawnerId = SpawnerId(sensor.spawner);
        }
        for (PlacedElement& element : elements) {
            element.record.inputId = SensorId(element.input);
            element.record.spawnerId = SpawnerId(element.spawner);
        }
        for (PlacedDoor& door : doors) {
            door.record.anchorA = CornerId(door.anchors[0]);
            door.record.anchorB = CornerId(door.anchors[1]);
            door.record.sensorId = SensorId(door.sensor);
        }
    }

    // Header, sensors, presets, player starts, elements, walls, doors, then
    // the id counters, so that the editor hands out fresh ids.
    std::vector<uint8_t> Write() {
        ByteWriter file;
        WriteLevelHeader(header.levelName, file, header, 0);
        // A section's start carries the number of records that follow, so each count must come
        // from the same list as the loop behind it.
        WriteSectionStart(file, kSectionSensors, uint32_t(sensors.size()));
        for (const PlacedSensor& sensor : sensors)
            WriteSensorRecord(file, sensor.record, nullptr);
        WriteSectionStart(file, kSectionPresets, uint32_t(presets.size()));
        for (const PresetRecord& preset : presets)
            WritePresetRecord(file, preset);
        WriteSectionStart(file, kSectionPlayerStarts, uint32_t(starts.size()));
        for (const PlayerStartRecord& start : starts)
            WritePlayerStartRecord(file, start, nullptr);
        WriteSectionStart(file, kSectionElements, uint32_t(elements.size()));
        for (const PlacedElement& element : elements)
            WriteElementRecord(file, element.record, element.ownValues, nullptr);
        WriteSectionStart(file, kSectionHulls, uint32_t(hulls.size()));
        for (HullRecord& hull : hulls)
            WriteHullRecord(file, hull, nullptr, ids);
        WriteSectionStart(file, kSectionDoors, uint32_t(doors.size()));
        for (const PlacedDoor& door : doors)
            WriteDoorRecord(file, door.record);
        WriteSectionStart(file, kSectionIdCounters);
        WriteLevelIdCounters(file, ids);
        return file.TakeBytes();
    }

    std::unique_ptr<CHullResources> hullResources;  // when nobody else has made the styles
    LevelHeader header;
    // The last id handed out for each kind of object: readers raise the counter first and then use
    // it. Write stores the counters once all objects are read.
    LevelIdCounters ids;
    int32_t nextPresetId = 2;  // 1 and the negative ids are the level's own
    std::vector<PresetRecord> presets;
    // Filled as presets are read, in step with the presets list, and used for finding them both by
    // name and by id.
    std::map<std::string, NamedPreset> presetsByName;
    std::vector<PlayerStartRecord> starts;
    std::vector<PlacedSensor> sensors;
    std::vector<PlacedElement> elements;
    std::vector<HullRecord> hulls;
    std::vector<PlacedDoor> doors;
    std::vector<ListedScript> scripts;
    // Each kind has names of its own, so a sensor and an element may share one.
    std::map<std::string, int32_t> presetNames, sensorNames, elementNames, cornerNames;  // name -> line
    std::map<std::string, uint32_t> elementIds, cornerIds;
    // Where each object stands in the description, for the check's findings.
    struct StartLine {
        uint32_t slot;
        float x, y;
        int32_t line;
    };
    std::vector<StartLine> startLines;
    std::map<uint32_t, int32_t> elementLines, nodeLines, sensorLines, doorLines;
    int32_t headerLine = 0, firstWallLine = 0;
};

}  // namespace

bool CompileLevelDescription(const std::string& path, const std::string& text, const std::string& levelName,
                             CompiledLevel& level, std::string& error, const LevelCheck& check) {
    try {
        LevelCompiler compiler(levelName);
        // When the text has a mistake, Compile throws before the assignment and level stays as it
        // was. When the check finds something, level already holds the compiled file although the
        // function returns false.
        level = compiler.Compile(text);
        if (!check)
            return true;
        std::string failure;
        const std::vector<LevelFinding> findings = check(level, failure);
        // Looked at before the findings: a check that could not run also brings no findings and
        // would otherwise count as passed.
        if (!failure.empty()) {
            error = path + ": the level check cannot run: " + failure;
            return false;
        }
        if (findings.empty()) {
            // Just the file is replaced; the scripts listed by Compile stay.
            level.file = compiler.WriteChecked(1);
            return true;
        }
        // The byte stays 0; every critical line is named where it stands.
        error.clear();
        // One line for each finding, joined by newlines with none at the end, so that the text
        // stands like a single error message.
        for (const LevelFinding& finding : findings)
            error += (error.empty() ? "" : "\n") + path + ":" + std::to_string(compiler.LineOf(finding)) + ": " +
                     finding.text + " (a critical rule of the level check)";
        return false;
    } catch (const DescriptionError& failure) {
        error = path + ":" + std::to_string(failure.line) + ": " + failure.reason;
        return false;
    }
}

// Fills sequence as it reads, so levels are added to those already in it, and after a failure it
// keeps what was read up to that line. The caller should therefore pass an empty one.
bool ParseSequenceDescription(const std::string& path, const std::string& text, SequenceDescription& sequence,
                              std::string& error) {
    try {
        bool named = false;
        for (Statement& statement : ParseStatements(text)) {
            // A sequence has the same line form as a level but no indented fields; the first one
            // found is reported at its own line.
            if (!statement.fields.empty())
                Fail(statement.fields.front().line, "a sequence's lines take no fields");
            if (statement.keyword == "name") {
                if (statement.value.empty() || statement.value.size() > kMaxName)
                    Fail(statement.line, "a sequence name is 1 to " + std::to_string(kMaxName) + " characters");
                // A second "name" line replaces the first, and so does a second "description".
                sequence.name = statement.value;
                named = true;
            } else if (statement.keyword == "description") {
                // This size counts the closing zero, so a description of exactly that many
                // characters is refused too.
                if (statement.value.size() >= kSequenceDescriptionSize)
                    Fail(statement.line, "the description is too long");
                sequence.description = statement.value;
            } else if (statement.keyword == "level") {
                if (statement.value.empty() || statement.value.size() > kMaxName)
                    Fail(statement.line, "a level name is 1 to " + std::to_string(kMaxName) + " characters");
                for (const std::string& level : sequence.levels)
                    if (level == statement.value)
                        Fail(statement.line, "the level " + Quoted(level) + " is listed twice");
                sequence.levels.push_back(statement.value);
                // Grows together with levels, so the same index gives a level and the line that
                // lists it.
                sequence.levelLines.push_back(statement.line);
            } else {
                Fail(statement.line, Quoted(statement.keyword) + " is no line of a sequence");
            }
        }
        // There is no statement to point at when the name is missing, so the first line is given.
        if (!named)
            Fail(1, "a sequence needs a name");
        return true;
    } catch (const DescriptionError& failure) {
        error = path + ":" + std::to_string(failure.line) + ": " + failure.reason;
        return false;
    }
}
