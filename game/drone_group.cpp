#include "game/drone_group.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

#include "elements/level_geometry.h"
#include "engine/core/random.h"
#include "engine/maths/angle.h"
#include "engine/maths/colour.h"
#include "engine/maths/transcendental.h"
#include "engine/render/effect.h"
#include "engine/render/vertex_colour.h"
#include "game/effect_maths.h"
#include "game/flash.h"
#include "game/game.h"
#include "game/kelto_unit.h"
#include "game/particle_manager.h"
#include "game/player_list.h"
#include "game/resource_manager.h"
#include "game/sound_manager.h"
#include "game/trail_pool.h"
#include "platform/audio/audio_device.h"
#include "platform/gfx/device.h"

namespace {


constexpr int32_t kDroneTrailPoints = 8;
constexpr int32_t kRevivedTrailPoints = 13;
constexpr float kFollowDistance = 30.0f;      // behind a moving owner
constexpr float kFollowReach = 20.0f;         // closer than this a drone keeps its own course
constexpr float kOwnerMovingSpeed = 0.05f;
// A flash farther off than this counts as this far.
constexpr float kFlashRange = 1450.0f;
constexpr float kFlashViewAngle = 2.8274333f;  // 0.9 pi either side of the heading
constexpr float kSpacingRange = 90.0f;
constexpr float kSpacingClose = 20.0f;
constexpr int32_t kDashSound = 17;
constexpr float kDashSpeed = 11.0f;
constexpr int32_t kDashCooldown = 60;

// The comet: 8 sectors, each an inner triangle and two of the outer band.
constexpr int32_t kCometSectors = 8;
constexpr int32_t kCometVertices = kCometSectors * 9;
constexpr float kCometInner = 0.5f;  // inner ring radius as a share of the disc's

// Sector directions at multiples of pi/4 from the heading, and how far each
// rim point is pulled back: the square of its angular distance from the
// heading over pi.
alignas(16) constexpr float kSectorCos[kCometSectors] = {1.0f, 0.70710678f, 0.0f, -0.70710678f, -1.0f,
                                                         -0.70710678f, 0.0f, 0.70710678f};
alignas(16) constexpr float kSectorSin[kCometSectors] = {0.0f, 0.70710678f, 1.0f, 0.70710678f, 0.0f,
                                                         -0.70710678f, -1.0f, -0.70710678f};
alignas(16) constexpr float kSectorPull[kCometSectors] = {0.0f, 0.0625f, 0.25f, 0.5625f, 1.0f, 0.5625f, 0.25f,
                                                          0.0625f};

#if defined(__GNUC__) && defined(__x86_64__)
// Four vertices from the lanes of their x, y, z and colour bits.
inline void CometCorners(__m128 x, __m128 y, __m128 z, __m128 colour, __m128* out) {
    const __m128 xy01 = _mm_unpacklo_ps(x, y), zc01 = _mm_unpacklo_ps(z, colour);
    const __m128 xy23 = _mm_unpackhi_ps(x, y), zc23 = _mm_unpackhi_ps(z, colour);
    out[0] = _mm_movelh_ps(xy01, zc01);
    out[1] = _mm_movehl_ps(zc01, xy01);
    out[2] = _mm_movelh_ps(xy23, zc23);
    out[3] = _mm_movehl_ps(zc23, xy23);
}
#endif

float Min1(float v) { return v < 1.0f ? v : 1.0f; }

float Heading(const Vec3& v) { return Angle2D(v.x, v.y); }

void WrapPhase(float& phase) {
    if (phase > kTwoPi)
        phase -= kTwoPi;
}

}  // namespace

// --- CDrone ------------------------------------------------------------------

CDrone::CDrone(CDroneGroup* droneGroup, uint32_t noBurst)
    : trailSlot(g_TrailPool ? g_TrailPool->Allocate(kDroneTrailPoints) : kNoTrailSlot),
      owner(droneGroup->owner),
      group(droneGroup),
      renderObject(new CGraphicObject(GetResourceMesh(kMeshDrone))) {
    if (owner) {
        const Vec3& at = owner->body->position;
        renderObject->position = {at.x + RandomFloatCentered(5.0f), at.y + RandomFloatCentered(5.0f), at.z};
    } else {
        const float angle = RandomFloat(kTwoPi);
        const float radius = RandomFloat(2200.0f) + 700.0f;
        renderObject->position = {Cosine(angle) * radius, Sine(angle) * radius, 0.0f};
    }
    renderObject->EnablePhysics();
    renderObject->linearDamping = 0.0f;
    renderObject->collisionMode = 1;
    ApplyObjectEffect(renderObject, "shader\\colorize.fx", kEffectIdColorize);
    renderObject->typeId = owner ? owner->playerId : -1;
    renderObject->maxSpeed = owner ? 500.0f : -1.0f;
    renderObject->mass = 0.05f;
    renderObject->userData = reinterpret_cast<uintptr_t>(this);

    renderObject->velocity = {RandomFloatCentered(0.1f), RandomFloatCentered(0.1f), 0.0f};
    side = uint32_t(RandomInt(2));
    phaseA = RandomFloat(kTwoPi);
    phaseB = RandomFloat(kTwoPi);

    ApplyOwnerTuning();
    UpdateVisual(noBurst);
}

CDrone::~CDrone() {
    if (g_TrailPool)
        g_TrailPool->Release(trailSlot);
    if (owner && owner->dead && owner->IsHiddenBot())
        ShowBurst();
    delete renderObject;
}

void CDrone::Disable() {
    if (state == kDroneActive && !protect)
        state = kDroneStray;
}

void CDrone::ApplyOwnerTuning() {
    baseColour[0] = 0.02f;
    baseColour[1] = 1.2f;
    baseColour[2] = 0.3f;
    steeringStrength = 0.4f;
    sizeFactor = 0.9f;
    if (owner) {
        baseColour[0] = owner->colour[0];
        baseColour[1] = owner->colour[1];
        baseColour[2] = owner->colour[2];
        steeringStrength = 0.3615f;
        renderObject->linearDamping = 0.06f;
    } else {
        steeringStrength = 0.15f;
        renderObject->linearDamping = 0.018f;
    }
}

void CDrone::SteerTowards(const Vec3& target, float weight) {
    const float push = SteeringPush(weight);
    const float dx = target.x - renderObject->position.x;
    const float dy = target.y - renderObject->position.y;
    // At the target there is no direction to steer in.
    if (dx == 0.0f && dy == 0.0f)
        return;
    PushAlong(dx, dy, FastLength2D(dx, dy), push);
}

float CDrone::SteeringPush(float weight) const {
    return (RandomFloat(0.9f) + 0.5f) * steeringStrength * 1.2f * weight;
}

void CDrone::PushAlong(float dx, float dy, float length, float push) {
    renderObject->velocity.x += dx / length * push;
    renderObject->velocity.y += dy / length * push;
}

void CDrone::Steer() {
    if (owner)
        SteerWithOwner();
    else
        SteerMenuFlock();
}

void CDrone::SteerWithOwner() {
    Vec3& velocity = renderObject->velocity;
    const Vec3& position = renderObject->position;
    if (outOfRange == 0 && !lost) {
        // GetFollowTarget then SteerTowards, the point behind the owner taken
        // once for the group and its distance measured once.
        const Vec3 behind = group->behindOwner.known ? group->behindOwner.point : group->BehindOwner();
        const float dx = behind.x - position.x, dy = behind.y - position.y;
        const float reach = FastLength2D(dx, dy);
        if (reach > kFollowReach)
            PushAlong(dx, dy, reach, SteeringPush(1.0f));
        else
            SteerTowards(group->CourseAhead(position, velocity, float(side)), 1.0f);
        return;
    }
    if (!lost)
        return;  // cut off without a point to circle: it drifts
    const float heading = Heading(velocity);
    const float w = Sine(phaseB) * 0.5f + 0.7f;
    velocity.x += Cosine(heading) * 0.1f * w;
    velocity.y += Sine(heading) * 0.1f * w;
    float dx = lostPoint.x - position.x, dy = lostPoint.y - position.y;
    const float length = FastLength2D(dx, dy);
    if (length > 0.1f) {
        dx /= length;
        dy /= length;
    }
    velocity.x += dx * w * 0.15f;
    velocity.y += dy * w * 0.15f;
    if (RandomInt(5) == 0) {
        Vec3 candidate = lostPoint;
        candidate.x += RandomFloatCentered(5.0f);
        candidate.y += RandomFloatCentered(5.0f);
        if (IsPointInCurrentLevel(candidate.x, candidate.y))
            lostPoint = candidate;
    }
}

void CDrone::UpdateDashSound() {
    if (!sound)
        return;
    if (!(sound->GetStatus() & kAudioStatusPlaying)) {
        sound = nullptr;
        return;
    }
    // The camera looks from 600 units before the level plane.
    const Vec3 eye = CameraEye();
    const Vec3& at = renderObject->position;
    float a = Angle2D(eye.x - at.x, 600.0f + at.z);
    if (a > kPi)
        a = kTwoPi - a;
    a /= kPi;
    sound->SetPan(TruncateToInt((1.0f - a - 0.5f) * -2.0f * 10000.0f));
}

namespace drone_group_flash {

// The flashes a drone weighs with bounds on their scores; more go one by one.
constexpr int32_t kMostBounded = 64;
// How far the rough turn below may lie from the one the score takes: the
// rough arc tangent errs by under 0.0038 radians, the angles the score
// takes by some 1e-5.
constexpr float kRoughTurnError = 0.005f;
// Past the bounds' own roundings, which are under 1e-6.
constexpr float kScoreSlack = 1e-4f;
constexpr float kOverPi = 1.0f / kPi;
constexpr float kLeastLengths = 1e-20f;
constexpr float kMostLengths = 1e30f;

// A flash's nearness share of its score.
inline float NearnessOf(float rx, float ry) {
    float distance = FastLength2D(rx, ry);
    if (distance <= 1500.0f)
        distance = distance < 10.0f ? 10.0f : distance;
    else
        distance = kFlashRange;
    return (1.0f - distance / kFlashRange) * 4.0f;
}

// What a drone flying along (vx, vy) knows of a flash (rx, ry) away before
// taking its angles: its nearness, the most its score can be (-2: surely
// out of view) and the least (-1 unless surely in view).
struct FlashBound {
    float nearness[kMostBounded];
    float most[kMostBounded];
    float least[kMostBounded];
};

// The angle between (vx, vy) and (rx, ry) in [0, pi] within 0.0038
// radians, or -1 where the lengths are too small or large to trust it.
inline float RoughTurn(float vx, float vy, float rx, float ry) {
    const float lengths = (vx * vx + vy * vy) * (rx * rx + ry * ry);
    if (!(lengths > kLeastLengths && lengths < kMostLengths))
        return -1.0f;
    const float cross = std::fabs(vx * ry - vy * rx), dot = vx * rx + vy * ry;
    const float along = std::fabs(dot);
    const float x = std::min(cross, along) / std::max(cross, along);
    float turn = x * (kPi / 4.0f + 0.273f * (1.0f - x));
    if (cross > along)
        turn = kHalfPi - turn;
    return dot < 0.0f ? kPi - turn : turn;
}

void BoundOne(FlashBound& b, int32_t i, float vx, float vy, float rx, float ry) {
    b.nearness[i] = NearnessOf(rx, ry);
    b.least[i] = -1.0f;
    const float turn = RoughTurn(vx, vy, rx, ry);
    if (!(turn >= 0.0f)) {
        b.most[i] = 0.9f + b.nearness[i];
        return;
    }
    if (turn - kRoughTurnError > kFlashViewAngle) {
        b.most[i] = -2.0f;
        return;
    }
    b.most[i] = (1.0f - std::max(turn - kRoughTurnError, 0.0f) * kOverPi) * 0.9f + b.nearness[i] + kScoreSlack;
    if (turn + kRoughTurnError < kFlashViewAngle)
        b.least[i] = (1.0f - (turn + kRoughTurnError) * kOverPi) * 0.9f + b.nearness[i] - kScoreSlack;
}

#if defined(__GNUC__) && defined(__x86_64__)
#define KELTO_FLASH_LANES __attribute__((target("avx,avx2")))

bool FlashLanesUsable() {
    static const bool usable = __builtin_cpu_supports("avx2");
    return usable;
}

// BoundOne for eight flashes at first, from their positions and the
// drone's; the offsets, and the nearness rounded as FastLength2D and the
// score round them, step for step.
KELTO_FLASH_LANES void BoundEight(FlashBound& b, int32_t first, float vx, float vy, float atX, float atY,
                                  const float* xs, const float* ys) {
    const __m256 rx = _mm256_sub_ps(_mm256_loadu_ps(xs + first), _mm256_set1_ps(atX));
    const __m256 ry = _mm256_sub_ps(_mm256_loadu_ps(ys + first), _mm256_set1_ps(atY));
    const __m256d rxLow = _mm256_cvtps_pd(_mm256_castps256_ps128(rx));
    const __m256d rxHigh = _mm256_cvtps_pd(_mm256_extractf128_ps(rx, 1));
    const __m256d ryLow = _mm256_cvtps_pd(_mm256_castps256_ps128(ry));
    const __m256d ryHigh = _mm256_cvtps_pd(_mm256_extractf128_ps(ry, 1));
    const __m128 valueLow = _mm256_cvtpd_ps(_mm256_add_pd(_mm256_mul_pd(rxLow, rxLow), _mm256_mul_pd(ryLow, ryLow)));
    const __m128 valueHigh =
        _mm256_cvtpd_ps(_mm256_add_pd(_mm256_mul_pd(rxHigh, rxHigh), _mm256_mul_pd(ryHigh, ryHigh)));
    const __m256 value = _mm256_insertf128_ps(_mm256_castps128_ps256(valueLow), valueHigh, 1);
    const __m256 estimate = _mm256_castsi256_ps(
        _mm256_add_epi32(_mm256_srli_epi32(_mm256_castps_si256(value), 1), _mm256_set1_epi32(0x1FC00000)));
    __m256 distance =
        _mm256_mul_ps(_mm256_add_ps(_mm256_div_ps(value, estimate), estimate), _mm256_set1_ps(0.5f));
    const __m256 inReach = _mm256_cmp_ps(distance, _mm256_set1_ps(1500.0f), _CMP_LE_OQ);
    distance = _mm256_blendv_ps(distance, _mm256_set1_ps(10.0f),
                                _mm256_cmp_ps(distance, _mm256_set1_ps(10.0f), _CMP_LT_OQ));
    distance = _mm256_blendv_ps(_mm256_set1_ps(kFlashRange), distance, inReach);
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 nearness = _mm256_mul_ps(_mm256_sub_ps(one, _mm256_div_ps(distance, _mm256_set1_ps(kFlashRange))),
                                          _mm256_set1_ps(4.0f));
    // The rough turn, as RoughTurn takes it.
    const __m256 vxs = _mm256_set1_ps(vx), vys = _mm256_set1_ps(vy);
    const __m256 lengths = _mm256_mul_ps(_mm256_set1_ps(vx * vx + vy * vy),
                                         _mm256_add_ps(_mm256_mul_ps(rx, rx), _mm256_mul_ps(ry, ry)));
    const __m256 trusted = _mm256_and_ps(_mm256_cmp_ps(lengths, _mm256_set1_ps(kLeastLengths), _CMP_GT_OQ),
                                         _mm256_cmp_ps(lengths, _mm256_set1_ps(kMostLengths), _CMP_LT_OQ));
    const __m256 sign = _mm256_set1_ps(-0.0f);
    const __m256 dot = _mm256_add_ps(_mm256_mul_ps(vxs, rx), _mm256_mul_ps(vys, ry));
    const __m256 cross = _mm256_andnot_ps(sign, _mm256_sub_ps(_mm256_mul_ps(vxs, ry), _mm256_mul_ps(vys, rx)));
    const __m256 along = _mm256_andnot_ps(sign, dot);
    const __m256 x = _mm256_div_ps(_mm256_min_ps(cross, along), _mm256_max_ps(cross, along));
    __m256 turn = _mm256_mul_ps(
        x, _mm256_add_ps(_mm256_set1_ps(kPi / 4.0f), _mm256_mul_ps(_mm256_set1_ps(0.273f), _mm256_sub_ps(one, x))));
    turn = _mm256_blendv_ps(turn, _mm256_sub_ps(_mm256_set1_ps(kHalfPi), turn),
                            _mm256_cmp_ps(cross, along, _CMP_GT_OQ));
    turn = _mm256_blendv_ps(turn, _mm256_sub_ps(_mm256_set1_ps(kPi), turn),
                            _mm256_cmp_ps(dot, _mm256_setzero_ps(), _CMP_LT_OQ));
    // Untrusted or not a number: the most any turn allows.
    const __m256 error = _mm256_set1_ps(kRoughTurnError), view = _mm256_set1_ps(kFlashViewAngle);
    const __m256 slack = _mm256_set1_ps(kScoreSlack), share = _mm256_set1_ps(0.9f), overPi = _mm256_set1_ps(kOverPi);
    const __m256 known = _mm256_and_ps(trusted, _mm256_cmp_ps(turn, _mm256_setzero_ps(), _CMP_GE_OQ));
    const __m256 low = _mm256_max_ps(_mm256_sub_ps(turn, error), _mm256_setzero_ps());
    const __m256 high = _mm256_add_ps(turn, error);
    __m256 most = _mm256_add_ps(
        _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(one, _mm256_mul_ps(low, overPi)), share), nearness), slack);
    most = _mm256_blendv_ps(most, _mm256_set1_ps(-2.0f),
                            _mm256_cmp_ps(_mm256_sub_ps(turn, error), view, _CMP_GT_OQ));
    most = _mm256_blendv_ps(_mm256_add_ps(share, nearness), most, known);
    __m256 least = _mm256_sub_ps(
        _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(one, _mm256_mul_ps(high, overPi)), share), nearness), slack);
    least = _mm256_blendv_ps(_mm256_set1_ps(-1.0f), least,
                             _mm256_and_ps(known, _mm256_cmp_ps(high, view, _CMP_LT_OQ)));
    _mm256_storeu_ps(b.nearness + first, nearness);
    _mm256_storeu_ps(b.most + first, most);
    _mm256_storeu_ps(b.least + first, least);
}

#undef KELTO_FLASH_LANES
#endif

// The positions of the flashes of a list that the bounds take, into x and
// y, which hold kMostBounded + 8: zeros past the count to a whole eight.
void CopyFlashPositions(const CFlashList& flashes, float* x, float* y) {
    const int32_t count = flashes.GetCount();
    for (int32_t i = 0; i < count; ++i) {
        const Vec3& flashAt = flashes.Get(i)->renderObject->position;
        x[i] = flashAt.x;
        y[i] = flashAt.y;
    }
    for (int32_t i = count; i < (count + 7) / 8 * 8; ++i) {
        x[i] = 0.0f;
        y[i] = 0.0f;
    }
}

}  // namespace drone_group_flash

float CLazyHeading::operator()() const {
    if (!taken) {
        value = Angle2D(x, y);
        taken = true;
    }
    return value;
}

CFlash* CDrone::ChooseFlash(const CLazyHeading& heading) const {
    using namespace drone_group_flash;
    // A flash in view scores above 0 (its turn's share is at least 0.09).
    float bestScore = -1.0f;
    CFlash* best = nullptr;
    const CFlashList* flashes = GetCurrentFlashList();
    if (!flashes)
        return nullptr;
    const Vec3& at = renderObject->position;
    const float vx = renderObject->velocity.x, vy = renderObject->velocity.y;
    const int32_t count = flashes->GetCount();
    // The score of the flash at flashAt of the given nearness, or -1 when it
    // is out of view.
    const auto scoreOf = [&](const Vec3& flashAt, float nearness) {
        const float turn = std::fabs(AngleDifference(heading(), Angle2D(flashAt.x - at.x, flashAt.y - at.y)));
        if (!(turn <= kFlashViewAngle))
            return -1.0f;
        float score = (1.0f - turn / kPi) * 0.9f;
        if (score < 0.0f)
            score = 0.0f;
        return score + nearness;
    };
    if (count > kMostBounded) {
        for (int32_t i = 0; i < count; ++i) {
            const Vec3& flashAt = flashes->Get(i)->renderObject->position;
            const float score = scoreOf(flashAt, NearnessOf(flashAt.x - at.x, flashAt.y - at.y));
            if (score > bestScore) {
                bestScore = score;
                best = flashes->Get(i);
            }
        }
        return best;
    }
    // A score is the turn's share, 0.9 for none and 0 from pi, plus the
    // nearness. A rough turn bounds each flash's score from both sides; a
    // flash whose most stays under the least of one surely in view cannot
    // win, nor can one surely out of view, and their angles are not taken.
    // The first in list order of the highest score still wins.
    // The positions, from the flock's update where it took them.
    const float* xs = nullptr;
    const float* ys = nullptr;
    float ownX[kMostBounded + 8], ownY[kMostBounded + 8];
    if (CDroneGroup::FlashPositions& taken = group->flashPositions; taken.list == flashes && taken.count <= count) {
        for (; taken.count < count; ++taken.count) {  // added by drones of this update
            const Vec3& flashAt = flashes->Get(taken.count)->renderObject->position;
            taken.x[size_t(taken.count)] = flashAt.x;
            taken.y[size_t(taken.count)] = flashAt.y;
        }
        xs = taken.x.data();
        ys = taken.y.data();
    } else {
        CopyFlashPositions(*flashes, ownX, ownY);
        xs = ownX;
        ys = ownY;
    }
    FlashBound bounds;
    // Eight at a time where the lanes are: those past the count are bounded
    // from the columns' padding and never read.
    int32_t bounded = 0;
#if defined(__GNUC__) && defined(__x86_64__)
    if (FlashLanesUsable())
        for (; bounded < count; bounded += 8)
            BoundEight(bounds, bounded, vx, vy, at.x, at.y, xs, ys);
#endif
    for (; bounded < count; ++bounded)
        BoundOne(bounds, bounded, vx, vy, xs[bounded] - at.x, ys[bounded] - at.y);
    float floor = -1.0f;
    int32_t surest = -1;
    for (int32_t i = 0; i < count; ++i)
        if (bounds.least[i] > floor) {
            floor = bounds.least[i];
            surest = i;
        }
    // Only the flash surely in view that sets the floor can win: no angles
    // are needed to know it does.
    int32_t contenders = 0;
    for (int32_t i = 0; i < count; ++i)
        contenders += bounds.most[i] >= floor ? 1 : 0;
    if (surest >= 0 && contenders == 1 && bounds.most[surest] >= floor)
        return flashes->Get(surest);
    for (int32_t i = 0; i < count; ++i) {
        if (!(bounds.most[i] >= floor) || !(bounds.most[i] > bestScore))
            continue;
        const float score = scoreOf(flashes->Get(i)->renderObject->position, bounds.nearness[i]);
        if (score > bestScore) {
            bestScore = score;
            best = flashes->Get(i);
        }
    }
    return best;
}

namespace {

[[gnu::noinline]] SpacingSide SpacingSideByAngles(float heading, float dx, float dy) {
    const float a = AngleDifference(heading, Angle2D(dx, dy));
    return {std::fabs(a) < kHalfPi, a > 0.0f};
}

// headingOf() gives the heading of (vx, vy), asked for only where the
// angles decide.
template <class HeadingOf>
[[gnu::always_inline]] inline SpacingSide SideOf(HeadingOf headingOf, float vx, float vy, float dx, float dy) {
    // Products of floats are exact in double, so each sum below has the sign
    // of the exact one. The angles, rounded to float, err by some 1e-6
    // radians: a turn more than 1e-4 from 0, pi/2 or pi gets the same answer
    // from the signs; nearer, and for a zero or unbounded vector, they decide.
    constexpr double kMargin = 1e-8;  // (1e-4 radians) squared
    const double cross = double(vx) * dy - double(vy) * dx;
    const double dot = double(vx) * dx + double(vy) * dy;
    const double lengths = (double(vx) * vx + double(vy) * vy) * (double(dx) * dx + double(dy) * dy);
    const double bound = kMargin * lengths;
    if (lengths > 0.0 && lengths < std::numeric_limits<double>::infinity() && cross * cross > bound &&
        dot * dot > bound)
        return {dot > 0.0, cross > 0.0};
    return SpacingSideByAngles(headingOf(), dx, dy);
}

}  // namespace

SpacingSide SpacingSideOf(float heading, float vx, float vy, float dx, float dy) {
    return SideOf([heading] { return heading; }, vx, vy, dx, dy);
}

namespace {

// Spacing's cells are over half as wide as its reach, which the fast
// length never understates by more than a hair: a neighbour in reach is in
// the 5 x 5 cells around a drone's.
constexpr double kNeighbourCell = 46.0;
constexpr int32_t kNeighbourReach = 2;  // cells either way
constexpr int32_t kMostNeighbourColumns = 64;

// Squared lengths that the fast length puts surely on one side of the
// close range or of the reach: it errs by under 0.2% (one Newton step from
// a guess within 7%), so 1% either way leaves room for every rounding.
constexpr float kCloseLow = kSpacingClose * kSpacingClose * 0.98f;
constexpr float kCloseHigh = kSpacingClose * kSpacingClose * 1.02f;
constexpr float kRangeLow = kSpacingRange * kSpacingRange * 0.98f;
constexpr float kRangeHigh = kSpacingRange * kSpacingRange * 1.02f;

// A neighbour (dx, dy) away, ahead beyond the close range, draws the drone
// to its side; a close one pushes it away. The length is the fast one, but
// taken only near the ranges' edges. Without branches on the sides (a
// clump's are a coin toss for the predictor): the side not chosen takes 0,
// which leaves a sum of these steps, never -0, as it was.
template <class HeadingOf>
inline void AddSpacing(HeadingOf headingOf, float vx, float vy, float dx, float dy, float& left, float& right) {
    const float value = float(double(dx) * dx + double(dy) * dy);
    bool beyond, close;
    if (value < kCloseLow) {
        beyond = false;
        close = true;
    } else if (value > kCloseHigh && value < kRangeLow) {
        beyond = true;
        close = false;
    } else if (value >= kRangeHigh) {
        return;
    } else {
        const float distance = FastLength2D(dx, dy);
        if (!(distance < kSpacingRange))
            return;
        beyond = distance > kSpacingClose;
        close = distance < kSpacingClose;
    }
    const SpacingSide side = SideOf(headingOf, vx, vy, dx, dy);
    const float step = side.ahead && beyond ? 0.1f : close ? -0.12f : 0.0f;
    right += side.right ? step : 0.0f;
    left += side.right ? 0.0f : step;
}

}  // namespace

void CDrone::SpacingSums(const CLazyHeading& heading, float& left, float& right) const {
    left = 0.0f;
    right = 0.0f;
    const Vec3& at = renderObject->position;
    const float vx = renderObject->velocity.x, vy = renderObject->velocity.y;
    const auto headingOf = [&heading] { return heading(); };
    const CDroneGroup::Spacing& sums = group->spacing;
    if (sums.ready && flockIndex >= 0 && flockIndex < sums.count && group->drones.Get<CDrone>(flockIndex) == this &&
        std::bit_cast<uint32_t>(vx) == std::bit_cast<uint32_t>(sums.vx[size_t(flockIndex)]) &&
        std::bit_cast<uint32_t>(vy) == std::bit_cast<uint32_t>(sums.vy[size_t(flockIndex)])) {
        left = sums.left[size_t(flockIndex)];
        right = sums.right[size_t(flockIndex)];
        return;
    }
    CDroneGroup::Neighbours& cells = group->neighbours;
    if (cells.ready && flockIndex >= 0 && flockIndex < cells.count && group->drones.Get<CDrone>(flockIndex) == this) {
        // The other drones of the cells around, in list order, as the sums
        // below are rounded in that order.
        uint64_t* near = cells.near.data();
        std::fill(near, near + cells.words, 0ull);
        const int32_t column = cells.cell[size_t(flockIndex)] % cells.columns;
        const int32_t row = cells.cell[size_t(flockIndex)] / cells.columns;
        for (int32_t r = std::max(row - kNeighbourReach, 0); r <= std::min(row + kNeighbourReach, cells.rows - 1); ++r)
            for (int32_t c = std::max(column - kNeighbourReach, 0);
                 c <= std::min(column + kNeighbourReach, cells.columns - 1); ++c) {
                const uint64_t* bits = cells.members.data() + size_t(r * cells.columns + c) * size_t(cells.words);
                for (int32_t w = 0; w < cells.words; ++w)
                    near[w] |= bits[w];
            }
        near[flockIndex / 64] &= ~(1ull << (flockIndex % 64));
        for (int32_t w = 0; w < cells.words; ++w)
            for (uint64_t bits = near[w]; bits != 0; bits &= bits - 1) {
                const size_t j = size_t(w * 64 + std::countr_zero(bits));
                AddSpacing(headingOf, vx, vy, cells.x[j] - at.x, cells.y[j] - at.y, left, right);
            }
    } else {
        for (int32_t i = 0; i < group->drones.GetCount(); ++i) {
            const CDrone* other = group->drones.Get<CDrone>(i);
            if (other == this)
                continue;
            AddSpacing(headingOf, vx, vy, other->renderObject->position.x - at.x,
                       other->renderObject->position.y - at.y, left, right);
        }
    }
}

void CDrone::KeepSpacing(const CLazyHeading& heading) {
    float left = 0.0f, right = 0.0f;
    SpacingSums(heading, left, right);
    if (left < 0.0f)
        left = 0.0f;
    if (right < 0.0f)
        right = 0.0f;
    if (left > 0.0f || right > 0.0f) {
        const float k = Min1(std::fabs(right - left) / 100.0f);
        Vec3 push = {k * 5.5f, 0.0f, 0.0f};
        Vec2Rotate(push, left < right ? heading() + kHalfPi : heading() - kHalfPi);
        renderObject->velocity.x += push.x;
        renderObject->velocity.y += push.y;
    }
}

void CDrone::Dash() {
    Vec3& velocity = renderObject->velocity;
    dashCooldown = kDashCooldown;
    if (velocity.x != 0.0f || velocity.y != 0.0f) {
        const float length = FastLength2D(velocity.x, velocity.y);
        velocity.x = velocity.x / length * kDashSpeed;
        velocity.y = velocity.y / length * kDashSpeed;
    }
    sound = g_SoundManager ? g_SoundManager->PlaySound(kDashSound, 0.35f, &renderObject->position, 0) : nullptr;
    if (CParticleManager* manager = g_Game ? g_Game->particleManager : nullptr) {
        const float colour[4] = {baseColour[0] + 0.2f, baseColour[1] + 0.2f, baseColour[2] + 0.2f, 1.0f};
        manager->SpawnEffect(renderObject, kEffectShockRing, colour, 3.0f);
    }
}

void CDrone::SteerMenuFlock() {
    Vec3& velocity = renderObject->velocity;
    const Vec3& position = renderObject->position;
    if (dashCooldown > 0)
        dashCooldown -= 1;
    UpdateDashSound();

    // The velocity holds until the spacing's push, the last to ask.
    const CLazyHeading heading(velocity.x, velocity.y);
    const CFlash* flash = ChooseFlash(heading);
    KeepSpacing(heading);

    if (flash) {
        approachStep = 20.0f;
        const Vec3& goal = flash->renderObject->position;
        const float dx = goal.x - targetPoint.x, dy = goal.y - targetPoint.y;
        const float distance = FastLength2D(dx, dy);
        if (distance <= approachStep || (dx == 0.0f && dy == 0.0f)) {
            targetPoint = goal;
            approachStep = 0.5f;
        } else {
            targetPoint.x += dx / distance * approachStep;
            targetPoint.y += dy / distance * approachStep;
        }
        SteerTowards(targetPoint, 1.0f);
        if (RandomInt(4200) == 0 && dashCooldown == 0)
            Dash();
    } else {
        if (RandomInt(60) == 0)
            side ^= 1u;
        Vec2Rotate(velocity, side == 1 ? 0.02f : -0.02f);
        velocity = Vec3Scale(velocity, 1.0125f);
        approachStep = 0.5f;
        targetPoint = Vec3Add(position, Vec3Scale(velocity, 5.0f));
    }
    if (RandomInt(130) == 0) {
        if (CFlashList* flashes = GetCurrentFlashList())
            flashes->AddFlash(kFlashTrail, Vec3Sub(position, velocity));
    }
}

void CDrone::BecomeStray() {
    if (g_PlayerList) {
        if (CPlayerRecord* record = g_PlayerList->FindPlayer(owner->playerId))
            record->counters[kStrayDroneCounter] += 1;
    }
    state = kDroneStray;
    strayTimer = 600 + RandomInt(30);
}

void CDrone::Update() {
    protect = 0;
    if (state == kDroneDead)
        return;
    if (wallTimer < kDroneWallTimerCap)
        ++wallTimer;
    ApplyOwnerTuning();
    Vec3& velocity = renderObject->velocity;
    const bool following = state == kDroneActive || state == kDroneIdle;

    bool cutOff = false;
    if (owner && following) {
        if (!owner->activityHigh)
            strain *= 0.99f;
        if (strain >= 1.0f) {
            strain = 0.0f;
            velocity = {};
            outOfRange = kDroneStrayFrames + 1;
            cutOff = true;
            recovery = 100 - TruncateToInt(owner->activityValue * -300.0f);
        }
    }

    if (outOfRange == 0 || (state == kDroneStray && strayTimer < 1)) {
        lost = 0;
    } else if (outOfRange >= kDroneLostFrames && !lost) {
        lost = 1;
        lostPoint = renderObject->position;
        lostPoint.x += RandomFloatCentered(30.0f);
        lostPoint.y += RandomFloatCentered(30.0f);
    }

    if (state == kDroneParked && owner) {
        renderObject->position = owner->body->position;
    } else if (following) {
        if (outOfRange != 0) {
            Steer();
            if (outOfRange > kDroneStrayFrames && (RandomInt(2) == 0 || cutOff))
                BecomeStray();
        } else if (state == kDroneIdle || !owner) {
            Steer();
        } else {
            CAbility* shoot = owner->shootAbility;
            CAbility* dash = owner->dashAbility;
            if (!(shoot && shoot->ApplyToDrone(this)) && !(dash && dash->ApplyToDrone(this)))
                Steer();
        }
    } else if (state == kDroneStray) {
        if (strayTimer > 0)
            strayTimer -= 1;
        if (outOfRange != 0)
            Steer();
    }

    const float speed = FastLength2D(velocity.x, velocity.y);
    phaseA += Min1(speed / 10.0f) * 0.2f + 0.2f;
    phaseB += 0.1f;
    WrapPhase(phaseA);
    WrapPhase(phaseB);
    // Unchanged state leaves the velocity as measured.
    if (state == previousState)
        ShowMotion(speed);
    else
        UpdateVisual(0);
}

void CDrone::UpdateVisual(uint32_t noBurst) {
    CGraphicObject& body = *renderObject;
    if (state != previousState) {
        body.scale.x = 32.0f;
        body.scale.y = 32.0f;
        body.collisionMode = 0;
        body.filterFlags = 0;
        if (state == kDroneActive) {
            body.mesh = GetResourceMesh(kMeshDrone);
            body.EnablePhysics();
            body.collisionMode = 1;
        } else if (state == kDroneIdle) {
            body.EnablePhysics();
            body.collisionMode = 1;
            body.filterFlags = 1;
        }
        if (!noBurst)
            ShowBurst();
        previousState = state;
    }
    ShowMotion(FastLength2D(body.velocity.x, body.velocity.y));
}

void CDrone::ShowMotion(float speed) {
    CGraphicObject& body = *renderObject;
    // A stray stays in the physics step so that it drifts and circles; while
    // it circles its lost point it touches walls only.
    if (state == kDroneStray) {
        body.collisionMode = lost ? 1 : 0;
        body.filterFlags = lost ? 1 : 0;
    }

    const Vec3& velocity = body.velocity;
    const float g = speed * 0.16f;
    body.stretchMode = 1;
    body.stretchFactor = 1.0f + g;
    if (velocity.x != 0.0f || velocity.y != 0.0f) {
        body.stretchCos = velocity.x / speed;
        body.stretchSin = velocity.y / speed;
    }
    body.scale.x = sizeFactor * 32.0f;
    body.scale.y = sizeFactor * 32.0f;
    // Turned against its heading, straight from the direction of flight.
    const float length = std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y);
    if (length > 0.0f && length < std::numeric_limits<float>::infinity()) {
        const float cosine = velocity.x / length, sine = -velocity.y / length;
        body.axisX = {cosine, sine, 0.0f};
        body.axisY = {-sine, cosine, 0.0f};
        body.axisZ = {0.0f, 0.0f, 1.0f};
    } else {
        body.SetTransform(0.0f, 0.0f, -Heading(velocity));
    }
    body.brightness = 0.0f;
    body.radius = sizeFactor * 8.0f;

    if (state == kDroneIdle || state == kDroneStray) {
        if (!paleMade || std::memcmp(paleOf, baseColour, sizeof paleOf) != 0) {
            float h = 0.0f, s = 0.0f, v = 0.0f;
            RgbToHsv(baseColour[0], baseColour[1], baseColour[2], h, s, v);
            HsvToRgb(h, s * 0.5f, v, paleColour[0], paleColour[1], paleColour[2]);
            std::memcpy(paleOf, baseColour, sizeof paleOf);
            paleMade = true;
        }
        body.colorRed = paleColour[0];
        body.colorGreen = paleColour[1];
        body.colorBlue = paleColour[2];
        body.alpha = g * 0.04f + 0.5f;
    } else {
        const float k = g > 0.3f ? (g - 0.3f) * 0.5f + 1.0f : 1.0f;
        body.colorRed = baseColour[0] * k;
        body.colorGreen = baseColour[1] * k;
        body.colorBlue = baseColour[2] * k;
        body.alpha = g * 0.15f + 0.7f;
    }

    body.visible = 0;  // drawn by the group's batch only
    if (state == kDroneDead)
        return;
    if (state != kDroneParked && trailSlot != kNoTrailSlot && g_TrailPool) {
        const float t = state != kDroneStray ? 1.0f : lost ? 1.8f : 1.5f;
        g_TrailPool->AddPoint(trailSlot, renderObject, 2.0f, body.colorRed, body.colorGreen, body.colorBlue,
                              body.alpha * 0.15f * t);
    }
}

void CDrone::ShowBurst() {
    const float colour[4] = {baseColour[0], baseColour[1], baseColour[2], 1.0f};
    AddRestingParticle(renderObject->position, colour, 15, 4.0f);
}

// --- CDroneGroup -------------------------------------------------------------

CDroneGroup::CDroneGroup(CKeltoUnit* groupOwner) : owner(groupOwner), drawing(kGfxFvfPosDiffuse, nullptr, 3, 0) {
    if (g_CurrentLevelstate)
        g_CurrentLevelstate->AddDroneGroup(this);
    if (!owner)
        AddDrones(kMenuFlockDrones, 0, 0);
}

CDroneGroup::~CDroneGroup() {
    for (int32_t i = 0; i < drones.GetCount(); ++i)
        delete drones.Get<CDrone>(i);
    drones.RemoveAll();
    if (g_CurrentLevelstate)
        g_CurrentLevelstate->RemoveDroneGroup(this);
}

void CDroneGroup::AddDrones(int32_t count, int32_t contactGroup, uint32_t noBurst) {
    for (int32_t i = 0; i < count; ++i) {
        CDrone* drone = new CDrone(this, noBurst);
        drone->renderObject->group = contactGroup;
        if (!drones.Add(drone))
            delete drone;
    }
}

void CDroneGroup::KillAll() {
    if (!owner)
        return;
    for (int32_t i = 0; i < drones.GetCount(); ++i) {
        CDrone* drone = drones.Get<CDrone>(i);
        drone->state = kDroneParked;
        if (g_TrailPool)
            g_TrailPool->Release(drone->trailSlot);
        drone->trailSlot = kNoTrailSlot;
        drone->UpdateVisual(0);
    }
}

void CDroneGroup::ReviveAll() {
    for (int32_t i = 0; i < drones.GetCount(); ++i) {
        CDrone* drone = drones.Get<CDrone>(i);
        drone->outOfRange = 0;
        drone->state = kDroneActive;
        if (drone->trailSlot == kNoTrailSlot && g_TrailPool)
            drone->trailSlot = g_TrailPool->Allocate(kRevivedTrailPoints);
    }
}

int32_t CDroneGroup::CountAlive() const {
    int32_t alive = 0;
    for (int32_t i = 0; i < drones.GetCount(); ++i) {
        const uint32_t state = drones.Get<CDrone>(i)->state;
        alive += state != kDroneDead && state != kDroneStray ? 1 : 0;
    }
    return alive;
}

void CDroneGroup::PurgeDeadDrones() {
    for (int32_t i = drones.GetCount() - 1; i >= 0; --i) {
        CDrone* drone = drones.Get<CDrone>(i);
        if (drone->state == kDroneDead) {
            delete drone;
            drones.RemoveAt(i);
        }
    }
}

Vec3 CDroneGroup::GetFollowTarget(const Vec3& position, const Vec3& velocity, float side) {
    if (!owner)
        return {RandomFloatCentered(896.0f), RandomFloatCentered(504.0f), 0.0f};
    const Vec3 target = BehindOwner();
    if (FastLength2D(target.x - position.x, target.y - position.y) > kFollowReach)
        return target;
    return CourseAhead(position, velocity, side);
}

Vec3 CDroneGroup::BehindOwner() const {
    Vec3 target = owner->body->position;
    const Vec3& ownerVelocity = owner->body->velocity;
    const float speed = FastLength2D(ownerVelocity.x, ownerVelocity.y);
    if (speed > kOwnerMovingSpeed) {
        target.x -= ownerVelocity.x / speed * kFollowDistance;
        target.y -= ownerVelocity.y / speed * kFollowDistance;
    }
    return target;
}

Vec3 CDroneGroup::CourseAhead(const Vec3& position, const Vec3& velocity, float side) {
    Vec3 course = {velocity.x, velocity.y, 0.0f};
    if (course.x != 0.0f || course.y != 0.0f) {
        const float length = FastLength2D(course.x, course.y);
        course.x /= length;
        course.y /= length;
    }
    const float turn = RandomFloat(0.25f);
    Vec2Rotate(course, side == 1.0f ? -turn : turn);
    return {position.x + course.x * 40.0f, position.y + course.y * 40.0f, position.z};
}

void CDroneGroup::Update() {
    if (!owner && RandomInt(10) == 0) {
        const Vec3 at = {RandomFloatCentered(576.0f), RandomFloatCentered(302.4f), 0.0f};
        if (CFlashList* flashes = GetCurrentFlashList())
            flashes->AddFlash(kFlashMenu, at);
    }
    // Positions stand still through the drones' updates: the flock sums
    // every drone's spacing at once, or files them once for it, and takes
    // the flashes' once.
    if (!owner && !SumSpacing())
        FileNeighbours();
    if (!owner)
        TakeFlashPositions();
    // No drone's update moves the owner's body.
    if (owner)
        behindOwner = {true, BehindOwner()};
    for (int32_t i = 0; i < drones.GetCount(); ++i)
        drones.Get<CDrone>(i)->Update();
    behindOwner.known = false;
    if (!owner) {
        ClearNeighbours();
        spacing.ready = false;
        flashPositions.list = nullptr;
    }
    Draw();
}

void CDroneGroup::TakeFlashPositions() {
    FlashPositions& taken = flashPositions;
    taken.list = GetCurrentFlashList();
    // More than the drones bound are weighed one by one without these.
    if (!taken.list || taken.list->GetCount() > drone_group_flash::kMostBounded) {
        taken.list = nullptr;
        return;
    }
    // Room for every flash drones may add in the update.
    taken.x.resize(size_t(kFlashListCapacity) + 8);
    taken.y.resize(size_t(kFlashListCapacity) + 8);
    taken.count = taken.list->GetCount();
    drone_group_flash::CopyFlashPositions(*taken.list, taken.x.data(), taken.y.data());
}

void CDroneGroup::FileNeighbours() {
    Neighbours& cells = neighbours;
    cells.ready = false;
    const int32_t count = drones.GetCount();
    if (count < 1)
        return;
    cells.count = count;
    cells.words = (count + 63) / 64;
    cells.x.resize(size_t(count));
    cells.y.resize(size_t(count));
    cells.cell.resize(size_t(count));
    cells.near.resize(size_t(cells.words));
    double left = std::numeric_limits<double>::infinity(), right = -left, bottom = left, top = -left;
    for (int32_t i = 0; i < count; ++i) {
        CDrone* drone = drones.Get<CDrone>(i);
        const Vec3& at = drone->renderObject->position;
        drone->flockIndex = i;
        cells.x[size_t(i)] = at.x;
        cells.y[size_t(i)] = at.y;
        left = std::min(left, double(at.x));
        right = std::max(right, double(at.x));
        bottom = std::min(bottom, double(at.y));
        top = std::max(top, double(at.y));
    }
    // A position out of bounds leaves every drone looking at every other.
    const double extent = std::max(right - left, top - bottom);
    if (!(extent < std::numeric_limits<double>::infinity()))
        return;
    const double cell = std::max(kNeighbourCell, extent / (kMostNeighbourColumns - 1));
    cells.left = left;
    cells.bottom = bottom;
    cells.perCell = 1.0 / cell;
    cells.columns = std::min(int32_t((right - left) * cells.perCell) + 1, kMostNeighbourColumns);
    cells.rows = std::min(int32_t((top - bottom) * cells.perCell) + 1, kMostNeighbourColumns);
    const size_t words = size_t(cells.columns * cells.rows) * size_t(cells.words);
    if (cells.members.size() < words)
        cells.members.resize(words, 0ull);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t column = std::min(int32_t((double(cells.x[size_t(i)]) - left) * cells.perCell), cells.columns - 1);
        const int32_t row = std::min(int32_t((double(cells.y[size_t(i)]) - bottom) * cells.perCell), cells.rows - 1);
        const int32_t at = row * cells.columns + column;
        cells.cell[size_t(i)] = at;
        cells.members[size_t(at) * size_t(cells.words) + size_t(i / 64)] |= 1ull << (i % 64);
    }
    cells.ready = true;
}

void CDroneGroup::ClearNeighbours() {
    Neighbours& cells = neighbours;
    if (cells.ready)
        for (int32_t i = 0; i < cells.count; ++i)
            cells.members[size_t(cells.cell[size_t(i)]) * size_t(cells.words) + size_t(i / 64)] = 0ull;
    cells.ready = false;
}

#if defined(__GNUC__) && defined(__x86_64__)
#define KELTO_FLOCK_WIDE_LANES 1
#define KELTO_FLOCK_WIDE __attribute__((target("avx,avx2")))
#define KELTO_FLOCK_WIDEST __attribute__((target("avx,avx2,avx512f")))
#endif

namespace drone_group_sums {

#if defined(KELTO_FLOCK_WIDE_LANES)
// The columns are padded to whole blocks of the widest lanes.
constexpr int32_t kLanes = 16;

// The lanes the processor offers the sums: 16, 8 or none.
int32_t WideLanes() {
    static const int32_t lanes = __builtin_cpu_supports("avx512f") ? 16 : __builtin_cpu_supports("avx2") ? 8 : 0;
    return lanes;
}

// Squared lengths in float err by a few parts in 1e7 from the ones spacing
// takes through double; these margins leave every pair they settle on the
// side it takes. Anything between goes pair by pair.
constexpr float kSureClose = kCloseLow * 0.9999f;
constexpr float kSureBeyondLow = kCloseHigh * 1.0001f;
constexpr float kSureBeyondHigh = kRangeLow * 0.9999f;
constexpr float kSureOut = kRangeHigh * 1.0001f;
// The side from float products where the double test surely passes: four
// times its margin, and lengths far from float's ends.
constexpr float kSureSideMargin = 4e-8f;
constexpr float kLeastLengths = 1e-20f;
constexpr float kMostLengths = 1e30f;

// The steps drone j gives the lanes of bits (drones first + lane) that the
// lanes could not settle, taken one by one as each drone's own loop would.
void SettleOneByOne(const CDroneGroup::Spacing& s, int32_t first, int32_t j, uint32_t bits, float* left,
                    float* right) {
    for (; bits != 0; bits &= bits - 1) {
        const int32_t lane = std::countr_zero(bits);
        const size_t i = size_t(first + lane);
        const float vx = s.vx[i], vy = s.vy[i];
        left[lane] = 0.0f;
        right[lane] = 0.0f;
        AddSpacing([vx, vy] { return Angle2D(vx, vy); }, vx, vy, s.x[size_t(j)] - s.x[i], s.y[size_t(j)] - s.y[i],
                   left[lane], right[lane]);
    }
}

// The spacing sums of drones first to first + 7 (as many as there are),
// every other drone looked at in list order, one drone a lane: each lane's
// sums are rounded in the order the drone's own would be.
KELTO_FLOCK_WIDE void SumBlock8(CDroneGroup::Spacing& s, int32_t first) {
    const int32_t count = s.count;
    const float* x = s.x.data();
    const float* y = s.y.data();
    const __m256 xi = _mm256_loadu_ps(x + first), yi = _mm256_loadu_ps(y + first);
    const __m256 vx = _mm256_loadu_ps(s.vx.data() + first), vy = _mm256_loadu_ps(s.vy.data() + first);
    const __m256 speeds = _mm256_add_ps(_mm256_mul_ps(vx, vx), _mm256_mul_ps(vy, vy));
    const __m256 zero = _mm256_setzero_ps();
    const __m256 sureClose = _mm256_set1_ps(kSureClose), beyondLow = _mm256_set1_ps(kSureBeyondLow);
    const __m256 beyondHigh = _mm256_set1_ps(kSureBeyondHigh), sureOut = _mm256_set1_ps(kSureOut);
    const __m256 margin = _mm256_set1_ps(kSureSideMargin);
    const __m256 least = _mm256_set1_ps(kLeastLengths), most = _mm256_set1_ps(kMostLengths);
    const __m256 closeStep = _mm256_set1_ps(-0.12f), aheadStep = _mm256_set1_ps(0.1f);
    const __m256i lanes = _mm256_add_epi32(_mm256_set1_epi32(first), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    const __m256 used = _mm256_castsi256_ps(_mm256_cmpgt_epi32(_mm256_set1_epi32(count), lanes));
    __m256 left = zero, right = zero;
    for (int32_t j = 0; j < count; ++j) {
        const __m256 dx = _mm256_sub_ps(_mm256_set1_ps(x[j]), xi);
        const __m256 dy = _mm256_sub_ps(_mm256_set1_ps(y[j]), yi);
        const __m256 value = _mm256_add_ps(_mm256_mul_ps(dx, dx), _mm256_mul_ps(dy, dy));
        const __m256 others =
            _mm256_andnot_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(lanes, _mm256_set1_epi32(j))), used);
        const __m256 close = _mm256_cmp_ps(value, sureClose, _CMP_LT_OQ);
        const __m256 beyond =
            _mm256_and_ps(_mm256_cmp_ps(value, beyondLow, _CMP_GT_OQ), _mm256_cmp_ps(value, beyondHigh, _CMP_LT_OQ));
        const __m256 out = _mm256_cmp_ps(value, sureOut, _CMP_GT_OQ);
        const __m256 cross = _mm256_sub_ps(_mm256_mul_ps(vx, dy), _mm256_mul_ps(vy, dx));
        const __m256 dot = _mm256_add_ps(_mm256_mul_ps(vx, dx), _mm256_mul_ps(vy, dy));
        const __m256 lengths = _mm256_mul_ps(speeds, value);
        const __m256 bound = _mm256_mul_ps(lengths, margin);
        const __m256 sure = _mm256_and_ps(
            _mm256_and_ps(_mm256_cmp_ps(lengths, least, _CMP_GT_OQ), _mm256_cmp_ps(lengths, most, _CMP_LT_OQ)),
            _mm256_and_ps(_mm256_cmp_ps(_mm256_mul_ps(cross, cross), bound, _CMP_GT_OQ),
                          _mm256_cmp_ps(_mm256_mul_ps(dot, dot), bound, _CMP_GT_OQ)));
        const __m256 ahead = _mm256_cmp_ps(dot, zero, _CMP_GT_OQ);
        const __m256 onRight = _mm256_cmp_ps(cross, zero, _CMP_GT_OQ);
        // Close and beyond never hold together; a lane with neither takes +0.
        const __m256 step =
            _mm256_or_ps(_mm256_and_ps(close, closeStep), _mm256_and_ps(_mm256_and_ps(beyond, ahead), aheadStep));
        __m256 toLeft = _mm256_and_ps(_mm256_andnot_ps(onRight, others), step);
        __m256 toRight = _mm256_and_ps(_mm256_and_ps(onRight, others), step);
        const __m256 settled = _mm256_or_ps(out, _mm256_and_ps(_mm256_or_ps(close, beyond), sure));
        if (const int unsure = _mm256_movemask_ps(_mm256_andnot_ps(settled, others))) {
            alignas(32) float l[8], r[8];
            _mm256_store_ps(l, toLeft);
            _mm256_store_ps(r, toRight);
            SettleOneByOne(s, first, j, uint32_t(unsure), l, r);
            toLeft = _mm256_load_ps(l);
            toRight = _mm256_load_ps(r);
        }
        left = _mm256_add_ps(left, toLeft);
        right = _mm256_add_ps(right, toRight);
    }
    _mm256_storeu_ps(s.left.data() + first, left);
    _mm256_storeu_ps(s.right.data() + first, right);
}

// The same for drones first to first + 15, in the processor's 512-bit
// registers where it has them.
KELTO_FLOCK_WIDEST void SumBlock16(CDroneGroup::Spacing& s, int32_t first) {
    const int32_t count = s.count;
    const float* x = s.x.data();
    const float* y = s.y.data();
    const __m512 xi = _mm512_loadu_ps(x + first), yi = _mm512_loadu_ps(y + first);
    const __m512 vx = _mm512_loadu_ps(s.vx.data() + first), vy = _mm512_loadu_ps(s.vy.data() + first);
    const __m512 speeds = _mm512_add_ps(_mm512_mul_ps(vx, vx), _mm512_mul_ps(vy, vy));
    const __m512 zero = _mm512_setzero_ps();
    const __m512 sureClose = _mm512_set1_ps(kSureClose), beyondLow = _mm512_set1_ps(kSureBeyondLow);
    const __m512 beyondHigh = _mm512_set1_ps(kSureBeyondHigh), sureOut = _mm512_set1_ps(kSureOut);
    const __m512 margin = _mm512_set1_ps(kSureSideMargin);
    const __m512 least = _mm512_set1_ps(kLeastLengths), most = _mm512_set1_ps(kMostLengths);
    const __m512 closeStep = _mm512_set1_ps(-0.12f), aheadStep = _mm512_set1_ps(0.1f);
    const __m512i lanes = _mm512_add_epi32(_mm512_set1_epi32(first),
                                           _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
    const __mmask16 used = _mm512_cmpgt_epi32_mask(_mm512_set1_epi32(count), lanes);
    __m512 left = zero, right = zero;
    for (int32_t j = 0; j < count; ++j) {
        const __m512 dx = _mm512_sub_ps(_mm512_set1_ps(x[j]), xi);
        const __m512 dy = _mm512_sub_ps(_mm512_set1_ps(y[j]), yi);
        const __m512 value = _mm512_add_ps(_mm512_mul_ps(dx, dx), _mm512_mul_ps(dy, dy));
        const __mmask16 others = used & _mm512_cmpneq_epi32_mask(lanes, _mm512_set1_epi32(j));
        const __mmask16 close = _mm512_cmp_ps_mask(value, sureClose, _CMP_LT_OQ);
        const __mmask16 beyond =
            _mm512_cmp_ps_mask(value, beyondLow, _CMP_GT_OQ) & _mm512_cmp_ps_mask(value, beyondHigh, _CMP_LT_OQ);
        const __mmask16 out = _mm512_cmp_ps_mask(value, sureOut, _CMP_GT_OQ);
        const __m512 cross = _mm512_sub_ps(_mm512_mul_ps(vx, dy), _mm512_mul_ps(vy, dx));
        const __m512 dot = _mm512_add_ps(_mm512_mul_ps(vx, dx), _mm512_mul_ps(vy, dy));
        const __m512 lengths = _mm512_mul_ps(speeds, value);
        const __m512 bound = _mm512_mul_ps(lengths, margin);
        const __mmask16 sure = _mm512_cmp_ps_mask(lengths, least, _CMP_GT_OQ) &
                               _mm512_cmp_ps_mask(lengths, most, _CMP_LT_OQ) &
                               _mm512_cmp_ps_mask(_mm512_mul_ps(cross, cross), bound, _CMP_GT_OQ) &
                               _mm512_cmp_ps_mask(_mm512_mul_ps(dot, dot), bound, _CMP_GT_OQ);
        const __mmask16 ahead = _mm512_cmp_ps_mask(dot, zero, _CMP_GT_OQ);
        const __mmask16 onRight = _mm512_cmp_ps_mask(cross, zero, _CMP_GT_OQ);
        const __m512 step = _mm512_mask_mov_ps(_mm512_maskz_mov_ps(close, closeStep), beyond & ahead, aheadStep);
        __m512 toLeft = _mm512_maskz_mov_ps(others & __mmask16(~onRight), step);
        __m512 toRight = _mm512_maskz_mov_ps(others & onRight, step);
        if (const __mmask16 unsure = others & __mmask16(~out) & __mmask16(~((close | beyond) & sure))) {
            alignas(64) float l[16], r[16];
            _mm512_store_ps(l, toLeft);
            _mm512_store_ps(r, toRight);
            SettleOneByOne(s, first, j, unsure, l, r);
            toLeft = _mm512_load_ps(l);
            toRight = _mm512_load_ps(r);
        }
        left = _mm512_add_ps(left, toLeft);
        right = _mm512_add_ps(right, toRight);
    }
    _mm512_storeu_ps(s.left.data() + first, left);
    _mm512_storeu_ps(s.right.data() + first, right);
}
#endif

}  // namespace drone_group_sums

bool CDroneGroup::SumSpacing() {
    Spacing& s = spacing;
    s.ready = false;
#if defined(KELTO_FLOCK_WIDE_LANES)
    using namespace drone_group_sums;
    const int32_t count = drones.GetCount();
    const int32_t lanes = std::min(WideLanes(), s.widest);
    const int32_t width = lanes >= 16 ? 16 : lanes >= 8 ? 8 : 0;
    if (width == 0 || count < 1)
        return false;
    const size_t padded = size_t((count + kLanes - 1) / kLanes * kLanes);
    for (std::vector<float>* column : {&s.x, &s.y, &s.vx, &s.vy, &s.left, &s.right})
        column->assign(padded, 0.0f);
    s.count = count;
    for (int32_t i = 0; i < count; ++i) {
        CDrone* drone = drones.Get<CDrone>(i);
        const CGraphicObject& body = *drone->renderObject;
        drone->flockIndex = i;
        s.x[size_t(i)] = body.position.x;
        s.y[size_t(i)] = body.position.y;
        s.vx[size_t(i)] = body.velocity.x;
        s.vy[size_t(i)] = body.velocity.y;
    }
    for (int32_t first = 0; first < count; first += width)
        if (width == 16)
            SumBlock16(s, first);
        else
            SumBlock8(s, first);
    s.ready = true;
    return true;
#else
    return false;
#endif
}

#if defined(KELTO_FLOCK_WIDE_LANES)
#undef KELTO_FLOCK_WIDE
#undef KELTO_FLOCK_WIDEST
#undef KELTO_FLOCK_WIDE_LANES
#endif

void CDroneGroup::Draw() {
    drawing.Reset();
    // Every shown drone's comet built in the device's own buffer: the upload
    // then copies nothing.
    uint32_t shownCount = 0;
    for (int32_t d = 0; d < drones.GetCount(); ++d) {
        const uint32_t state = drones.Get<CDrone>(d)->state;
        shownCount += state == kDroneDead || state == kDroneParked ? 0 : 1;
    }
    ColourVertex* out =
        shownCount > 0 ? static_cast<ColourVertex*>(drawing.ReserveInDevice(shownCount * kCometVertices)) : nullptr;
    for (int32_t d = 0; d < drones.GetCount() && out; ++d) {
        const CDrone& drone = *drones.Get<CDrone>(d);
        if (drone.state == kDroneDead || drone.state == kDroneParked)
            continue;
        const CGraphicObject& body = *drone.renderObject;
        const Vec3& v = body.velocity;
        const float speed = FastLength2D(v.x, v.y);
        float brightness = Min1(body.alpha * 0.3f);
        float size = 0.5f * body.alpha + 4.5f;
        const float ratio = Min1(speed / 15.0f);
        float q = ratio;
        if (drone.state == kDroneStray) {
            q = drone.lost ? ratio * 2.5f : ratio * 0.7f;
        } else if (ratio > 0.18f) {
            // Faster drones grow and brighten from their resting look.
            float g = ratio - 0.18f;
            if (g > 0.5f)
                g = 0.5f;
            const float g2 = 2.0f * g;
            const float grow = 1.0f + g2 * g2 * g2 * g2 * 1.2f;
            brightness *= grow;
            size *= grow;
        }
        const float qq = q > 0.002f ? q : 0.002f;
        float pull = qq * qq * 80.0f;
        if (drone.dashCooldown > 0) {
            const float t = float(drone.dashCooldown) / 60.0f;
            pull *= 1.0f + 0.9f * t;
            size *= 1.0f + 0.4f * t;
            brightness *= 1.0f + 0.25f * t;
        }
        float hx = 1.0f, hy = 0.0f;
        if (v.x != 0.0f || v.y != 0.0f) {
            hx = v.x / speed;
            hy = v.y / speed;
        }
#if defined(__GNUC__) && defined(__x86_64__)
        // The colours and the 17 corners made in registers, four sectors at a
        // time, and stored whole; each lane rounds as the scalar operations
        // of the other path do.
        const __m128 shade = _mm_setr_ps(body.colorBlue, body.colorGreen, body.colorRed, 0.0f);
        const __m128 bright = _mm_set1_ps(brightness);
        const uint32_t core = PackVertexColourLanes(_mm_mul_ps(shade, bright)) | 0xFF000000u;
        const uint32_t rim =
            PackVertexColourLanes(_mm_mul_ps(_mm_add_ps(shade, _mm_set1_ps(0.02f)), bright)) & 0x00FFFFFFu;
        const Vec3& c = body.position;
        const __m128 cx = _mm_set1_ps(c.x), cy = _mm_set1_ps(c.y), cz = _mm_set1_ps(c.z);
        const __m128 coreBits = _mm_castsi128_ps(_mm_set1_epi32(int32_t(core)));
        const __m128 rimBits = _mm_castsi128_ps(_mm_set1_epi32(int32_t(rim)));
        const __m128 headingX = _mm_set1_ps(hx), headingY = _mm_set1_ps(hy), sizes = _mm_set1_ps(size);
        const __m128 pulls = _mm_set1_ps(pull), vx = _mm_set1_ps(v.x), vy = _mm_set1_ps(v.y);
        const __m128 halves = _mm_set1_ps(kCometInner);
        __m128 inner[kCometSectors], outer[kCometSectors];
#pragma GCC unroll 2
        for (int32_t first = 0; first < kCometSectors; first += 4) {
            const __m128 cosine = _mm_load_ps(kSectorCos + first), sine = _mm_load_ps(kSectorSin + first);
            const __m128 dx = _mm_sub_ps(_mm_mul_ps(headingX, cosine), _mm_mul_ps(headingY, sine));
            const __m128 dy = _mm_add_ps(_mm_mul_ps(headingY, cosine), _mm_mul_ps(headingX, sine));
            const __m128 back = _mm_mul_ps(_mm_load_ps(kSectorPull + first), pulls);
            const __m128 ox = _mm_sub_ps(_mm_mul_ps(dx, sizes), _mm_mul_ps(vx, back));
            const __m128 oy = _mm_sub_ps(_mm_mul_ps(dy, sizes), _mm_mul_ps(vy, back));
            CometCorners(_mm_add_ps(cx, ox), _mm_add_ps(cy, oy), cz, rimBits, outer + first);
            CometCorners(_mm_add_ps(cx, _mm_mul_ps(ox, halves)), _mm_add_ps(cy, _mm_mul_ps(oy, halves)), cz, coreBits,
                      inner + first);
        }
        const __m128 centre = _mm_movelh_ps(_mm_unpacklo_ps(cx, cy), _mm_unpacklo_ps(cz, coreBits));
        float* to = &out->x;
        // Unrolled, the corners stay in registers.
#pragma GCC unroll 8
        for (int32_t i = 0; i < kCometSectors; ++i) {
            const int32_t j = (i + 1) % kCometSectors;
            _mm_storeu_ps(to, centre);
            _mm_storeu_ps(to + 4, inner[i]);
            _mm_storeu_ps(to + 8, inner[j]);
            _mm_storeu_ps(to + 12, inner[i]);
            _mm_storeu_ps(to + 16, outer[i]);
            _mm_storeu_ps(to + 20, inner[j]);
            _mm_storeu_ps(to + 24, outer[i]);
            _mm_storeu_ps(to + 28, outer[j]);
            _mm_storeu_ps(to + 32, inner[j]);
            to += 36;
        }
        out += kCometVertices;
#else
        const uint32_t core = PackVertexColour(body.colorRed * brightness, body.colorGreen * brightness,
                                               body.colorBlue * brightness, 1.0f);
        const uint32_t rim = PackVertexColour((body.colorRed + 0.02f) * brightness,
                                              (body.colorGreen + 0.02f) * brightness,
                                              (body.colorBlue + 0.02f) * brightness, 0.0f);
        const Vec3& c = body.position;
        ColourVertex inner[kCometSectors], outer[kCometSectors];
        for (int32_t i = 0; i < kCometSectors; ++i) {
            const float dx = hx * kSectorCos[i] - hy * kSectorSin[i];
            const float dy = hy * kSectorCos[i] + hx * kSectorSin[i];
            const float back = kSectorPull[i] * pull;
            const float ox = dx * size - v.x * back, oy = dy * size - v.y * back;
            outer[i] = {c.x + ox, c.y + oy, c.z, rim};
            inner[i] = {c.x + ox * kCometInner, c.y + oy * kCometInner, c.z, core};
        }
        const ColourVertex centre = {c.x, c.y, c.z, core};
        for (int32_t i = 0; i < kCometSectors; ++i) {
            const int32_t j = (i + 1) % kCometSectors;
            *out++ = centre;
            *out++ = inner[i];
            *out++ = inner[j];
            *out++ = inner[i];
            *out++ = outer[i];
            *out++ = inner[j];
            *out++ = outer[i];
            *out++ = outer[j];
            *out++ = inner[j];
        }
#endif
    }
    drawing.Commit();
}
