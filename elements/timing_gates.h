#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "elements/logic_gates.h"

// Delay and duration of a new Delay or Extender, logic ticks.
constexpr int32_t kDefaultGateTicks = 60;

// Replays every change of its input a fixed number of logic ticks later, so
// the output is the input shifted in time, pulses shorter than the delay
// included. Counts only on ticking evaluations (the level's logic step).
class CSeLogDelay final : public CSeLogGate {
public:
    // Delay kDefaultGateTicks, initial state 0.
    CSeLogDelay(NX_CScriptEngine* engine, int32_t sensorId, const Vec3& where, std::string name, int32_t input);
    // Output and last input start at the record's initial state; a delay
    // that reads as negative is taken as 0.
    CSeLogDelay(NX_CScriptEngine* engine, const SensorRecord& record);

    // A change of the input is due delay ticks later; each due change toggles
    // the output once. With delay 0 the output follows the input at once.
    uint32_t Evaluate(uint32_t tick) override;
    void WriteRecord(SensorRecord& record) const override;
    void CopySettingsTo(CSensor& other) const override;
    // The three words and the due ticks; a restore replays the due ticks
    // against the restored clock.
    void SaveOwnState() override;
    void RestoreOwnState() override;
    void HashOwnState(StateHasher& hasher) const override;

    int32_t delay = kDefaultGateTicks;  // logic ticks from an input change to the output's; 0 or more
    uint32_t initialState = 0;          // 0 or 1
    int32_t clock = 0;                  // ticking evaluations since construction; stops at INT32_MAX
    uint32_t lastInput = 0;             // the input last seen, 1 high
    uint32_t output = 0;
    int32_t savedClock = 0;             // the three words at the last checkpoint
    uint32_t savedLastInput = 0;
    uint32_t savedOutput = 0;
    // Clock values at which a recorded change is reproduced, one per change
    // not yet reproduced; the storage is kept, so a steady circuit allocates
    // nothing.
    std::vector<int32_t> dueTicks;
    std::vector<int32_t> savedDueTicks;  // dueTicks at the last checkpoint

private:
    // clock + delay, held at INT32_MAX (a change that far ahead is never due).
    int32_t DueTick() const;
};

// Stretches its input: high while the input is high and for duration ticks
// after it falls; never high with duration 0.
class CSeLogExtender final : public CSeLogGate {
public:
    // Duration kDefaultGateTicks.
    CSeLogExtender(NX_CScriptEngine* engine, int32_t sensorId, const Vec3& where, std::string name, int32_t input);
    // A duration that reads as negative is taken as 0.
    CSeLogExtender(NX_CScriptEngine* engine, const SensorRecord& record);

    uint32_t Evaluate(uint32_t tick) override;
    void WriteRecord(SensorRecord& record) const override;
    void CopySettingsTo(CSensor& other) const override;
    void SaveOwnState() override { savedRemaining = remaining; }
    void RestoreOwnState() override { remaining = savedRemaining; }
    void HashOwnState(StateHasher& hasher) const override;

    int32_t duration = kDefaultGateTicks;  // logic ticks the output outlasts the input; 0 or more
    int32_t remaining = 0;                 // ticks of output left
    int32_t savedRemaining = 0;            // remaining at the last checkpoint
};
