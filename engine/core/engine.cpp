#include "engine/core/engine.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/folders.h"
#include "engine/core/loading_thread.h"
#include "engine/core/log.h"
#include "engine/core/ptr_array.h"
#include "engine/core/resource_container.h"
#include "engine/core/settings.h"
#include "engine/core/text.h"
#include "engine/core/user_files.h"
#include "engine/input/input.h"
#include "platform/input/input_device.h"
#include "platform/os/files.h"
#include "platform/os/system.h"

CEngine* g_Engine = nullptr;
uint8_t g_AppActive = 0;

namespace {

void CopyName(char (&target)[256], const char* text) {
    std::snprintf(target, sizeof target, "%s", text ? text : "");
}

// base/level/level/..., made where missing; "" when it cannot be made or
// there is no base, with the folder that failed in failedFolder.
std::string MakeFolderTree(const std::string& base, const std::vector<std::string>& levels, const char* baseVariable,
                           std::string& failedFolder) {
    if (base.empty()) {
        failedFolder = std::string("for the user's files (neither ") + baseVariable + " nor HOME names a folder)";
        return std::string();
    }
    // The known folder may be missing on a fresh system: its parents are made first.
    std::string path = base;
    if (!OsCreateDirectories(path)) {
        failedFolder = path;
        return std::string();
    }
    for (const std::string& level : levels) {
        path += "/" + level;
        if (OsCreateDirectory(path) == OsCreateResult::Failed) {
            failedFolder = path;
            return std::string();
        }
    }
    return path;
}

// The process id a start-up marker names; 0 for none (an empty or damaged marker).
int MarkerProcess(const std::string& marker) {
    std::vector<uint8_t> bytes;
    if (!OsReadFile(marker, bytes) || bytes.empty() || bytes.size() > 10)
        return 0;
    int64_t id = 0;
    for (uint8_t c : bytes) {
        if (c < '0' || c > '9')
            return 0;
        id = id * 10 + (c - '0');
    }
    return id <= INT32_MAX ? int(id) : 0;
}

bool MarkedByAnotherStart(const std::string& marker) {
    const int id = MarkerProcess(marker);
    return id > 0 && id != OsProcessId() && OsProcessRunning(id);
}

// Another game's start-up keeps its own marker.
void DeleteOwnMarker(const std::string& marker) {
    if (!MarkedByAnotherStart(marker))
        OsDeleteFile(marker);
}

// Ends a failed start-up. Only a failed renderer can come from the display
// settings, so only then does the crash marker stay for the next start.
int FailStartup(CEngine& engine, EngineStartFailure failure, const std::string& marker) {
    engine.startFailure = failure;
    HoldSettingsFile(false);
    if (failure != EngineStartFailure::Renderer && !marker.empty())
        DeleteOwnMarker(marker);
    return 0;
}

}  // namespace

CEngine::CEngine(OsClock& engineClock)
    : clock(&engineClock), devices(&DefaultEngineDevices()),
      allocateScratch([](size_t bytes) { return std::malloc(bytes); }) {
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
    engine.startFailure = EngineStartFailure::None;

    engine.renderer = nullptr;
    engine.soundDevice = nullptr;
    engine.input = nullptr;
    engine.physics = nullptr;

    engine.logMutex = OsCreateMutex("LogMutex");
    engine.workerMutex = OsCreateMutex("workerMutex");

    engine.loadingRecord = nullptr;
    engine.scratchA = static_cast<uint8_t*>(engine.allocateScratch(kScratchAreaSize));
    engine.scratchASize = kScratchAreaSize;
    engine.scratchAHalfSize = kScratchAreaSize / 2;
    engine.scratchAHalf = engine.scratchA ? engine.scratchA + engine.scratchAHalfSize : nullptr;
    engine.scratchB = static_cast<uint8_t*>(engine.allocateScratch(kScratchAreaSize));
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
    engine.quitFromOutside = 0;
    engine.restart = 0;
    engine.starts++;
    // "Defaults were written at this start": a restart after a first start
    // would otherwise throw the display the user just chose back to the desktop's.
    g_SettingsWereReset = 0;
    engine.startingUp = 1;
    g_AppActive = 1;
    engine.window = OsGetDesktopWindow();

    engine.objectList = new NX_CPtrArray(5000);

    const std::string maker = ToWide(engine.makerName);
    const std::string product = ToWide(engine.productName);
    std::vector<std::string> userLevels = {maker, product};
    if (userIdText)
        userLevels.push_back(ToWide(userIdText));
    std::string failedFolder;
    const std::string userFolder = MakeFolderTree(OsDocumentsFolder(), userLevels, "XDG_DOCUMENTS_DIR", failedFolder);
    const std::string dataFolder = userFolder.empty() ? std::string()
                                                      : MakeFolderTree(OsLocalAppDataFolder(), {maker, product},
                                                                       "XDG_DATA_HOME", failedFolder);
    if (userFolder.empty() || dataFolder.empty()) {
        // Nothing may be written anywhere else: the log goes to standard error.
        SetEngineFolders("", "");
        char text[1400];
        std::snprintf(text, sizeof text,
                      "The folder %s cannot be created. Please make sure that it can be written and restart %s "
                      "manually.",
                      failedFolder.c_str(), engine.productName);
        OsMessageBox("Error", text);
        return FailStartup(engine, EngineStartFailure::Folders, "");
    }
    SetEngineFolders(userFolder, dataFolder);

    // The log starts before any file of the folders is touched, so the lines
    // about them are kept.
    ClearLogFile();
    LogMessagef("Norvaxel Engine Version %d", kEngineVersion);
    // Space is checked before anything is written (the program's free-space test).
    if (engine.checkFolders && !engine.checkFolders(UserFilePath(""), DataFilePath("")))
        return FailStartup(engine, EngineStartFailure::FolderCheck, "");
    // Everything after this point may use the scratch areas without a check.
    if (!engine.scratchA || !engine.scratchB) {
        LogMessage("Fatal Error: Scratch area allocation failed");
        return FailStartup(engine, EngineStartFailure::Memory, "");
    }

    // Start-up reads "settings.bin" once, however many devices ask for it.
    HoldSettingsFile(true);

    // The marker outlives a start-up that dies before its end, and the next
    // start then falls back to the default display. It names the process
    // that starts: a game starting at this moment on the same folders is
    // no crash, and its marker stays its own.
    const std::string marker = DataFilePath("launched.bin");
    if (!MarkedByAnotherStart(marker)) {
        if (OsFileExists(marker)) {
            LoadSettings(g_Settings);
            ResetDisplaySettings(g_Settings);
            SaveSettings(g_Settings);
        }
        const std::string self = std::to_string(OsProcessId());
        SaveUserFile(marker, self.data(), self.size());
    }

    // "mt.bin" is written only when it is missing or damaged.
    if (!LoadTrigTables())
        WriteTrigTables();

    engine.engineMutex = OsCreateMutex("ENGINEMUTEX");

    engine.renderer = engine.devices->makeRenderer(engine);
    if (uint32_t code = engine.renderer->GetErrorCode()) {
        LogMessagef("D3D initialization error (code %d)", int(code));
        return FailStartup(engine, EngineStartFailure::Renderer, marker);
    }
    engine.soundDevice = engine.devices->makeSoundDevice(engine);
    if (uint32_t code = engine.soundDevice->GetErrorCode()) {
        LogMessagef("DS initialization error (code %d)", int(code));
        return FailStartup(engine, EngineStartFailure::Sound, marker);
    }
    engine.input = engine.devices->makeInput(engine);
    if (uint32_t code = engine.input->GetErrorCode()) {
        LogMessagef("DI initialization error (code %d)", int(code));
        return FailStartup(engine, EngineStartFailure::Input, marker);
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

    HoldSettingsFile(false);
    DeleteOwnMarker(marker);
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
    const bool draw = now < engine.logicDeadline.value || forced;
    // The loading thread draws through the same renderer and device: while one
    // runs, its mutex is held around this frame's drawing (not its wait).
    OsMutex* loading = engine.loadingMutex;
    if (loading)
        OsWaitMutex(loading);
    if (draw)
        engine.renderer->RenderFrame();
    else
        engine.renderer->SkipFrame(0);
    if (loading)
        OsReleaseMutex(loading);
    if (draw) {
        // The renderer resets the frame clock when it recovers its device.
        if (engine.logicDeadline.value == 0)
            engine.logicDeadline.value = clock.PerformanceCounter() + TimerTicks(engine.logicDeadline, 0.005);
        if (!forced)
            clock.WaitUntil(engine.drawingSlot.value);
        engine.drawingSlot.value = clock.PerformanceCounter() + TimerTicks(engine.drawingSlot, kLogicStepSeconds);
    } else {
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
    engine.physics->ReportStep();
    engine.startingUp = 0;

    OsReleaseMutex(engine.engineMutex);
}

void PumpMessages() {
    OsMessage message;
    while (OsPeekMessage(message)) {
        OsTranslateMessage(message);
        OsDispatchMessage(message);
        if ((message.message == kOsMsgQuit || message.message == kOsMsgDestroy) && g_Engine->startingUp == 0)
            g_Engine->quit = g_Engine->quitFromOutside = 1;
    }
    if (OsTerminationAsked() && g_Engine->startingUp == 0)
        g_Engine->quit = g_Engine->quitFromOutside = 1;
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
        ApplyAppActivation(uint32_t(wParam), engine.input);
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
