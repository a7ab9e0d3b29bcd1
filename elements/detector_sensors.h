#pragma once
#include <cstdint>
#include <string>

#include "elements/logic_gates.h"
#include "elements/sensor.h"

class CEnSpawner;

// Player Detector shapes (labels: GetAreaTypeName).
constexpr uint32_t kAreaRectangle = 0;
constexpr uint32_t kAreaCircle = 1;

// Spawn Tracker modes (labels: GetSpawnTrackerModeName).
constexpr uint32_t kTrackAllKilled = 0;
constexpr uint32_t kTrackFinished = 1;
constexpr uint32_t kTrackAlive = 2;

// The smallest size the editor's area tool leaves.
constexpr float kMinAreaSize = 5.0f;

// High while a living player unit (of the team, when team is not 0) stands
// in the area. It has no icon: the editor draws the area itself.
class CSeArea final : public CSensor {
public:
    CSeArea(NX_CScriptEngine* engine, int32_t sensorId, const Vec3& where, std::string name);
    CSeArea(NX_CScriptEngine* engine, const SensorRecord& record);

    uint32_t Evaluate(uint32_t tick) override;
    void WriteRecord(SensorRecord& record) const override;
    void CopySettingsTo(CSensor& other) const override;
    void UpdateEditorVisual() override;
    void HashOwnState(StateHasher& hasher) const override;
    // The area test: a rectangle turned about its centre, edges included;
    // a circle, its rim included. An area of damaged sizes or angle
    // (negative, infinite, not a number) holds no point.
    uint32_t HitTest(const Vec3& point) override;
    // A rectangle: the extent of its turned corners; a circle: the radius.
    float GetHalfWidth() const override;
    float GetHalfHeight() const override;

    // The editor's area tool; every size stays at least kMinAreaSize.
    void ResizeWidth(float delta, uint32_t keepRatio);
    void ResizeHeight(float delta, uint32_t keepRatio);
    void ResizeRadius(float delta);
    // Wrapped into 0 to 2 pi; an angle that is not finite afterwards leaves the old one.
    void Rotate(float delta);
    void StoreAspectRatio();

    uint32_t shape = kAreaRectangle;
    uint32_t team = 0;           // 0 every unit; else only units whose player's team has this number
    float halfWidth = 50.0f;     // rectangle, world units
    float halfHeight = 10.0f;
    float radius = 50.0f;        // circle
    float angle = 0.0f;          // rectangle's turn, radians, 0 to 2 pi
    float aspectRatio = 0.2f;    // half-height / half-width for ratio-locked resizing

private:
    // The turned rectangle's extents on x and y.
    void TurnedExtents(float& width, float& height) const;
};

// Flips its output each time its counter runs out: counting on every ticking
// evaluation when always on, else only while its input is high; reloading
// after each flip only with loop. Its input slot is a one-input gate's.
class CSeTime final : public CSeLogGate {
public:
    CSeTime(NX_CScriptEngine* engine, int32_t sensorId, const Vec3& where, std::string name, int32_t periodTicks,
            int32_t input);
    CSeTime(NX_CScriptEngine* engine, const SensorRecord& record);

    uint32_t Evaluate(uint32_t tick) override;
    void WriteRecord(SensorRecord& record) const override;
    void CopySettingsTo(CSensor& other) const override;
    void SaveOwnState() override;
    void RestoreOwnState() override;
    void HashOwnState(StateHasher& hasher) const override;

    int32_t ticks;               // one period, logic ticks
    uint32_t alwaysOn = 1;
    uint32_t loop = 0;
    uint32_t initialOutput = 0;
    int32_t counter;             // ticks left before the next flip; -1 once a one-shot timer has flipped
    uint32_t output;
    int32_t savedCounter;        // counter and output at the last checkpoint
    uint32_t savedOutput;
};

// Reports one spawner's state: all its spawns killed, its spawning
// finished, or spawns of it alive. The spawner is looked up by id whenever
// it is not known, and again after any element has been deleted, so a
// spawner freed by a restart or the end of the level is never read.
class CSeSpawn final : public CSeLogGate {
public:
    CSeSpawn(NX_CScriptEngine* engine, int32_t sensorId, const Vec3& where, std::string name, uint32_t spawner,
             uint32_t trackMode);
    CSeSpawn(NX_CScriptEngine* engine, const SensorRecord& record);

    uint32_t Evaluate(uint32_t tick) override;
    void WriteRecord(SensorRecord& record) const override;
    void CopySettingsTo(CSensor& other) const override;
    // Elements may be rebuilt at a checkpoint.
    void RestoreOwnState() override { spawner = nullptr; }
    float GetHalfWidth() const override;
    float GetHalfHeight() const override { return GetHalfWidth(); }
    void HashOwnState(StateHasher& hasher) const override;

    // Stores the id and looks the spawner up at once.
    void SetSpawnerId(uint32_t id);
    uint32_t GetSpawnerId() const { return spawnerId; }
    // The spawner of the id in the current level; null when none.
    CEnSpawner* FindSpawner();

    uint32_t spawnerId;          // element id of a spawner; 0 none
    uint32_t mode;               // kTrack*

private:
    CEnSpawner* spawner = nullptr;  // not owned; null until found
    uint32_t lookedUpAt = 0;        // CEnemy::GetDeletionCount() when spawner was found
};

// Driven by scripts alone: "trigger" raises it for one evaluation, "set"
// holds it.
class CSeScriptSignal final : public CSeLogGate {
public:
    CSeScriptSignal(NX_CScriptEngine* engine, int32_t sensorId, const Vec3& where, std::string name);
    CSeScriptSignal(NX_CScriptEngine* engine, const SensorRecord& record);
    float GetHalfWidth() const override;
    float GetHalfHeight() const override { return GetHalfWidth(); }
};
