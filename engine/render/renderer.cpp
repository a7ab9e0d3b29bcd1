/*
 * Owns the graphics device and turns the game's object list into presented frames. Initialise
 * chooses display settings, makes the window and device, and starts a present thread where the
 * device needs one. For a frame, the drawing side waits until the present thread is idle, checks
 * the device, sorts visible objects into opaque, sorted and overlay lists, draws them in that
 * order and hands the frame off. The shared command, guarded by a mutex, is what keeps drawing and
 * presenting from overlapping. Meshes handed in for release are deleted later, once presenting has
 * stopped. After a device loss, CheckDevice frees device resources, resets the device and rebuilds
 * them.
 */
#include "engine/render/renderer.h"

#include <cmath>
#include <cstring>
#include <new>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/ptr_array.h"
#include "engine/core/settings.h"
#include "engine/core/timer.h"
#include "engine/maths/picking.h"
#include "engine/maths/projection.h"
#include "engine/render/animation.h"
#include "engine/render/draw_sort.h"
#include "engine/render/effect.h"
#include "engine/render/light.h"
#include "engine/render/render_groups.h"
#include "engine/render/render_mesh.h"
#include "engine/render/render_target.h"
#include "engine/render/texture.h"
#include "engine/render/vertex_batch.h"
#include "platform/os/clock.h"
#include "platform/os/sync.h"
#include "platform/os/system.h"
#include "platform/window/window.h"

namespace {

// Compared with squared distances, so culling needs no square root.
constexpr float kCullDistanceSquared = kCullDistance * kCullDistance;  // 1,440,000

}  // namespace

// Gives null when there is no engine yet, and also when the engine's renderer is some other type,
// because the dynamic cast then fails.
CRenderer* GetRenderer() { return g_Engine ? dynamic_cast<CRenderer*>(g_Engine->renderer) : nullptr; }

// Body of the present thread. It sleeps on the semaphore until HandOffFrame or the destructor
// posts a command: 1 presents a frame, 2 ends the thread. The mutex stays held during Present, so
// a thread that locks it to read the command waits until the present is over.
void PresentThread(PresentCommand* present) {
    for (;;) {
        OsWaitSemaphore(present->semaphore);
        OsWaitMutex(present->mutex);
        // Copied because the shared field is cleared before the quit test below, which runs after
        // the mutex is released.
        const uint32_t command = present->command;
        if (command == 1)
            present->device->Present();
        // The command is cleared and the event set under one lock, so WaitPresentIdle cannot see
        // one change without the other being on its way.
        present->command = 0;
        OsSetEvent(present->idle);
        OsReleaseMutex(present->mutex);
        if (command == 2)
            return;
    }
}

// Initialise stops early on failure and leaves the reason in errorCode; the constructor still
// completes, so a caller has to look at that code.
CRenderer::CRenderer(CEngine& e) : engine(e) {
    Initialise();
    SetGraphicObjectRenderer(this);
}

// Each step relies on the ones before it: settings need the desktop mode, the window needs the
// final size, and the device needs the window. A failing step sets errorCode (1 to 7) and returns
// at once. The lists come first because the destructor walks several of them without a null check,
// even after an early return.
void CRenderer::Initialise() {
    // 1. Lists, caches and the present thread's handles.
    textures = new NX_CPtrArray(64);
    effects = new NX_CPtrArray(16);
    presentMutex = OsCreateMutex("RenderThreadMutex");
    // The count starts at 0, so the thread sleeps until the first hand-off, and it is capped at 1
    // because at most one frame is in flight.
    presentSemaphore = OsCreateSemaphore("RenderThreadSema", 0, 1);
    errorCode = 0;
    currentEffectId = -1;
    background = nullptr;
    currentVertexFormat = kNoVertexFormat;
    sortMode = kSortByDistance;
    renderGroups = new CRenderGroups;
    for (uint32_t& slot : lightSlots)
        slot = 0;
    renderTargets = new NX_CPtrArray(16);
    meshes = new NX_CPtrArray(64);
    changedCopies = new NX_CPtrArray(64);
    releaseMeshes = new NX_CPtrArray(64);
    vertexBatches = new NX_CPtrArray(64);
    lights = new NX_CPtrArray(8);
    multiSample = 0;
    textureFilter = 1;
    screenWidth = 800;
    screenHeight = 600;

    // 2. The graphics system.
    system = GfxCreateSystem();
    if (!system) {
        errorCode = 1;
        return;
    }

    // 3. The desktop.
    GfxDisplayMode desktop;
    if (system->GetDesktopMode(desktop) != GfxResult::Ok) {
        errorCode = 2;
        return;
    }
    desktopWidth = desktop.width;
    desktopHeight = desktop.height;
    desktopRefreshRate = desktop.refreshRate;
    desktopFormat = desktop.format;

    // 4. The modes the video options offer.
    displayModeCount = 0;
    // Keeps only 60 Hz modes of at least 640 x 480, up to the size of the array. 1920 x 1080 at 60
    // Hz is kept; the same size at 144 Hz and 640 x 400 at 60 Hz are passed over.
    const uint32_t modeCount = system->GetModeCount(GfxFormat::X8R8G8B8);
    for (uint32_t i = 0; i < modeCount && displayModeCount < uint32_t(kMaxDisplayModes); i++) {
        GfxDisplayMode mode;
        if (system->EnumMode(GfxFormat::X8R8G8B8, i, mode) != GfxResult::Ok)
            continue;
        if (mode.refreshRate == 60 && mode.width >= 640 && mode.height >= 480)
            displayModes[displayModeCount++] = mode;
    }

    // 5. Capabilities.
    GfxCaps caps;
    if (system->GetCaps(caps) != GfxResult::Ok) {
        errorCode = 3;
        return;
    }
    if (caps.pixelShaderVersion < GfxShaderVersion(3, 0)) {
        errorCode = 4;
        return;
    }
    if (caps.maxTextureWidth < 1024 || caps.maxTextureHeight < 1024) {
        errorCode = 5;
        return;
    }
    // The smaller of the device's limit and the slot array's size, so a loop up to lightLimit
    // stays inside lightSlots.
    lightLimit = caps.maxActiveLights < kMaxLightSlots ? caps.maxActiveLights : kMaxLightSlots;

    // 6. Settings; a first run takes the desktop.
    LoadSettings(g_Settings);
    // A desktop at 59 counts as 60, since 59.94 Hz is commonly reported rounded down. At other
    // rates, such as 144 Hz, the display mode from LoadSettings stays and only the size is taken
    // from the desktop.
    if (g_SettingsWereReset) {
        if (desktopRefreshRate == 60 || desktopRefreshRate == 59)
            g_Settings.displayMode = 2;
        g_Settings.displayWidth = desktopWidth;
        g_Settings.displayHeight = desktopHeight;
        SaveSettings(g_Settings);
    }
    // A damaged or hand-edited file must not stop the game from starting.
    if (g_Settings.displayMode > 2) {
        g_Settings.displayMode = 2;
        SaveSettings(g_Settings);
    }
    // No size (the crash-marker reset clears it) means the desktop's.
    if (g_Settings.displayWidth == 0 || g_Settings.displayHeight == 0) {
        g_Settings.displayWidth = desktopWidth;
        g_Settings.displayHeight = desktopHeight;
        SaveSettings(g_Settings);
    }
    // From here the value is 0, 1 or 2: 0 is exclusive full screen, 1 a captioned window, 2 a
    // borderless window of desktop size.
    const uint32_t displayMode = g_Settings.displayMode;

    // 7. Presentation by display mode.
    presentParams = GfxPresentParams();
    if (displayMode == 1) {
        presentParams.windowed = true;
        // A zero size leaves the choice to the device; in Direct3D 9 a windowed back buffer then
        // takes the window's client area.
        presentParams.backBufferWidth = 0;
        presentParams.backBufferHeight = 0;
        presentParams.backBufferFormat = desktopFormat;
        screenWidth = g_Settings.displayWidth;
        screenHeight = g_Settings.displayHeight;
    } else if (displayMode == 2) {
        presentParams.windowed = true;
        presentParams.backBufferWidth = desktopWidth;
        presentParams.backBufferHeight = desktopHeight;
        presentParams.backBufferFormat = desktopFormat;
        screenWidth = desktopWidth;
        screenHeight = desktopHeight;
        // The borderless mode ignores the stored size, so the settings are brought into line with
        // what is really used.
        g_Settings.displayWidth = desktopWidth;
        g_Settings.displayHeight = desktopHeight;
        SaveSettings(g_Settings);
    } else {
        // Exclusive mode uses the format and the 60 Hz rate that the mode list above was filtered
        // by, so a size picked from that list matches an enumerated mode.
        presentParams.windowed = false;
        presentParams.backBufferWidth = g_Settings.displayWidth;
        presentParams.backBufferHeight = g_Settings.displayHeight;
        presentParams.backBufferFormat = GfxFormat::X8R8G8B8;
        presentParams.fullScreenRefreshRate = 60;
        screenWidth = g_Settings.displayWidth;
        screenHeight = g_Settings.displayHeight;
    }
    presentParams.backBufferCount = 1;
    // Direct3D 9 allows multisampled back buffers only with the discard swap effect, so this has
    // to agree with the multisampling chosen below.
    presentParams.swapEffect = GfxSwapEffect::Discard;
    presentParams.presentationInterval = 1;
    presentParams.enableAutoDepthStencil = true;
    presentParams.autoDepthStencilFormat = GfxFormat::D16;
    presentParams.flags = kGfxPresentDiscardDepthStencil;

    // 8. Multisampling.
    if (system->CheckMultiSample(presentParams.backBufferFormat, false, 4))
        multiSample = 4;
    else if (system->CheckMultiSample(presentParams.backBufferFormat, false, 2))
        multiSample = 2;
    else
        multiSample = 0;
    // The highest of 4, 2 or no samples that the back buffer format supports. presentParams is
    // kept as a member because CheckDevice resets the device with the same values.
    presentParams.multiSampleCount = multiSample;

    // 9.
    LogMessagef("%d x %d (windowed: %d), initializing...", int(screenWidth), int(screenHeight), int(displayMode));

    // 10. The window.
    CreateGameWindow(displayMode);
    presentParams.deviceWindow = window;

    // 11. The device, with three fall-backs.
    const uint32_t attempts[4] = {
        kGfxCreateMultithreaded | kGfxCreateHardwareVertexProcessing | kGfxCreateDisableDriverManagement |
            kGfxCreateDisablePsgpThreading,
        kGfxCreateMultithreaded | kGfxCreateHardwareVertexProcessing | kGfxCreateDisablePsgpThreading,
        kGfxCreateMultithreaded | kGfxCreateHardwareVertexProcessing | kGfxCreateDisableDriverManagement,
        kGfxCreateMultithreaded | kGfxCreateSoftwareVertexProcessing,
    };
    // Entry i is logged when attempt i fails. The first attempt has no text, so falling back from
    // it is silent. All four attempts ask for a multithreaded device, because the present thread
    // calls it as well as the drawing thread.
    static const char* const failures[4] = {nullptr, "OVERRIDING DRIVER failed",
                                            "HARDWARE_VERTEXPROCESSING2 failed, trying software",
                                            "SOFTWARE_VERTEXPROCESSING failed"};
    // Stops at the first attempt that works. The pointer is set back to null after a failure so
    // that both the loop condition and the check below can trust it.
    for (int i = 0; i < 4 && !device; i++) {
        if (system->CreateDevice(window, attempts[i], presentParams, &device) == GfxResult::Ok)
            break;
        device = nullptr;
        if (failures[i])
            LogMessage(failures[i]);
    }
    if (!device) {
        if (window) {
            // The engine must not keep the handle of a window about to be destroyed, so it falls
            // back to the desktop window.
            if (engine.window == window)
                engine.window = OsGetDesktopWindow();
            OsDestroyWindow(window);
            window = nullptr;
        }
        errorCode = 6;
        return;
    }

    // 12. Cursor, camera, fog, caches, draw lists.
    OsSetCursorVisible(false);
    camera = new CCamera;
    fogEnabled = 0;
    clearColour = 0xFF000000;
    currentTexture = nullptr;
    // -1 stands for a state not known, so it equals no real cached value. CheckDevice puts the
    // same values back after a reset.
    blendCache = lightingCache = depthWriteCache = cullingCache = -1;
    // The non-throwing form turns a failed allocation into error code 7 instead of an exception.
    drawListBuffer = new (std::nothrow) CGraphicObject*[kDrawListBufferSize];
    sortScratch = new (std::nothrow) CGraphicObject*[kDrawListCapacity];
    if (!drawListBuffer || !sortScratch) {
        errorCode = 7;
        return;
    }
    // One allocation holds three lists of kDrawListCapacity entries each, so kDrawListBufferSize
    // must be at least three times that. sortScratch needs room for only one list, as the lists
    // are sorted one after another.
    opaqueList = drawListBuffer;
    sortedList = drawListBuffer + kDrawListCapacity;
    overlayList = drawListBuffer + 2 * kDrawListCapacity;

    // 13. The present thread.
    presentCommand = new PresentCommand;
    presentCommand->mutex = presentMutex;
    presentCommand->semaphore = presentSemaphore;
    presentIdle = OsCreateEvent(true, true);
    presentCommand->idle = presentIdle;
    presentCommand->device = device;
    presentCommand->command = 0;
    // A device without a display presents where it draws: waking another
    // thread for nothing would cost a fifth of a headless frame.
    if (!device->PresentsOnDrawingThread())
        presentThread = new std::thread(PresentThread, presentCommand);
    ready = 1;
    LogMessage("D3D initialized");
}

// Needs screenWidth and screenHeight to be final. On failure it returns false with window null and
// leaves engine.window as it was.
bool CRenderer::CreateGameWindow(uint32_t displayMode) {
    OsWindowDesc desc;
    desc.className = "NXWINDOW";
    desc.title = engine.productName;
    desc.width = int32_t(screenWidth);
    desc.height = int32_t(screenHeight);
    if (displayMode == 0) {
        desc.x = 100;
        desc.y = 100;
        desc.style = OsWindowStyle::Framed;
    } else if (displayMode == 1) {
        desc.style = OsWindowStyle::Caption;
    } else {
        desc.style = OsWindowStyle::Borderless;
    }
    window = OsCreateWindow(desc);
    if (!window)
        return false;
    OsShowWindow(window);
    engine.window = window;
    return true;
}

// Tears down in reverse dependency: first the present thread, then everything made from the
// device, then the device, and last the system that created it.
CRenderer::~CRenderer() {
    if (GetGraphicObjectRenderer() == this)
        SetGraphicObjectRenderer(nullptr);
    if (presentThread) {
        // A present already running holds the mutex and finishes first. A frame handed off but not
        // yet started is dropped, because its command is overwritten with 2.
        OsWaitMutex(presentMutex);
        presentCommand->command = 2;
        OsResetEvent(presentIdle);
        OsReleaseSemaphore(presentSemaphore);
        OsReleaseMutex(presentMutex);
        // The handles and the command block below are still used by the thread until it has ended.
        presentThread->join();
        delete presentThread;
        presentThread = nullptr;
    }
    OsCloseSemaphore(presentSemaphore);
    OsCloseMutex(presentMutex);
    OsCloseEvent(presentIdle);
    presentIdle = nullptr;
    delete presentCommand;
    presentCommand = nullptr;

    // Has to run while the mesh list still exists, because a mesh's destructor takes the mesh out
    // of it.
    DeleteReleasedMeshes();
    delete releaseMeshes;
    releaseMeshes = nullptr;
    delete renderGroups;
    renderGroups = nullptr;
    // Meshes and batches still alive belong to their owners, but their device
    // buffers cannot outlive the device.
    for (int32_t i = 0; i < meshes->GetCount(); i++) {
        CRenderMesh* mesh = meshes->Get<CRenderMesh>(i);
        delete mesh->vertexBuffer;
        mesh->vertexBuffer = nullptr;
        mesh->bufferSize = 0;
    }
    delete renderTargets;
    renderTargets = nullptr;
    delete meshes;
    meshes = nullptr;
    delete changedCopies;
    changedCopies = nullptr;
    delete vertexBatches;
    vertexBatches = nullptr;
    delete lights;
    lights = nullptr;

    for (int32_t i = 0; i < effects->GetCount(); i++) {
        CEffect* effect = effects->Get<CEffect>(i);
        effect->Release();
        delete effect;
    }
    delete effects;
    effects = nullptr;
    currentTexture = nullptr;
    for (int32_t i = 0; i < textures->GetCount(); i++)
        delete textures->Get<CTexture>(i);
    delete textures;
    textures = nullptr;

    delete[] drawListBuffer;
    drawListBuffer = nullptr;
    delete[] sortScratch;
    sortScratch = nullptr;
    delete camera;
    camera = nullptr;
    delete device;
    device = nullptr;
    delete system;
    system = nullptr;
}

// Returns once no frame is pending. Drawing, resetting the device and deleting meshes all rely on
// this having been called first. Without a present thread there is nothing to wait for.
void CRenderer::WaitPresentIdle() {
    if (!presentThread)
        return;
    // Only the drawing thread hands frames off, so once the command reads 0 it
    // stays 0 until this thread hands off again; the event is reset under the
    // mutex together with the command.
    for (;;) {
        OsWaitMutex(presentMutex);
        const bool idle = presentCommand->command == 0;
        OsReleaseMutex(presentMutex);
        if (idle)
            return;
        // If the present finishes between the unlock and this wait, the event is already set and
        // the wait returns at once; the loop then reads the command again.
        OsWaitEvent(presentIdle);
    }
}

// Call it only after WaitPresentIdle and a finished scene. It returns without waiting for the
// present, so the next frame's wait is what absorbs a slow one.
void CRenderer::HandOffFrame() {
    if (!presentThread) {
        device->Present();
        return;
    }
    OsWaitMutex(presentMutex);
    presentCommand->command = 1;
    OsResetEvent(presentIdle);
    OsReleaseMutex(presentMutex);
    // Raised after the mutex is free: the present thread wakes to a free
    // mutex instead of going back to sleep on it at once.
    OsReleaseSemaphore(presentSemaphore);
}

void CRenderer::SetFogRange(float start, float end) {
    fogStart = start;
    fogEnd = end;
}

void CRenderer::SetFogColor(uint8_t r, uint8_t g, uint8_t b) {
    // Packs the colour as opaque ARGB: r 0x12, g 0x34, b 0x56 gives 0xFF123456.
    fogColour = 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
}

void CRenderer::SetProjection(const CCamera& cam) {
    // The ratio comes from the chosen screen size, so 800 x 600 gives 1.333; the height must not
    // be zero.
    const float aspect = float(screenWidth) / float(screenHeight);
    projection = MatrixPerspectiveFovLH(cam.fieldOfView, aspect, cam.nearPlane, cam.farPlane);
    device->SetTransform(GfxTransform::Projection, projection.m);
}

void CRenderer::UpdateViewMatrix(const CCamera& cam) {
    view = MatrixLookAtLH(cam.eye, cam.lookAt, cam.up);
    // Remembered so that RenderObjects can cull and sort from the view in force when it is given
    // no camera.
    viewEye = cam.eye;
    device->SetTransform(GfxTransform::View, view.m);
}

namespace {

PickCamera PickCameraOf(const CCamera& camera) {
    // Filled by position, so the order here must follow the field order of PickCamera.
    return {camera.eye, camera.lookAt, camera.up, camera.nearPlane, camera.farPlane, camera.fieldOfView};
}

}  // namespace

// Without a camera the output is left untouched, so callers should give it a value beforehand.
// PickWorldPoint behaves the same way.
void CRenderer::ScreenToWorldAtDepth(Vec3& out, const Vec3& screen, float depth) const {
    if (camera)
        ::ScreenToWorldAtDepth(out, PickCameraOf(*camera), screen, depth);
}

void CRenderer::PickWorldPoint(Vec3& out, const Vec3& screen) const {
    if (camera)
        ::PickWorldPoint(out, PickCameraOf(*camera), screen);
}

// Also false when there is no camera, in which case the output is not written.
bool CRenderer::WorldToScreen(Vec3& out, const Vec3& world) const {
    return camera && ::WorldToScreen(out, PickCameraOf(*camera), world);
}

// Sets up a flat view centred on the origin, 1000 units high at every resolution and 1000 times
// the aspect ratio wide. At 1280 x 720 x runs from about -889 to 889. It replaces both view and
// projection, so world drawing afterwards must set its own again.
void CRenderer::SetOverlayCamera() {
    const float a = float(screenWidth) / float(screenHeight);
    const Matrix4 identity = MatrixIdentity();
    const Matrix4 ortho = MatrixOrthoOffCenterLH(-500.0f * a, 500.0f * a, -500.0f, 500.0f, -100.0f, 100.0f);
    viewEye = Vec3{};
    device->SetTransform(GfxTransform::View, identity.m);
    device->SetTransform(GfxTransform::Projection, ortho.m);
}

void CRenderer::SetFogStates() {
    if (fogEnabled) {
        device->SetRenderState(GfxRenderState::FogEnable, 1);
        device->SetRenderState(GfxRenderState::FogTableMode, kGfxFogLinear);
        device->SetRenderState(GfxRenderState::FogColor, fogColour);
        // Render states are 32-bit integers, so the float's bit pattern is passed rather than a
        // converted number: 1.0 goes in as 0x3F800000.
        device->SetRenderState(GfxRenderState::FogStart, GfxFloatBits(fogStart));
        device->SetRenderState(GfxRenderState::FogEnd, GfxFloatBits(fogEnd));
        device->SetRenderState(GfxRenderState::RangeFogEnable, 0);
    } else {
        device->SetRenderState(GfxRenderState::FogEnable, 0);
    }
}

// Takes ownership but only queues the mesh, since a frame may still be in progress. Hand a mesh
// over once and do not use it afterwards; null is ignored.
void CRenderer::ReleaseMesh(CRenderMesh* mesh) {
    if (mesh)
        releaseMeshes->Add(mesh);
}

void CRenderer::DeleteReleasedMeshes() {
    // A mesh's destructor leaves the mesh list, not the release list.
    for (int32_t i = 0; i < releaseMeshes->GetCount(); i++)
        delete releaseMeshes->Get<CRenderMesh>(i);
    releaseMeshes->RemoveAll();
}

// Reads the camera without a check, so one must exist; RenderFrame tests for it first.
void CRenderer::BuildDrawLists(NX_CPtrArray& objects) { BuildDrawLists(objects, camera->eye); }

// Tests a sphere against the view volume by measuring its centre along the camera's side, up and
// forward axes. True means surely outside; every doubtful case, such as a degenerate camera, gives
// false so that the caller goes on to draw.
bool CRenderer::SphereOutOfView(const CCamera& view, const Vec3& centre, float radius) const {
    // The axes MatrixLookAtLH builds, in doubles: the answer is only ever
    // "out" with room to spare, never a near call.
    auto dot = [](const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    const double forward[3] = {double(view.lookAt.x) - view.eye.x, double(view.lookAt.y) - view.eye.y,
                               double(view.lookAt.z) - view.eye.z};
    const double up[3] = {view.up.x, view.up.y, view.up.z};
    double side[3] = {up[1] * forward[2] - up[2] * forward[1], up[2] * forward[0] - up[0] * forward[2],
                      up[0] * forward[1] - up[1] * forward[0]};
    const double forwardLength = std::sqrt(dot(forward, forward)), sideLength = std::sqrt(dot(side, side));
    // Written as a negated test so that NaN also lands here. The side length is zero when the up
    // vector is parallel to the view direction.
    if (!(forwardLength > 0.0 && sideLength > 0.0 && screenWidth > 0 && screenHeight > 0 && radius >= 0.0f))
        return false;
    const double z[3] = {forward[0] / forwardLength, forward[1] / forwardLength, forward[2] / forwardLength};
    const double x[3] = {side[0] / sideLength, side[1] / sideLength, side[2] / sideLength};
    const double y[3] = {z[1] * x[2] - z[2] * x[1], z[2] * x[0] - z[0] * x[2], z[0] * x[1] - z[1] * x[0]};
    const double d[3] = {double(centre.x) - view.eye.x, double(centre.y) - view.eye.y,
                         double(centre.z) - view.eye.z};
    const double across = dot(d, x), upward = dot(d, y), depth = dot(d, z);
    // Half the vertical angle gives the half height of the view per unit of depth; the aspect
    // ratio turns that into the half width.
    const double tanY = std::tan(double(view.fieldOfView) * 0.5);
    const double tanX = tanY * double(screenWidth) / double(screenHeight);
    if (!std::isfinite(across) || !std::isfinite(upward) || !std::isfinite(depth) || !(tanY > 0.0))
        return false;
    // With a 90 degree view on a square screen both tangents are 1. For radius 1 at depth 10, a
    // centre 12 to the side gives 12 - 10 = 2, above 1.414, so it is out; at 11 the result is 1
    // and it stays in.
    const double r = radius;
    // Distances to the side planes through the eye, scaled by their normals' lengths.
    return depth < double(view.nearPlane) - r || depth > double(view.farPlane) + r ||
           std::fabs(across) - depth * tanX > r * std::sqrt(1.0 + tanX * tanX) ||
           std::fabs(upward) - depth * tanY > r * std::sqrt(1.0 + tanY * tanY);
}

// Rebuilds the three lists from nothing, then sorts them. Objects beyond a list's capacity are
// left out of the frame. The lists hold plain pointers, so the objects must live until drawing is
// done.
void CRenderer::BuildDrawLists(NX_CPtrArray& objects, const Vec3& eye) {
    opaqueCount = sortedCount = overlayCount = 0;
    for (int32_t i = 0; i < objects.GetCount(); i++) {
        CGraphicObject* object = objects.Get<CGraphicObject>(i);
        // An object without a mesh has nothing to draw (and no depth flag to read).
        if (!object->visible || !object->mesh)
            continue;
        if (object->overlay) {
            // Negated, so a higher layer gets a smaller key: layer 3 becomes -3.
            object->sortKey = -object->layer;
            if (overlayCount < kDrawListCapacity)
                overlayList[overlayCount++] = object;
            continue;
        }
        const Vec3& p = object->position;
        // Only x and y count, so height never culls an object. Offsets of 1000 and 700 give
        // 1,490,000, over the limit; 1000 and 600 give 1,360,000 and stay.
        if (object->distanceCull == 1) {
            const float dx = p.x - eye.x;
            const float dy = p.y - eye.y;
            if (dx * dx + dy * dy > kCullDistanceSquared)
                continue;
        }
        // Depth-writing meshes need no sort key, as the opaque list is ordered by texture. In
        // layer-only mode they skip this list and are sorted by layer with the rest.
        if (object->mesh->depthWrite && sortMode != kSortByLayerOnly) {
            if (opaqueCount < kDrawListCapacity)
                opaqueList[opaqueCount++] = object;
            continue;
        }
        switch (sortMode) {
        case kSortByDistance: {
            const float dx = p.x - eye.x, dy = p.y - eye.y, dz = p.z - eye.z;
            // The squared distance sorts in the same order as the distance itself: offsets 3, 4
            // and 12 give 169 for a distance of 13.
            object->sortKey = dx * dx + dy * dy + dz * dz;
            break;
        }
        case kSortByLayer:
        case kSortByLayerOnly: object->sortKey = -object->layer; break;
        case kSortByDepth: object->sortKey = p.z; break;
        default: break;
        }
        if (sortedCount < kDrawListCapacity)
            sortedList[sortedCount++] = object;
    }
    SortDrawLists();
}

// Each list has its own comparison, and the one for sortedList must match the key BuildDrawLists
// stored under the same sortMode. In a mode not named here that list keeps the order of the object
// list.
void CRenderer::SortDrawLists() {
    SortDrawList(opaqueList, opaqueCount, sortScratch, DrawsBeforeByTexture);
    if (sortMode == kSortByDistance || sortMode == kSortByDepth)
        SortDrawList(sortedList, sortedCount, sortScratch, DrawsBeforeByKey);
    else if (sortMode == kSortByLayer || sortMode == kSortByLayerOnly)
        SortDrawList(sortedList, sortedCount, sortScratch, DrawsBeforeByLayerKey);
    SortDrawList(overlayList, overlayCount, sortScratch, DrawsBeforeByLayer);
}

// Stands in for a frame that cannot be drawn: animations still step forward, and queued meshes can
// still be deleted, so they do not pile up while the device is lost.
void CRenderer::SkipFrame(uint8_t freeMeshes) {
    if (engine.objectList)
        for (int32_t i = 0; i < engine.objectList->GetCount(); i++)
            engine.objectList->Get<CGraphicObject>(i)->AdvanceAnimation();
    if (freeMeshes) {
        WaitPresentIdle();
        DeleteReleasedMeshes();
    }
}

// Draws one full frame. Lists, lights and vertex data are prepared before BeginScene; inside the
// scene come background, groups, opaque, sorted and overlay objects, in that order.
void CRenderer::RenderFrame() {
    WaitPresentIdle();
    // The order matters: the device pointer is tested before CheckDevice uses it, and CheckDevice
    // may itself recover a lost device so that this frame can go ahead.
    if (!device || !CheckDevice() || !ready || !camera || !engine.objectList) {
        SkipFrame(1);
        return;
    }
    ProfileMark(2);

    // Runs before the lists are built and the batches uploaded, so what the callback changes can
    // still appear in this frame.
    if (drawBotEyes)
        drawBotEyes(drawBotEyesContext);

    BuildDrawLists(*engine.objectList);
    ProfileMarkEnd(2);
    ProfileMark(3);
    UpdateGroupVisibility();

    for (int32_t i = 0; i < lights->GetCount(); i++)
        lights->Get<NX_CLight>(i)->Apply();
    for (int32_t i = 0; i < vertexBatches->GetCount(); i++) {
        CVertexBatch* batch = vertexBatches->Get<CVertexBatch>(i);
        // Left empty while out of view; the camera may have moved since.
        if (batch->HasLateFill() && !SphereOutOfView(*camera, batch->lateCentre, batch->lateRadius))
            batch->RunLateFill();
        batch->Upload();
    }
    // The present thread has been idle since the top of the frame, so no wait is needed here.
    DeleteReleasedMeshes();
    // The index moves on only when an entry stays; after a removal another entry may have taken
    // this slot and must be looked at too.
    for (int32_t i = 0; i < changedCopies->GetCount();) {
        CRenderMesh* mesh = changedCopies->Get<CRenderMesh>(i);
        mesh->SyncCopy();
        if (mesh->copyDirty)
            i++;  // its buffer could not take it: again next frame
        else
            changedCopies->RemoveAtUnordered(i);
    }
    ProfileMarkEnd(3);
    ProfileMark(4);

    device->Clear(kGfxClearTarget | kGfxClearZBuffer, clearColour, 1.0f);
    device->BeginScene();

    if (background) {
        SetOverlayCamera();
        const float a = float(screenWidth) / float(screenHeight);
        // 1000 times the aspect ratio is the full width of the overlay view, about 1778 at 1280 x
        // 720.
        background->scale = {1000.0f * a, 1000.0f * a, 1.0f};
        background->Draw();
        // Clears depth again so that the background cannot hide any of the world.
        device->Clear(kGfxClearZBuffer, clearColour, 1.0f);
    }

    // Needed even if the camera has not moved, because the overlay camera replaced both matrices
    // for the background or at the end of the last frame.
    SetProjection(*camera);
    UpdateViewMatrix(*camera);
    SetFogStates();

    DrawGroups();
    device->SetRenderState(GfxRenderState::RangeFogEnable, 0);

    // Outside layer-only mode this fills the depth buffer first, so the sorted objects that follow
    // are tested against the finished solid scene.
    for (int32_t i = 0; i < opaqueCount; i++)
        opaqueList[i]->Draw();
    for (int32_t i = 0; i < sortedCount; i++)
        sortedList[i]->Draw();

    // With depth cleared, overlay objects are not hidden by world objects, however near those are.
    device->Clear(kGfxClearZBuffer, clearColour, 1.0f);
    SetOverlayCamera();
    for (int32_t i = 0; i < overlayCount; i++)
        overlayList[i]->Draw();

    device->EndScene();
    ProfileMarkEnd(4);
    ProfileMark(5);

    const uint32_t now = engine.clock->Milliseconds();
    // A running average in which the new frame weighs a quarter: an average of 16 ms and a frame
    // of 32 ms give 8 + 12 = 20 ms. It is taken before the hand-off, so the present is not part of
    // this sample.
    engine.smoothedFrameMs = 0.25f * float(now - engine.frameStartMs) + 0.75f * engine.smoothedFrameMs;

    HandOffFrame();
    ProfileMarkEnd(5);
}

// Draws a given list instead of the engine's, with no background, groups, light or batch updates.
// A null list still clears and presents. A clearTarget of 0 keeps the colours already in the
// target and clears only depth.
void CRenderer::RenderObjects(CCamera* cameraArg, NX_CPtrArray* objects, uint32_t clearTarget) {
    WaitPresentIdle();
    if (!device || !CheckDevice() || !camera)
        return;
    // The loading thread draws this while the main thread moves the level
    // camera: without a camera of its own the list is culled and sorted from
    // the eye of the view in force, which only drawing sets.
    if (objects)
        BuildDrawLists(*objects, cameraArg ? cameraArg->eye : viewEye);
    else
        opaqueCount = sortedCount = overlayCount = 0;
    // Without a camera the matrices in force are kept. A frame ends with the overlay camera set,
    // so pass a camera whenever a world view is wanted.
    if (cameraArg) {
        SetProjection(*cameraArg);
        UpdateViewMatrix(*cameraArg);
    }
    device->Clear(clearTarget ? kGfxClearTarget | kGfxClearZBuffer : kGfxClearZBuffer, clearColour, 1.0f);
    device->BeginScene();
    for (int32_t i = 0; i < opaqueCount; i++)
        opaqueList[i]->Draw();
    for (int32_t i = 0; i < sortedCount; i++)
        sortedList[i]->Draw();
    device->Clear(kGfxClearZBuffer, clearColour, 1.0f);
    SetOverlayCamera();
    for (int32_t i = 0; i < overlayCount; i++)
        overlayList[i]->Draw();
    device->EndScene();
    HandOffFrame();
}

// Returns 1 when the device can be drawn to. A lost device that cannot be reset yet gives 0, and
// the next frame asks again; once it reports DeviceNotReset, the whole recovery runs here. Call it
// only with the present thread idle, since a reset must not overlap a present.
uint32_t CRenderer::CheckDevice() {
    GfxResult result = device->TestCooperativeLevel();
    if (result == GfxResult::Ok) {
        ready = 1;
        return 1;
    }
    // Logged only on the change from ready to lost, not on each frame while the device stays away.
    if (ready == 1)
        LogMessage("D3D device lost (Alt-Tab)");
    ready = 0;
    if (result != GfxResult::DeviceNotReset)
        return 0;

    LogMessage("Recovering D3D device... (Alt-Tab)");
    // Direct3D 9 refuses a reset while default-pool resources are alive or bound, so everything
    // that holds device memory lets go first.
    for (int32_t i = 0; i < effects->GetCount(); i++)
        if (GfxEffect* effect = effects->Get<CEffect>(i)->effect)
            effect->OnLostDevice();
    device->SetTexture(0, nullptr);
    device->SetRenderTarget(0, nullptr);
    for (int32_t i = 0; i < renderTargets->GetCount(); i++)
        renderTargets->Get<CRenderTarget>(i)->ReleaseDevice();
    for (int32_t i = 0; i < vertexBatches->GetCount(); i++)
        vertexBatches->Get<CVertexBatch>(i)->TakeBackFromDevice();
    for (int32_t i = 0; i < meshes->GetCount(); i++)
        meshes->Get<CRenderMesh>(i)->ReleaseDevice();

    result = device->Reset(presentParams);
    if (result != GfxResult::Ok) {
        // One more try after half a second; if that fails too, the user is told and the game is
        // asked to quit.
        engine.clock->SleepMilliseconds(500);
        result = device->Reset(presentParams);
    }
    if (result != GfxResult::Ok) {
        LogMessagef("D3D device recovery failed (%d)", int(result));
        OsMessageBox("Error", "Could not recover D3D Device.");
        OsPostQuitMessage(0);
        return 0;
    }

    // Runs only after a successful reset, as the new buffers and textures are made on the reset
    // device.
    for (int32_t i = 0; i < meshes->GetCount(); i++)
        meshes->Get<CRenderMesh>(i)->RestoreDevice();
    for (int32_t i = 0; i < vertexBatches->GetCount(); i++)
        vertexBatches->Get<CVertexBatch>(i)->MarkDirty();
    for (int32_t i = 0; i < renderTargets->GetCount(); i++)
        renderTargets->Get<CRenderTarget>(i)->RestoreDevice();
    for (int32_t i = 0; i < effects->GetCount(); i++)
        if (GfxEffect* effect = effects->Get<CEffect>(i)->effect)
            effect->OnResetDevice();

    // A reset returns the device to its default state with lights off, so the slots in use are
    // switched on again.
    for (uint32_t i = 0; i < lightLimit; i++)
        if (lightSlots[i] == 1)
            device->LightEnable(i, true);
    for (int32_t i = 0; i < lights->GetCount(); i++) {
        NX_CLight* light = lights->Get<NX_CLight>(i);
        if (light->slot >= 0)
            light->wanted = 1;
    }

    // The device no longer has the states these caches describe. Left alone, they could make later
    // drawing skip a state it needs.
    blendCache = lightingCache = depthWriteCache = cullingCache = -1;
    currentTexture = nullptr;
    currentVertexFormat = kNoVertexFormat;
    currentEffectId = -1;
    currentEffectVertexShader = 0;
    engine.ResetFrameClock();
    ready = 1;
    LogMessage("...recovered");
    return 1;
}

// Looks for an exact, case-sensitive name among the loaded textures before loading. A failed load
// is not remembered, so asking again for a missing file tries the disk again. This method does not
// itself add the new texture to the list.
CTexture* CRenderer::GetTexture(const char* fileName) {
    if (!fileName)
        return nullptr;
    for (int32_t i = 0; i < textures->GetCount(); i++) {
        CTexture* texture = textures->Get<CTexture>(i);
        if (std::strcmp(texture->name, fileName) == 0)
            return texture;
    }
    CTexture* texture = new CTexture(*this);
    if (texture->Load(fileName))
        return texture;
    delete texture;
    return nullptr;
}

uint32_t CRenderer::GetTriangleCount(const CRenderMesh* mesh) { return mesh ? mesh->triangleCount : 0; }

CRenderMesh* CRenderer::GetAnimationMesh(const CAnimation* animation) { return animation ? animation->mesh : nullptr; }

int32_t CRenderer::GetAnimationFrameCount(const CAnimation* animation) {
    // Zero both for no animation and for one without a frame list, so a caller can loop on the
    // result without checking.
    return animation && animation->frames ? animation->frames->GetCount() : 0;
}

int32_t CRenderer::GetAnimationFramesPerImage(const CAnimation* animation) {
    return animation ? animation->framesPerImage : 0;
}

// The object and its mesh must not be null. The object is published in currentObject only while
// its mesh draws, so code reached from that draw can find it, and it is cleared afterwards so that
// no stale pointer remains.
void CRenderer::DrawObjectMesh(CGraphicObject* object, const Matrix4& worldMatrix) {
    world = worldMatrix;
    device->SetTransform(GfxTransform::World, world.m);
    currentObject = object;
    object->mesh->Draw();
    currentObject = nullptr;
}
