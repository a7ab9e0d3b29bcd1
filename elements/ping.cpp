/*
 * Fires pings from a placed emitter and animates the ring that each one shows. The emitter counts
 * ticks while its input is high and hands new rings to the level state, after which a ring runs by
 * itself: its update advances the age, and its drawing derives radius and opacity from that age
 * alone. The ring measures the view once, at construction, to find a radius that starts outside
 * the screen.
 */
#include "elements/ping.h"

#include <cmath>

#include "elements/element_types.h"
#include "elements/property_kinds.h"
#include "elements/property_rows.h"
#include "engine/core/state_hasher.h"
#include "engine/maths/angle.h"
#include "engine/maths/truncate.h"
#include "engine/render/renderer.h"
#include "game/edit_mode.h"
#include "game/levelstate.h"
#include "game/resource_manager.h"
#include "game/screen_overlay.h"
#include "game/shape_batch.h"
#include "game/sound_manager.h"

namespace {

constexpr float kEmitterSize = 30.0f;
constexpr float kMaxInterval = 6000.0f;
constexpr float kGuiHalfHeight = 500.0f;
constexpr int32_t kShrinkTicks = 50;
// The fade start plus the fade length, 65 + 60, equals kPingLife, 125. Keep the three in step: a
// longer life would make the fade factor in DrawClass negative, and a shorter one would cut the
// ring off while still visible.
constexpr int32_t kFadeStart = 65;
constexpr float kFadeTicks = 60.0f;
constexpr float kEndRadius = 17.5f;

}  // namespace

CEnPingElement::CEnPingElement(NX_CScriptEngine* engine, uint32_t id, const Vec3& position, std::string name,
                               const Vec3* direction, uint32_t noSpawnAnimation, uint32_t presetHolder)
    : CEnemy(engine, id, position, std::move(name), direction, 0, nullptr, noSpawnAnimation, presetHolder) {
    elementType = kElementPing;
    flags &= ~kEnemyFlagRespawnsAtCheckpoint;
    flags |= kEnemyFlagVisibilityOnGraphic | kEnemyFlagPlacedAnywhere | kEnemyFlagIgnoresHits;
    if (g_ResourceManager)
        graphic->mesh = g_ResourceManager->meshes[kMeshIconPing];
    graphic->scale = Vec3{kEmitterSize, kEmitterSize, 0.0f};
    graphic->radius = kEmitterSize / 2.0f;
    // The emitter shows in the editor and is hidden in play; the ring is a separate element.
    SetVisibility(g_EditMode ? 1 : 0);
}

uint32_t CEnPingElement::DescribeProperty(int32_t index, uint32_t labelWanted, int32_t) {
    if (index == 0) {
        // The check box has no field of its own: it is on whenever interval is not 0.
        DescribeValue(kPropertyCheckBox, 1, interval != 0 ? 1.0f : 0.0f, labelWanted, "Loop");
        return kPropertyApplies;
    }
    if (index != 1)
        return kPropertyAbsent;
    DescribeValue(kPropertyNumber, 1, float(interval), 0, "", 1.0f, kMaxInterval);
    if (labelWanted) {
        g_PropertyDescriptor.minimum = 1.0f;
        g_PropertyDescriptor.maximum = kMaxInterval;
        SetIndentedLabel("%sInterval");
    }
    return interval != 0 ? kPropertyApplies : kPropertyNotApplicable;
}

uint32_t CEnPingElement::SetProperty(int32_t index, const void* value, int32_t) {
    if (!value)
        return 0;
    const int32_t number = TruncateToInt(PropertyNumber(value));
    if (index == 0) {
        // Ticking the box while already looping keeps the chosen interval, say 240. Turning it off
        // stores 0, so the 240 is lost and turning it on again gives kPingLoopInterval.
        if (number == 0)
            interval = 0;
        else if (interval == 0)
            interval = kPingLoopInterval;
        return 1;
    }
    if (index == 1) {
        // Only while looping; the counter too, so the first ping comes on
        // the first high tick.
        if (interval != 0) {
            interval = number;
            // With 180, the first high tick raises the counter to 181 and fires at once; the
            // counter then restarts at 0, and the next ping comes 180 high ticks later.
            counter = number;
        }
        return 1;
    }
    return 0;
}

void CEnPingElement::UpdateClass() {
    if (g_EditMode || dead || !IsInputHigh(0))
        return;
    if (interval == 0) {
        FirePing();
        dead = 1;
        return;
    }
    // Low ticks return above without touching the counter, so the count pauses and resumes instead
    // of starting over.
    if (++counter >= interval) {
        FirePing();
        counter = 0;
    }
}

void CEnPingElement::FirePing() {
    // The level state owns the ring once AddElement accepts it; otherwise it is deleted here.
    auto* ring = new CEnPing(nullptr, 0, graphic->position, std::string());
    if (!g_CurrentLevelstate || !g_CurrentLevelstate->AddElement(ring, 0))
        delete ring;
}

// Leaves out nothing: the count and the interval time each ring.
void CEnPingElement::HashOwnState(StateHasher& hasher) const {
    hasher.I32(counter);
    hasher.I32(interval);
}

// Projects the four GUI corners into the level and keeps the largest distance. If they land at
// (±800, ±500) and the centre is (300, 0), the left corners are farthest, at about 1208. A circle
// of that radius encloses the whole view, wherever the centre lies.
float FarthestScreenCornerDistance(const Vec3& centre) {
    const CRenderer* renderer = GetRenderer();
    if (!renderer)
        return 0.0f;
    const float w = GuiHalfWidth();
    const Vec3 corners[4] = {{-w, kGuiHalfHeight, 0.0f},
                             {w, kGuiHalfHeight, 0.0f},
                             {w, -kGuiHalfHeight, 0.0f},
                             {-w, -kGuiHalfHeight, 0.0f}};
    float farthest = 0.0f;
    for (const Vec3& corner : corners) {
        Vec3 world{};
        renderer->PickWorldPoint(world, corner);
        const float distance = FastLength2D(world.x - centre.x, world.y - centre.y);
        if (distance > farthest)
            farthest = distance;
    }
    return farthest;
}

CEnPing::CEnPing(NX_CScriptEngine* engine, uint32_t id, const Vec3& position, std::string name,
                 const Vec3* direction, uint32_t noSpawnAnimation, uint32_t presetHolder)
    : CEnemy(engine, id, position, std::move(name), direction, 0, nullptr, noSpawnAnimation, presetHolder),
      startRadius(FarthestScreenCornerDistance(position)),
      centre(position) {
    elementType = kElementPingRing;
    flags |= kEnemyFlagPlacedAnywhere | kEnemyFlagIgnoresHits;
    // Only a picture: nothing in the level bumps into it.
    graphic->DisablePhysics();
}

void CEnPing::UpdateClass() {
    if (g_EditMode)
        return;
    // Age is raised before the test, so the sound plays on the first update and not again.
    ++age;
    if (age == 1 && g_SoundManager)
        g_SoundManager->PlaySound(kPingSound, 1.0f, nullptr, 0);
    if (age >= kPingLife)
        dead = 1;
}

void CEnPing::DrawClass() {
    if (age >= kPingLife || !g_ShapeBatch)
        return;
    const float t = age < kShrinkTicks ? float(age) / float(kShrinkTicks) : 1.0f;
    const float s = std::sin(std::sqrt(t) * kHalfPi);
    float a = 0.2f + 0.2f * t;
    if (age > kFadeStart)
        a *= 1.0f - float(age - kFadeStart) / kFadeTicks;
    const float outer[4] = {1.0f, 1.0f, 1.0f, a};
    const float inner[4] = {0.1f, 0.1f, 0.1f, a * 0.1f};
    const float radius = startRadius - (startRadius - kEndRadius) * s;
    g_ShapeBatch->AddRing(centre, radius, 50.0f - 38.0f * s, inner, outer, kPingRingSegments);
}

// Leaves out the start radius, which follows the local view.
void CEnPing::HashOwnState(StateHasher& hasher) const {
    hasher.I32(age);
    hasher.V3(centre);
}
