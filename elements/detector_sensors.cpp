/*
 * Answers whether a player unit stands in an area, whether a countdown has flipped, or how a
 * spawner is doing, and gives scripts a signal to drive. Settings travel through WriteRecord, the
 * constructors that take a SensorRecord, and CopySettingsTo, so a new setting usually touches all
 * of these and the hash. The timer changes its own count as it is evaluated, so how often that
 * happens matters, while the spawn sensor only refreshes a cached pointer.
 */
#include "elements/detector_sensors.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "elements/spawner.h"
#include "engine/core/ptr_array.h"
#include "engine/core/state_hasher.h"
#include "engine/maths/angle.h"
#include "engine/maths/vector.h"
#include "game/kelto_unit.h"
#include "game/levelstate.h"
#include "game/shape_batch.h"
#include "game/team.h"

namespace {

constexpr float kAreaColour[4] = {0.0f, 0.5f, 1.0f, 0.25f};
constexpr uint32_t kCircleSegments = 30;

bool IsSize(float value) { return std::isfinite(value) && value >= 0.0f; }

// At least the area tool's smallest size; a size that is not a number becomes it too.
float AtLeastMinimum(float value) { return value >= kMinAreaSize ? value : kMinAreaSize; }

// The square root by the bit-level estimate and one Newton step.
float EstimatedRoot(float square) {
    // Shifting the bits right halves the exponent, and the constant puts half of the exponent's
    // bias back. For 2.0 this gives 1.5, and the Newton step makes it (2 / 1.5 + 1.5) / 2 = 1.4167
    // against a true 1.4142. Zero gives a tiny positive estimate, so the division below stays
    // defined.
    const float estimate = std::bit_cast<float>((std::bit_cast<int32_t>(square) >> 1) + 0x1FC00000);
    return (square / estimate + estimate) * 0.5f;
}

float IconHalfExtent(uint32_t type) { return GetSensorIconInfo(type, 0).halfExtent; }

}  // namespace

// ---- Player Detector ---------------------------------------------------------

CSeArea::CSeArea(NX_CScriptEngine* engine, int32_t sensorId, const Vec3& where, std::string name)
    : CSensor(engine, sensorId, kSensorArea, where, std::move(name)) {}

CSeArea::CSeArea(NX_CScriptEngine* engine, const SensorRecord& record)
    : CSensor(engine, record),
      shape(record.shape),
      team(record.team),
      halfWidth(record.halfWidth),
      halfHeight(record.halfHeight),
      radius(record.radius),
      angle(record.angle) {}

uint32_t CSeArea::Evaluate(uint32_t) {
    const CLevelstate* level = g_CurrentLevelstate;
    if (!level)
        return 0;
    for (int32_t i = 0; i < level->units.GetCount(); ++i) {
        const CKeltoUnit* unit = level->units.Get<CKeltoUnit>(i);
        if (!unit->IsAlive() || !unit->body)
            continue;
        if (team != 0) {
            const CTeam* unitTeam = unit->GetTeam();
            if (!unitTeam || unitTeam->teamNumber != team)
                continue;
        }
        if (HitTest(unit->body->position))
            return 1;
    }
    return 0;
}

// The area decides which units are inside. Leaves out the aspect ratio,
// which only the editor's resizing reads.
void CSeArea::HashOwnState(StateHasher& hasher) const {
    hasher.U32(shape);
    hasher.U32(team);
    hasher.F32(halfWidth);
    hasher.F32(halfHeight);
    hasher.F32(radius);
    hasher.F32(angle);
}

uint32_t CSeArea::HitTest(const Vec3& point) {
    const float dx = point.x - position.x;
    const float dy = point.y - position.y;
    if (shape == kAreaRectangle) {
        if (!IsSize(halfWidth) || !IsSize(halfHeight) || !std::isfinite(angle))
            return 0;
        Vec3 turned{dx, dy, 0.0f};
        // Turning the point back by the angle lets the test use the rectangle's own axes. With
        // half sizes 50 and 10 and a quarter turn, a point 40 units from the centre along y comes
        // to lie 40 along the rectangle's width and 0 across it, so it is inside.
        if (angle != 0.0f)
            Vec2Rotate(turned, -angle);
        return std::fabs(turned.x) <= halfWidth && std::fabs(turned.y) <= halfHeight ? 1u : 0u;
    }
    if (shape == kAreaCircle) {
        if (!IsSize(radius))
            return 0;
        // The estimate lies a little above the true distance, so a point on
        // the rim is judged by the squares, which hold it exactly.
        const float square = dx * dx + dy * dy;
        // For a radius of 5 and an offset of (3, 4) the squares match at 25, while the estimate
        // comes to about 5.0015 and alone would leave the rim point out.
        return square <= radius * radius || EstimatedRoot(square) <= radius ? 1u : 0u;
    }
    return 0;
}

void CSeArea::WriteRecord(SensorRecord& record) const {
    record.shape = shape;
    record.halfWidth = halfWidth;
    record.halfHeight = halfHeight;
    record.radius = radius;
    record.team = team;
    if (shape == kAreaRectangle)
        record.angle = angle;
}

void CSeArea::CopySettingsTo(CSensor& other) const {
    auto* to = other.type == type ? dynamic_cast<CSeArea*>(&other) : nullptr;
    if (!to)
        return;
    to->shape = shape;
    to->team = team;
    to->halfWidth = halfWidth;
    to->halfHeight = halfHeight;
    to->radius = radius;
    to->angle = angle;
}

void CSeArea::UpdateEditorVisual() {
    if (!visible || !g_ShapeBatch)
        return;
    if (shape == kAreaCircle) {
        g_ShapeBatch->AddCircle(position, radius, kAreaColour[0], kAreaColour[1], kAreaColour[2], kAreaColour[3],
                                kCircleSegments);
    } else if (shape == kAreaRectangle) {
        Vec3 half{halfWidth, 0.0f, 0.0f};
        Vec2Rotate(half, angle);
        g_ShapeBatch->AddBox(Vec3Sub(position, half), Vec3Add(position, half), 2.0f * halfHeight, kAreaColour);
    }
}

void CSeArea::TurnedExtents(float& width, float& height) const {
    // Only one quarter of the rectangle is turned, from the centre to one corner, so its extents
    // are the half extents of the whole. Half sizes 50 and 10 at a quarter turn give width 10 and
    // height 50. The centre is the origin, so the minima and maxima may start at 0.
    const Vec3 corners[4] = {{0.0f, 0.0f, 0.0f}, {-halfWidth, 0.0f, 0.0f}, {0.0f, -halfHeight, 0.0f},
                             {-halfWidth, -halfHeight, 0.0f}};
    float minX = 0.0f, maxX = 0.0f, minY = 0.0f, maxY = 0.0f;
    for (Vec3 corner : corners) {
        Vec2Rotate(corner, angle);
        minX = std::min(minX, corner.x);
        maxX = std::max(maxX, corner.x);
        minY = std::min(minY, corner.y);
        maxY = std::max(maxY, corner.y);
    }
    width = maxX - minX;
    height = maxY - minY;
}

float CSeArea::GetHalfWidth() const {
    if (shape == kAreaCircle)
        return radius;
    if (shape != kAreaRectangle)
        return 0.0f;
    float width, height;
    TurnedExtents(width, height);
    return width;
}

float CSeArea::GetHalfHeight() const {
    if (shape == kAreaCircle)
        return radius;
    if (shape != kAreaRectangle)
        return 0.0f;
    float width, height;
    TurnedExtents(width, height);
    return height;
}

void CSeArea::ResizeWidth(float delta, uint32_t keepRatio) {
    halfWidth = AtLeastMinimum(halfWidth + delta);
    if (keepRatio)
        halfHeight = aspectRatio * halfWidth;
}

void CSeArea::ResizeHeight(float delta, uint32_t keepRatio) {
    halfHeight = AtLeastMinimum(halfHeight + delta);
    if (keepRatio && aspectRatio != 0.0f)
        halfWidth = halfHeight / aspectRatio;
}

void CSeArea::ResizeRadius(float delta) { radius = AtLeastMinimum(radius + delta); }

void CSeArea::Rotate(float delta) {
    // fmod keeps the sign of its first operand, so turning back past 0 gives a negative remainder
    // that needs one full turn added.
    float turned = std::fmod(angle + delta, kTwoPi);
    if (turned < 0.0f)
        turned += kTwoPi;
    // A tiny negative remainder plus a full turn can round to exactly kTwoPi, which has to count
    // as 0 to keep the range half open.
    if (turned >= kTwoPi)
        turned = 0.0f;
    if (std::isfinite(turned))
        angle = turned;
}

void CSeArea::StoreAspectRatio() { aspectRatio = halfHeight / halfWidth; }

// ---- Timer ---------------------------------------------------------------------

CSeTime::CSeTime(NX_CScriptEngine* engine, int32_t sensorId, const Vec3& where, std::string name,
                 int32_t periodTicks, int32_t input)
    : CSeLogGate(engine, sensorId, kSensorTime, where, std::move(name), 1, 0, input, 0),
      ticks(periodTicks),
      counter(periodTicks),
      output(initialOutput),
      savedCounter(counter),
      savedOutput(output) {}

// counter and output are declared ahead of their saved copies, so they are set by the time the
// copies read them. A restore before the first checkpoint then returns to the starting state.
CSeTime::CSeTime(NX_CScriptEngine* engine, const SensorRecord& record)
    : CSeLogGate(engine, record, 1, 0),
      ticks(record.ticks),
      alwaysOn(record.alwaysOn),
      loop(record.loop),
      initialOutput(record.initialOutput),
      counter(record.ticks),
      output(record.initialOutput),
      savedCounter(counter),
      savedOutput(output) {}

// The flip is checked before the count, so the output changes on the evaluation after the counter
// reaches 0. With ticks 3, always on and looping, logic evaluations one to three count 2, 1, 0;
// the fourth flips, reloads 3 and counts to 2, so the next flip comes on the seventh.
uint32_t CSeTime::Evaluate(uint32_t tick) {
    if (counter == 0) {
        output = 1 - output;
        // At -1 neither branch runs again, which leaves a one-shot timer on its flipped output.
        counter = loop == 1 ? ticks : -1;
    }
    if (counter > 0 && tick == kTickLogic) {
        if (alwaysOn)
            --counter;
        else if (IsHigh(0, tick))
            --counter;
    }
    return output;
}

void CSeTime::WriteRecord(SensorRecord& record) const {
    record.ticks = ticks;
    record.alwaysOn = alwaysOn;
    // An always-on timer ignores its input, so the record keeps whatever input id it already held.
    if (alwaysOn == 0)
        record.inputIds[0] = uint32_t(GetInputId(0));
    record.loop = loop;
    record.initialOutput = initialOutput;
}

void CSeTime::CopySettingsTo(CSensor& other) const {
    auto* to = SameKind<CSeTime>(*this, other);
    if (!to)
        return;
    // The target's running counter and output are left alone, so a new period takes effect at its
    // next reload.
    to->ticks = ticks;
    to->alwaysOn = alwaysOn;
    CopyInputsTo(*to);
    to->loop = loop;
    to->initialOutput = initialOutput;
}

void CSeTime::SaveOwnState() {
    savedCounter = counter;
    savedOutput = output;
}

void CSeTime::RestoreOwnState() {
    counter = savedCounter;
    output = savedOutput;
}

// Leaves out nothing: the settings steer the count as much as the count.
void CSeTime::HashOwnState(StateHasher& hasher) const {
    CSeLogGate::HashOwnState(hasher);
    hasher.I32(ticks);
    hasher.U32(alwaysOn);
    hasher.U32(loop);
    hasher.U32(initialOutput);
    hasher.I32(counter);
    hasher.U32(output);
    hasher.I32(savedCounter);
    hasher.U32(savedOutput);
}

// ---- Spawn Tracker ----------------------------------------------------------------

CSeSpawn::CSeSpawn(NX_CScriptEngine* engine, int32_t sensorId, const Vec3& where, std::string name, uint32_t spawner,
                   uint32_t trackMode)
    : CSeLogGate(engine, sensorId, kSensorSpawn, where, std::move(name), 0, 0, 0, 0), spawnerId(0), mode(trackMode) {
    SetSpawnerId(spawner);
}

CSeSpawn::CSeSpawn(NX_CScriptEngine* engine, const SensorRecord& record)
    : CSeLogGate(engine, record, 0, 0), spawnerId(0), mode(record.mode) {
    SetSpawnerId(record.spawnerId);
}

void CSeSpawn::SetSpawnerId(uint32_t id) {
    spawnerId = id;
    // The old pointer has to go first: with the deletion count unchanged, FindSpawner would
    // otherwise return the spawner of the previous id.
    spawner = nullptr;
    FindSpawner();
}

CEnSpawner* CSeSpawn::FindSpawner() {
    // The cached pointer is used only while the deletion count is the one it was found at. Found
    // at count 7, it is looked up afresh at count 8, before anything reads through it. A failed
    // search is not cached, so a spawner that appears later is found on a later call.
    if (spawner && lookedUpAt == CEnemy::GetDeletionCount())
        return spawner;
    spawner = g_CurrentLevelstate && spawnerId != 0 ? g_CurrentLevelstate->FindSpawnerById(spawnerId) : nullptr;
    lookedUpAt = CEnemy::GetDeletionCount();
    return spawner;
}

uint32_t CSeSpawn::Evaluate(uint32_t) {
    if (spawnerId == 0)
        return 0;
    // A missing spawner reads low in every mode, kTrackAllKilled included, so deleting it does not
    // count as killing its spawns.
    const CEnSpawner* found = FindSpawner();
    if (!found)
        return 0;
    switch (mode) {
    case kTrackAllKilled: return found->IsAllKilled() ? 1 : 0;
    case kTrackFinished: return found->IsSpawningFinished() ? 1 : 0;
    case kTrackAlive: return found->HasAlive() ? 1 : 0;
    default: return 0;
    }
}

void CSeSpawn::WriteRecord(SensorRecord& record) const {
    record.spawnerId = spawnerId;
    record.mode = mode;
}

void CSeSpawn::CopySettingsTo(CSensor& other) const {
    auto* to = SameKind<CSeSpawn>(*this, other);
    if (!to)
        return;
    to->SetSpawnerId(spawnerId);
    to->mode = mode;
}

float CSeSpawn::GetHalfWidth() const { return IconHalfExtent(kSensorSpawn); }

// Leaves out the found spawner and when it was found: a cache, looked up
// again by id.
void CSeSpawn::HashOwnState(StateHasher& hasher) const {
    hasher.U32(spawnerId);
    hasher.U32(mode);
}

// ---- Script Output ----------------------------------------------------------------

CSeScriptSignal::CSeScriptSignal(NX_CScriptEngine* engine, int32_t sensorId, const Vec3& where, std::string name)
    : CSeLogGate(engine, sensorId, kSensorScriptSignal, where, std::move(name), 0, 0, 0, 0) {}

// Adds no evaluation, record or hashing of its own; apart from the icon size, the gate base
// supplies the behaviour.
CSeScriptSignal::CSeScriptSignal(NX_CScriptEngine* engine, const SensorRecord& record)
    : CSeLogGate(engine, record, 0, 0) {}

float CSeScriptSignal::GetHalfWidth() const { return IconHalfExtent(kSensorScriptSignal); }
