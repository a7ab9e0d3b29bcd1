#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "engine/core/folders.h"
#include "engine/core/settings.h"
#include "engine/input/input.h"
#include "platform/input/scripted/scripted_input_device.h"
#include "tests/support/temp_dir.h"

// An input object over the scripted devices, with its user folder in a
// fresh temporary folder.
class InputTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetEngineFolders(dir.path(), dir / "data");
        g_Settings = {};
    }
    void TearDown() override {
        input.reset();  // saves "controls.bin" into the folder, so before it goes
        SetEngineFolders("", "");
    }

    CInput& Start() {
        input = std::make_unique<CInput>(device);
        return *input;
    }
    // One engine frame's poll.
    void Frame(int32_t count = 1) {
        for (int32_t i = 0; i < count; ++i)
            input->Update();
    }
    // Lets the watch thread count now and waits until it has seen the count.
    bool WaitForPadCount(int32_t count) {
        input->WakeDeviceWatch();
        for (int i = 0; i < 400 && input->watch.padCount.load() != count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return input->watch.padCount.load() == count;
    }

    TempDir dir;
    ScriptedInputDevice device;
    std::unique_ptr<CInput> input;  // after the device: goes first
};
