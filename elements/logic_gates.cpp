/*
 * Evaluates the boolean gates of the level logic, which read other sensors through up to two links
 * and answer for a given tick. The base class owns the links and the editor icon; the gates ask
 * IsHigh about their inputs inside Evaluate and combine the answers. And, Or and Not keep nothing
 * between ticks, while the Switch and the Change Detector carry state that Evaluate itself
 * advances. Links are built from ids at construction or through LinkInput, and WriteRecord turns
 * them back into ids.
 */
#include "elements/logic_gates.h"

#include "engine/core/state_hasher.h"

CSeLogGate::CSeLogGate(NX_CScriptEngine* engine, int32_t sensorId, uint32_t sensorType, const Vec3& where,
                       std::string name, int32_t inputs, uint32_t iconVariant, int32_t input1, int32_t input2)
    : CSensor(engine, sensorId, sensorType, where, std::move(name)),
      inputCount(inputs),
      icon(CSensorIcon::Create(sensorType, iconVariant, where)) {
    MakeLink(0, input1);
    // A one-input gate drops input2 here, so links[1] stays null.
    if (inputCount > 1)
        MakeLink(1, input2);
}

// The record holds two coordinates, so the gate is placed at height 0. Its ids are unsigned and
// become signed on the way in; WriteRecord casts them back.
CSeLogGate::CSeLogGate(NX_CScriptEngine* engine, const SensorRecord& record, int32_t inputs, uint32_t iconVariant)
    : CSeLogGate(engine, int32_t(record.id), record.type, Vec3{record.x, record.y, 0.0f}, record.name, inputs,
                 iconVariant, int32_t(record.inputIds[0]), int32_t(record.inputIds[1])) {}

// Resetting the pointer deletes the old link, so a caller must first read whatever it still needs
// from it.
void CSeLogGate::MakeLink(int32_t input, int32_t targetId) {
    links[input].reset(targetId != 0 ? new CSensorLink(0, targetId) : nullptr);
}

// Since the link object survives, a Change Detector still evaluates after its sensor is gone: with
// previous at 1 the input now reads 0, and a detector in mode kFlankDown pulses once. Deleting the
// link here would make it return early instead.
void CSeLogGate::UnlinkInput(int32_t targetId) {
    for (int32_t i = 0; i < inputCount; ++i)
        if (links[i] && links[i]->GetId() == targetId)
            links[i]->SetId(0);
}

void CSeLogGate::LinkInput(int32_t input, CSensor* sensor) {
    if (input < 0 || input >= inputCount)
        return;
    if (inputCount == 1) {
        MakeLink(0, sensor ? sensor->id : 0);
        return;
    }
    // Both ids are read before MakeLink deletes anything. With ids 7 and 9, LinkInput(1, nullptr)
    // gives {7, 0}: the first link is remade for 7 and the second is removed. A link whose id was
    // 0 also ends as no link here.
    int32_t ids[2] = {GetInputId(0), GetInputId(1)};
    ids[input] = sensor ? sensor->id : 0;
    MakeLink(0, ids[0]);
    MakeLink(1, ids[1]);
}

void CSeLogGate::UpdateEditorVisual() {
    if (icon)
        icon->MoveTo(position);
}

int32_t CSeLogGate::GetInputId(int32_t input) const {
    if (input < 0 || input >= inputCount)
        return -1;
    return links[input] ? links[input]->GetId() : 0;
}

// On failure *input is left untouched, so look at the return value first. A null sensor matches
// nothing, not even a link whose target is missing.
uint32_t CSeLogGate::FindInput(const CSensor* sensor, int32_t* input) const {
    for (int32_t i = 0; i < inputCount; ++i) {
        if (links[i] && sensor && links[i]->GetTarget() == sensor) {
            if (input)
                *input = i;
            return 1;
        }
    }
    return 0;
}

void CSeLogGate::SetVisible(uint32_t flag) {
    visible = flag;
    if (icon)
        icon->SetVisible(flag);
}

uint32_t CSeLogGate::HitTest(const Vec3& point) {
    if (!visible || !icon)
        return 0;
    return icon->HitTest(point);
}

// Leaves out the editor's icon.
void CSeLogGate::HashOwnState(StateHasher& hasher) const {
    // No link hashes as -1 and a link emptied by UnlinkInput as 0. The two must differ, because a
    // Change Detector behaves differently for them.
    for (int32_t i = 0; i < inputCount; ++i)
        hasher.I32(LinkedId(links[i]));
}

// The result is exactly 0 or 1, which the Change Detector's comparisons with previous rely on. The
// index is not checked, so callers pass one that fits their gate.
uint32_t CSeLogGate::IsHigh(int32_t input, uint32_t tick) {
    return links[input] && links[input]->IsInputLow(tick) == 0 ? 1u : 0u;
}

// Going through LinkInput gives the other gate links of its own. With two inputs, the second call
// rereads the id stored by the first and so keeps it.
void CSeLogGate::CopyInputsTo(CSeLogGate& other) const {
    for (int32_t i = 0; i < inputCount; ++i)
        other.LinkInput(i, links[i] ? links[i]->GetTarget() : nullptr);
}

void CSeLogGate::ShowIconVariant(uint32_t variant) {
    if (icon)
        icon->SetPicture(type, variant);
}

// ---- And --------------------------------------------------------------------

CSeLogAnd::CSeLogAnd(NX_CScriptEngine* engine, int32_t sensorId, const Vec3& where, std::string name, int32_t input1,
                     int32_t input2)
    : CSeLogGate(engine, sensorId, kSensorLogAnd, where, std::move(name), 2, 0, input1, input2) {}

CSeLogAnd::CSeLogAnd(NX_CScriptEngine* engine, const SensorRecord& record) : CSeLogGate(engine, record, 2, 0) {}

uint32_t CSeLogAnd::Evaluate(uint32_t tick) {
    // No short cut: the second input's sensor is evaluated whatever the first says.
    const uint32_t first = IsHigh(0, tick);
    const uint32_t second = IsHigh(1, tick);
    return first && second ? 1u : 0u;
}

// No link and a link with id 0 are both written as 0, so after loading both come back as no link.
void CSeLogAnd::WriteRecord(SensorRecord& record) const {
    record.inputIds[0] = uint32_t(GetInputId(0));
    record.inputIds[1] = uint32_t(GetInputId(1));
}

void CSeLogAnd::CopySettingsTo(CSensor& other) const {
    if (auto* to = SameKind<CSeLogAnd>(*this, other))
        CopyInputsTo(*to);
}

// ---- Or ---------------------------------------------------------------------

CSeLogOr::CSeLogOr(NX_CScriptEngine* engine, int32_t sensorId, const Vec3& where, std::string name, int32_t input1,
                   int32_t input2)
    : CSeLogGate(engine, sensorId, kSensorLogOr, where, std::move(name), 2, 0, input1, input2) {}

CSeLogOr::CSeLogOr(NX_CScriptEngine* engine, const SensorRecord& record) : CSeLogGate(engine, record, 2, 0) {}

// The short cut makes input order matter: put a sensor whose evaluation changes its own state
// first if it has to be read on each evaluation of this gate.
uint32_t CSeLogOr::Evaluate(uint32_t tick) { return IsHigh(0, tick) || IsHigh(1, tick) ? 1u : 0u; }

void CSeLogOr::WriteRecord(SensorRecord& record) const {
    record.inputIds[0] = uint32_t(GetInputId(0));
    record.inputIds[1] = uint32_t(GetInputId(1));
}

void CSeLogOr::CopySettingsTo(CSensor& other) const {
    if (auto* to = SameKind<CSeLogOr>(*this, other))
        CopyInputsTo(*to);
}

// ---- Not --------------------------------------------------------------------

CSeLogNot::CSeLogNot(NX_CScriptEngine* engine, int32_t sensorId, const Vec3& where, std::string name, int32_t input)
    : CSeLogGate(engine, sensorId, kSensorLogNot, where, std::move(name), 1, 0, input, 0) {}

// The base constructor is told of one input, so the record's second id is not used.
CSeLogNot::CSeLogNot(NX_CScriptEngine* engine, const SensorRecord& record) : CSeLogGate(engine, record, 1, 0) {}

uint32_t CSeLogNot::Evaluate(uint32_t tick) { return IsHigh(0, tick) ? 0u : 1u; }

void CSeLogNot::WriteRecord(SensorRecord& record) const { record.inputIds[0] = uint32_t(GetInputId(0)); }

void CSeLogNot::CopySettingsTo(CSensor& other) const {
    if (auto* to = SameKind<CSeLogNot>(*this, other))
        CopyInputsTo(*to);
}

// ---- Switch -----------------------------------------------------------------

CSeLogSwitch::CSeLogSwitch(NX_CScriptEngine* engine, int32_t sensorId, const Vec3& where, std::string name,
                           uint32_t initial, int32_t input1, int32_t input2)
    : CSeLogGate(engine, sensorId, kSensorLogSwitch, where, std::move(name), 2, initial, input1, input2),
      initialState(initial),
      state(initial),
      savedState(initial) {}

// All three words start equal, so a restore before the first save puts the latch back to its
// initial value.
CSeLogSwitch::CSeLogSwitch(NX_CScriptEngine* engine, const SensorRecord& record)
    : CSeLogGate(engine, record, 2, record.initialState),
      initialState(record.initialState),
      state(record.initialState),
      savedState(record.initialState) {}

// Both inputs are read before the latch is touched. Starting from 0: set alone gives 1, both high
// keep 1, neither keeps 1, reset alone gives 0.
uint32_t CSeLogSwitch::Evaluate(uint32_t tick) {
    const uint32_t reset = IsHigh(0, tick);
    const uint32_t set = IsHigh(1, tick);
    if (reset && !set)
        state = 0;
    else if (set && !reset)
        state = 1;
    return state;
}

void CSeLogSwitch::WriteRecord(SensorRecord& record) const {
    // The starting value is stored, not the current latch, so writing a record in mid-play does
    // not change how the level begins.
    record.initialState = initialState;
    record.inputIds[0] = uint32_t(GetInputId(0));
    record.inputIds[1] = uint32_t(GetInputId(1));
}

void CSeLogSwitch::CopySettingsTo(CSensor& other) const {
    if (auto* to = SameKind<CSeLogSwitch>(*this, other)) {
        CopyInputsTo(*to);
        // The setting and its icon carry over; the other gate's latch and checkpoint copy stay as
        // they were.
        to->SetInitialState(initialState);
    }
}

// Leaves out nothing.
void CSeLogSwitch::HashOwnState(StateHasher& hasher) const {
    CSeLogGate::HashOwnState(hasher);
    hasher.U32(initialState);
    hasher.U32(state);
    hasher.U32(savedState);
}

void CSeLogSwitch::SetInitialState(uint32_t initial) {
    initialState = initial;
    ShowIconVariant(initial);
}

// ---- Change Detector --------------------------------------------------------

CSeLogChangeDetector::CSeLogChangeDetector(NX_CScriptEngine* engine, int32_t sensorId, const Vec3& where,
                                           std::string name, uint32_t flank, int32_t input)
    : CSeLogGate(engine, sensorId, kSensorLogChangeDetector, where, std::move(name), 1, flank, input, 0),
      mode(flank) {}

CSeLogChangeDetector::CSeLogChangeDetector(NX_CScriptEngine* engine, const SensorRecord& record)
    : CSeLogGate(engine, record, 1, record.mode), mode(record.mode) {}

// Works by comparing with the input of the previous evaluation. In mode kFlankUp, inputs 0, 1, 1,
// 0, 1 answer 0, 1, 0, 0, 1. As previous starts at 0, an input that is high from the beginning
// counts as a rise. A second call with an unchanged input answers 0, because the first has already
// used up the edge.
uint32_t CSeLogChangeDetector::Evaluate(uint32_t tick) {
    if (!links[0])
        return 0;
    const uint32_t now = IsHigh(0, tick);
    uint32_t pulse = 0;
    switch (mode) {
    case kFlankUp: pulse = previous == 0 && now == 1; break;
    case kFlankDown: pulse = previous == 1 && now == 0; break;
    case kFlankBoth: pulse = previous != now; break;
    default: break;
    }
    // Remembered in every mode, so a forced output or a changed mode later
    // reports edges against the last input seen.
    previous = now;
    return pulse;
}

void CSeLogChangeDetector::WriteRecord(SensorRecord& record) const {
    record.mode = mode;
    record.inputIds[0] = uint32_t(GetInputId(0));
}

void CSeLogChangeDetector::CopySettingsTo(CSensor& other) const {
    if (auto* to = SameKind<CSeLogChangeDetector>(*this, other)) {
        CopyInputsTo(*to);
        // The mode is copied but previous is not, so the other detector goes on comparing with its
        // own last input.
        to->SetMode(mode);
    }
}

// Leaves out nothing.
void CSeLogChangeDetector::HashOwnState(StateHasher& hasher) const {
    CSeLogGate::HashOwnState(hasher);
    hasher.U32(mode);
    hasher.U32(previous);
    hasher.U32(savedPrevious);
}

void CSeLogChangeDetector::SetMode(uint32_t flank) {
    mode = flank;
    ShowIconVariant(flank);
}
