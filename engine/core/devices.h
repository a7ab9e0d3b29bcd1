#pragma once
#include <cstdint>

#include "engine/physics/physics_engine.h"

// The seams through which the engine object reaches its four devices. Each
// interface holds exactly what engine start-up, the engine frame, the window
// procedure, the loading thread and engine shutdown call; the devices' own
// classes derive from them and add what the game uses. Start-up makes the
// devices through a CEngineDevices table, so a real device replaces its
// stand-in by changing one maker, and tests hand in devices of their own.

class CEngine;
class CCamera;
class NX_CPtrArray;
class IAudioDevice;

// The renderer. Its maker creates the game window (when there is a display)
// and stores it in the engine's window field.
class NX_IRenderer {
public:
    virtual ~NX_IRenderer() = default;
    // 0 when the device is ready; otherwise the step of initialisation that failed.
    virtual uint32_t GetErrorCode() const = 0;
    // Called once at the end of a successful engine start-up.
    virtual void AfterStartup() = 0;
    // Draws one frame of the object list and hands it to the present thread.
    virtual void RenderFrame() = 0;
    // A frame whose drawing is dropped: animations advance by one tick; with
    // freeMeshes 1 the deferred mesh deletions are done too.
    virtual void SkipFrame(uint8_t freeMeshes) = 0;
    // Draws one loading-screen frame of the given objects (loading thread).
    virtual void RenderObjects(CCamera* camera, NX_CPtrArray* objects, uint32_t clearTarget) = 0;
};

// The sound device; deleting it releases the device.
class NX_ISoundDevice {
public:
    virtual ~NX_ISoundDevice() = default;
    // 0 ready, 1 the device could not be made, 2 its primary buffer could not be made.
    virtual uint32_t GetErrorCode() const = 0;
    // The per-frame operation of the engine frame.
    virtual void Frame() = 0;
    // The output that sounds make their buffers on; null when there is none
    // (sounds then stay empty and play nothing).
    virtual IAudioDevice* GetAudioDevice() { return nullptr; }
};

// The input object; deleting it stops its threads and saves the bindings.
class NX_IInput {
public:
    virtual ~NX_IInput() = default;
    // 0 ready; 1 to 4 the step of construction that failed.
    virtual uint32_t GetErrorCode() const = 0;
    // The per-frame poll of keyboard, mouse and pads; appActive is the window
    // procedure's application-active flag (g_AppActive).
    virtual void Update(uint8_t appActive) = 0;
    // A character message of the window (8 and 127 included).
    virtual void AddTextChar(uint8_t character) = 0;
    // 1 while the window is active in a window display mode; pads are read and
    // the cursor hidden only then.
    virtual uint32_t GetWindowActive() const = 0;
    virtual void SetWindowActive(uint32_t active) = 0;
};

// How engine start-up makes each device. A maker never answers null: a device
// that cannot start reports it through its error code.
struct CEngineDevices {
    NX_IRenderer* (*makeRenderer)(CEngine& engine);
    NX_ISoundDevice* (*makeSoundDevice)(CEngine& engine);
    NX_IInput* (*makeInput)(CEngine& engine);
    NX_IPhysicsEngine* (*makePhysics)(CEngine& engine);
};

// The devices of a normal run. With KELTO_HEADLESS=1 none opens a window, a
// sound card or an input device.
const CEngineDevices& DefaultEngineDevices();
