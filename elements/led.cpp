/*
 * Shows a flat light whose brightness follows input 0. UpdateClass moves level one step per tick
 * towards 1 or 0, GetDrawColour mixes level, off style and the two colours into one, and DrawClass
 * passes the result with the shape to the global batch. Property edits change the fields directly,
 * so a new fade length works from the level already reached. In the editor the level stands still
 * and the plain colour is drawn.
 */
#include "elements/led.h"

#include <algorithm>

#include "elements/element_types.h"
#include "elements/property_kinds.h"
#include "elements/property_rows.h"
#include "engine/core/state_hasher.h"
#include "engine/maths/truncate.h"
#include "files/game_colours.h"
#include "game/edit_mode.h"
#include "game/shape_batch.h"

namespace {

constexpr float kLedGraphicSize = 30.0f;
constexpr float kLastColour = 97.0f;
constexpr float kMaxLedSize = 100.0f;
constexpr float kMaxFadeTicks = 600.0f;
constexpr float kGreyedShift = 0.75f;
// Far below the smallest step the offered range allows, 1/600 or about 0.0017, so snapping to an
// end does not swallow a real step.
constexpr float kFadeResidue = 1e-5f;

// Width (or height) of the box around the footprint square turned by angle.
float TurnedSquareExtent(float size, float angle, bool height) {
    // The square hangs off the origin instead of being centred on it, which does not matter
    // because the result is a difference. Size 20 turned by an eighth of a turn gives about 28.3
    // both ways.
    const Vec3 corners[4] = {{0.0f, 0.0f, 0.0f}, {-size, 0.0f, 0.0f}, {0.0f, -size, 0.0f}, {-size, -size, 0.0f}};
    float low = 0.0f;
    float high = 0.0f;
    for (int32_t i = 0; i < 4; ++i) {
        Vec3 p = corners[i];
        Vec2Rotate(p, angle);
        const float v = height ? p.y : p.x;
        low = i == 0 ? v : std::min(low, v);
        high = i == 0 ? v : std::max(high, v);
    }
    return high - low;
}

}  // namespace

CEnLED::CEnLED(NX_CScriptEngine* engine, uint32_t id, const Vec3& position, std::string name,
               const Vec3* direction, uint32_t noSpawnAnimation, uint32_t presetHolder)
    : CEnemy(engine, id, position, std::move(name), direction, 0, nullptr, noSpawnAnimation, presetHolder),
      alternative(GetTeamColor(0)) {
    elementType = kElementLed;
    colourIndex = 0;
    colour = Rgba{1.0f, 0.0f, 0.0f, 1.0f};
    graphic->scale = Vec3{kLedGraphicSize, kLedGraphicSize, kLedGraphicSize};
    graphic->radius = kLedGraphicSize / 2.0f;
    flags &= ~kEnemyFlagRespawnsAtCheckpoint;
    flags |= kEnemyFlagRotatable | kEnemyFlagPlacedAnywhere | kEnemyFlagIgnoresHits;
}

uint32_t CEnLED::DescribeProperty(int32_t index, uint32_t labelWanted, int32_t) {
    switch (index) {
    case 0:
        DescribeValue(kPropertyPaletteColour, 1, float(colourIndex), labelWanted, "Color", 0.0f, kLastColour);
        return kPropertyApplies;
    case 1:
        DescribeValue(kPropertyLedShape, 1, float(shape), labelWanted, "Shape", 0.0f, 1.0f);
        return kPropertyApplies;
    case 2:
        DescribeValue(kPropertyNumber, 1, size, labelWanted, "Size", 1.0f, kMaxLedSize);
        return kPropertyApplies;
    case 3:
        DescribeValue(kPropertyOffStyle, 1, float(offStyle), labelWanted, "Off Style", 0.0f, 2.0f);
        return kPropertyApplies;
    case 4:
        DescribeValue(kPropertyPaletteColour, 1, float(alternativeIndex), labelWanted, "Alternative Color", 0.0f,
                      kLastColour);
        // The descriptor is filled either way; the return value alone tells that the colour has no
        // effect under the other off styles.
        return offStyle == kLedOffAlternative ? kPropertyApplies : kPropertyNotApplicable;
    case 5:
        DescribeValue(kPropertyNumber, 1, float(fadeInTicks), labelWanted, "Fade In Ticks", 0.0f, kMaxFadeTicks);
        return kPropertyApplies;
    case 6:
        DescribeValue(kPropertyNumber, 1, float(fadeOutTicks), labelWanted, "Fade Out Ticks", 0.0f, kMaxFadeTicks);
        return kPropertyApplies;
    default:
        return kPropertyAbsent;
    }
}

uint32_t CEnLED::SetProperty(int32_t index, const void* value, int32_t) {
    if (!value)
        return 0;
    const float number = PropertyNumber(value);
    // The fraction is dropped for the whole-number properties, so 1.9 selects shape 1; size alone
    // keeps it.
    const int32_t whole = TruncateToInt(number);
    switch (index) {
    case 0:
        SetColourIndex(whole);
        return 1;
    case 1:
        shape = whole;
        return 1;
    case 2:
        size = number;
        // The graphic is resized in the editor alone; in play DrawClass reads size itself.
        if (g_EditMode) {
            graphic->radius = size;
            graphic->scale = Vec3{size, size, size};
        }
        return 1;
    case 3:
        offStyle = whole;
        return 1;
    case 4:
        alternativeIndex = whole;
        // Index and colour must change together: DescribeProperty reports the index, while
        // GetDrawColour blends the stored colour.
        alternative = GetTeamColor(whole);
        return 1;
    case 5:
        fadeInTicks = whole;
        return 1;
    case 6:
        fadeOutTicks = whole;
        return 1;
    default:
        return 0;
    }
}

float CEnLED::GetSize() const {
    if (shape == kLedCircle)
        return size;
    // A shape that is neither circle nor square has no extent, and DrawClass draws nothing for it.
    return shape == kLedSquare ? TurnedSquareExtent(size, angle, false) : 0.0f;
}

float CEnLED::GetRadius() const {
    if (shape == kLedCircle)
        return size;
    return shape == kLedSquare ? TurnedSquareExtent(size, angle, true) : 0.0f;
}

// Without the snap, a light whose input is already high would fade in at the start of the phase.
void CEnLED::OnPhaseStart() { level = IsInputHigh(0) ? 1.0f : 0.0f; }

void CEnLED::UpdateClass() {
    if (g_EditMode)
        return;
    // Steps of 1/n do not add up to exactly 1 in floats; the residue would
    // cost a fade one tick more than its setting.
    if (IsInputHigh(0)) {
        if (level < 1.0f) {
            // Zero ticks is tested first because it would otherwise be a divisor.
            level = fadeInTicks == 0 ? 1.0f : level + 1.0f / float(fadeInTicks);
            if (level > 1.0f - kFadeResidue)
                level = 1.0f;
        }
    } else if (level > 0.0f) {
        // A fade turns round from wherever level stands: at 0.5 with 5 ticks it goes 0.3, 0.1,
        // then below zero, which the next test sets to 0.
        level = fadeOutTicks == 0 ? 0.0f : level - 1.0f / float(fadeOutTicks);
        if (level < kFadeResidue)
            level = 0.0f;
    }
}

Rgba CEnLED::GetDrawColour() const {
    if (g_EditMode)
        return colour;
    switch (offStyle) {
    case kLedOffInvisible:
        // Level replaces the colour's own alpha, so the light is fully transparent at 0.
        return Rgba{colour.r, colour.g, colour.b, level};
    case kLedOffGreyed:
        // The shift runs from -0.75 at level 0 to none at level 1; half brightness gives -0.375.
        return ShiftColorSaturation(colour.r, colour.g, colour.b, colour.a, level * kGreyedShift - kGreyedShift);
    case kLedOffAlternative: {
        // A linear blend, alpha included: level 0.25 takes a quarter of the colour and three
        // quarters of the alternative.
        const float off = 1.0f - level;
        return Rgba{level * colour.r + off * alternative.r, level * colour.g + off * alternative.g,
                    level * colour.b + off * alternative.b, level * colour.a + off * alternative.a};
    }
    default:
        return colour;
    }
}

void CEnLED::DrawClass() {
    if (!(flags & kEnemyFlagVisible) || !g_ShapeBatch)
        return;
    const Rgba c = GetDrawColour();
    const Vec3& at = graphic->position;
    if (shape == kLedCircle) {
        g_ShapeBatch->AddCircle(at, size, c.r, c.g, c.b, c.a, kLedCircleSegments);
    } else if (shape == kLedSquare) {
        // The two ends lie size to either side of the centre along the turned axis; with a width
        // of twice size that makes a square, 40 by 40 for size 20.
        Vec3 back{-size, 0.0f, 0.0f};
        Vec3 ahead{size, 0.0f, 0.0f};
        Vec2Rotate(back, angle);
        Vec2Rotate(ahead, angle);
        const float rgba[4] = {c.r, c.g, c.b, c.a};
        g_ShapeBatch->AddBox(Vec3Add(at, back), Vec3Add(at, ahead), 2.0f * size, rgba);
    }
}

// The brightness steps alike on every peer and a restart brings it back.
// Leaves out the shape, size, look when off, other colour and fade lengths,
// which only draw.
void CEnLED::HashOwnState(StateHasher& hasher) const {
    // The saved level counts too, since RestoreCheckpoint copies it back into level and a
    // difference would surface then.
    hasher.F32(level);
    hasher.F32(savedLevel);
}
