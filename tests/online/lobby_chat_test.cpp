/*
 * Drives lobby chat from AddChatLine, or from raw bytes handed to a store, to the lines a machine
 * holds and draws. SetUp has the host create a lobby, joins the guest by its id and then sets the
 * two teams, so a test starts with both connected. AddChatLine sends chat at once, but the text
 * shows up only when UpdateNetwork takes in the lobby's copy, hence the Pump before most checks;
 * notices go straight into the local list. The raw messages hold a kind byte, a team byte, then
 * the text and usually a terminator.
 */
#include <cstring>
#include <gtest/gtest.h>

#include "online/net_task.h"
#include "platform/os/clock.h"
#include "platform/store/offline/offline_store.h"
#include "tests/support/online_fakes.h"

namespace {

// Two machines in one lobby, on teams 1 and 2.
class LobbyChat : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the world outlives the stores that refer to it,
    // and the stores and clock outlive the interfaces that point at them.
    OfflineStoreWorld world;
    // The guest's name holds a two-byte UTF-8 letter, which the chat shows as a single '*': the
    // lines below read "G*st".
    OfflineStore hostStore{world, 1, "host"}, guestStore{world, 2, "G\xc3\xbc" "st"};
    OsManualClock clock;
    FakeOnlineGame game;
    CNetInterface host{&hostStore, &clock, false}, guest{&guestStore, &clock, false};
    uint64_t lobby = 0;

    void SetUp() override {
        // Only the host gets a game, so chatOpen can be tested on the host alone.
        host.SetGame(&game);
        host.StartupNetwork(false);
        guest.StartupNetwork(false);
        LobbyInfo settings{};
        settings.memberLimit = 4;
        host.StartNetTask(kNetTaskCreateLobby, &settings, sizeof settings);
        Pump();
        // The id can be read only after the Pump above has finished creating the lobby, and the
        // guest's join task needs it.
        lobby = host.GetLobbyInfo()->lobbyId;
        guest.StartNetTask(kNetTaskJoinLobby, &lobby, sizeof lobby);
        Pump(3);
        host.SetLocalTeam(1);
        guest.SetLocalTeam(2);
    }
    void TearDown() override { host.SetGame(nullptr); }
    void Pump(int times = 1) {
        for (int i = 0; i < times; ++i) {
            host.UpdateNetwork(false);
            guest.UpdateNetwork(false);
        }
    }
    // Copies the texts in list order, so front() is the oldest line and back() the newest.
    static std::vector<std::string> Lines(CNetInterface& net) {
        std::vector<std::string> lines;
        for (int32_t i = 0; i < net.GetChatLines()->GetCount(); ++i)
            lines.push_back(net.GetChatLines()->Get<ChatLine>(i)->text);
        return lines;
    }
};

TEST_F(LobbyChat, MessagesComeBackToEveryoneWithTheSendersName) {
    guest.AddChatLine("hello", kChatToEveryone);
    EXPECT_TRUE(Lines(guest).empty()) << "the sender's own line comes with the lobby's echo";
    Pump();
    EXPECT_EQ(Lines(host), (std::vector<std::string>{"G*st: hello"}));
    EXPECT_EQ(Lines(guest), (std::vector<std::string>{"G*st: hello"}));
    // The line carries the sender's team, 2, not the team of the host that received it.
    EXPECT_EQ(host.GetChatLines()->Get<ChatLine>(0)->team, 2);
}

TEST_F(LobbyChat, TeamMessagesReachOnlyTheSendersTeam) {
    guest.AddChatLine("team only", kChatToTeam);
    Pump();
    EXPECT_TRUE(Lines(host).empty());
    EXPECT_EQ(Lines(guest), (std::vector<std::string>{"G*st: team only"}));
}

// The service sends team lines by the team each member published.
TEST_F(LobbyChat, TheLocalTeamIsPublishedAsMemberDataAtEachChangeAndAtJoin) {
    // SetUp sets the teams after its last Pump, so this pass is their first chance to be
    // published.
    Pump();
    EXPECT_EQ(hostStore.GetLobbyMemberData(lobby, 1, "team"), "1");
    EXPECT_EQ(hostStore.GetLobbyMemberData(lobby, 2, "team"), "2");
    guest.SetLocalTeam(3);
    Pump();
    EXPECT_EQ(hostStore.GetLobbyMemberData(lobby, 2, "team"), "3");
    // A team chosen before joining is published by the join.
    OfflineStore lateStore(world, 3, "late");
    CNetInterface late{&lateStore, &clock, false};
    late.StartupNetwork(false);
    late.SetLocalTeam(2);
    late.StartNetTask(kNetTaskJoinLobby, &lobby, sizeof lobby);
    for (int i = 0; i < 3; ++i) {
        late.UpdateNetwork(false);
        Pump();
    }
    EXPECT_EQ(hostStore.GetLobbyMemberData(lobby, 3, "team"), "2");
    late.ShutdownNetwork();
}

TEST_F(LobbyChat, AMessageFromSomeoneOutsideTheLobbyIsFromUnknown) {
    OfflineStore outsider(world, 9, "outsider");
    outsider.Start();
    Pump();
    // The outsider's message reaches the lobby, then the outsider is gone from the member list.
    outsider.JoinLobby(lobby);
    // Kind 0, team 0, then the text. sizeof counts the literal's own terminator too, which makes 6
    // bytes.
    const char message[] = "\0\0boo";
    outsider.SendLobbyChatMessage(lobby, message, sizeof message);
    // He must leave before the Pump: the host then handles the message when its sender is no
    // longer a member.
    outsider.LeaveLobby(lobby);
    Pump();
    EXPECT_EQ(Lines(host).back(), "Unknown: boo");
}

// A joiner's name is asked for as he joins, and his first line can arrive
// before the service answers: the store has no name for him yet (here, none
// at all), and the line is from "Unknown", never ": text".
TEST_F(LobbyChat, AJoinersFirstLineShowsHisNameOrUnknownNeverAnEmptyOne) {
    const struct {
        uint64_t user;
        const char* name;
        const char* line;
    } cases[] = {
        {3, "L\xc3\xa4te", "L*te: hi"},
        {4, "", "Unknown: hi"},
    };
    for (const auto& c : cases) {
        host.ClearChatLines();
        hostStore.unknownNames.insert(c.user);
        OfflineStore joinerStore(world, c.user, c.name);
        CNetInterface joiner{&joinerStore, &clock, false};
        joiner.StartupNetwork(false);
        joiner.StartNetTask(kNetTaskJoinLobby, &lobby, sizeof lobby);
        // Only the joiner is updated here. A Pump would let the host take in the join early, ahead
        // of the line.
        for (int i = 0; i < 3 && joiner.GetLobbyState() != kLobbyJoined; ++i)
            joiner.UpdateNetwork(false);
        ASSERT_EQ(joiner.GetLobbyState(), kLobbyJoined) << c.line;
        // The join and the line reach the host in one pump, the name's answer after them.
        joiner.AddChatLine("hi", kChatToEveryone);
        host.UpdateNetwork(false);
        EXPECT_EQ(Lines(host), (std::vector<std::string>{c.line}));
        joiner.ShutdownNetwork();
        // Lets the others take in his departure before the next joiner arrives.
        Pump();
    }
}

TEST_F(LobbyChat, AMessageIsReadWithinItsSizeWhetherOrNotItEnds) {
    // The first two of the 300 bytes become the header, kind 0 and team 2, leaving 298 letters and
    // no terminator.
    std::string unterminated(300, 'z');
    unterminated[0] = 0;
    unterminated[1] = 2;
    guestStore.SendLobbyChatMessage(lobby, unterminated.data(), int32_t(unterminated.size()));
    Pump();
    // Reading stops at 256 bytes in total: 2 of header and 254 of the 298 letters.
    EXPECT_EQ(Lines(host), (std::vector<std::string>{"G*st: " + std::string(254, 'z')}));
}

// Only kinds 0 and 1 come from members: the notices are the game's own.
TEST_F(LobbyChat, AMembersMessageOfANoticeKindOrUnderThreeBytesIsDropped) {
    // The bytes are kind, team, text and terminator. Three bytes are the least accepted, so {0, 2,
    // 0} shows as a line with empty text while {0, 2} is dropped.
    const struct {
        std::vector<char> bytes;
        bool shown;
    } cases[] = {
        {{0, 2, 'a', 0}, true},
        {{1, 1, 'b', 0}, true},  // to team 1: the host's
        {{2, 1, 'c', 0}, false},
        {{3, 1, 'd', 0}, false},
        {{4, 1, 'e', 0}, false},
        {{0, 2, 0}, true},
        {{0, 2}, false},
        {{0}, false},
    };
    for (const auto& c : cases) {
        host.ClearChatLines();
        guestStore.SendLobbyChatMessage(lobby, c.bytes.data(), int32_t(c.bytes.size()));
        Pump();
        EXPECT_EQ(Lines(host).size(), c.shown ? 1u : 0u) << int(c.bytes[0]) << " of " << c.bytes.size() << " bytes";
    }
}

TEST_F(LobbyChat, LinesBeyondSixtyFourAreDroppedAsTheyComeEvenWhenNothingDraws) {
    for (int i = 0; i < 70; ++i)
        guest.AddChatLine(("line " + std::to_string(i)).c_str(), kChatToEveryone);
    host.AddChatLine("notice", kChatGameNotice);
    Pump();
    const std::vector<std::string> lines = Lines(host);
    ASSERT_EQ(lines.size(), 64u) << "the notice, the oldest, went first";
    EXPECT_EQ(lines.front(), "G*st: line 6");
    EXPECT_EQ(lines.back(), "G*st: line 69");
}

TEST_F(LobbyChat, TextsOfAtMost253CharactersAreSentWithTheirHeaderAndTerminator) {
    // 2 bytes of header, 253 of text and 1 terminator make 256, the largest message sent. One more
    // character would make 257.
    guest.AddChatLine(std::string(253, 'x').c_str(), kChatToEveryone);
    guest.AddChatLine(std::string(254, 'y').c_str(), kChatToEveryone);
    EXPECT_EQ(guestStore.CountCalls("SendLobbyChatMessage " + std::to_string(lobby) + " 256"), 1u);
    // A single call in total shows that the longer text was refused whole, not cut to fit.
    EXPECT_EQ(guestStore.CountCalls("SendLobbyChatMessage"), 1u);
    Pump();
    ASSERT_EQ(Lines(host).size(), 1u);
    EXPECT_EQ(Lines(host)[0].size(), std::string("G*st: ").size() + 253);
}

TEST_F(LobbyChat, NoticesNeedNoLobbyButChatDoes) {
    guest.LeaveLobby();
    // Outside a lobby this line is neither sent nor kept, so the list below holds just the two
    // notices.
    guest.AddChatLine("chat", kChatToEveryone);
    guest.AddChatLine("Time is running out!", kChatGameNotice);
    guest.AddChatLine("Ann left.", kChatPlayerNotice);
    EXPECT_EQ(guestStore.CountCalls("SendLobbyChatMessage"), 0u);
    EXPECT_EQ(Lines(guest), (std::vector<std::string>{"Time is running out!", "Ann left."}));
    EXPECT_EQ(guest.GetChatLines()->Get<ChatLine>(0)->team, 2) << "notices carry the local team";
}

TEST_F(LobbyChat, LinesFadeAfterFiveSecondsUnlessTheChatIsOpenAndTwentyStay) {
    // Even numbers are player notices and odd ones game notices, so the newest, 24, is a player
    // notice and the one printed after it, 23, a game notice.
    for (int i = 0; i < 25; ++i)
        host.AddChatLine(("notice " + std::to_string(i)).c_str(), i % 2 ? kChatGameNotice : kChatPlayerNotice);
    ChatLine* oldest = host.GetChatLines()->Get<ChatLine>(0);
    // Ages count 60 to the second. A line shows in full up to 300, then fades over 180 more until
    // it is gone at 480: at 390, (480 - 390) / 180 leaves half.
    oldest->age = 300 + 90;  // half faded
    host.GetChatLines()->Get<ChatLine>(1)->age = 480;  // gone
    RecordingPrinter printer;
    host.DrawChatLines(printer, 50, 150, 200);
    // The seventh line starts at 150 + 6 * 32 = 342, still short of 350; an eighth would start at
    // 374.
    ASSERT_EQ(printer.prints.size(), 7u) << "lines fill 200 units from y 150 at 32 a line, newest first";
    EXPECT_EQ(printer.prints[0].text, "notice 24");
    EXPECT_FLOAT_EQ(printer.prints[1].y, 182.0f);
    EXPECT_FLOAT_EQ(printer.prints[0].colour[0], 0.3f);   // a player notice: (0.3, 1.0, 1.0)
    EXPECT_FLOAT_EQ(printer.prints[1].colour[0], 0.15f);  // a game notice: (0.15, 0.6, 1.0)
    EXPECT_FLOAT_EQ(printer.prints[1].colour[1], 0.6f);
    // Drawing trims the list from 25 to 20, so notices 0 to 4 are gone.
    EXPECT_EQ(host.GetChatLines()->GetCount(), 20) << "the oldest go after a draw";

    RecordingPrinter all;
    host.ClearChatLines();
    host.AddChatLine("old", kChatGameNotice);
    host.GetChatLines()->Get<ChatLine>(0)->age = 390;
    host.DrawChatLines(all, 50, 150, 200);
    ASSERT_EQ(all.prints.size(), 1u);
    EXPECT_FLOAT_EQ(all.prints[0].colour[3], 0.5f);
    // Far past 480, so with the chat closed this line would not be printed. The same printer
    // collects both draws, which makes this its second print.
    host.GetChatLines()->Get<ChatLine>(0)->age = 1000;
    game.chatOpen = true;
    host.DrawChatLines(all, 50, 150, 200);
    ASSERT_EQ(all.prints.size(), 2u);
    EXPECT_FLOAT_EQ(all.prints[1].colour[3], 1.0f) << "with the chat open every line shows in full";
}

}  // namespace
