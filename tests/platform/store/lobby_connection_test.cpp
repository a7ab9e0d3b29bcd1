// Label: threads (the store's connection to the lobby service runs its own thread); ThreadSanitizer runs these tests.
// The local store logged on to a lobby service process of the test's own.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <regex>

#include "platform/store/local/local_store.h"
#include "platform/store/local/lobby_connection.h"
#include "platform/store/local/lobby_service.h"
#include "tests/support/lobby_service_run.h"
#include "tests/support/temp_dir.h"
#include "tests/support/workshop_items.h"

namespace {

// Checks the local store's side of the lobby protocol at three levels. The StoreOnService tests
// run LocalStore against a real service process, the LobbyConnectionMessages tests encode messages
// and hand the bytes straight to LobbyConnection::Consume, and the last test puts a listener that
// talks HTTP where the service should be. Results come back on two paths: events reach a listener
// such as Recorder when the store or the dispatch is pumped, and log lines wait until TakeLogLine
// or TakeNote removes them. So a test pumps before it looks at events, and drains old lines before
// it counts new ones.
class Recorder final : public IStoreEvents {
public:
    std::vector<uint64_t> userChanges;
    std::vector<StoreLobbyJoinRequest> joinRequests;
    std::vector<StoreLobbyDataUpdate> dataUpdates;
    // One tag per recorded event, in order of arrival across the three kinds. The separate vectors
    // cannot show whether a join request came before a user change.
    std::vector<std::string> order;
    void OnUserChange(const StoreUserChange& event) override {
        userChanges.push_back(event.userId);
        order.push_back("user");
    }
    void OnLobbyJoinRequest(const StoreLobbyJoinRequest& event) override {
        joinRequests.push_back(event);
        order.push_back("join");
    }
    void OnLobbyDataUpdate(const StoreLobbyDataUpdate& event) override {
        dataUpdates.push_back(event);
        order.push_back("data");
    }
    void OnLobbyMembersChange(const StoreLobbyMembersChange&) override {}
    void OnSessionRequest(const StoreSessionRequest&) override {}
    void OnLobbyChatMessage(const StoreLobbyChatMessage&) override {}
    void OnSessionFailure(const StoreSessionFailure&) override {}
    void OnItemSubscribed(const StoreItemSubscription&) override {}
    void OnItemUnsubscribed(const StoreItemSubscription&) override {}
    void OnOverlayChange(const StoreOverlayChange&) override {}
};

// Taking a line removes it, so each call returns what was logged since the last one. Tests call it
// once to discard the log-on line and again to count what a later step said.
std::vector<std::string> LogLines(IStore& store) {
    std::vector<std::string> lines;
    for (std::string line; store.TakeLogLine(line);)
        lines.push_back(line);
    return lines;
}

// Pumps every 2 ms until done holds or seconds pass.
template <typename Done>
bool PumpUntil(IStore& store, Done done, double seconds = 10) {
    // The condition is tested right after a pump in the same round, so an event delivered by that
    // pump ends the wait at once.
    return WaitFor(
        [&] {
            store.Pump();
            return done();
        },
        seconds);
}

// The service logs that it saw a store's datagrams before it reports them to
// the store, and that report arrives before the answer to any later request:
// once one is answered, an honest store has said nothing about its datagrams.
void ExpectDatagramsSeenQuietly(IStore& store, const std::string& serviceLog, const std::string& profile) {
    // ASSERT_TRUE returns from this function, not from the test that called it, which is why the
    // function is void.
    ASSERT_TRUE(PumpUntil(store, [&] {
        return ReadText(serviceLog).find("(" + profile + ") sends datagrams from ") != std::string::npos;
    })) << ReadText(serviceLog);
    Recorder events;
    store.SetEventListener(&events);
    // A question about a user nobody has logged on as is the later request whose answer is waited
    // for. The store does not ask about the same unknown user again at once, so a second call of
    // this helper soon after on the same store would stop here with false.
    ASSERT_TRUE(store.RequestUserInformation(4242, true));
    ASSERT_TRUE(PumpUntil(store, [&] { return !events.userChanges.empty(); }));
    // The caller's store outlives this Recorder, so the pointer to it is taken back once the
    // answer has come.
    store.SetEventListener(nullptr);
    for (const std::string& line : LogLines(store))
        EXPECT_EQ(line.find("datagrams"), std::string::npos) << line;
}

// Gives each test its own service process in a fresh directory, and stores that find it through
// the environment. Stores and service share that data directory, so a test can write profile files
// and read the service's log there.
class StoreOnService : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(service.Ready());
        // Set here and not with the other members, because the service has to be ready before its
        // port is put in the environment. A store started earlier would not be pointed at this
        // service.
        port = std::make_unique<ScopedEnv>("KELTO_LOBBY_PORT", std::to_string(service.port));
    }
    // The profile variable is set just while the store is built and started, so one test can hold
    // stores of several profiles side by side. Start returns true even when the log-on is refused;
    // tests ask IsLoggedOn for that.
    std::unique_ptr<LocalStore> StartAs(const char* profile) {
        ScopedEnv name("KELTO_STORE_PROFILE", profile);
        auto store = std::make_unique<LocalStore>();
        EXPECT_TRUE(store->Start());
        return store;
    }
    std::string ServiceLog() { return ReadText(home / "kelto-store/lobby.log"); }

    // Members are built in this order and destroyed in reverse. The directory comes first because
    // the lines below use its path, and it goes last, after the service that writes its log there.
    TempDir home;
    ScopedEnv data{"XDG_DATA_HOME", home.path()};
    ScopedEnv noStart{"KELTO_LOBBY_START", "0"};
    std::unique_ptr<LobbyServiceRun> serviceOwner = std::make_unique<LobbyServiceRun>(home.path(), 30);
    // Refers to what serviceOwner holds, so serviceOwner must be declared first and must not be
    // reset while a test still uses this name.
    LobbyServiceRun& service = *serviceOwner;
    std::unique_ptr<ScopedEnv> port;
};

TEST_F(StoreOnService, AStoreBeginsLoggedOnAndSaysSoOnceInTheGamesLog) {
    auto a = StartAs("a");
    EXPECT_TRUE(a->IsLoggedOn()) << "the start waits for the greeting";
    const std::vector<std::string> lines = LogLines(*a);
    ASSERT_EQ(lines.size(), 1u);
    // rfind with position 0 can match only at the very start, so a result of 0 means the line
    // begins with this text. What follows the bracket is left open.
    EXPECT_EQ(lines[0].rfind("Logged on to the lobby service on port " + std::to_string(service.port) + " as a (", 0),
              0u)
        << lines[0];
    ExpectDatagramsSeenQuietly(*a, home / "kelto-store/lobby.log", "a");
    a->Shutdown();
    EXPECT_FALSE(a->IsLoggedOn());
}

TEST_F(StoreOnService, ASecondProcessOfTheSameProfileStaysLoggedOffAndSaysWhy) {
    auto first = StartAs("a");
    // The first store has to stay alive here, since its log-on is the reason the second is turned
    // away. A temporary would free the profile before the second start.
    auto second = StartAs("a");
    EXPECT_TRUE(first->IsLoggedOn());
    EXPECT_FALSE(second->IsLoggedOn());
    const std::vector<std::string> lines = LogLines(*second);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("another process of user"), std::string::npos) << lines[0];
    second->Pump();
    EXPECT_TRUE(LogLines(*second).empty()) << "said once";
}

TEST_F(StoreOnService, ANameAskedForIsAnsweredLaterWithExactlyOneUserChange) {
    auto a = StartAs("a");
    auto b = StartAs("b");
    Recorder events;
    a->SetEventListener(&events);
    const uint64_t bId = b->GetLocalUserId();
    EXPECT_EQ(a->GetUserName(bId), "Unknown") << "not asked for yet";
    EXPECT_FALSE(a->Transport()->HasPeerPort(bId));
    // The service knows b's port once b's first datagrams reached it.
    const std::string seen = "user " + std::to_string(bId) + " (b) sends datagrams from ";
    // Without this wait HasPeerPort could be false further down merely because the service had no
    // port for b yet, and the check would not show that the address is withheld.
    ASSERT_TRUE(PumpUntil(*b, [&] { return ServiceLog().find(seen) != std::string::npos; })) << ServiceLog();
    EXPECT_TRUE(a->RequestUserInformation(bId, true));
    ASSERT_TRUE(PumpUntil(*a, [&] { return !events.userChanges.empty(); }));
    // Time for a wrongly repeated answer to arrive. Without the pause and the extra pump the
    // comparison with exactly one change could pass too early.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    a->Pump();
    EXPECT_EQ(events.userChanges, std::vector<uint64_t>{bId});
    EXPECT_FALSE(a->RequestUserInformation(bId, true)) << "known now";
    EXPECT_EQ(a->GetUserName(bId), "b");
    EXPECT_EQ(a->GetUserNickname(bId), "");
    EXPECT_FALSE(a->Transport()->HasPeerPort(bId)) << "no lobby in common: the service keeps b's address";
    EXPECT_FALSE(a->RequestUserInformation(a->GetLocalUserId(), true)) << "the local user is always known";

    const uint64_t stranger = 4242;
    events.userChanges.clear();
    // A user the service does not know still brings one change, so a caller waiting for the answer
    // is not left hanging. The false further down has another cause than the one for b: there the
    // name was known, here the question was answered a moment ago.
    EXPECT_TRUE(a->RequestUserInformation(stranger, true));
    ASSERT_TRUE(PumpUntil(*a, [&] { return !events.userChanges.empty(); }));
    EXPECT_EQ(events.userChanges, std::vector<uint64_t>{stranger});
    EXPECT_EQ(a->GetUserName(stranger), "Unknown");
    EXPECT_FALSE(a->RequestUserInformation(stranger, true)) << "not asked again at once";
}

// A Workshop address of the store's site is asked of the service, which
// serves the page (headless, the log names its port instead of opening it);
// an address the page cannot show is refused at once.
TEST_F(StoreOnService, AWorkshopPageIsAskedOfTheServiceAndAnyOtherAddressIsRefused) {
    auto a = StartAs("a");
    // Discards the log-on line, so that the count of one below is about the refused page alone.
    LogLines(*a);
    EXPECT_FALSE(a->OpenOverlayPage("https://elsewhere.example/workshop/browse/"));
    std::vector<std::string> lines = LogLines(*a);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("cannot be shown here; not opened"), std::string::npos) << lines[0];

    // True means no more than that the page was asked for. The line naming the port comes with a
    // later pump, which is why the wait below collects lines as it pumps.
    ASSERT_TRUE(a->OpenOverlayPage(std::string(kWorkshopItemPrefix) + "42"));
    lines.clear();
    ASSERT_TRUE(PumpUntil(*a, [&] {
        for (std::string line; a->TakeLogLine(line);)
            lines.push_back(line);
        return !lines.empty();
    })) << ServiceLog();
    // The match holds iterators into lines[0], so lines must stay unchanged while port is used.
    // This local also hides the fixture's member of the same name.
    const std::smatch port = [&] {
        std::smatch match;
        std::regex_search(lines[0], match, std::regex(R"(served on port (\d+); not opened without a display)"));
        return match;
    }();
    // An empty match means the pattern was not found. Stopping here keeps stoi from being given
    // text that is no number.
    ASSERT_FALSE(port.empty()) << lines[0];
    // The port named is the page's: it answers HTTP, and refuses a request without a token.
    const std::string answer = PageRequest(uint16_t(std::stoi(port[1].str())), "GET / HTTP/1.1\r\n\r\n");
    EXPECT_EQ(answer.rfind("HTTP/1.1 403", 0), 0u) << answer;
}

TEST_F(StoreOnService, AMembersInvitationBecomesAJoinRequestThatLetsTheUserReadThePrivateLobby) {
    auto b = StartAs("b");
    Recorder events;
    b->SetEventListener(&events);
    // A bare protocol client plays the inviting member, so the test can create the lobby and
    // invite with single messages while b is the store under test.
    RawLobbyClient a(service.port);
    ASSERT_TRUE(a.LogOn(71, "a", 40071));
    const uint64_t lobby = a.CreateLobby(uint8_t(StoreLobbyType::Private));
    ASSERT_NE(lobby, 0u);

    // No one speaks for a lobby without being its member.
    EXPECT_EQ(InviteCommand(service.port, "b", lobby, home / "invite-errors.txt"), kLobbyExitRefused);
    // Besides showing that the lobby is unreadable, this round trip comes after the refused
    // command and gives a wrongly forwarded invitation time to arrive before joinRequests is
    // checked.
    ASSERT_TRUE(b->RequestLobbyData(lobby));
    ASSERT_TRUE(PumpUntil(*b, [&] { return !events.dataUpdates.empty(); }));
    EXPECT_EQ(events.dataUpdates[0].success, 0) << "a private lobby reads as none to whoever was not invited";
    EXPECT_TRUE(events.joinRequests.empty());

    EXPECT_EQ(a.Invite(b->GetLocalUserId(), lobby), kStoreOk);
    ASSERT_TRUE(PumpUntil(*b, [&] { return !events.joinRequests.empty(); }));
    EXPECT_EQ(events.joinRequests[0].lobbyId, lobby);
    EXPECT_EQ(events.joinRequests[0].friendId, 71u) << "the member who invited";
    // The same request as before the invitation. The answer changes from success 0 to 1 with
    // nothing but the invitation in between, so b did not have to join to read the lobby.
    ASSERT_TRUE(b->RequestLobbyData(lobby));
    ASSERT_TRUE(PumpUntil(*b, [&] { return events.dataUpdates.size() == 2; }));
    EXPECT_EQ(events.dataUpdates[1].success, 1);
    EXPECT_NE(ServiceLog().find("lobby data of " + std::to_string(lobby) + " asked for by user " +
                                std::to_string(b->GetLocalUserId()) + " (b)"),
              std::string::npos)
        << ServiceLog();
}

TEST_F(StoreOnService, LogOnNeverFlapsWhileTheServiceGoesAndComesBack) {
    auto a = StartAs("a");
    ASSERT_TRUE(a->IsLoggedOn());
    LogLines(*a);
    const uint16_t servicePort = service.port;
    // SIGKILL cannot be caught, so the service gets no chance to say goodbye and the store has to
    // notice the loss from the connection itself.
    service.process.Signal(SIGKILL);
    service.process.Wait(5);
    // Holds the state at the start and then one entry per change. A clean outage gives true,
    // false, true; a single flap on the way back would give true, false, true, false, true and
    // fail the comparison.
    std::vector<bool> seen = {true};
    auto watch = [&] {
        a->Pump();
        if (a->IsLoggedOn() != seen.back())
            seen.push_back(a->IsLoggedOn());
    };
    // The comma runs watch first and then tests the newest entry, so each round pumps once before
    // it decides.
    ASSERT_TRUE(WaitFor([&] { return watch(), !seen.back(); }, 10));
    EXPECT_FALSE(a->RequestUserInformation(99, true)) << "nothing can be asked while logged off";
    EXPECT_FALSE(a->RequestLobbyData(5));
    // Takes the old port again, because the environment still names it, and the same directory as
    // the service that was killed.
    LobbyServiceRun again(home.path(), 30, servicePort, "again");
    ASSERT_TRUE(again.Ready());
    ASSERT_TRUE(WaitFor([&] { return watch(), seen.back(); }, 10));
    // Goes on watching for about 100 ms after the log-on, 50 rounds of 2 ms, to catch a connection
    // that drops again right after it is made.
    for (int i = 0; i < 50; ++i) {
        watch();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(seen, (std::vector<bool>{true, false, true}));
    const std::vector<std::string> lines = LogLines(*a);
    // Two lines for the whole outage: attempts that failed while the service was away must not add
    // lines of their own.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("Logged off from the lobby service: ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("Logged on to the lobby service", 0), 0u) << lines[1];
}

// A profile made elsewhere with another's id has its own key: the service
// knows the first one's, so the copy never logs on as him.
TEST_F(StoreOnService, AProfileWithAnotherUsersIdStaysLoggedOffAndSaysWhy) {
    // The service must have met the real owner first, since it is his log-on that ties the id to a
    // key.
    auto a = StartAs("a");
    ASSERT_TRUE(a->IsLoggedOn());
    const uint64_t id = a->GetLocalUserId();
    // With the owner still logged on, the copy could be refused as a second process of the same
    // user, and the test would not reach the key check.
    a->Shutdown();
    // Writes the id and the name but no key. The stream is a temporary, so the file is closed at
    // the end of this statement, before the store reads it.
    std::ofstream(home / "kelto-store/profiles/copy", std::ios::binary) << "id " << id << "\nname a\n";
    auto copy = StartAs("copy");
    EXPECT_FALSE(copy->IsLoggedOn());
    const std::vector<std::string> lines = LogLines(*copy);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("holds another key for user " + std::to_string(id)), std::string::npos) << lines[0];
    EXPECT_NE(ServiceLog().find("refused user " + std::to_string(id) + " (a): its log-on is not signed"),
              std::string::npos)
        << ServiceLog();
    copy->Shutdown();
    // Shows that the refused attempt did not replace the key the service holds for this id.
    auto again = StartAs("a");
    EXPECT_TRUE(again->IsLoggedOn()) << "the owner still logs on";
}

// The address comes from the environment, else from the profile's line; the
// service of the machine (on KELTO_LOBBY_PORT) is passed over.
TEST_F(StoreOnService, AStoreLogsOnToTheServiceItsAddressNames) {
    TempDir elsewhere;
    LobbyServiceRun network(elsewhere.path(), 30, 0, "network", "127.0.0.2");
    ASSERT_TRUE(network.Ready());
    const std::string address = "127.0.0.2:" + std::to_string(network.port);
    const struct {
        const char* profile;
        bool fromEnvironment;
    } cases[] = {{"viaenv", true}, {"vialine", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile);
        std::ofstream(home / "kelto-store/profiles/" + c.profile, std::ios::binary)
            << "id " << (c.fromEnvironment ? 901 : 902) << "\nname " << c.profile << "\n"
            << (c.fromEnvironment ? std::string("service 127.0.0.1:1\n") : "service " + address + "\n");
        ScopedEnv chosen("KELTO_LOBBY_ADDRESS", c.fromEnvironment ? address : std::string());
        auto store = StartAs(c.profile);
        EXPECT_TRUE(store->IsLoggedOn());
        const std::vector<std::string> lines = LogLines(*store);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("on port " + std::to_string(network.port) + " of 127.0.0.2"), std::string::npos)
            << lines[0];
        // Profile names differ from case to case, so a name found in this log belongs to the store
        // just started and not to the one before.
        EXPECT_NE(ReadText(elsewhere / "kelto-store/lobby.log").find(std::string("(") + c.profile + ")"),
                  std::string::npos);
        EXPECT_EQ(ServiceLog().find(std::string("(") + c.profile + ")"), std::string::npos)
            << "the machine's service never saw it";
        ExpectDatagramsSeenQuietly(*store, elsewhere / "kelto-store/lobby.log", c.profile);
    }
}

TEST(LobbyConnectionMessages, AServiceOfAnotherVersionLeavesTheClientLoggedOffWithALineThatSaysWhy) {
    // The last number is the game's own port. There is no dispatch, as a refusal is reported
    // through the return value and a note rather than as an event.
    LobbyConnection connection({1, 1, "one", 40000}, {}, nullptr, nullptr);
    LobbyMessage refusal;
    refusal.kind = LobbyKind::Refused;
    refusal.reason = uint8_t(LobbyRefusal::Version);
    refusal.version = kLobbyProtocolVersion + 1;
    std::vector<uint8_t> bytes;
    WriteLobbyMessage(refusal, bytes);
    EXPECT_FALSE(connection.Consume(bytes.data(), bytes.size())) << "the connection closes";
    bool state = true;
    // A change is reported when the log-on state flips. This connection was logged off before the
    // refusal and still is, so there is nothing to take.
    EXPECT_FALSE(connection.TakeChange(state)) << "never logged on";
    std::string line;
    ASSERT_TRUE(connection.TakeNote(line));
    EXPECT_EQ(line, "Not logged on: the lobby service speaks protocol version " +
                        std::to_string(kLobbyProtocolVersion + 1) + ", this game version " +
                        std::to_string(kLobbyProtocolVersion));
}

TEST(LobbyConnectionMessages, AJoinRequestAndAnAnswerComeOutOfTheDispatchInTheOrderTheyArrived) {
    StoreDispatch dispatch;
    Recorder events;
    dispatch.SetListener(&events);
    LobbyConnection connection({1, 1, "one", 40000}, {}, &dispatch, nullptr);
    // Takes the place of the greeting exchange, so that AskUser is accepted without a service.
    connection.AssumeGreeted();
    ASSERT_TRUE(connection.AskUser(2));
    // Also true, but it joins the question already open. Both calls together are owed one answer,
    // which is why the two UserInfo messages below yield a single user change.
    EXPECT_TRUE(connection.AskUser(2)) << "still being asked for";
    std::vector<uint8_t> bytes;
    LobbyMessage join;
    join.kind = LobbyKind::JoinRequest;
    join.lobby = 31;
    join.inviter = 2;
    WriteLobbyMessage(join, bytes);
    LobbyMessage info;
    info.kind = LobbyKind::UserInfo;
    info.user = 2;
    info.known = 1;
    info.name = "two";
    WriteLobbyMessage(info, bytes);
    WriteLobbyMessage(info, bytes);  // a second answer owes nothing
    // Both kinds of message go into one buffer, the join request first. Consume takes them in one
    // call and leaves the events in the dispatch, so the listener hears nothing until Pump.
    EXPECT_TRUE(connection.Consume(bytes.data(), bytes.size()));
    EXPECT_TRUE(events.joinRequests.empty()) << "nothing before the pump";
    dispatch.Pump();
    ASSERT_EQ(events.joinRequests.size(), 1u);
    EXPECT_EQ(events.joinRequests[0].friendId, 2u);
    EXPECT_EQ(events.userChanges, std::vector<uint64_t>{2});
    EXPECT_EQ(events.order, (std::vector<std::string>{"join", "user"}));
    std::string name;
    EXPECT_TRUE(connection.KnownName(2, name));
    EXPECT_EQ(name, "two");
}

// The service counts a UDP token only from the address of the game's own link
// to it: a report naming another address, or another port than the game's,
// means the datagrams it counted were not this game's (or a router rewrote
// them), and the game's log says so.
TEST(LobbyConnectionMessages, ADatagramReportNamingAnotherAddressOrPortThanTheGamesIsNoted) {
    // Gives the address in network byte order, as the link address and the report both carry it.
    const auto ip = [](const char* text) {
        in_addr address{};
        inet_pton(AF_INET, text, &address);
        return address.s_addr;
    };
    const struct {
        const char* link;  // "" unknown
        const char* seen;
        uint16_t port;
        const char* note;  // "" none
    } cases[] = {
        {"192.0.2.7", "192.0.2.7", 40000, ""},
        {"192.0.2.7", "198.51.100.9", 40000,
         "The lobby service sees this game's datagrams from 198.51.100.9:40000, not from its address 192.0.2.7"},
        {"192.0.2.7", "192.0.2.7", 40001,
         "The lobby service sees this game's datagrams from 192.0.2.7:40001, not from its port 40000"},
        {"192.0.2.7", "198.51.100.9", 40001,
         "The lobby service sees this game's datagrams from 198.51.100.9:40001, not from its address 192.0.2.7 "
         "and port 40000"},
        // Any of 127/8 is this machine to the service as well.
        {"127.0.0.1", "127.0.0.2", 40000, ""},
        {"127.0.0.1", "192.0.2.7", 40000,
         "The lobby service sees this game's datagrams from 192.0.2.7:40000, not from its address 127.0.0.1"},
        {"", "198.51.100.9", 40000, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.link) + " / " + c.seen + ":" + std::to_string(c.port));
        // A new connection for each case, since a token already reported on would keep a later
        // report silent.
        LobbyConnection connection({1, 1, "one", 40000}, {}, nullptr, nullptr);
        connection.AssumeGreeted();
        // Zero stands for a link address that is not known.
        connection.RecordLinkAddress(*c.link ? ip(c.link) : 0);
        std::vector<uint8_t> bytes;
        LobbyMessage token;
        // The token goes before the reports in the buffer, because a report is judged against a
        // token the connection has been given.
        token.kind = LobbyKind::UdpToken;
        token.nonce[0] = 9;
        WriteLobbyMessage(token, bytes);
        LobbyMessage seen;
        seen.kind = LobbyKind::UdpSeen;
        seen.address = ip(c.seen);
        seen.port = c.port;
        WriteLobbyMessage(seen, bytes);
        WriteLobbyMessage(seen, bytes);  // a second report of the token shown once says nothing more
        EXPECT_TRUE(connection.Consume(bytes.data(), bytes.size())) << "a note, never a closed connection";
        std::vector<std::string> notes;
        // Takes all notes, so a second note for the repeated report would make the vector too long
        // and fail the comparison.
        for (std::string line; connection.TakeNote(line);)
            notes.push_back(line);
        EXPECT_EQ(notes, *c.note ? std::vector<std::string>{c.note} : std::vector<std::string>{});
    }
}

}  // namespace

namespace {

TEST(StoreOnAForeignPort, WhatAnswersWithoutSpeakingTheProtocolIsSaidOnceAndNotHammered) {
    TempDir home;
    ScopedEnv data("XDG_DATA_HOME", home.path());
    ScopedEnv noStart("KELTO_LOBBY_START", "0");
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port is left at zero, so the system picks a free one; getsockname reads it back for the
    // environment variable.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 8), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    ScopedEnv port("KELTO_LOBBY_PORT", std::to_string(ntohs(address.sin_port)));
    // Answers every connection with text of another protocol.
    std::atomic<int> accepted{0};
    std::atomic<bool> stop{false};
    std::thread foreign([&] {
        while (!stop) {
            // Waits 20 ms at a time instead of blocking in accept. Otherwise the thread would not
            // see stop when no one connects, and the join at the end would hang.
            pollfd in{listener, POLLIN, 0};
            if (poll(&in, 1, 20) <= 0)
                continue;
            const int fd = accept(listener, nullptr, nullptr);
            if (fd < 0)
                continue;
            accepted++;
            const char text[] = "HTTP/1.1 400 Bad Request\r\n\r\n";
            // The size less one leaves out the string's closing zero. MSG_NOSIGNAL keeps a peer
            // that has already closed from ending the test process with SIGPIPE.
            [[maybe_unused]] ssize_t sent = send(fd, text, sizeof text - 1, MSG_NOSIGNAL);
            close(fd);
        }
    });
    {
        ScopedEnv profile("KELTO_STORE_PROFILE", "a");
        LocalStore store;
        ASSERT_TRUE(store.Start());
        EXPECT_FALSE(store.IsLoggedOn());
        std::vector<std::string> lines;
        // The condition is never met on purpose, so the store is pumped for the full 1.5 seconds
        // and has time to retry or repeat itself.
        WaitFor([&] {
            store.Pump();
            for (std::string line; store.TakeLogLine(line);)
                lines.push_back(line);
            return false;
        }, 1.5);
        ASSERT_EQ(lines.size(), 1u);
        // A message begins with its length, so the first letters of the HTTP reply are read as a
        // length, and one far over the limit.
        EXPECT_EQ(lines[0], "The lobby service sent a message longer than the limit: connection closed");
        // One connection from the start and at most one more try in the 1.5 seconds. Retrying
        // without a pause would push the count well past two.
        EXPECT_LE(accepted.load(), 2) << "tried again only after a while";
    }
    // The thread has to be finished before the listener is closed, since it polls and accepts on
    // that descriptor until it sees stop.
    stop = true;
    foreign.join();
    close(listener);
}

}  // namespace
