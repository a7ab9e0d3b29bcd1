// The play HUD's menus through the OpenGL back-end in a real window, in the
// built data set's font and boxes: the scoreboard of two teams in the middle,
// the respawn menu's style page at the bottom and an open team chat line at
// the lower left. The frame is read back,
// checked for lit text and frames where each sits, and saved as
// "hud_menus.png" in the build folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/core/resource_container.h"
#include "engine/gui/menu.h"
#include "engine/render/renderer.h"
#include "files/session_info.h"
#include "engine/gui/menu_item.h"
#include "game/chat_box.h"
#include "game/player_list.h"
#include "game/resource_manager.h"
#include "game/respawn_menu.h"
#include "game/scoreboard.h"
#include "platform/gfx/gl/gl_read_back.h"
#include "tests/support/temp_dir.h"
#include "tools/databuild/png_file.h"
#include "tests/window_gl/window_engine.h"

namespace {

constexpr uint32_t kWidth = 640;
constexpr uint32_t kHeight = 360;

// Lit pixels in the rectangle (fractions of the screen, from the top left).
int32_t LitPixels(const std::vector<uint32_t>& frame, float x0, float y0, float x1, float y1) {
    int32_t lit = 0;
    for (uint32_t y = uint32_t(y0 * kHeight); y < uint32_t(y1 * kHeight); ++y)
        for (uint32_t x = uint32_t(x0 * kWidth); x < uint32_t(x1 * kWidth); ++x) {
            const uint32_t p = frame[y * kWidth + x];
            lit += ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) > 120 ? 1 : 0;
        }
    return lit;
}

TEST(HudMenus, TheScoreboardTheRespawnMenuAndTheChatLineAreDrawn) {
    TempDir temp;
    SetResourceContainerName(KELTO_DATA_SET);
    std::memset(GetSessionInfo()->bytes, 0, kLobbyBlockSize);
    {
        WindowEngine window(temp.path(), kWidth, kHeight);
        ASSERT_EQ(window.renderer->GetErrorCode(), 0u);
        auto resources = std::make_unique<CResourceManager>();
        ASSERT_NE(resources->font, nullptr);
        CPlayerList players;
        std::snprintf(players.localRecord->name, sizeof players.localRecord->name, "%s", "Local");
        players.localRecord->teamNumber = 1;
        players.localRecord->counters[kScoreCounter] = 12500;
        CPlayerRecord* other = new CPlayerRecord();
        other->playerId = 1;
        other->teamNumber = 2;
        other->counters[kScoreCounter] = 900;
        std::snprintf(other->name, sizeof other->name, "%s", "Other");
        players.others.Add(other);

        CScoreboard board;
        board.Build();
        board.Show();
        CRespawnMenu respawn;
        respawn.Build();
        respawn.OpenPage(kRespawnPageStyles);
        CChatBox chat;
        chat.Open(kChatModeTeam);
        std::snprintf(chat.inputText, sizeof chat.inputText, "%s", "good game");
        for (int32_t i = 0; i < 12; ++i) {
            board.Update();
            respawn.Update(1.0f);
            chat.Update();
        }
        window.renderer->RenderFrame();
        window.renderer->WaitPresentIdle();
        uint32_t width = 0, height = 0;
        std::vector<uint32_t> frame;
        ASSERT_TRUE(GfxGlReadSurface(window.renderer->device, nullptr, width, height, frame));
        ASSERT_EQ(width, kWidth);
        ASSERT_EQ(height, kHeight);
        EXPECT_TRUE(WritePng(std::string(KELTO_PICTURE_DIR) + "/hud_menus.png", width, height, frame));

        // The board spans the middle; the respawn menu sits in the bottom tenth.
        EXPECT_GT(LitPixels(frame, 0.3f, 0.35f, 0.7f, 0.65f), 200) << "the scoreboard";
        EXPECT_GT(LitPixels(frame, 0.3f, 0.88f, 0.7f, 0.98f), 200) << "the respawn menu";
        EXPECT_GT(LitPixels(frame, 0.0f, 0.85f, 0.25f, 0.98f), 100) << "the chat line";
        EXPECT_LT(LitPixels(frame, 0.0f, 0.0f, 0.15f, 0.3f), 10) << "nothing in the corner";

        respawn.Destroy();
        board.Destroy();
        resources.reset();
    }
    SetResourceContainerName("");
}

}  // namespace
