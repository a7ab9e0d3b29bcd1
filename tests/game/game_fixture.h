#pragma once
// A started engine on recording devices and a manual clock (frames and waits
// pass at once), an online object on the offline store, folders of the test's
// own, and the game object the test makes.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/folders.h"
#include "engine/core/resource_container.h"
#include "editor/edit_mode_link.h"
#include "engine/input/input.h"
#include "game/game.h"
#include "online/net_interface.h"
#include "platform/input/scripted/scripted_input_device.h"
#include "platform/os/clock.h"
#include "platform/store/offline/offline_store.h"
#include "platform/window/window.h"
#include "tests/support/engine_devices.h"
#include "tests/support/temp_dir.h"

class GameTest : public ::testing::Test {
protected:
    // Input through the input object over the scripted device, so that keys,
    // pads and mouse buttons reach the game.
    static inline ScriptedInputDevice* scriptedInput = nullptr;
    static NX_IInput* MakeScriptedInput(CEngine&) { return new CInput(*scriptedInput); }

    void SetUp() override {
        TestDevices().Reset();
        OsClearMessageQueue();
        scriptedInput = &input;
        devices = RecordingDevices();
        engine = new CEngine(clock);
        g_Engine = engine;
        engine->devices = &devices;
        net = std::make_unique<CNetInterface>(&store, &clock, false);
        g_NetInterface = net.get();
    }

    void TearDown() override {
        StopGame();
        if (started)
            EngineShutdown();
        g_NetInterface = nullptr;
        net.reset();
        delete engine;
        g_Engine = nullptr;
        g_FirstStart = 1;
        SetResourceContainerName("");
        scriptedInput = nullptr;
    }

    // Starts the engine; with scripted input the game's actions and the skip
    // keys work.
    void StartEngine(bool withInput = false) {
        if (withInput)
            devices.makeInput = MakeScriptedInput;
        ASSERT_EQ(EngineStartup(nullptr, "Kelto Pardovel", "Halvorigen", "7"), 1);
        started = true;
        net->StartupNetwork(false);
    }

    // The game object, as the program makes it on a first start or after a restart.
    CGame& StartGame(bool firstStart) {
        if (!started)
            StartEngine();
        g_FirstStart = firstStart ? 1 : 0;
        InstallLevelEditor();
        game = new CGame;
        return *game;
    }
    void StopGame() {
        delete game;
        game = nullptr;
    }

    TempDir home;
    ScopedEnv documents{"XDG_DOCUMENTS_DIR", home / "Documents"};
    ScopedEnv data{"XDG_DATA_HOME", home / "data"};
    OsManualClock clock;
    ScriptedInputDevice input;
    CEngineDevices devices{};
    CEngine* engine = nullptr;
    OfflineStoreWorld world;
    OfflineStore store{world, 101, "Tester"};
    std::unique_ptr<CNetInterface> net;
    bool started = false;
    CGame* game = nullptr;
};
