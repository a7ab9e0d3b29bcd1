#include "engine/core/engine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/folders.h"
#include "engine/core/loading_thread.h"
#include "engine/core/log.h"
#include "engine/core/ptr_array.h"
#include "engine/core/resource_container.h"
#include "engine/core/settings.h"
#include "engine/core/text.h"
#include "platform/os/files.h"
#include "platform/os/system.h"

CEngine* g_Engine = nullptr;
uint8_t g_AppActive = 0;

namespace {

void CopyName(char (&target)[256], const char* text) {
    std::snprintf(target, sizeof target, "%s", text ? text : "");
}

// One level of the folder tree; failures are not reported (it may exist).
std::string SubFolder(const std::string& parent, const std::string& name) {
    const std::string path = parent + "/" + name;
    OsCreateDirectory(path);
    return path;
}

}  // namespace

CEngine::CEngine(OsClock& engineClock) : clock(&engineClock), devices(&DefaultEngineDevices()) {
    logicDeadline.value = 0;
    logicDeadline.frequency = OsPerformanceFrequency();
    drawingSlot.value = 0;
    drawingSlot.frequency = OsPerformanceFrequency();
    namedStopwatches = new NX_CPtrArray(16);
    identity = MatrixIdentity();
    axisX = axisY = axisZ = Vec3();
    ready = 0;
    OsTimeBeginPeriod(1);
}

CEngine::~CEngine() {
    for (int32_t i = 0; i < namedStopwatches->GetCount(); i++)
        delete namedStopwatches->Get<CNamedStopwatch>(i);
    delete namedStopwatches;
    if (g_Engine == this)
        g_Engine = nullptr;
}

void CEngine::SetContainerName(const char* name) {
    CopyName(containerName, name);
    SetResourceContainerName(containerName);
}

void CEngine::ResetFrameClock() {
    drawingSlot.value = clock->PerformanceCounter();
    logicDeadline.value = 0;
    droppedDrawings = 0;
}

int EngineStartup(void* instance, const char* productName, const char* makerName, const char* userIdText) {
    CEngine& engine = *g_Engine;

    engine.renderer = nullptr;
    engine.soundDevice = nullptr;
    engine.input = nullptr;
    engine.physics = nullptr;

    engine.logMutex = OsCreateMutex("LogMutex");
    engine.workerMutex = OsCreateMutex("workerMutex");

    engine.loadingRecord = nullptr;
    engine.scratchA = static_cast<uint8_t*>(std::malloc(kScratchAreaSize));
    engine.scratchASize = kScratchAreaSize;
    engine.scratchAHalfSize = kScratchAreaSize / 2;
    engine.scratchAHalf = engine.scratchA ? engine.scratchA + engine.scratchAHalfSize : nullptr;
    engine.scratchB = static_cast<uint8_t*>(std::malloc(kScratchAreaSize));
    engine.scratchBSize = kScratchAreaSize;

    CopyName(engine.productName, productName);
    CopyName(engine.containerName, productName);
    std::strncat(engine.containerName, ".rcf", sizeof engine.containerName - std::strlen(engine.containerName) - 1);
    SetResourceContainerName(engine.containerName);
    CopyName(engine.makerName, makerName);

    engine.windowClass = OsWindowClass();
    engine.windowClass.style = kOsClassDeviceContext;
    engine.windowClass.procedure = EngineWndProc;
    engine.windowClass.instance = instance;
    std::snprintf(engine.windowClass.className, sizeof engine.windowClass.className, "%s", "NXWINDOW");
    OsRegisterWindowClass(engine.windowClass);

    engine.quit = 0;
    engine.restart = 0;
    engine.startingUp = 1;
    g_AppActive = 1;
    engine.window = OsGetDesktopWindow();

    engine.objectList = new NX_CPtrArray(5000);

    // The known folders may be missing on a fresh system; their parents are
    // made first so that the engine's own folders can be.
    const std::string maker = ToWide(engine.makerName);
    const std::string product = ToWide(engine.productName);
    const std::string documents = OsDocumentsFolder();
    OsCreateDirectories(documents);
    std::string userFolder = SubFolder(SubFolder(documents, maker), product);
    if (userIdText)
        userFolder = SubFolder(userFolder, ToWide(userIdText));
    const std::string localData = OsLocalAppDataFolder();
    OsCreateDirectories(localData);
    const std::string dataFolder = SubFolder(SubFolder(localData, maker), product);
    SetEngineFolders(userFolder, dataFolder);

    // The marker outlives a start-up that dies before its end, and the next
    // start then falls back to the default display.
    const std::string marker = DataFilePath("launched.bin");
    if (FILE* file = std::fopen(marker.c_str(), "rb")) {
        std::fclose(file);
        LoadSettings(g_Settings);
        if (g_Settings.backupDisplayWidth == 0 && g_Settings.backupDisplayHeight == 0 &&
            g_Settings.backupDisplayMode == -1) {
            g_Settings.backupDisplayWidth = g_Settings.displayWidth;
            g_Settings.backupDisplayHeight = g_Settings.displayHeight;
            g_Settings.backupDisplayMode = int32_t(g_Settings.displayMode);
        }
        g_Settings.displayWidth = 0;
        g_Settings.displayHeight = 0;
        g_Settings.displayMode = 0;
        SaveSettings(g_Settings);
    } else if (FILE* created = std::fopen(marker.c_str(), "wb")) {
        std::fclose(created);
    }

    WriteTrigTables();
    LoadTrigTables();

    ClearLogFile();
    LogMessagef("Norvaxel Engine Version %d", kEngineVersion);
    // Everything after this point may use the scratch areas without a check.
    if (!engine.scratchA || !engine.scratchB) {
        LogMessage("Fatal Error: Scratch area allocation failed");
        return 0;
    }

    engine.engineMutex = OsCreateMutex("ENGINEMUTEX");

    engine.renderer = engine.devices->makeRenderer(engine);
    if (uint32_t code = engine.renderer->GetErrorCode()) {
        LogMessagef("D3D initialization error (code %d)", int(code));
        return 0;
    }
    engine.soundDevice = engine.devices->makeSoundDevice(engine);
    if (uint32_t code = engine.soundDevice->GetErrorCode()) {
        LogMessagef("DS initialization error (code %d)", int(code));
        return 0;
    }
    engine.input = engine.devices->makeInput(engine);
    if (uint32_t code = engine.input->GetErrorCode()) {
        LogMessagef("DI initialization error (code %d)", int(code));
        return 0;
    }
    engine.physics = engine.devices->makePhysics(engine);

    LoadSettings(g_Settings);
    g_Settings.settingsWord = 3;
    SaveSettings(g_Settings);

    engine.axisX = Vec3{1, 0, 0};
    engine.axisY = Vec3{0, 1, 0};
    engine.axisZ = Vec3{0, 0, 1};
    engine.rendererCacheMesh = nullptr;
    engine.ready = 1;
    engine.ResetFrameClock();
    engine.renderer->AfterStartup();

    OsDeleteFile(marker);
    LogMessage("NX initialized");
    return 1;
}

void EngineShutdown() {
    CEngine& engine = *g_Engine;

    // A loading thread still drawing would outlive the renderer.
    StopLoadingThread();

    if (engine.objectList) {
        while (engine.objectList->GetCount() > 0) {
            const int32_t before = engine.objectList->GetCount();
            DeleteGraphicObject(engine.objectList->Get<CGraphicObject>(0));
            if (engine.objectList->GetCount() == before)
                engine.objectList->RemoveAtUnordered(0);
        }
        delete engine.objectList;
        engine.objectList = nullptr;
    }

    FreeTrigTables();

    delete engine.physics;
    engine.physics = nullptr;
    delete engine.input;
    engine.input = nullptr;
    delete engine.soundDevice;
    engine.soundDevice = nullptr;
    delete engine.renderer;
    engine.renderer = nullptr;

    OsReleaseMutex(engine.engineMutex);
    OsCloseMutex(engine.engineMutex);
    engine.engineMutex = nullptr;

    OsDestroyWindow(engine.window);
    engine.window = nullptr;
    OsUnregisterWindowClass("NXWINDOW", engine.windowClass.instance);
    engine.ready = 0;

    LogMessage("Shutdown complete");

    OsTimeEndPeriod(1);

    OsCloseMutex(engine.logMutex);
    engine.logMutex = nullptr;
    std::free(engine.scratchA);
    engine.scratchA = nullptr;
    engine.scratchASize = 0;
    engine.scratchAHalf = nullptr;
    engine.scratchAHalfSize = 0;
    std::free(engine.scratchB);
    engine.scratchB = nullptr;
    engine.scratchBSize = 0;

    OsReleaseMutex(engine.workerMutex);
    OsCloseMutex(engine.workerMutex);
    engine.workerMutex = nullptr;
}

void EngineFrame() {
    CEngine& engine = *g_Engine;
    engine.frameStartMs = engine.clock->Milliseconds();

    PumpMessages();
    if (engine.quit)
        return;

    OsWaitMutex(engine.engineMutex);

    bool forced = false;
    if (engine.droppedDrawings > 9) {
        engine.droppedDrawings = 0;
        forced = true;
    }
    OsClock& clock = *engine.clock;
    const int64_t step = TimerTicks(engine.logicDeadline, kLogicStepSeconds);
    if (engine.logicDeadline.value == 0)
        engine.logicDeadline.value = clock.PerformanceCounter() + TimerTicks(engine.logicDeadline, 0.005);

    const int64_t now = clock.PerformanceCounter();
    if (now < engine.logicDeadline.value || forced) {
        engine.renderer->RenderFrame();
        // The renderer resets the frame clock when it recovers its device.
        if (engine.logicDeadline.value == 0)
            engine.logicDeadline.value = clock.PerformanceCounter() + TimerTicks(engine.logicDeadline, 0.005);
        if (!forced)
            clock.WaitUntil(engine.drawingSlot.value);
        engine.drawingSlot.value = clock.PerformanceCounter() + TimerTicks(engine.drawingSlot, kLogicStepSeconds);
    } else {
        engine.renderer->SkipFrame(0);
        const int64_t later = clock.PerformanceCounter();
        // More than a second behind: the backlog is given up.
        if (later - engine.logicDeadline.value > TimerTicks(engine.logicDeadline, 1.0))
            engine.logicDeadline.value = later;
        engine.droppedDrawings++;
    }
    engine.logicDeadline.value += step;

    engine.soundDevice->Frame();
    engine.input->Update(g_AppActive);
    engine.physics->Step();
    engine.startingUp = 0;

    OsReleaseMutex(engine.engineMutex);
}

void PumpMessages() {
    OsMessage message;
    while (OsPeekMessage(message)) {
        OsTranslateMessage(message);
        OsDispatchMessage(message);
        if ((message.message == kOsMsgQuit || message.message == kOsMsgDestroy) && g_Engine->startingUp == 0)
            g_Engine->quit = 1;
    }
}

bool CursorHiddenAt(int32_t x, int32_t y, int32_t clientWidth, int32_t clientHeight, uint32_t windowActive) {
    return x >= 0 && x <= clientWidth && y >= 0 && y <= clientHeight && windowActive != 0;
}

int64_t EngineWndProc(OsWindow* window, uint32_t message, uint64_t wParam, int64_t lParam) {
    if (!g_Engine || g_Engine->ready == 0)
        return OsDefWindowProc(window, message, wParam, lParam);
    CEngine& engine = *g_Engine;
    switch (message) {
    case kOsMsgDestroy:
    case kOsMsgQuit:
        OsPostQuitMessage(0);
        return 0;
    case kOsMsgActivateApp:
        if (wParam != 0 && wParam != 1)
            return OsDefWindowProc(window, message, wParam, lParam);
        if (g_Settings.displayMode == 0)
            g_AppActive = uint8_t(wParam);
        else if (engine.input)
            engine.input->SetWindowActive(uint32_t(wParam));
        return 1;
    case kOsMsgSetCursor: {
        int32_t x = 0, y = 0, width = 0, height = 0;
        const bool known = OsGetCursorClientPosition(window, x, y) && OsGetClientSize(window, width, height);
        const uint32_t active = engine.input ? engine.input->GetWindowActive() : 0;
        OsSetCursorVisible(!(known && CursorHiddenAt(x, y, width, height, active)));
        return 1;
    }
    case kOsMsgInput:
        return 1;
    case kOsMsgChar:
        if (engine.input)
            engine.input->AddTextChar(uint8_t(wParam));
        return 0;
    default:
        return OsDefWindowProc(window, message, wParam, lParam);
    }
}
