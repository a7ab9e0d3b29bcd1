#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "engine/core/devices.h"
#include "engine/core/object_pool.h"
#include "engine/core/timer.h"
#include "engine/maths/matrix.h"
#include "engine/maths/vector.h"
#include "platform/os/clock.h"
#include "platform/os/sync.h"
#include "platform/window/window.h"

class IInputDevice;
class NX_CPtrArray;
class CGraphicObject;

// Why the last EngineStartup answered 0.
enum class EngineStartFailure : uint8_t {
    None,
    Folders,      // the user or data folder could not be made (reported in a message box)
    FolderCheck,  // the folder check of the program refused (free space)
    Memory,       // a scratch area could not be allocated
    Renderer,     // the only failure a display setting can cause
    Sound,
    Input,
};
class CRenderMesh;
struct LoadingRecord;

// The engine's one central object: window, devices, frame clocks, mutexes,
// scratch areas, the list of every graphic object, and the quit and restart
// flags. Made once per process; EngineStartup and EngineShutdown may run on it
// more than once (a display restart).
class CEngine {
public:
    // Reads the counter frequency from the clock; the clock is the engine's
    // only time source, so tests can drive the pacing by hand.
    explicit CEngine(OsClock& clock = OsSystemClock());
    ~CEngine();
    CEngine(const CEngine&) = delete;
    CEngine& operator=(const CEngine&) = delete;

    // The resource-container file name (at most 255 characters).
    void SetContainerName(const char* name);
    // Register and unregister a graphic object in the object list; defined with
    // the graphic object class, which every constructor and destructor calls.
    void AddGraphicObject(CGraphicObject* object);
    void RemoveGraphicObject(CGraphicObject* object);
    // Drawing slot := now, logic deadline := not set, dropped drawings := 0, so
    // that time spent in long work counts neither as lateness nor as drops.
    void ResetFrameClock();

    OsWindow* window = nullptr;         // the desktop until the renderer opens the game window; none after shutdown
    OsWindowClass windowClass;          // the class "NXWINDOW"
    NX_CPtrArray* objectList = nullptr; // every live CGraphicObject (grow step 5000); null outside start-up..shutdown
    // Where graphic objects made while this engine is g_Engine lie; made by
    // the first of them. Objects may outlive it (their chunks stay).
    std::unique_ptr<CObjectPool> graphicObjectPool;
    CRenderMesh* rendererCacheMesh = nullptr;  // mesh last bound by the renderer; cleared at start-up
    char productName[256] = {};         // "Kelto Pardovel"
    char makerName[256] = {};           // "Halvorigen"
    CTimer logicDeadline;               // when this pass's logic is due; value 0 = not set
    CTimer drawingSlot;                 // earliest time of the next drawn frame
    int32_t droppedDrawings = 0;        // drawings dropped since the last forced one
    uint32_t frameStartMs = 0;          // millisecond clock when the current engine frame began
    float smoothedFrameMs = 0.0f;       // from frame start to the end of drawing, milliseconds, smoothed by the renderer
    uint32_t startingUp = 0;            // 1 from start-up to the end of the first engine frame: quit messages are ignored

    std::thread* loadingThread = nullptr;    // the loading-screen thread; null when none runs
    OsMutex* loadingMutex = nullptr;         // "BLOCKTHREADMUTEX"; null when none runs
    LoadingRecord* loadingRecord = nullptr;  // shared with the loading thread; null when none runs

    uint8_t* scratchA = nullptr;       // 104,857,600 bytes: sphere meshes in its halves, the bitmap font at its start
    uint32_t scratchASize = 0;
    uint8_t* scratchAHalf = nullptr;   // scratchA + half size
    uint32_t scratchAHalfSize = 0;     // 52,428,800
    uint8_t* scratchB = nullptr;       // 104,857,600 bytes: decoded Ogg Vorbis sounds
    uint32_t scratchBSize = 0;

    OsMutex* workerMutex = nullptr;  // "workerMutex": resource extraction
    OsMutex* engineMutex = nullptr;  // "ENGINEMUTEX": held through the paced part of every engine frame
    OsMutex* logMutex = nullptr;     // "LogMutex": log appends

    NX_CPtrArray* namedStopwatches = nullptr;     // CNamedStopwatch records (grow step 16), owned
    CStopwatchEntry stopwatches[kStopwatchCount] = {};

    NX_IRenderer* renderer = nullptr;      // owned; null outside start-up..shutdown
    NX_ISoundDevice* soundDevice = nullptr;
    NX_IInput* input = nullptr;
    NX_IPhysicsEngine* physics = nullptr;

    uint32_t ready = 0;    // 1 between a successful start-up and shutdown; the window procedure works only then
    uint32_t quit = 0;     // the main loop ends
    uint32_t quitFromOutside = 0;  // 1: the quit came from a signal or the window, not from the game's own exit
    uint32_t restart = 0;  // the main loop ends and the engine starts again (display change)
    uint32_t starts = 0;   // EngineStartup runs on this object so far

    // A display restart hands the headless input device and its poll count
    // from the old input object to the new one, so that recorded input goes
    // on where it was instead of starting over; empty otherwise.
    std::unique_ptr<IInputDevice> keptInputDevice;
    int32_t keptPollNumber = -1;

    Matrix4 identity;          // the identity matrix
    Vec3 axisX;                // (1, 0, 0) once started; zero before
    Vec3 axisY;                // (0, 1, 0)
    Vec3 axisZ;                // (0, 0, 1)
    char containerName[256] = {};  // the resource container; product name + ".rcf" until set

    OsClock* clock;                        // time source of the pacing
    const CEngineDevices* devices;         // how start-up makes the devices
    void* (*allocateScratch)(size_t bytes); // makes the scratch areas (malloc; tests make it fail)
    // Called by start-up once both folders exist and before anything is
    // written in them (the program's free-space check gets the folder paths,
    // each ending with a separator); false ends start-up. Null: no check.
    bool (*checkFolders)(const std::string& userFolder, const std::string& dataFolder) = nullptr;
    EngineStartFailure startFailure = EngineStartFailure::None;  // of the last start-up
};

// The engine; set by the program entry after construction, cleared when the
// engine is released.
extern CEngine* g_Engine;
// 1 while the application is active in full-screen mode; read by the input poll.
extern uint8_t g_AppActive;

constexpr uint32_t kScratchAreaSize = 104857600;
constexpr int32_t kEngineVersion = 3;
constexpr double kLogicStepSeconds = 0.016666;

// Starts g_Engine: folders, log, crash marker, tables, mutexes, window and
// devices. 1 on success; 0 when something failed (the reason is in the log,
// the kind in startFailure). A failure other than the renderer's removes the
// crash marker: it cannot come from the display settings.
// userIdText is the local online user's id in decimal, or null.
int EngineStartup(void* instance, const char* productName, const char* makerName, const char* userIdText);
// Releases what EngineStartup made; safe after a start-up that failed part way.
void EngineShutdown();
// One engine frame: messages, pacing, drawing or dropping, input, physics.
void EngineFrame();
// Empties the message queue; a quit or destroy message sets the quit flag
// unless the engine is starting up.
void PumpMessages();
// The window procedure of the class "NXWINDOW".
int64_t EngineWndProc(OsWindow* window, uint32_t message, uint64_t wParam, int64_t lParam);
// The cursor decision of the window procedure: hidden while the pointer is
// inside the client area (edges included) and the input's window-active flag is set.
bool CursorHiddenAt(int32_t x, int32_t y, int32_t clientWidth, int32_t clientHeight, uint32_t windowActive);
// Deletes one object of the object list; its destructor takes it off the list.
// Defined with the graphic object class.
void DeleteGraphicObject(CGraphicObject* object);
