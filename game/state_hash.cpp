#include "game/state_hash.h"

#include "elements/body_segment.h"

#include <bit>
#include <cinttypes>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "elements/body_segment.h"
#include "elements/bot.h"
#include "elements/element_ability.h"
#include "elements/door.h"
#include "elements/enemy.h"
#include "files/level_records.h"
#include "elements/level_geometry.h"
#include "elements/sensor.h"
#include "engine/core/random.h"
#include "engine/core/state_hasher.h"
#include "game/ability_dash.h"
#include "game/drone_group.h"
#include "game/flash.h"
#include "game/game.h"
#include "game/kelto_unit.h"
#include "game/level_snapshot.h"
#include "game/kelto_item.h"
#include "game/multiplier.h"
#include "game/player_list.h"
#include "game/player_spawn_point.h"
#include "game/playstate.h"
#include "game/projectile.h"
#include "online/action_sync.h"
#include "platform/os/system.h"
#include "script/game/game_script_module.h"
#include "script/game/script_engine.h"
#include "script/script_thread.h"
#include "script/script_var.h"

namespace {

using Hasher = StateHasher;

const char* const kKindNames[kHashKindCount] = {
    "level", "generator", "unit", "drones", "element", "sensor", "player", "team", "script variables", "shots",
    "power-ups", "door", "spawn point", "guide player", "script threads", "guides", "element records",
    "sensor copy", "script events", "flashes",
};

// Kinds with one entry for the whole level carry no number in their label.
bool KindHasId(uint32_t kind) {
    return kind == kHashUnit || kind == kHashDrones || kind == kHashElement || kind == kHashSensor ||
           kind == kHashPlayer || kind == kHashTeam || kind == kHashDoor || kind == kHashSpawnPoint ||
           kind == kHashSensorCopy;
}

// Fields that lie in one run of 4-byte slots, read as whole words.
struct FieldSlots {
    size_t offset;
    size_t count;  // 4-byte slots: 3 for a Vec3
};

// Each slot right after the one before, and the run that many whole words.
constexpr bool IsOneRun(const FieldSlots* slots, size_t count, size_t words) {
    size_t next = slots[0].offset;
    for (size_t i = 0; i < count; ++i) {
        if (slots[i].offset != next)
            return false;
        next += 4 * slots[i].count;
    }
    return next == slots[0].offset + 8 * words;
}

// A run's words in order, written out: a loop the compilers keep rolled
// moves the lanes on every turn.
template <size_t... I>
[[gnu::always_inline]] inline void WordsAt(Hasher& h, const unsigned char* run, std::index_sequence<I...>) {
    (h.PairAt(run + 8 * I), ...);
}

// An array's bytes as Hasher::Bytes feeds them (each whole 8 in memory
// order, then the rest with their count in the top byte), written out: its
// loop, kept rolled, moves the lanes on every turn, and a unit's histories
// are 76 words.
[[gnu::always_inline]] inline uint64_t WordInMemoryOrder(const unsigned char* bytes) {
    uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    if constexpr (std::endian::native == std::endian::big) {
        word = 0;
        for (size_t k = 0; k < 8; ++k)
            word |= uint64_t(bytes[k]) << (8 * k);
    }
    return word;
}

template <size_t... I>
[[gnu::always_inline]] inline void WholeWordsOf(Hasher& h, const unsigned char* bytes, std::index_sequence<I...>) {
    (h.U64(WordInMemoryOrder(bytes + 8 * I)), ...);
}

template <typename T, size_t N>
[[gnu::always_inline]] inline void ArrayBytes(Hasher& h, const T (&array)[N]) {
    constexpr size_t kSize = sizeof array, kWhole = kSize / 8 * 8;
    const auto* bytes = reinterpret_cast<const unsigned char*>(array);
    WholeWordsOf(h, bytes, std::make_index_sequence<kSize / 8>());
    uint64_t tail = uint64_t(kSize - kWhole) << 56;
    for (size_t k = 0; k < kSize - kWhole; ++k)
        tail |= uint64_t(bytes[kWhole + k]) << (8 * k);
    h.U64(tail);
}

// A body's settings (CTransform, scale to isStatic): the physics and the
// contact rules read them, play seldom changes them. Two fields to a word.
uint64_t SettingsDigest(const CTransform& body) {
    Hasher h;
    h.Pair(body.scale.x, body.scale.y);
    h.Pair(body.scale.z, body.scaleRate.x);
    h.Pair(body.scaleRate.y, body.scaleRate.z);
    h.Pair(body.angularVelocity.x, body.angularVelocity.y);
    h.Pair(body.angularVelocity.z, body.radius);
    h.Pair(body.mass, body.linearDamping);
    h.Pair(body.angularDamping, body.scaleRateDamping);
    h.Pair(body.maxSpeed, body.bounceLoss);
    h.Pair(body.collisionMode, body.shape);
    h.Pair(body.physicsEnabled, uint32_t(body.isStatic));
    h.Pair(body.filterFlags, body.group);
    h.I32(body.typeId);
    return h.Value();
}

// The settings from scale to typeId are one run of 4-byte fields, with no
// other field or padding among them, and isStatic, a byte, right after:
// unchanged bytes are unchanged settings.
constexpr FieldSlots kSettingsRun[] = {
    {offsetof(CTransform, scale), 3},         {offsetof(CTransform, scaleRate), 3},
    {offsetof(CTransform, angularVelocity), 3}, {offsetof(CTransform, angularDamping), 1},
    {offsetof(CTransform, linearDamping), 1}, {offsetof(CTransform, scaleRateDamping), 1},
    {offsetof(CTransform, maxSpeed), 1},      {offsetof(CTransform, mass), 1},
    {offsetof(CTransform, radius), 1},        {offsetof(CTransform, bounceLoss), 1},
    {offsetof(CTransform, collisionMode), 1}, {offsetof(CTransform, filterFlags), 1},
    {offsetof(CTransform, group), 1},         {offsetof(CTransform, physicsEnabled), 1},
    {offsetof(CTransform, shape), 1},         {offsetof(CTransform, typeId), 1},
};
constexpr size_t kSettingsStart = kSettingsRun[0].offset;
constexpr size_t kSettingsWords = 11;
// Read as whole blocks of 16 bytes: the run, isStatic and the padding after
// it, which stays inside the body (userData follows) and is masked off.
constexpr size_t kSettingsBlocks = sizeof HashedBodySettings::bytes / 16;
constexpr size_t kSettingsUsed = 8 * kSettingsWords + 1;  // bytes that count; the rest read as 0
static_assert(IsOneRun(kSettingsRun, std::size(kSettingsRun), kSettingsWords));
static_assert(offsetof(CTransform, isStatic) == kSettingsStart + 8 * kSettingsWords);
static_assert(kSettingsStart + 16 * kSettingsBlocks <= sizeof(CTransform) && kSettingsUsed < 16 * kSettingsBlocks);
static_assert(alignof(HashedBodySettings) >= 16 && offsetof(HashedBodySettings, bytes) == 0);

// A body's moving fields, position to axisY, read as six words.
constexpr FieldSlots kMovingRun[] = {{offsetof(CTransform, position), 3},
                                     {offsetof(CTransform, velocity), 3},
                                     {offsetof(CTransform, axisX), 3},
                                     {offsetof(CTransform, axisY), 3}};
static_assert(IsOneRun(kMovingRun, std::size(kMovingRun), 6));

// A body's settings bytes as the copies hold them: the bytes past isStatic
// read as 0, so bytes whose last is not 0 equal no body's. Each step is
// written out block by block: a loop the compilers keep rolled keeps the
// blocks in memory.
#if defined(__SSE2__)
struct SettingsBytes {
    __m128i block[kSettingsBlocks];
};

template <size_t... I>
[[gnu::always_inline]] inline SettingsBytes ReadSettings(const CTransform& body, std::index_sequence<I...>) {
    const auto* bytes = reinterpret_cast<const __m128i*>(reinterpret_cast<const unsigned char*>(&body) + kSettingsStart);
    // Bytes 0 to 8 of the last block are the last word and isStatic.
    static_assert(kSettingsUsed == 16 * (kSettingsBlocks - 1) + 9);
    const __m128i used = _mm_set_epi8(0, 0, 0, 0, 0, 0, 0, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    return {{(I + 1 < kSettingsBlocks ? _mm_loadu_si128(bytes + I) : _mm_and_si128(_mm_loadu_si128(bytes + I), used))...}};
}

template <size_t... I>
[[gnu::always_inline]] inline SettingsBytes LoadSettings(const HashedBodySettings& copy, std::index_sequence<I...>) {
    return {{_mm_load_si128(reinterpret_cast<const __m128i*>(copy.bytes) + I)...}};
}

template <size_t... I>
[[gnu::always_inline]] inline void StoreSettings(HashedBodySettings& copy, const SettingsBytes& settings,
                                                 std::index_sequence<I...>) {
    (_mm_store_si128(reinterpret_cast<__m128i*>(copy.bytes) + I, settings.block[I]), ...);
}

// The blocks' differences or'ed together: one test for the lot.
template <size_t... I>
[[gnu::always_inline]] inline bool SameSettings(const SettingsBytes& a, const SettingsBytes& b,
                                                std::index_sequence<I...>) {
    const __m128i differ = (_mm_xor_si128(a.block[I], b.block[I]) | ...);
    return _mm_movemask_epi8(_mm_cmpeq_epi8(differ, _mm_setzero_si128())) == 0xFFFF;
}

SettingsBytes NoBodysSettings() {
    SettingsBytes none{};
    none.block[kSettingsBlocks - 1] = _mm_set_epi8(-1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    return none;
}
#else
struct SettingsBytes {
    uint64_t block[2 * kSettingsBlocks];
};

template <size_t... I>
[[gnu::always_inline]] inline SettingsBytes ReadSettings(const CTransform& body, std::index_sequence<I...>) {
    SettingsBytes read{};
    std::memcpy(read.block, reinterpret_cast<const unsigned char*>(&body) + kSettingsStart, kSettingsUsed);
    return read;
}

template <size_t... I>
[[gnu::always_inline]] inline SettingsBytes LoadSettings(const HashedBodySettings& copy, std::index_sequence<I...>) {
    SettingsBytes kept;
    std::memcpy(kept.block, copy.bytes, sizeof kept.block);
    return kept;
}

template <size_t... I>
[[gnu::always_inline]] inline void StoreSettings(HashedBodySettings& copy, const SettingsBytes& settings,
                                                 std::index_sequence<I...>) {
    std::memcpy(copy.bytes, settings.block, sizeof copy.bytes);
}

template <size_t... I>
[[gnu::always_inline]] inline bool SameSettings(const SettingsBytes& a, const SettingsBytes& b,
                                                std::index_sequence<I...>) {
    return (((a.block[2 * I] ^ b.block[2 * I]) | (a.block[2 * I + 1] ^ b.block[2 * I + 1])) | ...) == 0;
}

SettingsBytes NoBodysSettings() {
    SettingsBytes none{};
    std::memset(reinterpret_cast<unsigned char*>(none.block) + sizeof none.block - 1, 0xFF, 1);
    return none;
}
#endif
static_assert(sizeof(SettingsBytes) == sizeof HashedBodySettings::bytes);

using SettingsBlocks = std::make_index_sequence<kSettingsBlocks>;

// The copies of the bodies' settings, one for each body in the order bodies
// are hashed, and the settings of the body hashed last: the drones of a
// swarm share theirs, so a body mostly equals the one before it and its
// copy is not read. Whichever it meets, it feeds the digest of its own
// settings, since a copy stands only when it equals them byte for byte.
// A hot loop takes its own copy of this, which the compilers keep in
// registers, and hands it back.
class SettingsCopies {
public:
    // Room for `bodies`, the number of bodies hashed after.
    SettingsCopies(std::vector<HashedBodySettings>& kept, size_t bodies) : last(NoBodysSettings()) {
        if (kept.size() < bodies) {
            const size_t made = kept.size();
            kept.resize(bodies);
            for (size_t i = made; i < bodies; ++i)
                StoreSettings(kept[i], last, SettingsBlocks());
        }
        at = kept.data();
    }

    // The same copies from `skipped` bodies on: a second walk beside this one.
    SettingsCopies After(size_t skipped) const {
        SettingsCopies later = *this;
        later.at += skipped;
        return later;
    }

    [[gnu::always_inline]] uint64_t Digest(const CTransform& body) {
        HashedBodySettings& copy = *at++;
        if (SameSettings(ReadSettings(body, SettingsBlocks()), last, SettingsBlocks()))
            return lastDigest;
        // Read again rather than kept: the bytes read stay out of memory.
        lastDigest = FromCopy(copy, body);
        last = ReadSettings(body, SettingsBlocks());
        return lastDigest;
    }

private:
    [[gnu::noinline]] static uint64_t FromCopy(HashedBodySettings& copy, const CTransform& body) {
        const SettingsBytes read = ReadSettings(body, SettingsBlocks());
        if (!SameSettings(read, LoadSettings(copy, SettingsBlocks()), SettingsBlocks())) {
            StoreSettings(copy, read, SettingsBlocks());
            copy.digest = SettingsDigest(body);
        }
        return copy.digest;
    }

    HashedBodySettings* at;  // the next body's copy
    SettingsBytes last;      // the last body's settings
    uint64_t lastDigest = 0;
};

// Everything the physics step and the contact rules read of a body, two
// fields to a word: the drones' bodies are most of a crowded frame's hash.
// Leaves out the third axis, which only the drawing matrix reads, the pair
// index, which the physics gives anew each step, and the user data, an
// address that differs between machines. The settings go in as their
// digest. Inlined in each caller, so that the lanes stay in registers: a
// call per body made the crowded hash 7% dearer.
[[gnu::always_inline]] inline void HashBody(Hasher& h, SettingsCopies& settings, const CTransform& body) {
    WordsAt(h, reinterpret_cast<const unsigned char*>(&body) + kMovingRun[0].offset, std::make_index_sequence<6>());
    h.U64(settings.Digest(body));
}

[[gnu::always_inline]] inline void HashOptionalPoint(Hasher& h, const std::unique_ptr<Vec3>& point) {
    h.U32(point ? 1u : 0u);
    if (point)
        h.V3(*point);
}

[[gnu::always_inline]] inline void HashAbility(Hasher& h, const CAbility* ability) {
    if (!ability) {
        h.U32(0xFFFFFFFFu);
        return;
    }
    h.U32(ability->kind);
    h.U32(ability->active);
    h.U32(ability->activeLastFrame);
    h.U32(ability->buttonDown);
    h.U32(ability->buttonDownLastFrame);
    h.U32(ability->holdMode);
    h.U32(ability->framesSinceActivation);
    h.I32(ability->buttonSubKind);
    h.U32(ability->released);
    h.U32(ability->activeFrames);
}

// Leaves out what only draws the unit: its colour, the shown radius of the
// rings, the trail slot, the name and its fade, the glow and ring objects;
// and the spare returned-drone records, storage kept for reuse.
uint64_t HashUnit(const CKeltoUnit& unit, SettingsCopies& settings) {
    Hasher h;
    h.I32(unit.slot);
    h.I32(unit.playerId);
    h.I32(unit.colorIndex);
    h.U32(unit.state);
    h.U32(unit.dead);
    HashBody(h, settings, *unit.body);
    h.F32(unit.energy);
    h.U32(unit.shellReady);
    h.I32(unit.spawnProtection);
    h.I32(unit.hitProtection);
    h.I32(unit.idleFrames);
    h.V3(unit.steering);
    h.I32(unit.framesSinceHit);
    h.F32(unit.attractionRadius);
    h.U32(unit.protectedThisFrame);
    h.U32(unit.dashing);
    h.F32(unit.bonus);
    h.I32(unit.returnedDrones.GetCount());
    for (int32_t i = 0; i < unit.returnedDrones.GetCount(); ++i)
        h.U32(*unit.returnedDrones.Get<uint32_t>(i));
    h.I32(unit.shellLevel);
    h.I32(unit.levelProgress);
    h.I32(unit.dashStyle);
    HashAbility(h, unit.shootAbility);
    HashAbility(h, unit.dashAbility);
    if (const CAbDash* dash = unit.dashAbility) {
        ArrayBytes(h, dash->charges);
        h.I32(dash->chargeCount);
        h.I32(dash->dashFrame);
        h.V3(dash->pushDirection);
        h.V3(dash->droneDirection);
        h.V3(dash->startDirection);
        h.I32(dash->styleFrameCounter);
    }
    ArrayBytes(h, unit.abilityActivity);
    h.U32(unit.previousActivity);
    h.F32(unit.speedFactor);
    h.I32(unit.boostColorCount);
    for (const Rgba& colour : unit.boostColors) {
        h.F32(colour.r);
        h.F32(colour.g);
        h.F32(colour.b);
        h.F32(colour.a);
    }
    HashOptionalPoint(h, unit.moveTarget);
    ArrayBytes(h, unit.pressHistory);
    ArrayBytes(h, unit.contactHistory);
    h.F32(unit.pressAverage);
    h.I32(unit.contactCount);
    h.F32(unit.contactAverage);
    h.I32(unit.activityHigh);
    h.F32(unit.activityValue);
    h.F32(unit.activityLevel);
    h.I32(unit.warpState);
    h.V3(unit.warpTarget);
    h.V3(unit.previousPosition);
    h.I32(unit.movingFrames);
    h.I32(unit.tick);
    h.I32(unit.spawnFrame);
    h.I32(unit.spawnLengthOffset);
    h.I32(unit.dyingFrame);
    h.I32(unit.dyingDelay);
    h.I32(unit.shellRecharge);
    h.I32(unit.absorbedHits);
    ArrayBytes(h, unit.killTimers);
    h.I32(unit.speedBoostTimer);
    h.I32(unit.dashBoostTimer);
    h.U32(unit.pausedPhysics);
    return h.Value();
}

// A drone's fields from state to wallTimer are one run of 4-byte fields,
// read two at a time; a field put between them, or moved, stops the build
// here rather than slip into the hash or out of it.
#pragma GCC diagnostic push
// A drone has private fields too, so offsetof warns; it has no base and no
// virtual function, and the compilers lay its fields out in order.
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
constexpr FieldSlots kDroneRun[] = {
    {offsetof(CDrone, state), 1},        {offsetof(CDrone, previousState), 1}, {offsetof(CDrone, outOfRange), 1},
    {offsetof(CDrone, side), 1},         {offsetof(CDrone, phaseA), 1},        {offsetof(CDrone, phaseB), 1},
    {offsetof(CDrone, dashCooldown), 1}, {offsetof(CDrone, targetPoint), 3},   {offsetof(CDrone, approachStep), 1},
    {offsetof(CDrone, protect), 1},      {offsetof(CDrone, strayTimer), 1},    {offsetof(CDrone, lost), 1},
    {offsetof(CDrone, lostPoint), 3},    {offsetof(CDrone, strain), 1},        {offsetof(CDrone, recovery), 1},
    {offsetof(CDrone, dashCarried), 1},  {offsetof(CDrone, pausedPhysics), 1}, {offsetof(CDrone, wallTimer), 1},
};
#pragma GCC diagnostic pop
constexpr size_t kDroneRunStart = kDroneRun[0].offset;
constexpr size_t kDroneRunWords = 11;
static_assert(sizeof(Vec3) == 12 && IsOneRun(kDroneRun, std::size(kDroneRun), kDroneRunWords));

// Leaves out the trail slot, the dash sound and the colour, which only draw.
[[gnu::always_inline]] inline void HashDrone(Hasher& h, SettingsCopies& settings, const CDrone& drone) {
    h.Pair(drone.steeringStrength, drone.sizeFactor);
    // The pairs of the run: state, previousState; outOfRange, side;
    // phaseA, phaseB; dashCooldown, targetPoint.x; targetPoint.y and z;
    // approachStep, protect; strayTimer, lost; lostPoint.x and y;
    // lostPoint.z, strain; recovery, dashCarried; pausedPhysics, wallTimer.
    WordsAt(h, reinterpret_cast<const unsigned char*>(&drone) + kDroneRunStart,
            std::make_index_sequence<kDroneRunWords>());
    HashBody(h, settings, *drone.renderObject);
}

uint64_t HashDrones(const CDroneGroup& group, SettingsCopies& copies) {
    SettingsCopies settings = copies;
    Hasher h;
    h.I32(group.drones.GetCount());
    for (int32_t i = 0; i < group.drones.GetCount(); ++i)
        HashDrone(h, settings, *group.drones.Get<CDrone>(i));
    copies = settings;
    return h.Value();
}

// Two swarms side by side, each its own hasher: a swarm's words go down one
// chain of multiplies, each waiting on the one before in its lane, and the
// other swarm's fill those waits. The same values as one after the other.
void HashDronesSideBySide(const CDroneGroup& first, const CDroneGroup& second, SettingsCopies& copies,
                          uint64_t (&values)[2]) {
    const int32_t firstCount = first.drones.GetCount(), secondCount = second.drones.GetCount();
    SettingsCopies firstSettings = copies;
    SettingsCopies secondSettings = copies.After(size_t(firstCount));
    Hasher a, b;
    a.I32(firstCount);
    b.I32(secondCount);
    const int32_t both = firstCount < secondCount ? firstCount : secondCount;
    for (int32_t i = 0; i < both; ++i) {
        HashDrone(a, firstSettings, *first.drones.Get<CDrone>(i));
        HashDrone(b, secondSettings, *second.drones.Get<CDrone>(i));
    }
    for (int32_t i = both; i < firstCount; ++i)
        HashDrone(a, firstSettings, *first.drones.Get<CDrone>(i));
    for (int32_t i = both; i < secondCount; ++i)
        HashDrone(b, secondSettings, *second.drones.Get<CDrone>(i));
    copies = secondSettings;  // past both swarms' bodies
    values[0] = a.Value();
    values[1] = b.Value();
}

// Leaves out the colour and the shield glow, which only draw, the editor's
// change bracket, and of the segments the settings their description fixes
// (its checksum stands for them), the sizes and turns each update works out
// anew, and the drawn flags.
[[gnu::always_inline]] inline uint64_t HashElement(const CEnemy& element, SettingsCopies& settings) {
    Hasher h;
    h.Pair(element.elementType, element.spawned);
    h.Pair(element.dead, element.flags);
    h.Pair(element.classState, element.activity[0]);
    h.Pair(element.activity[1], element.invincibleNow);
    h.Pair(element.invincibilityTimer, element.scriptInvincibility);
    h.Pair(element.oneFrameInvincibility, element.colourIndex);
    h.Pair(element.angle, element.arrivalRadius);
    h.Pair(element.targetSize, element.parent ? element.parent->elementId : 0u);
    // A root's parts in order: its centre is their mean, summed in this order.
    h.Pair(element.parts ? element.parts->GetCount() : -1, element.bodyChecksum ? 1u : 0u);
    if (element.parts)
        for (int32_t i = 0; i < element.parts->GetCount(); ++i)
            h.U32(element.parts->Get<CEnemy>(i)->elementId);
    h.Pair(element.headSegmentKind, element.bodyChecksum.value_or(0u));
    h.I32(element.segments.GetCount());
    // A body reaching into a wall pushes its element: its placement is play.
    for (int32_t i = 0; i < element.segments.GetCount(); ++i) {
        const CBodySegment& segment = *element.segments.Get<CBodySegment>(i);
        h.Pair(segment.angle, segment.wavePhase);
        h.Pair(segment.growth, segment.bend);
        h.Pair(segment.position.x, segment.position.y);
        h.Pair(segment.tip.x, segment.tip.y);
        h.Pair(segment.firstUpdate, segment.finished);
        h.Pair(segment.shed, segment.hasShed);
        h.U32(segment.visible);  // only a shown segment grows
    }
    h.Pair(element.inputId, element.spawnerId);
    HashOptionalPoint(h, element.moveTarget);
    h.Pair(element.aiOn, element.pointValue);
    h.Pair(element.multiplierCount, element.blocksHits);
    // Rules count and seek elements by preset; a morph changes it in play.
    h.Pair(element.pausedPhysics, element.presetId);
    HashBody(h, settings, *element.graphic);
    h.Text(element.scriptVariables);
    // The arrival steps and ends on frames that run and sets the size, the
    // physics and the visibility; its ring, whose start follows this peer's
    // view, and its colour only draw.
    if (const CEaSpawnAnimation* arrival = element.spawnAnimation) {
        h.Pair(arrival->frame, arrival->totalFrames);
        h.Pair(arrival->extraFrames, arrival->done);
        h.Pair(arrival->soundPlayed, arrival->mode);
        h.Pair(arrival->pendingVisibility, arrival->physicsFlag);
        h.Pair(arrival->targetSize, arrival->startValue);
        h.F32(arrival->endValue);
    }
    // The kind's own fields through a copy: a hasher whose address a call
    // takes lives in memory from its first word, every word a store.
    Hasher own = h;
    element.HashOwnState(own);
    return own.Value();
}

// The level's elements in order, an entry each: one loop keeps the copies'
// state in registers from one element to the next.
void HashElements(const NX_CPtrArray& elements, SettingsCopies& copies, std::vector<StateHashEntry>& entries) {
    SettingsCopies settings = copies;
    for (int32_t i = 0; i < elements.GetCount(); ++i) {
        const CEnemy* element = elements.Get<CEnemy>(i);
        entries.push_back({kHashElement, int32_t(element->elementId), HashElement(*element, settings)});
    }
    copies = settings;
}

// The kinds' own fields come from HashOwnState. Leaves out the position,
// which the level file fixes, and the editor's visible flag, mark and a
// detector's kept aspect ratio; a sensor holds nothing peer-local.
uint64_t HashSensor(const CSensor& sensor) {
    Hasher h;
    h.U32(sensor.type);
    h.U32(sensor.evaluated);
    h.U32(sensor.value);
    h.U32(sensor.trigger);
    h.U32(sensor.override);
    sensor.HashOwnState(h);
    return h.Value();
}

// A restart brings these back; an entry of their own, so the sensor's own
// entry changes only when its state does, not when a checkpoint copies it.
uint64_t HashSensorCopy(const CSensor& sensor) {
    Hasher h;
    h.Bytes(sensor.checkpointCopy, sizeof sensor.checkpointCopy);
    return h.Value();
}

void HashRules(Hasher& h, const PlayerRules& rules) {
    h.U32(rules.scripted);
    h.I32(rules.droneLimit);
    h.I32(rules.invincibility);
    ArrayBytes(h, rules.blocked);
    ArrayBytes(h, rules.requested);
    h.U32(rules.smoothStop);
    h.U32(rules.droneInactivityAllowed);
    h.U32(rules.deathHandling);
}

// Leaves out the record's words of play: the results page's tallies, some
// of which only the local player's peer raises (best multiplier, outcome),
// the names, which each peer may show differently, and the record's active
// flag, which each peer clears when its own lobby hears that the player left.
uint64_t HashPlayer(const CPlayer& player) {
    Hasher h;
    h.I32(player.multiplier);
    h.F32(player.factor);
    h.U32(player.team ? player.team->teamNumber : 0);
    HashRules(h, player.rules);
    h.U32(player.savedLevel);
    h.U32(player.savedLevelWord);
    HashRules(h, player.savedRules);
    h.U32(player.savedTeamNumber);
    h.U32(player.botFlag);
    ArrayBytes(h, player.input);
    if (const CPlayerRecord* record = g_PlayerList ? g_PlayerList->FindPlayer(int32_t(player.playerId)) : nullptr) {
        h.U32(record->dashStyle);
        h.U32(record->colorIndex);
        ArrayBytes(h, record->counters);
        ArrayBytes(h, record->savedCounters);
        h.U32(record->teamNumber);
        h.I32(record->scoreBonus);
    }
    return h.Value();
}

// Leaves out the sparkles, flare, pulse, spin and colour, which only draw
// (their turns come from the table random).
uint64_t HashShots(const NX_CPtrArray& projectiles) {
    Hasher h;
    h.I32(projectiles.GetCount());
    for (int32_t i = 0; i < projectiles.GetCount(); ++i) {
        const CProjectile* shot = projectiles.Get<CProjectile>(i);
        h.U32(shot->ownerId);  // its shooter may be gone, the shot flies on
        h.Text(shot->name);
        h.U32(shot->value);
        h.F32(shot->growth);
        h.F32(shot->size);
        h.V3(shot->startPosition);
        h.V3(shot->position);
        h.V3(shot->velocity);
        h.F32(shot->turnRate);
        h.F32(shot->heading);
        h.I32(shot->life);
        h.I32(shot->kind);
    }
    return h.Value();
}

// Leaves out a multiplier's radius, colours and fade and an item's pulse,
// scale and opacity, which only draw.
uint64_t HashPowerUps(const NX_CPtrArray& powerUps) {
    Hasher h;
    h.I32(powerUps.GetCount());
    for (int32_t i = 0; i < powerUps.GetCount(); ++i) {
        const CPowerUp* powerUp = powerUps.Get<CPowerUp>(i);
        h.U32(powerUp->finished);
        if (const auto* multiplier = dynamic_cast<const CMultiplier*>(powerUp)) {
            h.U32(multiplier->kind);
            h.I32(multiplier->life);
            h.I32(multiplier->startLife);
            h.I32(multiplier->closeness);
            h.V3(multiplier->position);
            h.V3(multiplier->velocity);
            h.U32(multiplier->target);
        } else if (const auto* item = dynamic_cast<const CKeltoItem*>(powerUp)) {
            h.U32(item->kind);
            h.U32(item->taken);
            h.I32(item->shownValue);
            h.I32(item->appearCounter);
            h.I32(item->aliveCounter);
            h.I32(item->vanishCounter);
            h.V3(item->home);
            h.V3(item->graphic->position);
            h.V3(item->graphic->velocity);
        }
    }
    return h.Value();
}

// Every variable's name and value text: values are shared by every peer's
// scripts, so nothing is left out.
uint64_t HashScriptVariables() {
    Hasher h;
    const NX_CScriptEngine* engine = g_Game ? g_Game->scriptEngine : nullptr;
    if (!engine)
        return h.Value();
    for (int32_t i = 0; i < engine->GetObjectCount(); ++i) {
        const NX_CScriptObject* object = engine->GetObjectAt(i);
        if (object->scriptTag != "Var")
            continue;
        const auto* variable = static_cast<const NX_CScriptVar*>(object);
        h.Text(variable->scriptName);
        h.Text(variable->ValueText());
    }
    return h.Value();
}

// The camera follow of a pending spawn is left out: each peer's camera
// follows its own unit. So are the HUD's fades and bars, which only draw,
// save for the fade scripts can ask about.
void HashPendingSpawns(Hasher& h, const PendingSpawn (&spawns)[kPlayerSlots]) {
    for (const PendingSpawn& spawn : spawns) {
        h.I32(spawn.pending);
        h.I32(spawn.countdown);
        h.I32(spawn.useSpawnPoint);
        h.V3(spawn.position);
        h.U32(spawn.spawnValue);
        h.I32(spawn.delayed);
        h.I32(spawn.dashStyle);
    }
}

void HashHudRules(Hasher& h, const HudBlock& hud) {
    h.U32(hud.barsOn);
    h.U32(hud.scoreShown);
    h.U32(hud.timeShown);
    h.U32(hud.multiplierDecay);
    h.U32(hud.fragsScore);
    h.U32(hud.fadeStep != 0.0f ? 1u : 0u);
    h.U32(hud.noPause);
    h.U32(hud.timerStopped);
    h.U32(hud.elementCollisionEvents);
    h.U32(hud.skipAllowed);
    h.U32(hud.flashMode);
}

// Leaves out the camera and its checkpoint copy (each peer's follows its own
// unit), the HUD's fades, bars, texts and menus, the chat, the leaderboard
// tasks, the sync check's parts (they restate hashed unit positions and only
// decide whether this peer leaves), the out-of-sync draws and the rule
// counts, which gameplay never reads.
uint64_t HashLevel(const CPlaystate& play) {
    Hasher h;
    h.I32(play.phase);
    h.U32(play.frameNumber);
    h.I32(play.phaseFrames);
    h.I32(play.activeHostiles);
    h.I32(play.levelTimer);
    h.I32(play.checkpointTimer);
    h.I32(play.framesSinceCheckpoint);
    h.I32(play.checkpointCount);
    h.I32(play.restartCount);
    h.U32(play.checkpointRequested);
    h.V3(play.checkpointPosition);
    h.U32(play.restartRequested);
    h.V3(play.savedCheckpointPosition);
    h.U32(play.unitsExisted);
    h.U32(play.skipRequested);
    h.U32(play.localPlayerScripted);
    h.U32(play.freeForAll);
    h.I32(play.playerSlotCount);
    HashHudRules(h, play.hud);
    HashHudRules(h, play.savedHud);
    h.I32(play.units.GetCount());
    h.I32(play.elements.GetCount());
    HashPendingSpawns(h, play.pendingSpawns);
    HashPendingSpawns(h, play.savedPendingSpawns);
    return h.Value();
}

// Leaves out only the script object's name and tag, which never change in
// play; a start holds nothing peer-local or drawn.
uint64_t HashSpawnPoint(const CPlayerSpawnPoint& point) {
    Hasher h;
    h.V3(point.position);
    h.U32(point.teamNumber);
    h.U32(point.state);
    h.U32(point.used);
    return h.Value();
}

// The guide characters: what scripts read of them and peers share. A
// screen-mode bot's world point follows the local camera, so only its place
// in the camera's frame counts; the wobble and the look are cosmetic.
uint64_t HashBots(const CPlaystate& play) {
    Hasher h;
    h.I32(play.bots.GetCount());
    for (int32_t i = 0; i < play.bots.GetCount(); ++i) {
        const CBot* bot = play.bots.Get<CBot>(i);
        h.Text(bot->scriptName);
        h.U32(bot->worldMode);
        h.U32(bot->anchored);
        if (bot->worldMode) {
            h.V3(bot->facePosition);
            h.V3(bot->chasePoint);
        } else {
            h.V3(bot->screenPosition);
            h.V3(bot->screenFace);
        }
        h.F32(bot->speed);
        h.U32(bot->moving);
        h.U32(bot->speaking);
        h.I32(bot->rawIndex);
        h.I32(bot->shownCount);
        h.I32(bot->hold);
        h.I32(bot->delay);
        h.I32(bot->savedDelay);
        h.U32(bot->skipFlag);
        h.I32(bot->emotion);
        h.U32(bot->frameFlag);
    }
    h.I32(play.savedBotStates.GetCount());
    for (int32_t i = 0; i < play.savedBotStates.GetCount(); ++i) {
        const CBotState* state = play.savedBotStates.Get<CBotState>(i);
        h.Text(state->name);
        h.U32(state->worldMode);
        h.V3(state->worldMode ? state->chasePoint : state->screenFace);
        h.I32(state->emotion);
    }
    return h.Value();
}

// Each thread's name, number, wait and what is left of its list; the log
// switches and filters only shape the log.
uint64_t HashScriptThreads() {
    Hasher h;
    const NX_CScriptEngine* engine = g_Game ? g_Game->scriptEngine : nullptr;
    if (!engine)
        return h.Value();
    h.I32(engine->GetThreadCount());
    for (int32_t i = 0; i < engine->GetThreadCount(); ++i) {
        const NX_CScriptThread* thread = engine->GetThreadAt(i);
        h.Text(thread->name);
        h.U32(thread->number);
        h.I32(thread->waitCount);
        h.U32(thread->finished);
        h.I32(thread->GetStatementCount());
    }
    return h.Value();
}

// Up to the terminator: what follows it is not the event's.
void HashEventText(Hasher& h, const char* text) {
    const void* end = std::memchr(text, 0, kGameEventTextSize);
    h.Bytes(text, end ? size_t(static_cast<const char*>(end) - text) : size_t(kGameEventTextSize));
}

// The events a frame's play posted for the scripts' next step, as posted,
// and which a "getEvent" took: scripts branch on them. A record's unused
// bytes stay out.
uint64_t HashScriptEvents() {
    Hasher h;
    const CGameScriptModule* module = g_Game ? g_Game->gameModule : nullptr;
    if (!module)
        return h.Value();
    int32_t current = -1;
    h.I32(module->GetEventCount());
    for (int32_t i = 0; i < module->GetEventCount(); ++i) {
        const CGameEvent& event = *module->GetEventAt(i);
        if (&event == module->GetCurrentEvent())
            current = i;
        const int32_t pairs = CountGameEventPairs(event);
        h.Pair(event.consumed, pairs);
        HashEventText(h, event.name);
        for (int32_t k = 0; k < pairs; ++k) {
            HashEventText(h, event.keys[k]);
            HashEventText(h, event.values[k]);
        }
    }
    h.I32(current);
    return h.Value();
}

// The flashes the drones chase and the units and drones leave: where they
// are and drift, how bright and how fast they fade. Leaves out their turn
// and colour, which only draw; the rest of their bodies is the same for
// every flash.
uint64_t HashFlashes(const CPlaystate& play) {
    Hasher h;
    const CFlashList* flashes = play.levelGeometry ? play.levelGeometry->flashList : nullptr;
    if (!flashes)
        return h.Value();
    h.I32(flashes->GetCount());
    for (int32_t i = 0; i < flashes->GetCount(); ++i) {
        const CFlash& flash = *flashes->Get(i);
        h.Pair(flash.kind, flash.finished);
        h.Pair(flash.value, flash.decay);
        h.V3(flash.renderObject->position);
        h.V3(flash.renderObject->velocity);
    }
    return h.Value();
}

}  // namespace

CStateHash::CStateHash() { entries.reserve(512); }

void CStateHash::Collect(const CPlaystate& play) {
    entries.clear();
    // Every unit, drone and element has a body, hashed in this order.
    size_t bodies = size_t(play.units.GetCount()) + size_t(play.elements.GetCount());
    for (int32_t i = 0; i < play.droneGroups.GetCount(); ++i)
        bodies += size_t(play.droneGroups.Get<CDroneGroup>(i)->drones.GetCount());
    SettingsCopies settings(bodySettings, bodies);
    entries.push_back({kHashLevel, 0, HashLevel(play)});
    // The gameplay generator whole; the table random only draws, and stays out.
    Hasher generator;
    generator.U32(GetRandState());
    entries.push_back({kHashGenerator, 0, generator.Value()});
    for (int32_t i = 0; i < play.units.GetCount(); ++i) {
        const CKeltoUnit* unit = play.units.Get<CKeltoUnit>(i);
        entries.push_back({kHashUnit, unit->playerId, HashUnit(*unit, settings)});
    }
    const NX_CPtrArray& groups = play.droneGroups;
    for (int32_t i = 0; i < groups.GetCount(); i += 2) {
        const CDroneGroup* group = groups.Get<CDroneGroup>(i);
        const int32_t owner = group->owner ? group->owner->playerId : -1;
        if (i + 1 == groups.GetCount()) {
            entries.push_back({kHashDrones, owner, HashDrones(*group, settings)});
            break;
        }
        const CDroneGroup* next = groups.Get<CDroneGroup>(i + 1);
        uint64_t values[2];
        HashDronesSideBySide(*group, *next, settings, values);
        entries.push_back({kHashDrones, owner, values[0]});
        entries.push_back({kHashDrones, next->owner ? next->owner->playerId : -1, values[1]});
    }
    HashElements(play.elements, settings, entries);
    if (play.levelSnapshot)
        for (int32_t i = 0; i < play.levelSnapshot->sensors.GetCount(); ++i) {
            const CSensor* sensor = play.levelSnapshot->sensors.Get<CSensor>(i);
            entries.push_back({kHashSensor, sensor->id, HashSensor(*sensor)});
            entries.push_back({kHashSensorCopy, sensor->id, HashSensorCopy(*sensor)});
        }
    // Of the element records only what play changes: their placement and
    // properties are the level file's, alike on every peer.
    if (play.levelSnapshot) {
        Hasher h;
        const NX_CPtrArray& records = play.levelSnapshot->records;
        for (int32_t i = 0; i < records.GetCount(); ++i) {
            const ElementRecord* record = records.Get<ElementRecord>(i);
            h.U32(record->spawnCount);
            h.U32(record->checkpointCount);
            h.U32(record->stoodAtCheckpoint);
        }
        entries.push_back({kHashElementRecords, 0, h.Value()});
    }
    if (play.levelGeometry)
        for (int32_t i = 0; i < play.levelGeometry->doors.GetCount(); ++i) {
            const CDoor* door = play.levelGeometry->doors.Get<CDoor>(i);
            // Leaves out the sparks and beams it makes near this peer's
            // camera, the burst after a change, the editor's marker and the
            // barrier's height range, which only draw.
            Hasher h;
            door->HashState(h);
            entries.push_back({kHashDoor, int32_t(door->id), h.Value()});
        }
    for (int32_t i = 0; i < play.players.GetCount(); ++i) {
        const CPlayer* player = play.players.Get<CPlayer>(i);
        entries.push_back({kHashPlayer, int32_t(player->playerId), HashPlayer(*player)});
    }
    // The guide's player has no player record, so no peer-held words.
    if (play.botPlayer)
        entries.push_back({kHashBotPlayer, 0, HashPlayer(*play.botPlayer)});
    for (int32_t i = 0; i < play.spawnPoints.GetCount(); ++i)
        entries.push_back({kHashSpawnPoint, i, HashSpawnPoint(*play.spawnPoints.Get<CPlayerSpawnPoint>(i))});
    for (int32_t i = 0; i < play.teams.GetCount(); ++i) {
        const CTeam* team = play.teams.Get<CTeam>(i);
        // The display name only shows; the members are hashed with the players.
        Hasher h;
        h.I32(team->scoreBonus);
        h.I32(team->GetPlayerCount());
        entries.push_back({kHashTeam, int32_t(team->teamNumber), h.Value()});
    }
    entries.push_back({kHashScriptVariables, 0, HashScriptVariables()});
    entries.push_back({kHashScriptThreads, 0, HashScriptThreads()});
    entries.push_back({kHashScriptEvents, 0, HashScriptEvents()});
    entries.push_back({kHashBots, 0, HashBots(play)});
    entries.push_back({kHashProjectiles, 0, HashShots(play.projectiles)});
    entries.push_back({kHashPowerUps, 0, HashPowerUps(play.powerUps)});
    entries.push_back({kHashFlashes, 0, HashFlashes(play)});
}

uint64_t CStateHash::GetFrameHash() const {
    Hasher h;
    const auto feed = [&h](const StateHashEntry& entry) {
        h.Pair(entry.kind, entry.id);
        h.U64(entry.hash);
    };
    // Two entries a turn, four words: the lanes come back to their places.
    size_t i = 0;
    for (; i + 2 <= entries.size(); i += 2) {
        feed(entries[i]);
        feed(entries[i + 1]);
    }
    if (i < entries.size())
        feed(entries[i]);
    return h.Value();
}

void CStateHash::FormatLabel(const StateHashEntry& entry, char* text, size_t size) {
    if (!text || size == 0)
        return;
    const char* name = entry.kind < kHashKindCount ? kKindNames[entry.kind] : "unknown";
    if (KindHasId(entry.kind))
        std::snprintf(text, size, "%s %d", name, int(entry.id));
    else
        std::snprintf(text, size, "%s", name);
}

int32_t CStateHash::FindFirstDifference(const CStateHash& a, const CStateHash& b) {
    const size_t common = a.entries.size() < b.entries.size() ? a.entries.size() : b.entries.size();
    for (size_t i = 0; i < common; ++i) {
        const StateHashEntry& x = a.entries[i];
        const StateHashEntry& y = b.entries[i];
        if (x.kind != y.kind || x.id != y.id || x.hash != y.hash)
            return int32_t(i);
    }
    return a.entries.size() == b.entries.size() ? -1 : int32_t(common);
}

CStateHashLog::~CStateHashLog() {
    log.Close();
    detail.Close();
}

CStateHashLog* CStateHashLog::OpenFromEnvironment() {
    const std::string path = OsGetEnv("KELTO_HASH_LOG");
    if (path.empty())
        return nullptr;
    if (path.size() > kMaxHashLogPath) {
        std::fprintf(stderr, "KELTO_HASH_LOG ignored: a path longer than %zu bytes\n", kMaxHashLogPath);
        return nullptr;
    }
    CStateHashLog* log = Open(path);
    const std::string detailPath = OsGetEnv("KELTO_HASH_DETAIL_LOG");
    if (log && !detailPath.empty()) {
        if (detailPath.size() > kMaxHashLogPath)
            std::fprintf(stderr, "KELTO_HASH_DETAIL_LOG ignored: a path longer than %zu bytes\n", kMaxHashLogPath);
        else
            log->OpenDetail(detailPath);
    }
    return log;
}

CStateHashLog* CStateHashLog::Open(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        std::fprintf(stderr, "KELTO_HASH_LOG: cannot write %s\n", path.c_str());
        return nullptr;
    }
    return new CStateHashLog(file);
}

bool CStateHashLog::OpenDetail(const std::string& path) {
    detail.Close();
    detail.written = 0;
    detail.failed = 0;
    detail.file = std::fopen(path.c_str(), "wb");
    if (!detail.file)
        std::fprintf(stderr, "KELTO_HASH_DETAIL_LOG: cannot write %s\n", path.c_str());
    return detail.file != nullptr;
}

void CStateHashLog::WriteDetail(uint32_t frame, uint64_t frameHash) {
    char line[96];
    if (!detail.Put(line, std::snprintf(line, sizeof line, "frame %" PRIu32 " %016" PRIx64 "\n", frame, frameHash),
                    sizeof line))
        return;
    char label[64];
    for (const StateHashEntry& entry : hash.GetEntries()) {
        CStateHash::FormatLabel(entry, label, sizeof label);
        if (!detail.Put(line, std::snprintf(line, sizeof line, "%s\t%016" PRIx64 "\n", label, entry.hash),
                        sizeof line))
            return;
    }
    detail.Flush();
}

void CStateHashLog::WriteFrame(const CPlaystate& play) {
    if (!log.file)
        return;
    hash.Collect(play);
    const uint64_t frameHash = hash.GetFrameHash();
    char line[64];
    // Flushed per line: a run that dies still leaves every frame it finished.
    if (!log.Put(line, std::snprintf(line, sizeof line, "%" PRIu32 " %016" PRIx64 "\n", play.frameNumber, frameHash),
                 sizeof line) ||
        !log.Flush())
        return;
    if (detail.file)
        WriteDetail(play.frameNumber, frameHash);
}

void CStateHashLog::WriteUnrun(const CPlaystate& play) {
    if (!log.file)
        return;
    char line[64];
    // Only a single-player pause that the queue does not hold draws.
    const char* mark = play.IsMultiplayer() || !IsLockstepFrameReady() ? "stalled" : "paused";
    if (log.Put(line, std::snprintf(line, sizeof line, "%" PRIu32 " %s\n", play.frameNumber, mark), sizeof line))
        log.Flush();
}
