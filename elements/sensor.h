#pragma once
#include <cstdint>
#include <string>

#include "engine/maths/vector.h"
#include "script/script_object.h"

class NX_CScriptEngine;

// Sensor kinds.
constexpr uint32_t kSensorArea = 0;
constexpr uint32_t kSensorTime = 1;
constexpr uint32_t kSensorSpawn = 2;
constexpr uint32_t kSensorLogAnd = 3;
constexpr uint32_t kSensorLogOr = 4;
constexpr uint32_t kSensorLogNot = 5;
constexpr uint32_t kSensorLogSwitch = 6;
constexpr uint32_t kSensorLogChangeDetector = 7;
constexpr uint32_t kSensorScriptSignal = 8;
constexpr uint32_t kSensorLogDelay = 9;
constexpr uint32_t kSensorLogExtender = 10;
constexpr uint32_t kSensorTypeCount = 11;

// The base of the level's logic sensors. Only its identity and its checkpoint
// copy, which the level snapshot uses; evaluation, script methods, links, the
// file record and the sensor kinds come with the sensors' own change.
class CSensor : public NX_CScriptObject {
public:
    // Registers the sensor under the tag "Sensor" and the name with the
    // engine (none: unregistered).
    CSensor(NX_CScriptEngine* engine, int32_t sensorId, uint32_t sensorType, const Vec3& where, std::string name)
        : NX_CScriptObject(engine, "Sensor", std::move(name)), id(sensorId), type(sensorType), position(where) {}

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
};
