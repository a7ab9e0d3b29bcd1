/*
 * Supplies the default device table, whose makers each return a new object that the caller must
 * delete.
 */
#include "engine/core/devices.h"

#include "engine/core/engine.h"
#include "engine/render/renderer.h"
#include "engine/input/input.h"
#include "engine/physics/kelto_physics.h"
#include "engine/sound/sound_device.h"

namespace {

NX_IRenderer* MakeRenderer(CEngine& engine) { return new CRenderer(engine); }
NX_ISoundDevice* MakeSoundDevice(CEngine&) { return new CSoundDevice; }
NX_IInput* MakeInput(CEngine&) { return new CInput; }
// Takes the object list as it is now, so the list must be created first.
NX_IPhysicsEngine* MakePhysics(CEngine& engine) { return new NX_CKeltoPhysics(engine.objectList); }

}  // namespace

const CEngineDevices& DefaultEngineDevices() {
    // Built once, on the first call.
    static const CEngineDevices devices = {MakeRenderer, MakeSoundDevice, MakeInput, MakePhysics};
    return devices;
}
