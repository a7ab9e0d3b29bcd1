// The configurable enemy's editable properties: the walk by index, the
// stored ids and the setting rules of every row.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "elements/chimera.h"
#include "elements/chimera_fields.h"
#include "elements/property_kinds.h"
#include "elements/property_rows.h"
#include "engine/maths/angle.h"
#include "engine/maths/truncate.h"
#include "game/edit_mode.h"

namespace {

constexpr char kPercentMark = '%';
// The degree sign as one Latin-1 byte. A UTF-8 source literal would take two bytes and not fit the
// descriptor's one-character mark.
constexpr char kDegreeMark = char(176);
constexpr int32_t kFirstPartGraphic = 3;
// One past the graphic row's range of 0 to 10, shown when the stored graphic lies outside 3 to 13.
constexpr int32_t kNoPartGraphicShown = 11;
// Strides of the repeating blocks in the index walk. Each counts the reserved first row, so eight
// part styles fill 10 to 73, eight leg sets 75 to 162 and sixteen shoot styles 175 to 430.
// Changing a stride moves the rows after it and breaks the literal indices below.
constexpr int32_t kPartStyleRows = 8;
constexpr int32_t kLegSetRows = 11;
constexpr int32_t kShootStyleRows = 16;

// Inverse of Radians, so a shown angle can be set back: 1.5707964 is shown as 90, and 90 is stored
// as a quarter of kTwoPi.
float Degrees(float radians) { return radians / kTwoPi * 360.0f; }
float Radians(const void* value) { return PropertyNumber(value) / 360.0f * kTwoPi; }

// The value 0 is a filler, since a heading has nothing to edit. Passing on ChimeraRow's answer
// makes a heading apply in each state of the enemy.
uint32_t Heading(uint32_t labelWanted, const char* text) {
    return ChimeraRow(kPropertyReadOnlyValue3, 0, labelWanted, 0, text);
}

// Answers "applies" when the flag is true. The unnamed second parameter lets callers write the
// ChimeraRow call inline: it runs while the arguments are evaluated, so the descriptor is filled
// even for a row that does not apply. Callers that filled it earlier pass 0.
uint32_t Unless(bool applies, uint32_t) { return applies ? kPropertyApplies : kPropertyNotApplicable; }

// The group word of each index; headings carry none.
uint32_t GroupOf(int32_t index) {
    if (index == 1 || index == 2)
        return 1;
    if (index >= 4 && index <= 163)
        return 2;
    if (index >= 167 && index <= 173)
        return 3;
    if (index >= 175 && index <= 430)
        return 4;
    // Indices from 434 up are the rules. What matched no range before this, such as the headings
    // at 0, 3, 166, 174 and 432, gets group 0.
    return index >= 434 ? 5 : 0;
}

// The reserved first row of an item of a list: for k >= 1 it applies while
// the item is used, and carries no description.
uint32_t ReservedListRow(int32_t k, bool used) { return k >= 1 && used ? kPropertyApplies : kPropertyNotApplicable; }

}  // namespace

uint32_t ChimeraRow(uint32_t kind, float value, uint32_t labelWanted, int32_t indents, const char* text, float minimum,
                    float maximum, char unit) {
    DescribeIndentedRow(kind, value, labelWanted, indents, text, minimum, maximum);
    // The descriptor is shared by all rows, so a row without a unit must write 0 here or it would
    // keep the mark of the row described before it.
    if (labelWanted)
        g_PropertyDescriptor.unitMark = unit;
    return kPropertyApplies;
}

// Rounding comes before the truncation so that 2.9999 gives 3 and not 2. Halves go away from zero:
// 2.5 gives 3 and -2.5 gives -3.
int32_t WholeProperty(const void* value) { return TruncateToInt(std::round(PropertyNumber(value))); }

// Fills g_PropertyDescriptor as a side effect and answers whether the row exists and applies.
// Outside 0 to 1378 the descriptor is left untouched. Gaps inside the range, such as 164 or 431,
// keep the initial "not applicable", so a walk by index can step over them.
uint32_t CEnChimera::DescribeProperty(int32_t index, uint32_t labelWanted, int32_t) {
    if (index < 0 || index > kChimeraLastProperty)
        return kPropertyAbsent;
    uint32_t answer = kPropertyNotApplicable;
    const bool holder = flags & kEnemyFlagPresetHolder;
    // A targetSize of -1 means that none is set. Any other value is shown in place of the
    // graphic's current scale.
    const float size = targetSize != -1.0f ? targetSize : graphic->scale.x;
    // Rows 168 to 172 tune the acceleration, so they are hidden while it is 0. Turn Speed at 173
    // does not depend on it.
    const bool accelerates = acceleration != 0.0f;
    switch (index) {
        case 0: answer = Heading(labelWanted, "Score"); break;
        case 1: answer = ChimeraRow(kPropertyNumber, float(pointValue), labelWanted, 1, "Score", 0, 100); break;
        case 2:
            answer = ChimeraRow(kPropertyNumber, float(multiplierCount), labelWanted, 1, "Multiplier", 0, 20);
            break;
        case 3: answer = Heading(labelWanted, "Appearance"); break;
        case 4:
            answer = ChimeraRow(kPropertyPaletteColour, float(colourIndex), labelWanted, 1, "Body Color", 0, 97);
            break;
        case 5:
            answer = ChimeraRow(kPropertyBodyGraphic, float(firstGraphic), labelWanted, 1,
                                IsSnake() ? "Head Graphic" : "Body Graphic", 0, 10);
            break;
        case 6:
            answer = Unless(IsSnake(), ChimeraRow(kPropertyBodyGraphic, float(secondGraphic), labelWanted, 1,
                                                  "Body Graphic", 0, 10));
            break;
        case 7: answer = ChimeraRow(kPropertyNumber, size, labelWanted, 1, "Body Size", 3, 20); break;
        case 8: answer = kPropertyNotApplicable; break;
        case 9:
            answer = Unless(holder && bodyDescription, ChimeraRow(kPropertyReadOnlyValue, 0, labelWanted, 1, "Legs:"));
            break;
        case 166: answer = Heading(labelWanted, "Movement"); break;
        case 167:
            answer = ChimeraRow(kPropertyNumber, acceleration, labelWanted, 1, "Acceleration", 0, 100, kPercentMark);
            break;
        case 168:
            answer =
                Unless(accelerates, ChimeraRow(kPropertyNumber, float(duration), labelWanted, 1, "Duration", 0, 6000));
            break;
        case 169:
            // A duration of 0 means accelerating without phases, so there is no pause to set.
            answer = Unless(accelerates && duration != 0,
                            ChimeraRow(kPropertyNumber, float(pause), labelWanted, 1, "Pause", 1, 6000));
            break;
        case 170:
            answer =
                Unless(accelerates, ChimeraRow(kPropertyCheckBox, movementFlags & kChimeraOnlyForward ? 1.0f : 0.0f,
                                               labelWanted, 1, "Only Accelerate Forward"));
            break;
        case 171:
            answer =
                Unless(accelerates, ChimeraRow(kPropertyCheckBox, movementFlags & kChimeraOnlyWhenFacing ? 1.0f : 0.0f,
                                               labelWanted, 1, "Only Accelerate When Facing Target"));
            break;
        case 172:
            answer = Unless(accelerates && (movementFlags & kChimeraOnlyWhenFacing),
                            ChimeraRow(kPropertyNumber, Degrees(angleTolerance), labelWanted, 2, "Angle Tolerance", 5,
                                       180, kDegreeMark));
            break;
        case 173:
            answer = ChimeraRow(kPropertyNumber, turnSpeed, labelWanted, 1, "Turn Speed", 0, 100, kPercentMark);
            break;
        case 174: answer = Heading(labelWanted, "Shoot Styles"); break;
        case 432: answer = Heading(labelWanted, "Action Management"); break;
        default:
            // The body and shoot rows belong to preset holders, because a placed element shares
            // its holder's styles and body. The rules below have no such test, as each element
            // owns its own.
            if (index >= kChimeraFirstPartStyle && index <= 162)
                answer = holder && bodyDescription ? DescribeBodyRow(index, labelWanted) : kPropertyNotApplicable;
            else if (index >= kChimeraFirstShootStyle && index <= 430)
                answer = holder && shootStyles[0] ? DescribeShootRow(index, labelWanted) : kPropertyNotApplicable;
            else if (index >= kChimeraFirstRule && index < kChimeraFirstRule + kRuleCount * kChimeraRuleRows) {
                const int32_t k = (index - kChimeraFirstRule) / kChimeraRuleRows;
                // Subtracting whole blocks leaves the index the row would have in the first rule,
                // the numbering DescribeRow and SetRow take. Index 500 gives k = 66 / 59 = 1 and
                // row = 500 - 59 = 441.
                const int32_t row = index - k * kChimeraRuleRows;
                if (row == kChimeraFirstRule) {
                    char text[kPropertyTextSize];
                    std::snprintf(text, sizeof text, "- Condition %d", int(k + 1));
                    // An empty slot is described with condition 0, the value that SetRuleRow takes
                    // as "no rule".
                    ChimeraRow(kPropertyCondition, rules[k] ? float(rules[k]->condition) : 0.0f, labelWanted, 1, text,
                               0, 12);
                    if (k >= 1)
                        g_PropertyDescriptor.extraWord = 1;
                    // Offers the slots in use and one empty slot after them: with three rules,
                    // conditions 1 to 4 apply. The k == 0 test must come first, or rules[-1] would
                    // be read.
                    answer = Unless(k == 0 || rules[k - 1], 0);
                } else {
                    answer = rules[k] ? rules[k]->DescribeRow(row, labelWanted) : kPropertyNotApplicable;
                }
            }
            break;
    }
    // Set for each index in range, whether or not the row applies. The group is written only along
    // with the label.
    g_PropertyDescriptor.flag = 1;
    if (labelWanted)
        g_PropertyDescriptor.group = GroupOf(index);
    return answer;
}

// Describes one row of a part style or leg set. The caller has checked that bodyDescription is not
// null. As with the rules, r is the row's index in the first item: index 29 gives k = 19 / 8 = 2
// and r = 29 - 16 = 13, the colour of style C.
uint32_t CEnChimera::DescribeBodyRow(int32_t index, uint32_t labelWanted) {
    char text[kPropertyTextSize];
    if (index < kChimeraFirstLegSet) {
        // The spare index between the two lists. Its k would be 64 / 8 = 8, one past the last
        // style the rows cover, so it must leave before the array is read.
        if (index == 74)
            return kPropertyNotApplicable;
        const int32_t k = (index - kChimeraFirstPartStyle) / kPartStyleRows;
        const int32_t r = index - k * kPartStyleRows;
        const BodyPartStyle& style = bodyDescription->partStyles[k];
        if (r == 10)
            return ReservedListRow(k, style.used);
        if (r == 11) {
            // The letter is the one that a leg set's part sequence uses to name this style.
            std::snprintf(text, sizeof text, "     - Part Style %c: %s", char('A' + k), style.used ? "Used" : "Unused");
            ChimeraRow(kPropertyCheckBoxLabel, style.used ? 1.0f : 0.0f, labelWanted, 1, text);
            g_PropertyDescriptor.extraWord = 1;
            // A style can be switched on only when the one before it is used, which keeps the used
            // styles packed at the front.
            return Unless(k == 0 || bodyDescription->partStyles[k - 1].used, 0);
        }
        const bool shown = style.used;
        // Graphics are stored 3 higher than they are shown: a stored 5 appears as 2, and
        // SetBodyRow adds the 3 back.
        const int32_t graphicShown = style.graphic >= kFirstPartGraphic && style.graphic <= 13
                                         ? style.graphic - kFirstPartGraphic
                                         : kNoPartGraphicShown;
        switch (r) {
            case 12: ChimeraRow(kPropertyPartGraphic, float(graphicShown), labelWanted, 3, "Graphic", 0, 10); break;
            case 13: ChimeraRow(kPropertyPaletteColour, float(style.colour), labelWanted, 3, "Color", 0, 97); break;
            case 14: ChimeraRow(kPropertyNumber, style.size, labelWanted, 3, "Size", 5, 50); break;
            case 15:
                ChimeraRow(kPropertyNumber, Degrees(style.orientation), labelWanted, 3, "Orientation", 0, 359,
                           kDegreeMark);
                break;
            case 16:
                ChimeraRow(kPropertyNumber, style.jointStiffness, labelWanted, 3, "Joint Stiffness", 0, 100,
                           kPercentMark);
                break;
            default:
                ChimeraRow(kPropertyNumber, Degrees(style.jointRange), labelWanted, 3, "Joint Range", 0, 360,
                           kDegreeMark);
                break;
        }
        return Unless(shown, 0);
    }
    // Same scheme with a stride of 11: index 100 gives k = 25 / 11 = 2 and r = 100 - 22 = 78, the
    // count of the third set.
    const int32_t k = (index - kChimeraFirstLegSet) / kLegSetRows;
    const int32_t r = index - k * kLegSetRows;
    const BodyLegSet& leg = bodyDescription->legSets[k];
    if (r == 75)
        return ReservedListRow(k, leg.used);
    if (r == 76) {
        std::snprintf(text, sizeof text, "     - Leg Set %d: %s", int(k + 1), leg.used ? "Used" : "Unused");
        ChimeraRow(kPropertyCheckBoxLabel, leg.used ? 1.0f : 0.0f, labelWanted, 1, text);
        g_PropertyDescriptor.extraWord = 1;
        return Unless(k == 0 || bodyDescription->legSets[k - 1].used, 0);
    }
    switch (r) {
        case 77: ChimeraRow(kPropertyCheckBox, leg.mirroring ? 1.0f : 0.0f, labelWanted, 3, "Mirroring"); break;
        case 78: ChimeraRow(kPropertyNumber, float(leg.count), labelWanted, 3, "Count", 1, 50); break;
        case 79: ChimeraRow(kPropertyReadOnlyValue, 0, labelWanted, 3, "Positioning:"); break;
        case 80: ChimeraRow(kPropertyNumber, Degrees(leg.angle), labelWanted, 4, "Angle", 0, 359, kDegreeMark); break;
        case 81:
            // The radius is stored as a fraction and edited in percent, so 1.5 is shown as 150.
            // SetBodyRow divides by 100 again.
            ChimeraRow(kPropertyNumber, leg.radius * 100.0f, labelWanted, 4, "Radius", 0, 200, kPercentMark);
            break;
        case 82: ChimeraRow(kPropertyNumber, Degrees(leg.spread), labelWanted, 4, "Spread", 0, 360, kDegreeMark); break;
        case 83:
            DescribeIndentedText(kPropertyTextSecondMode, FieldText(leg.partSequence, sizeof leg.partSequence),
                                 labelWanted, 3, "Part Sequence (Letters)");
            break;
        case 84:
            ChimeraRow(kPropertyNumber, leg.swingSpeed, labelWanted, 3, "Swing Speed", 0, 100, kPercentMark);
            break;
        // Row 85, the last of the block, since 75 and 76 have returned above.
        default:
            ChimeraRow(kPropertyNumber, Degrees(leg.swingRange), labelWanted, 4, "Swing Range", 1, 360, kDegreeMark);
            break;
    }
    return Unless(leg.used, 0);
}

// Describes one row of a shoot style. The caller tests only shootStyles[0] while slot k, and for
// the kind row slot k - 1, is dereferenced here, so the sixteen pointers must be set together.
uint32_t CEnChimera::DescribeShootRow(int32_t index, uint32_t labelWanted) {
    const int32_t k = (index - kChimeraFirstShootStyle) / kShootStyleRows;
    const int32_t r = index - k * kShootStyleRows;
    const CShootStyle& s = *shootStyles[k];
    char text[kPropertyTextSize];
    if (r == 175)
        return ReservedListRow(k, s.kind != kShotKindNone);
    if (r == 176) {
        std::snprintf(text, sizeof text, "- Style %c", char('A' + k));
        ChimeraRow(kPropertyShotKind, float(s.kind), labelWanted, 2, text, 0, 2);
        if (k >= 1)
            g_PropertyDescriptor.extraWord = 1;
        // As in the other lists, one unused style after the used ones is offered, so that new
        // styles are added without gaps.
        return Unless(k == 0 || shootStyles[k - 1]->kind != kShotKindNone, 0);
    }
    const bool projectile = s.kind == kShotKindProjectile;
    const bool spawn = s.kind == kShotKindSpawn;
    const bool onPlayer = s.location == 1;
    bool applies = false;
    switch (r) {
        case 177:
            ChimeraRow(kPropertyPaletteColour, float(s.colour), labelWanted, 3, "Projectile Color", 0, 97);
            applies = projectile;
            break;
        case 178:
            ChimeraRow(kPropertyNumber, s.size, labelWanted, 3, "Projectile Size", 2, 20);
            applies = projectile;
            break;
        case 179:
            ChimeraRow(kPropertyNumber, float(s.lifetime), labelWanted, 3, "Projectile Lifetime", 0, 6000);
            applies = projectile;
            break;
        case 180:
            ChimeraRow(kPropertyNumber, s.acceleration, labelWanted, 3, "Projectile Acceleration", 1, 100,
                       kPercentMark);
            applies = projectile;
            break;
        case 181:
            ChimeraRow(kPropertyCheckBox, s.seeksPlayer ? 1.0f : 0.0f, labelWanted, 3, "Projectile Seeks Player");
            applies = projectile;
            break;
        case 182:
            ChimeraRow(kPropertyNumber, s.turnSpeed, labelWanted, 4, "Projectile Turn Speed", 1, 100, kPercentMark);
            // Turn speed matters only to a projectile that seeks the player.
            applies = projectile && s.seeksPlayer;
            break;
        case 183:
            DescribeIndentedText(kPropertyObjectName, FieldText(s.preset, sizeof s.preset),
                                 labelWanted, 3, "Preset");
            applies = spawn;
            break;
        case 184:
            ChimeraRow(kPropertyNumber, float(s.count), labelWanted, 3, spawn ? "Spawns" : "Projectiles", 1, 100);
            applies = true;
            break;
        case 185:
            ChimeraRow(kPropertyShootLocation, float(s.location), labelWanted, 4, "Location", 0, 1);
            // Location and Spread exclude each other: a single spawn can choose where it appears,
            // while two or more shots have a spread between them.
            applies = spawn && s.count == 1;
            break;
        case 186:
            ChimeraRow(kPropertyNumber, Degrees(s.spread), labelWanted, 4, "Spread", 0, 360, kDegreeMark);
            applies = s.count >= 2;
            break;
        case 187:
            ChimeraRow(kPropertyBaseDirection, float(s.baseDirection), labelWanted, 3, "Base Direction");
            // A spawn placed on the player has no direction to choose, so this row and Angle are
            // hidden.
            applies = !onPlayer;
            break;
        case 188:
            ChimeraRow(kPropertyNumber, Degrees(s.angle), labelWanted, 4, "Angle", 0, 359, kDegreeMark);
            applies = !onPlayer;
            break;
        case 189:
            ChimeraRow(kPropertyCheckBox, s.awardPoints ? 1.0f : 0.0f, labelWanted, 3,
                       "Award Points For Killing Spawns");
            applies = spawn;
            break;
        default:
            ChimeraRow(kPropertyCheckBox, s.spawnSilently ? 1.0f : 0.0f, labelWanted, 3, "Spawn Silently");
            applies = spawn;
            break;
    }
    // An unused style hides all its detail rows, including Count, which otherwise applies to both
    // kinds.
    return Unless(applies && s.kind != kShotKindNone, 0);
}

// Answers 1 when the value was taken, and 0 for a null value, an index out of range, a heading or
// a row that cannot be set. It does not ask whether the row applies, so a pause can be stored
// while the acceleration is 0. The descriptor's ranges are not enforced here.
uint32_t CEnChimera::SetProperty(int32_t index, const void* value, int32_t maxLength) {
    if (!value || index < 0 || index > kChimeraLastProperty)
        return 0;
    const bool holder = flags & kEnemyFlagPresetHolder;
    const float number = PropertyNumber(value);
    switch (index) {
        // Negative input is cut to 0 before the cast. Otherwise -1 would become the largest
        // unsigned value.
        case 1: pointValue = uint32_t(std::max(0, WholeProperty(value))); return 1;
        case 2: multiplierCount = uint32_t(std::max(0, WholeProperty(value))); return 1;
        case 4: SetColourIndex(WholeProperty(value)); return 1;
        case 5:
        case 6:
            (index == 5 ? firstGraphic : secondGraphic) = WholeProperty(value);
            // Rebuilds only when the graphic being set is the main one: index 5 while
            // kChimeraFirstGraphic is set, index 6 while it is clear. The other graphic is just
            // stored.
            if (!editing && ((movementFlags & kChimeraFirstGraphic) != 0) == (index == 5)) {
                ApplyMainGraphic();
                RebuildBody(0);
            }
            return 1;
        case 7:
            // Rejects NaN, infinity, zero and negative sizes before they reach the scale and the
            // radius.
            if (!std::isfinite(number) || number <= 0.0f)
                return 0;
            graphic->scale.x = number;
            graphic->scale.y = number;
            // The radius follows the size at 1.25 times, so a size of 8 gives a radius of 10. It
            // is left alone while editing is set.
            if (!editing)
                graphic->radius = number * 1.25f;
            return 1;
        case 167: acceleration = number; return 1;
        case 168: duration = WholeProperty(value); return 1;
        case 169: pause = WholeProperty(value); return 1;
        case 170:
        case 171: {
            const uint32_t flag = index == 170 ? kChimeraOnlyForward : kChimeraOnlyWhenFacing;
            movementFlags = WholeProperty(value) ? movementFlags | flag : movementFlags & ~flag;
            return 1;
        }
        case 172: angleTolerance = Radians(value); return 1;
        case 173: turnSpeed = number; return 1;
        default: break;
    }
    if (index >= kChimeraFirstPartStyle && index <= 162) {
        // The holder test also protects sharing: a placed element uses its holder's body, so a
        // change made through it would reach the others that use the same preset.
        if (!holder || !bodyDescription)
            return 0;
        const uint32_t answer = SetBodyRow(index, value, maxLength);
        // The body is built from the description, so an accepted row takes effect on it through a
        // rebuild. A refused row leaves it as it is.
        if (answer && !editing)
            RebuildBody(0);
        return answer;
    }
    if (index >= kChimeraFirstShootStyle && index <= 430)
        return holder && shootStyles[0] ? SetShootRow(index, value, maxLength) : 0;
    if (index >= kChimeraFirstRule && index < kChimeraFirstRule + kRuleCount * kChimeraRuleRows) {
        const int32_t k = (index - kChimeraFirstRule) / kChimeraRuleRows;
        return SetRuleRow(k, index - k * kChimeraRuleRows, value, maxLength);
    }
    return 0;
}

// Stores one body row, with k and r worked out as in DescribeBodyRow. In edit mode the lists are
// kept packed and the letters checked. Outside it, values are stored at their own index with no
// packing.
uint32_t CEnChimera::SetBodyRow(int32_t index, const void* value, int32_t maxLength) {
    BodyDescription& body = *bodyDescription;
    if (index < kChimeraFirstLegSet) {
        const int32_t k = (index - kChimeraFirstPartStyle) / kPartStyleRows;
        const int32_t r = index - k * kPartStyleRows;
        BodyPartStyle& style = body.partStyles[k];
        switch (r) {
            case 11: {
                const int32_t used = WholeProperty(value) ? 1 : 0;
                // A newly used style starts as a copy of the one before it, and the first from the
                // default in the body's colour. This happens only on the change from unused to
                // used, so ticking a used style again does not reset it.
                if (g_EditMode && used && !style.used && !editing)
                    style = k == 0 ? DefaultPartStyle(colourIndex) : body.partStyles[k - 1];
                // Unticking removes the style and moves the later ones down. It must return here,
                // because slot k now holds the next style and writing its used field would switch
                // that one off.
                if (g_EditMode && !used && style.used) {
                    RemovePartStyle(k);
                    return 1;
                }
                style.used = g_EditMode ? used : WholeProperty(value);
                return 1;
            }
            case 12: style.graphic = WholeProperty(value) + kFirstPartGraphic; return 1;
            case 13: style.colour = WholeProperty(value); return 1;
            case 14: style.size = PropertyNumber(value); return 1;
            case 15: style.orientation = Radians(value); return 1;
            case 16: style.jointStiffness = PropertyNumber(value); return 1;
            case 17: style.jointRange = Radians(value); return 1;
            default: return 0;
        }
    }
    const int32_t k = (index - kChimeraFirstLegSet) / kLegSetRows;
    const int32_t r = index - k * kLegSetRows;
    BodyLegSet& leg = body.legSets[k];
    switch (r) {
        case 76: {
            const int32_t used = WholeProperty(value) ? 1 : 0;
            if (!g_EditMode) {
                leg.used = WholeProperty(value);
            } else if (!used && leg.used) {
                RemoveLegSet(k);
            } else if (used && !leg.used) {
                // A new leg set starts from the default, not from the set before it as part styles
                // do. While editing is set, the values already in the slot are kept.
                if (!editing)
                    leg = DefaultLegSet();
                leg.used = 1;
            }
            return 1;
        }
        case 77: leg.mirroring = WholeProperty(value) ? 1 : 0; return 1;
        case 78: leg.count = WholeProperty(value); return 1;
        case 80: leg.angle = Radians(value); return 1;
        case 81: leg.radius = PropertyNumber(value) / 100.0f; return 1;
        case 82: leg.spread = Radians(value); return 1;
        case 83: {
            const std::string_view text = PropertyTextValue(value, maxLength);
            // Clearing the whole field ends a short sequence with zeros. One that fills the field
            // has no terminator, so it must be read with FieldText.
            std::memset(leg.partSequence, 0, sizeof leg.partSequence);
            if (!g_EditMode) {
                std::memcpy(leg.partSequence, text.data(), std::min(text.size(), sizeof leg.partSequence));
                return 1;
            }
            // Counts up to the first unused style, which is the full count because edit mode keeps
            // them packed.
            int32_t usedStyles = 0;
            while (usedStyles < kBodyPartStyleCount && body.partStyles[usedStyles].used)
                ++usedStyles;
            size_t length = 0;
            for (char c : text) {
                // The cast to unsigned char is needed because toupper is undefined for negative
                // char values.
                const char upper = char(std::toupper(static_cast<unsigned char>(c)));
                // Keeps letters that name a used style and drops the rest: with three styles in
                // use, "abD2c" becomes "ABC". Letters beyond the field's size are dropped too.
                if (upper >= 'A' && upper < 'A' + usedStyles && length < sizeof leg.partSequence)
                    leg.partSequence[length++] = upper;
            }
            // A sequence with no valid letter becomes "A", so a leg set has at least one part.
            if (length == 0)
                leg.partSequence[0] = 'A';
            return 1;
        }
        case 84: leg.swingSpeed = PropertyNumber(value); return 1;
        case 85: leg.swingRange = Radians(value); return 1;
        default: return 0;
    }
}

// Closes the gap left by style k, then corrects the leg sets, whose letters name styles by
// position.
void CEnChimera::RemovePartStyle(int32_t k) {
    BodyDescription& body = *bodyDescription;
    for (int32_t i = k; i + 1 < kBodyPartStyleCount; ++i)
        body.partStyles[i] = body.partStyles[i + 1];
    body.partStyles[kBodyPartStyleCount - 1] = BodyPartStyle{};
    const char removed = char('A' + k);
    for (BodyLegSet& leg : body.legSets) {
        // Used leg sets are packed at the front, so the first unused one ends the list.
        if (!leg.used)
            break;
        for (char& letter : leg.partSequence)
            if (letter >= removed && letter != 'A' && letter <= 'A' + kBodyPartStyleCount - 1)
                --letter;
    }
}

// Moves the later sets down and clears the last slot, which would otherwise stay as a duplicate of
// the set before it. Part sequences name styles, not sets, so no letters change.
void CEnChimera::RemoveLegSet(int32_t k) {
    BodyDescription& body = *bodyDescription;
    for (int32_t i = k; i + 1 < kBodyLegSetCount; ++i)
        body.legSets[i] = body.legSets[i + 1];
    body.legSets[kBodyLegSetCount - 1] = BodyLegSet{};
}

uint32_t CEnChimera::SetShootRow(int32_t index, const void* value, int32_t maxLength) {
    const int32_t k = (index - kChimeraFirstShootStyle) / kShootStyleRows;
    const int32_t r = index - k * kShootStyleRows;
    CShootStyle& s = *shootStyles[k];
    switch (r) {
        case 176: {
            int32_t kind = WholeProperty(value);
            // An unknown kind counts as none, so in edit mode it removes the style just as
            // choosing none does.
            if (kind < kShotKindNone || kind > kShotKindSpawn)
                kind = kShotKindNone;
            if (g_EditMode && kind == kShotKindNone && s.kind != kShotKindNone) {
                // Removal goes through RemoveShootStyle because rules refer to styles by position
                // and must follow the move. Slot k then holds the next style, so nothing more may
                // be written to it.
                RemoveShootStyle(k);
                return 1;
            }
            // Only an unused slot is reset. Switching between projectile and spawn keeps the
            // values already set.
            if (g_EditMode && s.kind == kShotKindNone && kind != kShotKindNone)
                s = DefaultShootStyle();
            // The Location row is not offered for projectiles, so a value of 1 left from a spawn
            // could not be changed there and would hide Base Direction and Angle.
            if (g_EditMode && kind == kShotKindProjectile)
                s.location = 0;
            s.kind = kind;
            return 1;
        }
        case 177: s.colour = WholeProperty(value); return 1;
        case 178: s.size = PropertyNumber(value); return 1;
        case 179: s.lifetime = WholeProperty(value); return 1;
        case 180: s.acceleration = PropertyNumber(value); return 1;
        case 181: s.seeksPlayer = WholeProperty(value) ? 1 : 0; return 1;
        case 182: s.turnSpeed = PropertyNumber(value); return 1;
        case 183: {
            const std::string_view text = PropertyTextValue(value, maxLength);
            StoreFieldText(s.preset, sizeof s.preset, text);
            return 1;
        }
        // The count is one byte, so the clamp keeps 256 from wrapping to 0.
        case 184: s.count = uint8_t(std::clamp(WholeProperty(value), 0, 255)); return 1;
        case 185: s.location = WholeProperty(value); return 1;
        case 186: s.spread = Radians(value); return 1;
        case 187: s.baseDirection = WholeProperty(value); return 1;
        case 188: s.angle = Radians(value); return 1;
        case 189: s.awardPoints = WholeProperty(value) ? 1 : 0; return 1;
        case 190: s.spawnSilently = WholeProperty(value) ? 1 : 0; return 1;
        default: return 0;
    }
}

// The condition row creates and deletes the rule in slot k. The other rows need an existing rule
// and answer 0 without one.
uint32_t CEnChimera::SetRuleRow(int32_t k, int32_t row, const void* value, int32_t maxLength) {
    if (row != kChimeraFirstRule)
        return rules[k] ? rules[k]->SetRow(row, value, maxLength) : 0;
    const int32_t type = WholeProperty(value);
    if (type > 0) {
        if (!rules[k])
            rules[k] = new CChimeraRule(this);
        // An existing rule is kept and only told its new condition, so changing the condition does
        // not replace the object.
        rules[k]->SetCondition(type);
        return 1;
    }
    // Edit mode closes the gap because RunRules stops at the first empty slot. Outside it the slot
    // is just emptied, so that rows set afterwards by index still reach the same rules.
    if (g_EditMode)
        RemoveRule(k);
    else {
        delete rules[k];
        rules[k] = nullptr;
    }
    return 1;
}

// Deletes the rule, then moves the later pointers down. An empty slot is allowed, since deleting
// null does nothing.
void CEnChimera::RemoveRule(int32_t k) {
    delete rules[k];
    for (int32_t i = k; i + 1 < kRuleCount; ++i)
        rules[i] = rules[i + 1];
    // The last pointer was copied one slot down. Without this, two slots would own the same rule
    // and it would be deleted twice.
    rules[kRuleCount - 1] = nullptr;
}

// Maps a row's place in the walk to its stored id, which differs where the order of rows and the
// order of ids part. Both SetProperty and DescribeProperty take the index, not this id.
int32_t CEnChimera::GetPropertyId(int32_t index) {
    if (index < 0 || index > kChimeraLastProperty)
        return -1;
    if (index <= 74 || (index >= 163 && index <= 174))
        return index;  // 163 too: a walk by id must not stop before the shoot styles and rules
    if (index < kChimeraFirstShootStyle) {
        const int32_t k = (index - kChimeraFirstLegSet) / kLegSetRows;
        const int32_t r = index - k * kLegSetRows;
        if (r <= 76)
            return 11 * k + r;
        // Mirroring is the third row of a leg set but has the set's last id, so the rows after it
        // are one lower. In the second set, index 88 gives 11 + 85 = 96 and index 89 gives 11 + 78
        // - 1 = 88. Each set still covers 11 ids.
        return r == 77 ? 11 * k + 85 : 11 * k + r - 1;
    }
    if (index <= 430) {
        // Ids of the first style's rows, in row order. The -1 stands at the Angle row, which is
        // numbered apart below and never read from here.
        static constexpr int32_t kShootIds[kShootStyleRows] = {175, 176, 180, 182, 183, 184, 186, 187,
                                                               189, 177, 178, 179, 185, -1,  190, 191};
        const int32_t k = (index - kChimeraFirstShootStyle) / kShootStyleRows;
        // Unlike r elsewhere, this one starts at 0, because it indexes the table.
        const int32_t r = index - k * kShootStyleRows - kChimeraFirstShootStyle;
        // Each style spans 17 ids for its 16 rows, while the angles have a block of their own from
        // 1395. Index 193 has k = 1 and r = 2, giving 17 + 180 = 197; index 204 has r = 13, giving
        // 1396.
        return r == 13 ? 1395 + k : 17 * k + kShootIds[r];
    }
    // Sixteen styles with one id more than rows push the rest up by 16. The first rule row, 434,
    // becomes 450, and the last index, 1378, becomes 1394, just below the angle ids, so no two
    // rows share an id.
    return index + 16;
}
