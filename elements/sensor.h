#pragma once
#include <cstdint>
#include <string>

#include "engine/maths/vector.h"
#include "files/sensor_record.h"
#include "script/script_object.h"

class NX_CScriptEngine;


// The base of the level's logic sensors. Only its identity, its checkpoint
// copy and its memoised signal, which the level snapshot and the input links
// use; script methods, the file record and the sensor kinds come with the
// sensors' own change.
class CSensor : public NX_CScriptObject {
public:
    // Registers the sensor under the tag "Sensor" and the name with the
    // engine (none: unregistered).
    CSensor(NX_CScriptEngine* engine, int32_t sensorId, uint32_t sensorType, const Vec3& where, std::string name)
        : NX_CScriptObject(engine, "Sensor", std::move(name)), id(sensorId), type(sensorType), position(where) {}
    // Input links that cached a sensor look it up again after any deletion.
    ~CSensor() override { ++s_deletions; }

    void ResetSignal() {
        evaluated = 0;
        value = 0;
    }
    // This frame's signal, evaluated once: a circuit that leads back here
    // while it is evaluated reads the value stored so far instead of
    // recursing. The class rule runs even while an override holds, so its
    // counters keep going. Tick 1 from the level's logic step, 0 from scripts.
    uint32_t GetSignal(uint32_t tick) {
        if (evaluated == 1)
            return value;
        evaluated = 1;
        value = Evaluate(tick);
        if (trigger != 0 || override == 2) {
            value = 1;
            trigger = 0;
        } else if (override == 1) {
            value = 0;
        }
        return value;
    }
    // The class's signal rule.
    virtual uint32_t Evaluate(uint32_t tick) {
        (void)tick;
        return 0;
    }
    // Sensors deleted so far in this process.
    static uint32_t GetDeletionCount() { return s_deletions; }

    // Copies the signal state into the checkpoint copy, then the class's own state.
    void SaveCheckpoint() {
        checkpointCopy[0] = evaluated;
        checkpointCopy[1] = value;
        checkpointCopy[2] = trigger;
        checkpointCopy[3] = override;
        SaveOwnState();
    }
    // Copies the signal state back, then the class's own state.
    void RestoreCheckpoint() {
        evaluated = checkpointCopy[0];
        value = checkpointCopy[1];
        trigger = checkpointCopy[2];
        override = checkpointCopy[3];
        RestoreOwnState();
    }

    virtual void SaveOwnState() {}
    virtual void RestoreOwnState() {}

    int32_t id;                     // unique among the level's sensors, from 1; 0 = none
    uint32_t type;                  // kSensor*
    Vec3 position;                  // on the level plane; z 0
    uint32_t visible = 1;           // editor only
    uint32_t evaluated = 0;         // 1 once this frame's signal is known
    uint32_t value = 0;             // this frame's signal, 0 or 1
    uint32_t trigger = 0;           // pending one-shot trigger of the script method "trigger"
    uint32_t override = 0;          // 0 normal, 1 forced low, 2 forced high
    uint32_t checkpointCopy[4] = {};  // evaluated, value, trigger and override at the last checkpoint
    uint32_t editorMark = 0;        // non-zero: the editor draws no link line from it

private:
    static inline uint32_t s_deletions = 0;
};
