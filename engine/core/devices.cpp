#include "engine/core/devices.h"

#include "engine/core/stand_in_devices.h"
#include "engine/render/renderer.h"
#include "engine/input/input.h"

namespace {

NX_IRenderer* MakeRenderer(CEngine& engine) { return new CRenderer(engine); }
NX_ISoundDevice* MakeSoundDevice(CEngine&) { return new CNullSoundDevice; }
NX_IInput* MakeInput(CEngine&) { return new CInput; }
NX_IPhysicsEngine* MakePhysics(CEngine&) { return new CNullPhysics; }

}  // namespace

const CEngineDevices& DefaultEngineDevices() {
    static const CEngineDevices devices = {MakeRenderer, MakeSoundDevice, MakeInput, MakePhysics};
    return devices;
}
