// The chat line of play: opening, typing, sending to the lobby, cancelling,
// the audience prefix and the width limit.
#include "game/chat_box.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/folders.h"
#include "engine/core/settings.h"
#include "engine/gui/menu.h"
#include "engine/gui/menu_item.h"
#include "engine/input/input.h"
#include "engine/input/input_action.h"
#include "online/net_interface.h"
#include "platform/input/scripted/scripted_input_device.h"
#include "platform/os/clock.h"
#include "platform/store/offline/offline_store.h"
#include "tests/engine/gui/gui_fixture.h"
#include "tests/support/online_fakes.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr uint64_t kLobby = 0x0110000000000001ull;  // the first lobby of a fresh store world
constexpr uint64_t kLocalUser = 101;
constexpr uint8_t kKeyT = 20;   // bound to "chat to all" here
constexpr uint8_t kKeyY = 21;   // bound to "chat to the team"
constexpr uint8_t kBackspace = 8;

// The menu fixture's engine, input and font; the box makes its own menu.
class ChatBoxTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        input->AddAction(27, "Chat", kInputKindKeyboard, kKeyT, kKeyT, 0)->boundCode = kKeyT;
        input->AddAction(28, "Team Chat", kInputKindKeyboard, kKeyY, kKeyY, 0)->boundCode = kKeyY;
        // The local user is in a lobby, so lines to all and to the team go out.
        ASSERT_TRUE(store.Start());
        store.CreateLobby(StoreLobbyType::Private, 4);
        ASSERT_EQ(world.GetLobbyOwnerForTest(kLobby), kLocalUser);
        NetInterfaceProbe::Lobby(net).lobbyId = kLobby;
        NetInterfaceProbe::LobbyState(net) = kLobbyJoined;
        g_NetInterface = &net;
        box = std::make_unique<CChatBox>();
        // Every character half the text size wide, so the width limit can be reached.
        box->menu->desc.style.font = &font;
        box->menu->desc.style.clickSound = &sound;
        box->SetMode(kChatModeAll);
    }
    void TearDown() override {
        box.reset();
        g_NetInterface = nullptr;
        GuiTest::TearDown();
    }

    // One game frame with the character typed in it (0 none).
    void Frame(uint8_t typed = 0) {
        input->Update();
        if (typed != 0)
            input->AddTextChar(typed);
        box->Update();
        input->ClearTypedCharacters();
    }
    void Type(const std::string& text) {
        for (char c : text)
            Frame(uint8_t(c));
    }
    // A key down for one frame and up in the next.
    void Press(uint8_t key) {
        device.SetKey(key, true);
        Frame();
        device.SetKey(key, false);
        Frame();
    }
    struct Line {
        int32_t kind;
        std::string text;
    };
    // The lines sent to the lobby (a kind byte, a team byte, the text).
    std::vector<Line> Sent() {
        std::vector<Line> lines;
        for (int32_t id = 0;; ++id) {
            uint8_t message[512] = {};
            uint64_t sender = 0;
            if (store.GetLobbyChatEntry(kLobby, id, &sender, message, int32_t(sizeof message) - 1) < 2)
                return lines;
            lines.push_back({message[0], reinterpret_cast<const char*>(message + 2)});
        }
    }
    const FakeLabel& Label() const { return *static_cast<const FakeLabel*>(box->inputItem->Label(0)); }

    OsManualClock clock;
    OfflineStoreWorld world;
    OfflineStore store{world, kLocalUser, "Tester"};
    CNetInterface net{&store, &clock, false};
    std::unique_ptr<CChatBox> box;
};

TEST_F(ChatBoxTest, StartsClosedAndEmptyForEveryone) {
    EXPECT_EQ(box->IsOpen(), 0u);
    EXPECT_EQ(box->mode, kChatModeAll);
    EXPECT_STREQ(box->inputText, "");
    EXPECT_EQ(box->inputItem->alpha, 0.0f);
    EXPECT_EQ(box->inputItem->desc.inputSize, uint32_t(kChatTextSize));
}

TEST_F(ChatBoxTest, OpenShowsThePrefixOfTheAudience) {
    struct Case {
        uint32_t mode;
        const char* prefix;
        float green;
    };
    const Case cases[] = {{kChatModeAll, "[All] ", 1.0f}, {kChatModeTeam, "[Team] ", 0.9f}, {7, "", 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        box->Open(c.mode);
        ASSERT_EQ(box->IsOpen(), 1u);
        EXPECT_EQ(box->mode, c.mode);
        EXPECT_STREQ(box->inputItem->desc.text, c.prefix);
        EXPECT_EQ(Label().text, std::string(c.prefix) + " ");
        EXPECT_FLOAT_EQ(Label().colour[1], c.green);
        EXPECT_GT(box->inputItem->alpha, 0.0f);
        box->Close();
        EXPECT_EQ(box->IsOpen(), 0u);
        EXPECT_EQ(box->inputItem->alpha, 0.0f);
    }
}

TEST_F(ChatBoxTest, OpenWhileOpenChangesNothing) {
    box->Open(kChatModeTeam);
    Type("hi");
    box->Open(kChatModeAll);
    EXPECT_EQ(box->mode, kChatModeTeam);
    EXPECT_STREQ(box->inputText, "hi");
    EXPECT_STREQ(box->inputItem->desc.text, "[Team] ");
}

TEST_F(ChatBoxTest, EnterSendsTheLineWithItsAudienceAndEmptiesTheBox) {
    box->Open(kChatModeTeam);
    Type("gg");
    Press(kEnter);
    ASSERT_EQ(Sent().size(), 1u);
    EXPECT_EQ(Sent()[0].kind, kChatToTeam);
    EXPECT_EQ(Sent()[0].text, "gg");
    EXPECT_EQ(box->IsOpen(), 0u);
    EXPECT_STREQ(box->inputText, "");
    EXPECT_STREQ(box->shownText, "");
    EXPECT_STREQ(box->inputItem->desc.text, "");
}

TEST_F(ChatBoxTest, EndingTheLineSendsOnlyConfirmedNonEmptyText) {
    struct Case {
        const char* name;
        const char* typed;
        bool send;  // Send(), else Close()
        size_t sent;
    };
    const Case cases[] = {
        {"confirmed", "hello", true, 1},
        {"confirmed empty", "", true, 0},
        {"cancelled", "hello", false, 0},
        {"cancelled empty", "", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = Sent().size();
        box->Open(kChatModeAll);
        Type(c.typed);
        if (c.send)
            box->Send();
        else
            box->Close();
        ASSERT_EQ(Sent().size(), before + c.sent);
        if (c.sent) {
            EXPECT_EQ(Sent().back().text, c.typed);
            EXPECT_EQ(Sent().back().kind, kChatToEveryone);
        }
        EXPECT_EQ(box->IsOpen(), 0u);
        EXPECT_STREQ(box->inputText, "");
        // Nothing is left to end the line a second time.
        Frame();
        EXPECT_EQ(Sent().size(), before + c.sent);
    }
}

TEST_F(ChatBoxTest, SendAndCloseDoNothingWhileClosed) {
    std::strcpy(box->inputText, "stale");
    box->Send();
    box->Close();
    EXPECT_TRUE(Sent().empty());
    EXPECT_STREQ(box->inputText, "stale");
}

TEST_F(ChatBoxTest, TheOpeningKeyIsNotTyped) {
    device.SetKey(kKeyT, true);
    input->Update();
    box->Open(kChatModeAll);
    input->AddTextChar('t');
    box->Update();
    input->ClearTypedCharacters();
    Frame('t');  // still held: its repeats are not typed either
    device.SetKey(kKeyT, false);
    Frame('a');
    EXPECT_STREQ(box->inputText, "a");
}

TEST_F(ChatBoxTest, ToggleModeSwitchesBetweenAllAndTeam) {
    const uint32_t cases[][2] = {{kChatModeAll, kChatModeTeam}, {kChatModeTeam, kChatModeAll}, {5, kChatModeAll}};
    for (const auto& c : cases) {
        box->SetMode(c[0]);
        box->ToggleMode();
        EXPECT_EQ(box->mode, c[1]) << "from " << c[0];
    }
}

TEST_F(ChatBoxTest, AFullLineTakesNoMoreCharactersAndKeepsEveryTypedOne) {
    box->Open(kChatModeAll);
    // 11.2 units a character in an 832-unit line: the prefix, 63 characters
    // and the reserve of five fill it; the 64th overflows it.
    const std::string fits(63, 'a');
    Type(fits);
    EXPECT_EQ(box->inputItem->desc.inputSize, uint32_t(kChatTextSize));
    Type("b");
    const std::string full = fits + "b";
    EXPECT_STREQ(box->inputText, full.c_str());
    EXPECT_EQ(box->inputItem->desc.inputSize, full.size() + 1);
    Type("cd");
    Frame();
    EXPECT_STREQ(box->inputText, full.c_str()) << "a typed character was cut or a new one taken";

    Frame(kBackspace);
    EXPECT_EQ(std::strlen(box->inputText), full.size() - 1);
    EXPECT_EQ(box->inputItem->desc.inputSize, uint32_t(kChatTextSize));
    Type("e");
    EXPECT_EQ(std::strlen(box->inputText), full.size());
}

TEST_F(ChatBoxTest, AnEndedLineLiftsTheLimitForTheNextOne) {
    box->Open(kChatModeAll);
    Type(std::string(70, 'x'));
    box->Close();
    EXPECT_EQ(box->inputItem->desc.inputSize, uint32_t(kChatTextSize));
}

TEST_F(ChatBoxTest, AReopenKeepsTheLineOpenWithItsTextAndCaretWithoutAClick) {
    box->Open(kChatModeAll);
    EXPECT_EQ(sound.volumes.size(), 1u) << "opening clicks";
    Type("abc");
    Press(kLeft);
    const int32_t caret = box->inputItem->caret;
    box->MarkReopen();
    EXPECT_EQ(box->reopen, 1u);
    Frame();
    EXPECT_EQ(box->reopen, 0u);
    EXPECT_EQ(box->IsOpen(), 1u);
    EXPECT_STREQ(box->inputText, "abc");
    EXPECT_EQ(box->inputItem->caret, caret);
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(sound.volumes.size(), 1u);
    Type("x");
    EXPECT_STREQ(box->inputText, "abxc");
}

TEST_F(ChatBoxTest, MarkReopenIsIgnoredWhileClosed) {
    box->MarkReopen();
    EXPECT_EQ(box->reopen, 0u);
}

}  // namespace
