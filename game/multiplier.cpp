/*
 * Moves, colours and collects an orb that belongs to one player. Update first counts life down and
 * derives the fade, then takes the target's colour, tests how near the unit is, works out the
 * drawn look and finally moves the orb. The closeness counter links the parts: it decides when the
 * orb is collected and also how large and white it looks. Draw merely submits the radius and
 * colour the last Update left.
 */
#include "game/multiplier.h"

#include <cmath>
#include <cstring>
#include <iterator>

#include "engine/maths/angle.h"
#include "engine/maths/transcendental.h"
#include "files/game_colours.h"
#include "game/kelto_unit.h"
#include "game/line_of_sight.h"
#include "game/player.h"
#include "game/playstate.h"
#include "game/shape_batch.h"
#include "game/sound_manager.h"
#include "game/team.h"

namespace {

// Indexed by kind; the constructor falls back to entry 0 for a kind beyond the table, though the
// kind itself is kept as given.
constexpr int32_t kLifeByKind[] = {kMultiplierLife};
constexpr int32_t kMultiplierFadeInFrames = 10;
constexpr int32_t kMultiplierFadeOutFrames = 15;
constexpr int32_t kBlinkFrames = 60;       // the last frames blink, three on, three off
constexpr float kCollectReach = 80.0f;
constexpr float kHomingReach = 1000.0f;
constexpr float kHomingPull = 0.2f;
constexpr double kHomingCurve = 3.5;        // the pull grows steeply as the unit nears
constexpr float kDrag = 0.95f;
constexpr float kSmallRadius = 3.0f;
constexpr float kRadiusPerFrameClose = 2.5f;
constexpr uint32_t kCircleSegments = 12;
constexpr int32_t kSoundCollected = 32;

}  // namespace

CMultiplier::CMultiplier(uint32_t multiplierKind, const Vec3& at, uint32_t playerId, const float* rgba,
                         const Vec3* startVelocity)
    : CPowerUp(nullptr),
      kind(multiplierKind),
      life(kLifeByKind[multiplierKind < std::size(kLifeByKind) ? multiplierKind : 0]),
      position(at),
      target(playerId),
      startLife(life) {
    // Half-transparent white, for an orb made with neither a colour nor a unit to take one from.
    // startLife may copy life above because life is declared earlier in the class.
    const float noUnit[4] = {1.0f, 1.0f, 1.0f, 0.5f};
    const CKeltoUnit* unit = g_CurrentLevelstate ? g_CurrentLevelstate->FindUnitByPlayer(int32_t(target)) : nullptr;
    std::memcpy(baseColour, rgba ? rgba : unit ? unit->colour : noUnit, sizeof baseColour);
    std::memcpy(colour, baseColour, sizeof colour);
    if (startVelocity)
        velocity = *startVelocity;
}

// Runs in each active Update, so a colour given to the constructor lasts only until a unit or a
// team is found. With neither, the last base colour stays.
void CMultiplier::TakeTargetColour() {
    const CKeltoUnit* unit = g_Playstate->FindUnitByPlayer(int32_t(target));
    if (unit) {
        std::memcpy(baseColour, unit->colour, sizeof baseColour);
        return;
    }
    const CPlayer* player = g_Playstate->FindPlayer(int32_t(target));
    if (player && player->team) {
        const Rgba team = GetPaletteColor(int32_t(player->team->teamNumber));
        baseColour[0] = team.r, baseColour[1] = team.g, baseColour[2] = team.b, baseColour[3] = team.a;
    }
}

void CMultiplier::Update() {
    if (!g_Playstate || finished)
        return;
    // At 0 the update goes on, so the last look and motion still apply.
    if (life == 0)
        finished = 1;
    else
        life--;
    // Life has already been counted down, so the first Update sees age 1 and an alpha of 0.1, and
    // age 10 gives 1. At the other end life 15 gives 1 and life 0 gives 0.
    const int32_t age = startLife - life;
    if (!finished) {
        alpha = 1.0f;
        if (age < kMultiplierFadeInFrames + 1)
            alpha = float(age) / float(kMultiplierFadeInFrames);
        if (life < kMultiplierFadeOutFrames + 1)
            alpha = float(life) / float(kMultiplierFadeOutFrames);
    }

    TakeTargetColour();

    bool close = false;
    CKeltoUnit* unit = g_Playstate->FindUnitByPlayer(int32_t(target));
    // Neither pull nor collection happens during the fade-in, in the final frame, or through a
    // wall.
    if (life != 0 && age > kMultiplierFadeInFrames && unit &&
        CNavMap::IsLineClear(g_Playstate, position, unit->body->position, 1)) {
        const Vec3 d = Vec3Sub(unit->body->position, position);
        const float distance = FastLength2D(d.x, d.y);
        if (distance < kCollectReach) {
            close = true;
            // Frames outside the reach take one off again instead of starting over: 4 frames near,
            // 1 away and 3 near count 4, 3, 6 and collect the orb.
            if (++closeness >= kMultiplierCollectFrames) {
                unit->ApplyMultiplier(kind);
                if (g_SoundManager)
                    g_SoundManager->PlaySound(kSoundCollected, 0.6f, &position, 0);
                // The next Update finds 0 and sets finished; until then the test on life above
                // prevents a second collection.
                life = 0;
                return;
            }
        } else if (distance < kHomingReach) {
            // At distance 500 the pull is 0.5 to the power 3.5 times 0.2, about 0.018; at 100 it
            // is about 0.138. The divisions below cannot meet zero, as nearer than 80 takes the
            // other branch.
            const float pull =
                float(Power(double(1.0f - distance / kHomingReach), double(kHomingCurve))) * kHomingPull;
            velocity.x += d.x / distance * pull;
            velocity.y += d.y / distance * pull;
        }
    }
    if (!close && closeness > 0)
        closeness--;

    // Life 60 is dim, 59 to 57 normal, 56 to 54 dim again.
    if (life < kBlinkFrames + 1 && (life / 3) % 2 == 0) {
        radius = kSmallRadius;
        colour[3] = alpha * 0.3f;
    } else {
        // A quarter sine wave over the counter: at closeness 3, s is about 0.71 and the radius
        // 10.5, so the orb swells, whitens and turns transparent as it is taken in.
        const float s = std::sin(float(closeness) / float(kMultiplierCollectFrames) * kTwoPi * 0.25f);
        radius = float(closeness) * kRadiusPerFrameClose + kSmallRadius;
        for (int32_t i = 0; i < 3; ++i)
            colour[i] = baseColour[i] * (1.0f - s) + s;
        colour[3] = (1.0f - s) * alpha;
    }

    // The path is tested before the step, so the orb stops dead in front of a wall instead of
    // entering it; homing can set it moving again.
    if (CNavMap::IsLineClear(g_Playstate, position, Vec3Add(position, velocity), 1)) {
        position = Vec3Add(position, velocity);
        velocity = Vec3Scale(velocity, kDrag);
    } else {
        velocity = Vec3{};
    }
}

void CMultiplier::Draw() {
    if (g_ShapeBatch)
        g_ShapeBatch->AddCircle(position, radius, colour[0], colour[1], colour[2], colour[3], kCircleSegments);
}
