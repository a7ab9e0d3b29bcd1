#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "elements/element_types.h"
#include "engine/maths/vector.h"
#include "files/sensor_record.h"
#include "script/script_object.h"

class ByteWriter;
class CGame;
class CGraphicObject;
class NX_CPtrArray;
class NX_CScriptEngine;
class StateHasher;

// Ticks of GetSignal: the level's logic step (sensors that count time
// advance), and a script's "get" (they do not).
constexpr uint32_t kTickScript = 0;
constexpr uint32_t kTickLogic = 1;

// Output overrides ("set"; the editor's test play offers them as "Normal",
// "Disabled" and "On"). Any other value acts as normal.
constexpr uint32_t kOutputNormal = 0;
constexpr uint32_t kOutputForcedLow = 1;
constexpr uint32_t kOutputForcedHigh = 2;

// The editor's icon of a sensor kind.
struct SensorIconInfo {
    const char* texture;  // null: the kind has no icon (the Player Detector draws its area)
    float size;           // side of the square icon, world units
    float halfExtent;     // GetHalfWidth and GetHalfHeight of the kind
};
// variant picks the picture of the kinds that have several: a Switch's
// initial state (0 off, else on) and a Change Detector's mode (0 up, 1 down,
// else both).
SensorIconInfo GetSensorIconInfo(uint32_t type, uint32_t variant);

// The editor's picture of a sensor: a square of its kind's icon at the
// sensor's position. Made only while the level editor is active; in play
// sensors have no graphics.
class CSensorIcon {
public:
    // Null outside the editor and for kinds without an icon.
    static std::unique_ptr<CSensorIcon> Create(uint32_t type, uint32_t variant, const Vec3& position);
    ~CSensorIcon();
    CSensorIcon(const CSensorIcon&) = delete;
    CSensorIcon& operator=(const CSensorIcon&) = delete;

    // The picture of another variant of the kind.
    void SetPicture(uint32_t type, uint32_t variant);
    void MoveTo(const Vec3& position);
    void SetVisible(uint32_t visible);
    // Strictly inside the icon's square; points on its edge are outside.
    uint32_t HitTest(const Vec3& point) const;

    CGraphicObject* object;  // owned; its mesh is the resource manager's (null: drawn as nothing)
    SensorIconInfo info;

private:
    CSensorIcon(const SensorIconInfo& icon, const Vec3& position);
};

// The base of the level's logic sensors and gates. A sensor answers one
// boolean signal per frame, evaluated at most once (the level's logic step
// resets every sensor, then pulls each one in list order), and scripts reach
// it by name with the methods "get", "set" and "trigger".
class CSensor : public NX_CScriptObject {
public:
    // Registers the sensor under the tag "Sensor" and the name with the
    // engine (none: unregistered).
    CSensor(NX_CScriptEngine* engine, int32_t sensorId, uint32_t sensorType, const Vec3& where, std::string name);
    // The base fields of a file record (its id, type, position and name); the
    // class takes its own fields from the same record.
    CSensor(NX_CScriptEngine* engine, const SensorRecord& record);
    // Input links that cached a sensor look it up again after any deletion.
    ~CSensor() override;

    // "get", "set" and "trigger".
    const ScriptMethodTable* Methods() const override;
    std::string ExecuteMethod(int32_t methodId, const std::string& method, const NX_CPtrArray& arguments) override;

    // Class operations.
    // Every input link that targets the id is cleared (the link stays, low).
    virtual void UnlinkInput(int32_t targetId) { (void)targetId; }
    // Points the input at the sensor, or clears it for null.
    virtual void LinkInput(int32_t input, CSensor* sensor) { (void)input, (void)sensor; }
    // Per editor frame: the icon follows the position (the Player Detector draws its area).
    virtual void UpdateEditorVisual() {}
    // Per editor frame while visible: a line from each linked input's sensor to this one.
    virtual void DrawLinks() {}
    // Half extents of the editor's selection box.
    virtual float GetHalfWidth() const { return 0.0f; }
    virtual float GetHalfHeight() const { return 0.0f; }
    // The class's running state into and out of its checkpoint copy.
    virtual void SaveOwnState() {}
    virtual void RestoreOwnState() {}
    // The input's target id: 0 unlinked, -1 when the class has no such input.
    virtual int32_t GetInputId(int32_t input) const {
        (void)input;
        return -1;
    }
    // 1, and the input's index in input when given, when an input holds the sensor.
    virtual uint32_t FindInput(const CSensor* sensor, int32_t* input) const {
        (void)sensor, (void)input;
        return 0;
    }
    virtual void SetVisible(uint32_t flag) { visible = flag; }
    // The point lies on the sensor (its icon, or the Player Detector's area).
    virtual uint32_t HitTest(const Vec3& point) {
        (void)point;
        return 0;
    }
    // The editor's copy of settings and input links to a sensor of the same type.
    virtual void CopySettingsTo(CSensor& other) const { (void)other; }
    // The class's signal rule, 0 or 1.
    virtual uint32_t Evaluate(uint32_t tick) {
        (void)tick;
        return 0;
    }
    // The class's own fields of the file record.
    virtual void WriteRecord(SensorRecord& record) const { (void)record; }
    // The class's own gameplay state for the state hash (counters, stored
    // outputs, due lists): every field that play reads or writes.
    virtual void HashOwnState(StateHasher& hasher) const { (void)hasher; }

    // Signal.
    void ResetSignal() {
        evaluated = 0;
        value = 0;
    }
    // This frame's signal, evaluated once. The evaluated flag is set before
    // the class rule runs, so that a circuit leading back here reads the value
    // stored so far (0 after the reset) instead of recursing. The rule runs
    // even while an override holds, so its counters keep going; a trigger
    // then raises the signal for this evaluation only, and an override forces it.
    uint32_t GetSignal(uint32_t tick);
    // The editor's test play ends the script's trigger and override.
    void ClearScriptOverride() {
        trigger = 0;
        override = kOutputNormal;
    }
    // Copies the signal state into the checkpoint copy, then the class's own state.
    void SaveCheckpoint();
    // Copies the signal state back, then the class's own state.
    void RestoreCheckpoint();
    // 0 for the kinds that take no input link.
    uint32_t CanTakeInput() const { return SensorCanTakeInput(type); }

    // The file record: the base fields and the class's, the offset (when
    // given) added to the position.
    void Write(ByteWriter& writer, const Vec3* offset) const;

    // Sensors deleted so far in this process.
    static uint32_t GetDeletionCount() { return s_deletions; }

    int32_t id;                     // unique among the level's sensors, from 1; 0 = none
    uint32_t type;                  // SensorType
    Vec3 position;                  // on the level plane; z 0
    uint32_t visible = 1;           // editor only: drawn and picked
    uint32_t evaluated = 0;         // 1 once this frame's signal is known
    uint32_t value = 0;             // this frame's signal, 0 or 1
    uint32_t trigger = 0;           // pending one-shot trigger of the script method "trigger"
    uint32_t override = kOutputNormal;  // kOutput*
    uint32_t checkpointCopy[4] = {};  // evaluated, value, trigger and override at the last checkpoint
    uint32_t editorMark = 0;        // non-zero: the editor draws no link line from it

protected:
    // DrawLinks of a class with inputs 0..inputCount-1: a line from each
    // linked input's sensor that exists and has no editor mark to this one.
    void DrawInputLinks(int32_t inputCount) const;

private:
    static inline uint32_t s_deletions = 0;
};

// A new sensor of the record's type, registered with the game's script
// engine, taking its fields from the record; null for a type above 10.
CSensor* CreateSensorFromRecord(const SensorRecord& record);

// Forced outputs of the editor's test play: the sensors whose override or
// trigger was set when the test began, applied to the test level's sensors
// once it is read, so that they hold from its first frame. The game object
// keeps them (TestmodeOutput records, at most kMaxTestmodeOutputs).

// Empties the game's list, then records the sensors (CSensor entries) whose
// override is forced or whose trigger is set, in list order, up to the
// list's limit; sensors beyond it play normally. Answers the records made.
int32_t RecordForcedOutputs(const NX_CPtrArray& sensors, CGame& game);
// Each record's override and trigger go to the first sensor with its id, if
// any; records beyond the limit are not read.
void ApplyForcedOutputs(const NX_CPtrArray& outputs, const NX_CPtrArray& sensors);
