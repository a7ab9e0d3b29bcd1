#pragma once
// The play fixture with the game's "screen" module, so that the texts the
// game prints can be read back.

#include <memory>
#include <vector>

#include "script/game/script_renderer.h"
#include "tests/game/play_fixture.h"

class ScreenTest : public PlayTest {
protected:
    void SetUp() override {
        PlayTest::SetUp();
        screen = std::make_unique<NX_CScriptRenderer>(&scripts, "screen", nullptr, 0.0f);
        game->scriptRenderer = screen.get();
    }
    void TearDown() override {
        game->scriptRenderer = nullptr;
        screen.reset();
        PlayTest::TearDown();
    }

    // The texts printed since the last call, in print order.
    std::vector<PrintRecord> Printed() {
        std::vector<PrintRecord> records;
        for (int32_t i = 0; i < screen->GetRecordCount(); ++i)
            records.push_back(*screen->GetRecordAt(i));
        screen->ClearShown();
        return records;
    }

    std::unique_ptr<NX_CScriptRenderer> screen;
};
