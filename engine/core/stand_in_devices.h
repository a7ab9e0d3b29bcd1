#pragma once
#include <cstdint>

#include "engine/core/devices.h"

// The sound device that stands in until the engine's own one is plugged into
// its maker (devices.cpp): it reports no error and plays nothing.
class CNullSoundDevice final : public NX_ISoundDevice {
public:
    uint32_t GetErrorCode() const override { return 0; }
    void Frame() override {}
};
