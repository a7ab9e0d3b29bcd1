/*
 * Turns a stored sensor id into a sensor of the current level and its signal into an input value.
 * The cached pointer is kept with the deletion count of its lookup, and GetTarget reuses it only
 * while that count is unchanged.
 */
#include "elements/sensor_link.h"

#include "elements/sensor.h"
#include "game/level_snapshot.h"
#include "game/levelstate.h"

CSensorLink::CSensorLink(uint32_t whileHigh, int32_t id) : targetId(id), valueWhileHigh(whileHigh) { LookUp(); }

void CSensorLink::LookUp() {
    target = nullptr;
    lookedUpAt = CSensor::GetDeletionCount();
    if (targetId < 1 || !g_CurrentLevelstate || !g_CurrentLevelstate->levelSnapshot)
        return;
    target = g_CurrentLevelstate->levelSnapshot->FindSensor(targetId);
}

void CSensorLink::SetId(int32_t id) {
    targetId = id;
    LookUp();
}

void CSensorLink::SetTarget(CSensor* sensor) {
    target = sensor;
    targetId = sensor ? sensor->id : 0;
    lookedUpAt = CSensor::GetDeletionCount();
}

CSensor* CSensorLink::GetTarget() {
    if (targetId < 1)
        return nullptr;
    // An id that was not found is searched for again at each read, so a sensor added later is
    // picked up.
    if (!target || lookedUpAt != CSensor::GetDeletionCount())
        LookUp();
    return target;
}

uint32_t CSensorLink::IsInputLow(uint32_t tick) {
    if (targetId < 1)
        return 1;
    CSensor* sensor = GetTarget();
    if (!sensor || sensor->GetSignal(tick) == 0)
        return 1;
    return valueWhileHigh;
}
