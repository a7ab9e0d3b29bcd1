#include "elements/property_kinds.h"

#include <cmath>

#include "elements/labels.h"

namespace {

using LabelFunction = std::string (*)(int32_t);

// The value-to-label function of each choice kind; null where the kind has
// no label table here (texts, numbers, check boxes, palette colours, and
// the song, transition and wall style names kept by the music and wall code).
constexpr LabelFunction kChoiceLabels[kPropertyKindCount] = {
    nullptr,                   // 0 text
    nullptr,                   // 1 text
    nullptr,                   // 2 number
    nullptr,                   // 3 check box
    nullptr,                   // 4 check box
    nullptr,                   // 5 text
    GetSpawnerTypeName,        // 6
    nullptr,                   // 7 object name
    GetGraphicName,            // 8
    GetGraphicName,            // 9
    GetConditionName,          // 10
    GetOperatorName,           // 11
    GetScopeName,              // 12
    GetActionName,             // 13
    GetTargetName,             // 14
    GetAreaAroundName,         // 15
    GetTrailGraphicName,       // 16
    GetShotKindName,           // 17
    GetShootStyleName,         // 18
    GetBaseDirectionName,      // 19
    GetProjectileGraphicName,  // 20
    GetShootLocationName,      // 21
    nullptr,                   // 22 palette colour
    GetLedShapeName,           // 23
    GetOffStyleName,           // 24
    GetPlantSizeName,          // 25
    GetAlignmentName,          // 26
    nullptr,                   // 27
    nullptr,                   // 28 song
    nullptr,                   // 29 music transition
    GetBarrelName,             // 30
    GetBonusName,              // 31
    nullptr,                   // 32 wall style
    GetMaterialName,           // 33
    GetColorName,              // 34
    nullptr,                   // 35..39 display only
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    GetProximityModeName,      // 40
    GetOutcomeName,            // 41
};

}  // namespace

uint32_t IsTextProperty(uint32_t kind) {
    return kind == kPropertyText || kind == kPropertyTextSecondMode || kind == kPropertyHiddenText ||
                   kind == kPropertyObjectName
               ? 1
               : 0;
}

uint32_t IsStoredKind(uint32_t kind) { return kind >= kPropertyHeading && kind <= kPropertyReadOnlyValue3 ? 0 : 1; }

bool IsKnownStoredKind(uint32_t kind) { return kind < kPropertyKindCount && IsStoredKind(kind); }

bool IsChoiceKind(uint32_t kind) {
    return kind >= kPropertySpawnerType && kind < kPropertyKindCount && IsStoredKind(kind) && !IsTextProperty(kind) &&
           kind != kPropertyUnused27;
}

bool HasChoiceLabels(uint32_t kind) { return kind < kPropertyKindCount && kChoiceLabels[kind]; }

std::string GetPropertyChoiceLabel(uint32_t kind, float value) {
    if (kind >= kPropertyKindCount || !kChoiceLabels[kind] || !std::isfinite(value))
        return {};
    const double rounded = std::nearbyint(double(value));
    if (rounded < double(INT32_MIN) || rounded > double(INT32_MAX))
        return {};
    return kChoiceLabels[kind](int32_t(rounded));
}
