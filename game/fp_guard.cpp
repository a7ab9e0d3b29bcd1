/*
 * Sets the precision and rounding fields of the floating-point control word, and checks each field
 * separately so that only a drifted one is rewritten.
 */
#include "game/fp_guard.h"

#include "engine/core/log.h"
#include "platform/os/fpu.h"

void SetFloatingPointMode() {
    OsControlFp(kOsFpPrecision24, kOsFpPrecisionMask);
    OsControlFp(kOsFpRoundNearest, kOsFpRoundingMask);
}

void GuardFloatingPointMode() {
    // With both arguments zero, the call serves only to read the mode.
    if ((OsControlFp(0, 0) & kOsFpPrecisionMask) != kOsFpPrecision24) {
        OsControlFp(kOsFpPrecision24, kOsFpPrecisionMask);
        LogMessage("Bad thing 1");
    }
    if ((OsControlFp(0, 0) & kOsFpRoundingMask) != kOsFpRoundNearest) {
        OsControlFp(kOsFpRoundNearest, kOsFpRoundingMask);
        LogMessage("Bad thing 2");
    }
}
