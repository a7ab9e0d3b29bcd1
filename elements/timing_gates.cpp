/*
 * Two gates that shift or stretch a signal in time, counted in logic ticks. Delay turns each input
 * change into a clock value at which its output toggles; Extender reloads a countdown while its
 * input is high and lets it run out afterwards. Either may change state on any evaluation, but the
 * clock and the countdown step only when Evaluate is passed kTickLogic.
 */
#include "elements/timing_gates.h"

#include <cstdint>
#include <limits>

#include "engine/core/state_hasher.h"

namespace {

constexpr int32_t kClockEnd = std::numeric_limits<int32_t>::max();
// Pending changes a new Delay has room for before its list first grows.
constexpr size_t kDueRoom = 8;

// Tick counts are stored unsigned; one that reads as negative counts as none.
int32_t TicksFromRecord(uint32_t stored) {
    const int32_t ticks = int32_t(stored);
    return ticks < 0 ? 0 : ticks;
}

void HashTicks(StateHasher& hasher, const std::vector<int32_t>& ticks) {
    hasher.U32(uint32_t(ticks.size()));
    for (int32_t tick : ticks)
        hasher.I32(tick);
}

}  // namespace

// ---- Delay ------------------------------------------------------------------

CSeLogDelay::CSeLogDelay(NX_CScriptEngine* engine, int32_t sensorId, const Vec3& where, std::string name,
                         int32_t input)
    : CSeLogGate(engine, sensorId, kSensorLogDelay, where, std::move(name), 1, 0, input, 0) {
    dueTicks.reserve(kDueRoom);
    savedDueTicks.reserve(kDueRoom);
}

// With initial state 1 and a linked input that is low, the first evaluation records a change, so
// the output stays high for the delay before it falls.
CSeLogDelay::CSeLogDelay(NX_CScriptEngine* engine, const SensorRecord& record)
    : CSeLogGate(engine, record, 1, 0),
      delay(TicksFromRecord(record.duration)),
      initialState(record.initialState),
      lastInput(record.initialState),
      output(record.initialState) {
    dueTicks.reserve(kDueRoom);
    savedDueTicks.reserve(kDueRoom);
}

int32_t CSeLogDelay::DueTick() const {
    // Summed in 64 bits, because clock + delay can pass INT32_MAX.
    const int64_t due = int64_t(clock) + int64_t(delay);
    return due > kClockEnd ? kClockEnd : int32_t(due);
}

uint32_t CSeLogDelay::Evaluate(uint32_t tick) {
    // Without a linked input nothing new is recorded, but pending changes still come due.
    if (links[0]) {
        const uint32_t now = IsHigh(0, tick);
        if (now != lastInput) {
            lastInput = now;
            // With delay 3, a change seen at clock 10 is due at 13. With delay 0 it is due at the
            // present clock, so the loop below handles it in this same call.
            dueTicks.push_back(DueTick());
        }
    }
    // From the end: a due entry's place is taken by the last one, already seen.
    for (size_t i = dueTicks.size(); i-- > 0;) {
        if (clock < dueTicks[i])
            continue;
        // Order does not matter, since every due entry is the same toggle; two due in one call
        // cancel out.
        dueTicks[i] = dueTicks.back();
        dueTicks.pop_back();
        output = 1 - output;
    }
    // Stepped after the due check, so a change recorded on this tick waits the full delay.
    if (tick == kTickLogic && clock < kClockEnd)
        ++clock;
    return output;
}

void CSeLogDelay::WriteRecord(SensorRecord& record) const {
    record.inputIds[0] = uint32_t(GetInputId(0));
    record.duration = uint32_t(delay);
    record.initialState = initialState;
}

void CSeLogDelay::CopySettingsTo(CSensor& other) const {
    if (auto* to = SameKind<CSeLogDelay>(*this, other)) {
        CopyInputsTo(*to);
        to->delay = delay;
        to->initialState = initialState;
    }
}

// Due ticks are absolute clock values, so the list and the clock must be saved and restored
// together.
void CSeLogDelay::SaveOwnState() {
    savedClock = clock;
    savedLastInput = lastInput;
    savedOutput = output;
    savedDueTicks = dueTicks;
}

void CSeLogDelay::RestoreOwnState() {
    clock = savedClock;
    lastInput = savedLastInput;
    output = savedOutput;
    dueTicks = savedDueTicks;
}

// Leaves out nothing.
void CSeLogDelay::HashOwnState(StateHasher& hasher) const {
    CSeLogGate::HashOwnState(hasher);
    hasher.I32(delay);
    hasher.U32(initialState);
    hasher.I32(clock);
    hasher.U32(lastInput);
    hasher.U32(output);
    HashTicks(hasher, dueTicks);
    hasher.I32(savedClock);
    hasher.U32(savedLastInput);
    hasher.U32(savedOutput);
    HashTicks(hasher, savedDueTicks);
}

// ---- Extender ---------------------------------------------------------------

CSeLogExtender::CSeLogExtender(NX_CScriptEngine* engine, int32_t sensorId, const Vec3& where, std::string name,
                               int32_t input)
    : CSeLogGate(engine, sensorId, kSensorLogExtender, where, std::move(name), 1, 0, input, 0) {}

CSeLogExtender::CSeLogExtender(NX_CScriptEngine* engine, const SensorRecord& record)
    : CSeLogGate(engine, record, 1, 0), duration(TicksFromRecord(record.duration)) {}

uint32_t CSeLogExtender::Evaluate(uint32_t tick) {
    uint32_t reloaded = 0;
    // Duration 0 reloads to 0, so even a high input gives a low output.
    if (IsHigh(0, tick)) {
        remaining = duration;
        reloaded = 1;
    }
    const uint32_t high = remaining > 0 ? 1u : 0u;
    // A reloading tick is not counted: with duration 2, the two ticking evaluations after the
    // input falls still return high and the third returns low.
    if (remaining != 0 && tick == kTickLogic && !reloaded)
        --remaining;
    return high;
}

void CSeLogExtender::WriteRecord(SensorRecord& record) const {
    record.inputIds[0] = uint32_t(GetInputId(0));
    record.duration = uint32_t(duration);
}

void CSeLogExtender::CopySettingsTo(CSensor& other) const {
    if (auto* to = SameKind<CSeLogExtender>(*this, other)) {
        CopyInputsTo(*to);
        to->duration = duration;
    }
}

// Leaves out nothing.
void CSeLogExtender::HashOwnState(StateHasher& hasher) const {
    CSeLogGate::HashOwnState(hasher);
    hasher.I32(duration);
    hasher.I32(remaining);
    hasher.I32(savedRemaining);
}
