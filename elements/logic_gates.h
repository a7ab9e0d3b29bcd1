#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "elements/sensor.h"
#include "elements/sensor_link.h"

// The other sensor as a gate of the same type and class; null otherwise.
template <typename Gate>
Gate* SameKind(const CSensor& self, CSensor& other) {
    return other.type == self.type ? dynamic_cast<Gate*>(&other) : nullptr;
}

// Half extents of every gate's editor selection box.
constexpr float kGateHalfExtent = 15.0f;

// Change Detector modes (labels: GetFlankName).
constexpr uint32_t kFlankUp = 0;
constexpr uint32_t kFlankDown = 1;
constexpr uint32_t kFlankBoth = 2;

// What the gates of the level logic share, and with them the Timer, the
// Spawn Tracker and the Script Output: up to two input links and the
// editor's icon. An input is high only while it is linked and its sensor is
// high for the tick; without a link, with id 0 or with a missing sensor it
// is low. A link record made once stays when its sensor is deleted (it then
// reads low), which some gates tell apart from no link at all.
class CSeLogGate : public CSensor {
public:
    // Inputs that target the id keep their record with id 0.
    void UnlinkInput(int32_t targetId) override;
    // One-input gates take index 0 only: a sensor replaces the link, null
    // deletes it. Two-input gates take 0 and 1 and remake both links from
    // the two ids, the chosen one replaced (0 for null); a link is made for
    // every id that is not 0. Other indices are ignored.
    void LinkInput(int32_t input, CSensor* sensor) override;
    void UpdateEditorVisual() override;
    void DrawLinks() override { DrawInputLinks(inputCount); }
    float GetHalfWidth() const override { return kGateHalfExtent; }
    float GetHalfHeight() const override { return kGateHalfExtent; }
    // The link's target id, 0 without a link; -1 beyond the gate's inputs.
    int32_t GetInputId(int32_t input) const override;
    // The first input, from input 0 on, whose link holds the sensor.
    uint32_t FindInput(const CSensor* sensor, int32_t* input) const override;
    void SetVisible(uint32_t flag) override;
    // Never while hidden or without an icon; else inside the icon.
    uint32_t HitTest(const Vec3& point) override;
    // The links' targets (-1 for no link); the classes add their own state.
    void HashOwnState(StateHasher& hasher) const override;

    const int32_t inputCount;              // 0, 1 or 2
    std::unique_ptr<CSensorIcon> icon;     // editor only; null in play
    std::unique_ptr<CSensorLink> links[2]; // null when the input has never been linked

protected:
    // The inputs linked to the ids (none for 0); the icon in the editor.
    CSeLogGate(NX_CScriptEngine* engine, int32_t sensorId, uint32_t sensorType, const Vec3& where, std::string name,
               int32_t inputs, uint32_t iconVariant, int32_t input1, int32_t input2);
    CSeLogGate(NX_CScriptEngine* engine, const SensorRecord& record, int32_t inputs, uint32_t iconVariant);

    // Linked and its sensor high for the tick.
    uint32_t IsHigh(int32_t input, uint32_t tick);
    // The other gate (of this type) takes this gate's input targets.
    void CopyInputsTo(CSeLogGate& other) const;
    // The icon shows the variant (a Switch's initial state, a Change Detector's mode).
    void ShowIconVariant(uint32_t variant);
    // Hashing of one input: its target id, -1 without a link.
    static int32_t LinkedId(const std::unique_ptr<CSensorLink>& link) { return link ? link->GetId() : -1; }

private:
    void MakeLink(int32_t input, int32_t targetId);
};

// High when both inputs are high. Both are always read, so both input
// sensors are evaluated in this frame.
class CSeLogAnd final : public CSeLogGate {
public:
    CSeLogAnd(NX_CScriptEngine* engine, int32_t sensorId, const Vec3& where, std::string name, int32_t input1,
              int32_t input2);
    CSeLogAnd(NX_CScriptEngine* engine, const SensorRecord& record);
    uint32_t Evaluate(uint32_t tick) override;
    void WriteRecord(SensorRecord& record) const override;
    void CopySettingsTo(CSensor& other) const override;
};

// High at the first high input; the second is not read when the first is high.
class CSeLogOr final : public CSeLogGate {
public:
    CSeLogOr(NX_CScriptEngine* engine, int32_t sensorId, const Vec3& where, std::string name, int32_t input1,
             int32_t input2);
    CSeLogOr(NX_CScriptEngine* engine, const SensorRecord& record);
    uint32_t Evaluate(uint32_t tick) override;
    void WriteRecord(SensorRecord& record) const override;
    void CopySettingsTo(CSensor& other) const override;
};

// High while its input is low; without any link it is high.
class CSeLogNot final : public CSeLogGate {
public:
    CSeLogNot(NX_CScriptEngine* engine, int32_t sensorId, const Vec3& where, std::string name, int32_t input);
    CSeLogNot(NX_CScriptEngine* engine, const SensorRecord& record);
    uint32_t Evaluate(uint32_t tick) override;
    void WriteRecord(SensorRecord& record) const override;
    void CopySettingsTo(CSensor& other) const override;
};

// A set/reset latch: input 1 alone resets it, input 2 alone sets it, both or
// neither hold it. Unlinked it answers its initial state for ever.
class CSeLogSwitch final : public CSeLogGate {
public:
    CSeLogSwitch(NX_CScriptEngine* engine, int32_t sensorId, const Vec3& where, std::string name,
                 uint32_t initial, int32_t input1, int32_t input2);
    CSeLogSwitch(NX_CScriptEngine* engine, const SensorRecord& record);
    uint32_t Evaluate(uint32_t tick) override;
    void WriteRecord(SensorRecord& record) const override;
    void CopySettingsTo(CSensor& other) const override;
    void SaveOwnState() override { savedState = state; }
    void RestoreOwnState() override { state = savedState; }
    void HashOwnState(StateHasher& hasher) const override;

    // The editor's property: the stored value and the icon only; play starts
    // from it at the next construction from the level record.
    void SetInitialState(uint32_t initial);
    uint32_t GetInitialState() const { return initialState; }

    uint32_t initialState;  // 0 or 1
    uint32_t state;         // the latch
    uint32_t savedState;    // state at the last checkpoint
};

// A one-frame pulse on a change of its input: mode kFlankUp on a rise,
// kFlankDown on a fall, kFlankBoth on either; any other mode never. Without
// a link it answers 0 and forgets nothing.
class CSeLogChangeDetector final : public CSeLogGate {
public:
    CSeLogChangeDetector(NX_CScriptEngine* engine, int32_t sensorId, const Vec3& where, std::string name,
                         uint32_t flank, int32_t input);
    CSeLogChangeDetector(NX_CScriptEngine* engine, const SensorRecord& record);
    uint32_t Evaluate(uint32_t tick) override;
    void WriteRecord(SensorRecord& record) const override;
    void CopySettingsTo(CSensor& other) const override;
    void SaveOwnState() override { savedPrevious = previous; }
    void RestoreOwnState() override { previous = savedPrevious; }
    void HashOwnState(StateHasher& hasher) const override;

    // The editor's property: the stored value and the icon only.
    void SetMode(uint32_t flank);
    uint32_t GetMode() const { return mode; }

    uint32_t mode;               // kFlank*
    uint32_t previous = 0;       // the input at the last evaluation with a link, 1 high
    uint32_t savedPrevious = 0;  // previous at the last checkpoint
};
