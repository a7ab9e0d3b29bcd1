/*
 * Stands in for the engine's renderer, sound, input and physics devices, and records the calls
 * made on them instead of doing the work. The table from RecordingDevices() gives the engine a
 * factory for each kind of device. The devices those factories make share the one record behind
 * TestDevices(): they append to its call list in call order and take their error codes from it. A
 * test resets the record, sets codes or a frame hook, runs the engine, then reads the record.
 */
#pragma once
#include <atomic>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/devices.h"
#include "engine/core/engine.h"
#include "engine/core/folders.h"

// Devices that record what the engine asks of them, for engine and entry tests.
// TestDevices() is one record per test process; reset it in each test.
struct TestDeviceLog {
    std::vector<std::string> calls;      // "draw", "skip", "sound", "input", "physics", "physics report", "char N"
    // Atomic because the loading thread raises it while another thread may read it.
    std::atomic<int> loadingFrames{0};   // RenderObjects calls (loading thread)
    void* lastLoadingObjects = nullptr;
    uint32_t rendererError = 0;          // error codes the next devices report
    uint32_t soundError = 0;
    uint32_t inputError = 0;
    int live = 0;                        // devices made and not yet deleted
    bool quitWhenMade = false;           // the renderer sets the quit flag when made
    std::function<void()> onFrame;       // called by every drawn or dropped frame (main thread)

    void Reset() {
        calls.clear();
        loadingFrames = 0;
        lastLoadingObjects = nullptr;
        rendererError = soundError = inputError = 0;
        // Reset only once earlier devices are deleted: one that outlives this would take the count
        // to -1 when it goes.
        live = 0;
        quitWhenMade = false;
        // Dropped so that a later test can't call a hook whose captured locals are gone.
        onFrame = nullptr;
    }
};

inline TestDeviceLog& TestDevices();

namespace test_devices {

class RecordingRenderer final : public NX_IRenderer {
public:
    RecordingRenderer() { TestDevices().live++; }
    ~RecordingRenderer() override { TestDevices().live--; }
    // Read from the record at each call, so a code set after the device was made is reported too.
    uint32_t GetErrorCode() const override { return TestDevices().rendererError; }
    void AfterStartup() override {}
    void RenderFrame() override {
        // Recorded before the hook runs, so the hook finds its own frame last in the list.
        TestDevices().calls.push_back("draw");
        if (TestDevices().onFrame)
            TestDevices().onFrame();
    }
    void SkipFrame(uint8_t) override {
        TestDevices().calls.push_back("skip");
        if (TestDevices().onFrame)
            TestDevices().onFrame();
    }
    void RenderObjects(CCamera*, NX_CPtrArray* objects, uint32_t) override {
        // Stored before the count goes up, so a thread that reads the raised count also sees this
        // write.
        TestDevices().lastLoadingObjects = objects;
        TestDevices().loadingFrames++;
    }
};

class RecordingSound final : public NX_ISoundDevice {
public:
    RecordingSound() { TestDevices().live++; }
    ~RecordingSound() override { TestDevices().live--; }
    uint32_t GetErrorCode() const override { return TestDevices().soundError; }
    void Frame() override { TestDevices().calls.push_back("sound"); }
};

class RecordingInput final : public NX_IInput {
public:
    RecordingInput() { TestDevices().live++; }
    ~RecordingInput() override { TestDevices().live--; }
    uint32_t GetErrorCode() const override { return TestDevices().inputError; }
    void Update(uint8_t) override { TestDevices().calls.push_back("input"); }
    // The character is written as its decimal code: 'A' gives "char 65".
    void AddTextChar(uint8_t c) override { TestDevices().calls.push_back("char " + std::to_string(c)); }
    uint32_t GetWindowActive() const override { return windowActive; }
    void SetWindowActive(uint32_t active) override { windowActive = active; }
    // Kept in the device, not the record, so Reset() leaves it alone.
    uint32_t windowActive = 1;
};

class RecordingPhysics final : public NX_IPhysicsEngine {
public:
    RecordingPhysics() { TestDevices().live++; }
    ~RecordingPhysics() override { TestDevices().live--; }
    void Step() override { TestDevices().calls.push_back("physics"); }
    void ReportStep() override { TestDevices().calls.push_back("physics report"); }
    void AddBody(CTransform*) override {}
    void RemoveBody(CTransform*) override {}
    void SetContactCallback(ContactCallback) override {}
};

inline NX_IRenderer* MakeRenderer(CEngine& engine) {
    if (TestDevices().quitWhenMade)
        engine.quit = 1;
    return new RecordingRenderer;
}
inline NX_ISoundDevice* MakeSound(CEngine&) { return new RecordingSound; }
inline NX_IInput* MakeInput(CEngine&) { return new RecordingInput; }
inline NX_IPhysicsEngine* MakePhysics(CEngine&) { return new RecordingPhysics; }

}  // namespace test_devices

inline TestDeviceLog& TestDevices() {
    static TestDeviceLog log;
    return log;
}

inline const CEngineDevices& RecordingDevices() {
    // Filled by position, so the factories must follow the member order of CEngineDevices.
    static const CEngineDevices devices = {test_devices::MakeRenderer, test_devices::MakeSound,
                                           test_devices::MakeInput, test_devices::MakePhysics};
    return devices;
}

inline std::vector<std::string> ReadLogLines() {
    std::vector<std::string> lines;
    std::ifstream in(UserFilePath("log.txt"));
    // Blank lines are kept; a file that can't be opened gives an empty list.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}
