#pragma once
#include <cstdint>
#include <string>

// How an editable property is edited and stored. Text kinds travel as 64
// characters, display-only kinds never reach a file, every other kind travels
// as one f32 (whole numbers, choices and check boxes included).
enum PropertyKind : uint32_t {
    kPropertyText = 0,               // free text
    kPropertyTextSecondMode = 1,     // text, the editor's second text entry mode
    kPropertyNumber = 2,             // number between minimum and maximum
    kPropertyCheckBox = 3,           // shown with "True" or "False"
    kPropertyCheckBoxLabel = 4,      // shown by its label only
    kPropertyHiddenText = 5,         // text not shown in the value column
    kPropertySpawnerType = 6,
    kPropertyObjectName = 7,         // name of another object; "None" when empty
    kPropertyBodyGraphic = 8,
    kPropertyPartGraphic = 9,
    kPropertyCondition = 10,
    kPropertyOperator = 11,
    kPropertyScope = 12,
    kPropertyAction = 13,
    kPropertyTarget = 14,
    kPropertyAreaAround = 15,
    kPropertyTrailGraphic = 16,
    kPropertyShotKind = 17,
    kPropertyShootStyle = 18,        // index, -1 none
    kPropertyBaseDirection = 19,
    kPropertyProjectileGraphic = 20,
    kPropertyShootLocation = 21,
    kPropertyPaletteColour = 22,     // palette index 0..97
    kPropertyLedShape = 23,
    kPropertyOffStyle = 24,
    kPropertyPlantSize = 25,
    kPropertyAlignment = 26,
    kPropertyUnused27 = 27,          // no editor branch uses it; stored as a number
    kPropertySong = 28,              // music track
    kPropertyMusicTransition = 29,
    kPropertyBarrel = 30,
    kPropertyBonus = 31,
    kPropertyWallGeometry = 32,      // wall style
    kPropertyMaterial = 33,
    kPropertyNamedColour = 34,
    kPropertyHeading = 35,           // display only: a heading line
    kPropertyReadOnlyValue = 36,     // display only: "%s: %.2f"
    kPropertyReadOnlyValue2 = 37,    // display only: "%s: %.2f"
    kPropertyReadOnlyLabel = 38,     // display only: the label
    kPropertyReadOnlyValue3 = 39,    // display only: "%s: %.2f"
    kPropertyProximity = 40,
    kPropertyOutcome = 41,
};
constexpr uint32_t kPropertyKindCount = 42;

// Bytes of a text value in property blocks, descriptors and value tables.
constexpr int32_t kPropertyTextSize = 64;

// 1 for the text kinds 0, 1, 5 and 7.
uint32_t IsTextProperty(uint32_t kind);
// 0 for the display-only kinds 35 to 39, which never reach a file.
uint32_t IsStoredKind(uint32_t kind);
// A kind a property block may hold: known and stored.
bool IsKnownStoredKind(uint32_t kind);

// 1 for the kinds whose value is an index into a table of choices (spawner
// types, graphics, conditions, palette colours, songs...).
bool IsChoiceKind(uint32_t kind);
// A choice kind with a label table here (GetPropertyChoiceLabel answers).
bool HasChoiceLabels(uint32_t kind);

// The label of a choice value as the editor shows it for the kind: the
// value-to-label function of the kind (palette colours and the kinds without
// a label table of their own answer ""). The value is rounded to the nearest
// whole number.
std::string GetPropertyChoiceLabel(uint32_t kind, float value);
