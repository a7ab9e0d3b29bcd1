#pragma once
#include <cstdint>

class CSensor;

// The link from an element, a sensor or a door to the sensor that drives it,
// held by the sensor's id so that it survives saving, loading and copying.
// The sensor is looked up in the current level when first needed and kept;
// after any sensor is deleted the next read looks it up again, so a link
// never reads a sensor that is gone.
class CSensorLink {
public:
    // Stores both and looks the sensor up at once.
    CSensorLink(uint32_t whileHigh, int32_t id);

    // Stores the id and looks the sensor up again (none for ids below 1).
    void SetId(int32_t id);
    // Takes the sensor's id and keeps the sensor; null clears both.
    void SetTarget(CSensor* sensor);
    // 1 when unlinked, when no sensor has the id, or when its signal for the
    // tick is 0; otherwise the value while high.
    uint32_t IsInputLow(uint32_t tick);

    int32_t GetId() const { return targetId; }
    // The sensor the id names now, looked up when not yet known or after a
    // deletion; null when none has it.
    CSensor* GetTarget();

    int32_t targetId;            // sensor id; below 1 = no input
    uint32_t valueWhileHigh;     // IsInputLow's answer while the sensor is high

private:
    // The sensor of the id in the current level; null when none.
    void LookUp();

    CSensor* target = nullptr;   // not owned; null until found
    uint32_t lookedUpAt = 0;     // CSensor::GetDeletionCount() when target was found
};
