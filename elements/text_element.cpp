/*
 * Shows a line of text that waits for its input, appears, stays for a while and leaves, each end
 * with an optional animation. UpdateClass drives this through the states waiting, showing and
 * ending, and uses the duration fields themselves as countdowns. Animate turns the progress into
 * size, alpha and position. What is seen is the object returned by Shown, while the inherited
 * graphic carries the position and the editor's box; DrawClass copies the position across. In the
 * editor nothing is animated, and property changes rebuild the label and the box instead.
 */
#include "elements/text_element.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "elements/element_types.h"
#include "elements/labels.h"
#include "elements/property_rows.h"
#include "engine/core/state_hasher.h"
#include "engine/maths/angle.h"
#include "engine/maths/transcendental.h"
#include "engine/maths/truncate.h"
#include "engine/render/font.h"
#include "engine/render/graphic_object.h"
#include "engine/render/renderer.h"
#include "game/edit_mode.h"
#include "game/resource_manager.h"
#include "game/shape_batch.h"

namespace {

constexpr float kTextGraphicSize = 25.0f;
constexpr float kTextHitRadius = 12.5f;
constexpr float kLastColour = 97.0f;
constexpr float kMinTextSize = 5.0f;
constexpr float kMaxTextSize = 100.0f;
constexpr float kMaxDuration = 3600.0f;
constexpr float kMaxIdleTicks = 6000.0f;
constexpr float kBoxMargin = 6.0f;
constexpr float kBoxWidthMargin = 3.5f;
constexpr float kOutlineAlpha = 0.4f;
constexpr float kOutlineWidth = 1.25f;
constexpr float kScrollDistance = 2.0f;  // in text sizes

// Stored property id of each index.
constexpr int32_t kTextPropertyIds[] = {6, 0, 2, 7, 8, 4, 9, 10, 11, 12, 1, 13, 5, 14, 15, 16};
// The table above needs one entry for each index DescribeProperty answers, because this count
// bounds both GetPropertyId and SetProperty. Index and stored id differ: Idle Ticks is index 10
// but id 1.
constexpr int32_t kTextPropertyCount = int32_t(std::size(kTextPropertyIds));

}  // namespace

CEnText::CEnText(NX_CScriptEngine* engine, uint32_t id, const Vec3& position, std::string name,
                 const Vec3* direction, uint32_t noSpawnAnimation, uint32_t presetHolder)
    : CEnemy(engine, id, position, std::move(name), direction, 0, nullptr, noSpawnAnimation, presetHolder),
      home(position) {
    // Text meshes live with the renderer; without one (tools, some tests)
    // the text plays its part unseen.
    if (GetRenderer())
        label = std::make_unique<CTextLabel>(g_ResourceManager ? g_ResourceManager->font : nullptr);
    else
        unseen = std::make_unique<CGraphicObject>();
    elementType = kElementText;
    flags |= kEnemyFlagRotatable | kEnemyFlagPlacedAnywhere | kEnemyFlagIgnoresHits;
    flags &= ~kEnemyFlagConstructed;
    // The 5 bytes include the terminator.
    if (g_EditMode)
        std::memcpy(text, "Text", 5);
    graphic->radius = kTextHitRadius;
    graphic->scale = Vec3{kTextGraphicSize, kTextGraphicSize, graphic->scale.z};
    // The inherited graphic stays hidden; the object from Shown is drawn in its place. In play
    // that one is hidden as well until UpdateClass starts the text.
    graphic->visible = 0;
    Shown().position = position;
    Shown().visible = g_EditMode ? 1 : 0;
    SetColourIndex(kTextColourIndex);
    // Comes last because the label is built from the text and colour set above.
    if (g_EditMode)
        BuildLabel(size);
}

int32_t CEnText::GetPropertyId(int32_t index) {
    return index >= 0 && index < kTextPropertyCount ? kTextPropertyIds[index] : -1;
}

uint32_t CEnText::DescribeProperty(int32_t index, uint32_t labelWanted, int32_t) {
    const bool starts = startDuration != 0;
    const bool ends = !stayForever;
    const bool endAnimates = ends && endDuration != 0;
    const auto answer = [](bool applies) { return applies ? kPropertyApplies : kPropertyNotApplicable; };
    // The indented rows: start rows 5..8, end rows 12..15.
    if ((index >= 5 && index <= 8) || (index >= 12 && index <= 15)) {
        // Both groups have the same layout: row 0 is the duration and rows 1 to 3 are the flags.
        // Index 14 is thus end row 2, which reads endFlags[1], the element SetProperty writes for
        // 14.
        const bool start = index <= 8;
        const int32_t row = index - (start ? 5 : 12);
        if (row == 0) {
            // Described without a label, so the range and the indented label are filled in by hand
            // when they are wanted.
            DescribeValue(kPropertyNumber, 1, float(start ? startDuration : endDuration), 0, "");
            if (labelWanted) {
                g_PropertyDescriptor.minimum = 1.0f;
                g_PropertyDescriptor.maximum = kMaxDuration;
                SetIndentedLabel("%sDuration");
            }
        } else {
            const uint32_t* use = start ? startFlags : endFlags;
            DescribeValue(kPropertyCheckBox, 1, float(use[row - 1]), 0, "");
            if (labelWanted)
                SetIndentedLabel("%sUse %s", GetTextAnimationName(row - 1).c_str());
        }
        // Start rows apply only with a start animation, end rows only if the text leaves and has
        // an end animation.
        return answer(start ? starts : endAnimates);
    }
    switch (index) {
    case 0:
        DescribeValue(kPropertyPaletteColour, 1, float(colourIndex), labelWanted, "Color", 0.0f, kLastColour);
        return kPropertyApplies;
    case 1:
        g_PropertyDescriptor.kind = kPropertyText;
        g_PropertyDescriptor.flag = 0;
        // The length is bounded by the array, so the read stops there even without a terminator.
        g_PropertyDescriptor.SetText(std::string_view(text, strnlen(text, sizeof text)));
        if (labelWanted)
            g_PropertyDescriptor.SetLabel("Text");
        return kPropertyApplies;
    case 2:
        DescribeValue(kPropertyNumber, 1, size, labelWanted, "Size", kMinTextSize, kMaxTextSize);
        return kPropertyApplies;
    case 3:
        DescribeValue(kPropertyAlignment, 1, float(orientation), labelWanted, "Orientation", 0.0f, 2.0f);
        return kPropertyApplies;
    case 4:
        DescribeValue(kPropertyCheckBox, 1, starts ? 1.0f : 0.0f, labelWanted, "Start Animation");
        return kPropertyApplies;
    case 9:
        DescribeValue(kPropertyCheckBox, 1, float(stayForever), labelWanted, "Stay Forever");
        return kPropertyApplies;
    case 10:
        DescribeValue(kPropertyNumber, 1, float(idleTicks), labelWanted, "Idle Ticks", 0.0f, kMaxIdleTicks);
        return answer(ends);
    case 11:
        DescribeValue(kPropertyCheckBox, 1, endDuration >= 1 ? 1.0f : 0.0f, labelWanted, "End Animation");
        return answer(ends);
    default:
        return kPropertyAbsent;
    }
}

// A preset holder is left out, so its label and box are not rebuilt when its properties change.
bool CEnText::EditsLabel() const { return g_EditMode && !(flags & kEnemyFlagPresetHolder); }

uint32_t CEnText::SetProperty(int32_t index, const void* value, int32_t maxLength) {
    if (!value || index < 0 || index >= kTextPropertyCount)
        return 0;
    if (index == 1) {
        // A record's text may fill all 64 bytes: keep 63 and the terminator.
        const std::string_view given = PropertyTextValue(value, maxLength);
        const size_t length = std::min(given.size(), sizeof text - 1);
        std::memset(text, 0, sizeof text);
        std::memcpy(text, given.data(), length);
    }
    // Index 1 carries characters, which must not be read as a number.
    const float number = index == 1 ? 0.0f : PropertyNumber(value);
    const int32_t whole = TruncateToInt(number);
    const bool batchOpen = editing != 0;
    switch (index) {
    case 0:
        SetColourIndex(whole);
        return 1;
    case 2:
        size = number;
        break;
    case 3:
        orientation = uint32_t(whole);
        break;
    case 4:
    case 11: {
        int32_t& duration = index == 4 ? startDuration : endDuration;
        uint32_t* use = index == 4 ? startFlags : endFlags;
        // Switching off clears the three flags too, so switching on again in the editor starts
        // from the fade default.
        if (whole == 0) {
            duration = 0;
            std::fill(use, use + 3, 0u);
        } else {
            // This overwrites any duration, so the Duration row (5 or 12) has to be set after its
            // check box. Going through the rows by rising index does that.
            duration = kTextAnimationTicks;
            // An animation without a flag would change nothing visible, so the editor picks the
            // fade. During a batch the flags are left as they are, since they can arrive as
            // properties of their own.
            if (g_EditMode && !batchOpen && !use[0] && !use[1] && !use[2])
                use[kTextUseFade] = 1;
        }
        return 1;
    }
    case 5:
        startDuration = whole;
        return 1;
    case 6:
    case 7:
    case 8:
        startFlags[index - 6] = uint32_t(whole);
        return 1;
    case 9:
        stayForever = uint32_t(whole);
        // Gives the text a time to stay if it had none; with idle ticks at 0 and no stay, it would
        // go straight on to its end.
        if (g_EditMode && !batchOpen && idleTicks == 0)
            idleTicks = kTextIdleTicks;
        return 1;
    case 10:
        idleTicks = whole;
        return 1;
    case 12:
        endDuration = whole;
        return 1;
    case 13:
    case 14:
    case 15:
        endFlags[index - 13] = uint32_t(whole);
        return 1;
    default:
        break;
    }
    // Text, size and orientation: the editor shows the change at once.
    if (EditsLabel()) {
        BuildLabel(size);
        // Orientation changes neither the measured width nor the height, so the box stays. In a
        // batch the measuring waits for EndChange.
        if (index != 3 && !batchOpen)
            UpdateEditorBox();
    }
    return 1;
}

void CEnText::EndChange() {
    if (EditsLabel())
        UpdateEditorBox();
    CEnemy::EndChange();
}

void CEnText::UpdateEditorBox() {
    // At size 20 the height is 26. A text measured at 80 gets a width of 83.5; an empty text, or
    // one without a font, gets a square of 26 by 26.
    const float height = size + kBoxMargin;
    const CFont* font = label ? label->font : nullptr;
    const float width = text[0] && font ? font->MeasureText(text, size) + kBoxWidthMargin : height;
    graphic->scale.x = text[0] ? width : height;
    graphic->scale.y = height;
}

// The constructor makes exactly one of the two, so the reference is valid either way.
CGraphicObject& CEnText::Shown() { return label ? *label->object : *unseen; }

void CEnText::RotateBy(float delta) {
    CEnemy::RotateBy(delta);
    // The base call has to come first, as it updates angle. An angle of a quarter turn leaves the
    // text unrotated.
    Shown().SetTransform(0.0f, 0.0f, kHalfPi - angle);
}

void CEnText::SetRotation(float value) {
    CEnemy::SetRotation(value);
    Shown().SetTransform(0.0f, 0.0f, kHalfPi - angle);
}

void CEnText::OnVisibilityChanged(uint32_t visible) { Shown().visible = visible; }

void CEnText::OnColourChanged(const Rgba& newColour) {
    CGraphicObject& shown = Shown();
    shown.colorRed = newColour.r;
    shown.colorGreen = newColour.g;
    shown.colorBlue = newColour.b;
    // Sets the full alpha of the colour, so a fade has to write its own alpha afterwards.
    shown.alpha = newColour.a;
}

void CEnText::BuildLabel(float labelSize) {
    // Without a label, as when there is no renderer, nothing is built and the rest of the life
    // cycle runs the same.
    if (label)
        CreateTextLabel(label.get(), text, labelSize, colour.r, colour.g, colour.b, colour.a, int32_t(orientation),
                        -1);
}

// t runs from 0 (gone) to 1 (fully there). Scaling comes before fading because the rebuild is
// handed the full alpha. A scroll is measured from home and not from the last position, so it
// can't drift: with size 20 and t 0.5 the offset is 20, below home for sign -1 and above for +1.
void CEnText::Animate(const uint32_t useFlags[3], float t, float scrollSign) {
    if (useFlags[kTextUseScale])
        BuildLabel(size * t);
    if (useFlags[kTextUseFade])
        Shown().alpha = colour.a * t;
    if (useFlags[kTextUseScroll])
        graphic->position =
            Vec3{home.x, home.y + scrollSign * (1.0f - t) * size * kScrollDistance, home.z};
}

void CEnText::UpdateClass() {
    if (g_EditMode)
        return;
    CGraphicObject& shown = Shown();
    switch (spawned) {
    case kTextWaiting:
        // The input is read only in this state; once the text has started, a falling input no
        // longer stops it.
        if (!IsInputHigh(0))
            return;
        // With no time to be seen in any phase, the text ends without being shown.
        if (startDuration == 0 && idleTicks == 0 && !stayForever && endDuration == 0) {
            dead = 1;
            return;
        }
        OnColourChanged(colour);
        shown.visible = 1;
        BuildLabel(size);
        // Has to follow OnColourChanged and BuildLabel, which both work with the full alpha, or
        // the text would flash before fading in.
        if (startFlags[kTextUseFade])
            shown.alpha = 0.0f;
        // Keeps the starting value, since startDuration itself counts down and the progress needs
        // the whole length.
        if (startDuration != 0)
            animationLength = startDuration;
        spawned = kTextShowing;
        return;
    case kTextShowing:
        if (startDuration != 0) {
            --startDuration;
            // With a length of 30, the first tick gives 1/30 and the last gives 1, so the
            // animation finishes exactly at full size, full alpha and home. The sine makes it
            // quick at first and slow at the end: halfway, t is about 0.71.
            const float k = 1.0f - float(startDuration) / float(animationLength);
            const float t = Sine(k * kHalfPi);
            if (!startFlags[kTextUseScale])
                BuildLabel(size);
            Animate(startFlags, t, -1.0f);
        } else if (idleTicks != 0) {
            // A text that stays forever keeps its idle ticks and so never gets to the ending
            // branch.
            if (!stayForever)
                --idleTicks;
        } else if (stayForever) {
            return;
        } else if (endDuration != 0) {
            // The end animation starts from full alpha and size, whatever the start flags did.
            // This tick only prepares it; the countdown begins on the next.
            shown.alpha = colour.a;
            BuildLabel(size);
            animationLength = endDuration;
            spawned = kTextEnding;
        } else {
            shown.visible = 0;
            dead = 1;
        }
        return;
    case kTextEnding:
        // Checked before counting, so the last animated tick, with t at 0, is still drawn and the
        // element dies one tick later.
        if (endDuration == 0) {
            dead = 1;
            shown.visible = 0;
            return;
        }
        --endDuration;
        // The fraction now falls, from 29/30 to 0 for a length of 30, so t shrinks slowly at first
        // and then faster. The positive sign makes a scrolling text leave upwards, where the start
        // came from below.
        Animate(endFlags, Sine(float(endDuration) / float(animationLength) * kHalfPi), 1.0f);
        return;
    default:
        return;
    }
}

void CEnText::DrawClass() {
    if (g_EditMode && (flags & kEnemyFlagVisible) && g_ShapeBatch) {
        const Vec3& at = graphic->position;
        // The scale is the whole box, so half of it goes to each side of the centre.
        const float w = graphic->scale.x * 0.5f;
        const float h = graphic->scale.y * 0.5f;
        const float rgba[4] = {colour.r, colour.g, colour.b, kOutlineAlpha};
        g_ShapeBatch->AddRectOutline(Vec3{at.x - w, at.y + h, at.z}, Vec3{at.x + w, at.y - h, at.z}, kOutlineWidth,
                                     rgba);
    }
    // Scrolling moves only graphic, so without this copy the visible text would stay where it was.
    Shown().position = graphic->position;
}

// The counts end it, and a scroll moves it from home by its size. Leaves
// out the words, their alignment, the fade and scale flags and the label,
// which only draw.
void CEnText::HashOwnState(StateHasher& hasher) const {
    hasher.V3(home);
    hasher.F32(size);
    hasher.U32(startFlags[kTextUseScroll]);
    hasher.U32(endFlags[kTextUseScroll]);
    // The scroll offset depends on the remaining duration divided by this length, so both are
    // hashed.
    hasher.I32(animationLength);
    hasher.I32(startDuration);
    hasher.I32(idleTicks);
    hasher.I32(endDuration);
    hasher.U32(stayForever);
}
