// The machine's Workshop page as the lobby service serves it: a logged-on
// game asks for its address and gets its user's token, and the page answers
// plain HTTP requests for that user alone.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/files.h"
#include "platform/store/local/local_workshop.h"
#include "platform/store/local/lobby_service.h"
#include "platform/store/local/workshop_page.h"
#include "tests/support/file_bytes.h"
#include "tests/support/lobby_room.h"
#include "tests/support/lobby_service_run.h"
#include "tests/support/temp_dir.h"
#include "tests/support/workshop_items.h"

namespace {

class WorkshopPageService : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(service.Ready());
        owner.Open(folder, 0xA, "alice <a>", &ownerQueue);
        OsCreateDirectories(home / "content");
        OsWriteFile(home / "content/sequence.bin", "seq", 3);
        OsWriteFile(home / "cave.png", "png", 3);
        open = PublishLocalItem(owner, ownerQueue, home / "content", home / "cave.png", "Cave & <i>Co</i>",
                                kStoreVisibilityPublic);
        hidden = PublishLocalItem(owner, ownerQueue, home / "content", home / "cave.png", "Secret",
                                  kStoreVisibilityPrivate);
        ASSERT_NE(open, 0u);
        ASSERT_NE(hidden, 0u);
    }
    static uint16_t PortOf(const std::string& address) { return uint16_t(std::stoul(address.substr(17))); }
    static std::string TokenOf(const std::string& address) { return address.substr(address.find("token=") + 6); }
    uint32_t Subscriptions(uint64_t user) {
        StoreDispatch queue;
        LocalWorkshop store;
        store.Open(folder, user, "", &queue);
        return store.SubscribedCount();
    }

    TempDir home;
    LobbyServiceRun service{home.path(), 60};
    std::string folder = home / "kelto-store/workshop";  // the service's store folder is its data home's
    StoreDispatch ownerQueue;
    LocalWorkshop owner;
    uint64_t open = 0, hidden = 0;
};

TEST_F(WorkshopPageService, AGameGetsItsUsersTokenAndThePageActsForThatUserAlone) {
    RawLobbyClient bob(service.port), carol(service.port);
    ASSERT_TRUE(bob.LogOn(0xB, "bob", 41011));
    ASSERT_TRUE(carol.LogOn(0xC, "carol", 41012));
    const std::string page = bob.AskPage();
    ASSERT_TRUE(IsWorkshopPageAddress(page)) << page;
    EXPECT_EQ(bob.AskPage(), page) << "one token per user, however often asked";
    const std::string other = carol.AskPage();
    ASSERT_TRUE(IsWorkshopPageAddress(other)) << other;
    EXPECT_NE(TokenOf(other), TokenOf(page));
    EXPECT_EQ(PortOf(other), PortOf(page));

    const uint16_t port = PortOf(page);
    const std::string token = TokenOf(page);
    const auto get = [&](const std::string& target) {
        return PageRequest(port, "GET " + target + " HTTP/1.1\r\nHost: x\r\n\r\n");
    };
    const auto post = [&](const std::string& target) {
        return PageRequest(port, "POST " + target + " HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n");
    };
    const std::string list = get("/?token=" + token);
    EXPECT_EQ(list.rfind("HTTP/1.1 200", 0), 0u) << list;
    EXPECT_NE(list.find("Cave &amp; &lt;i&gt;Co&lt;/i&gt;"), std::string::npos) << list;
    EXPECT_NE(list.find("by alice &lt;a&gt;"), std::string::npos) << list;
    EXPECT_EQ(list.find("Secret"), std::string::npos) << "another user's private item";

    const std::string item = "&item=" + std::to_string(open);
    EXPECT_EQ(post("/subscribe?token=" + token + item).rfind("HTTP/1.1 303", 0), 0u);
    EXPECT_EQ(Subscriptions(0xB), 1u) << "bob subscribed through his page";
    EXPECT_EQ(Subscriptions(0xC), 0u) << "carol did not";
    EXPECT_NE(get("/?token=" + token).find(">Unsubscribe<"), std::string::npos);
    EXPECT_NE(get("/?token=" + TokenOf(other)).find(">Subscribe<"), std::string::npos);
    post("/subscribe?token=" + token + "&item=" + std::to_string(hidden));
    EXPECT_EQ(Subscriptions(0xB), 1u) << "a private item is not subscribed through the page";
    post("/unsubscribe?token=" + token + item);
    EXPECT_EQ(Subscriptions(0xB), 0u);
    EXPECT_EQ(post("/subscribe?token=" + std::string(32, '0') + item).rfind("HTTP/1.1 403", 0), 0u);
    EXPECT_EQ(Subscriptions(0xB) + Subscriptions(0xC), 0u) << "a token the service never issued acts for no one";
}

// The page is on this machine's loopback: a game of the machine, from any
// of 127/8, is given its address, and a game elsewhere none (a loopback
// connection cannot come from another host, so the service is driven here
// without its sockets, as a connection from another address reaches it).
TEST(WorkshopPageAddresses, OnlyGamesOfThisMachineAreGivenThePage) {
    const struct {
        const char* name;
        uint32_t address;  // host order
        bool given;
    } cases[] = {
        {"127.0.0.1", 0x7F000001u, true},
        {"127.0.0.2", 0x7F000002u, true},
        {"127.200.3.4", 0x7FC80304u, true},
        {"10.0.0.7", 0x0A000007u, false},
        {"192.0.2.2", 0xC0000202u, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LobbyService service([](const std::string&) {});
        service.SetPageIssuer([](uint64_t user) { return "http://127.0.0.1:1/?token=" + std::to_string(user); });
        const int32_t client = service.Connect(c.address);
        const auto exchange = [&](const LobbyMessage& message) {
            std::vector<uint8_t> bytes;
            WriteLobbyMessage(message, bytes);
            EXPECT_TRUE(service.Receive(client, bytes.data(), bytes.size()));
            service.Pump(0);
            LobbyStreamReader reader;
            const std::vector<uint8_t>& out = *service.Outgoing(client);
            reader.Feed(out.data(), out.size());
            std::vector<LobbyMessage> answers;
            LobbyMessage answer;
            LobbyFault fault;
            while (reader.Next(answer, fault) == LobbyStreamReader::Step::Message)
                answers.push_back(answer);
            service.Sent(client, out.size());
            return answers;
        };
        const LobbyMessage hello = LobbyRoom::Hello(0xE);
        const std::vector<LobbyMessage> challenge = exchange(hello);
        ASSERT_EQ(challenge.size(), 1u);
        exchange(TestLobbyProof(TestLobbyKey(0xE), challenge[0], 0xE, hello.session));
        LobbyMessage query;
        query.kind = LobbyKind::PageQuery;
        const std::vector<LobbyMessage> answers = exchange(query);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].kind, LobbyKind::PageAddress);
        EXPECT_EQ(answers[0].value, c.given ? "http://127.0.0.1:1/?token=14" : "");
    }
}

TEST_F(WorkshopPageService, ThePageIsBoundedAndKeptFromGamesElsewhere) {
    // Any loopback address is this machine's: a game there gets the page.
    RawLobbyClient bob(service.port, "127.0.0.1", "127.0.0.2");
    ASSERT_TRUE(bob.LogOn(0xB, "bob", 41011));
    const std::string page = bob.AskPage();
    ASSERT_TRUE(IsWorkshopPageAddress(page)) << page;
    const uint16_t port = PortOf(page);
    const std::string token = TokenOf(page);

    const std::string big =
        "GET /?token=" + token + " HTTP/1.1\r\nX: " + std::string(kWorkshopPageRequestBytes, 'x') + "\r\n\r\n";
    EXPECT_EQ(PageRequest(port, big).substr(0, 12), "HTTP/1.1 400");
    // A client that connects and says nothing holds the page only until its
    // read bound, and is closed unanswered, as a browser's idle connection is.
    const int silent = PageConnect(port);
    ASSERT_GE(silent, 0);
    EXPECT_EQ(PageRequest(port, "GET /?token=" + token + " HTTP/1.1\r\n\r\n").rfind("HTTP/1.1 200", 0), 0u)
        << "answered after the silent one";
    std::string told;
    char chunk[256];
    pollfd ready{silent, POLLIN, 0};
    bool closed = false;
    while (!closed && poll(&ready, 1, 2 * kWorkshopPageReadMs) > 0) {
        const ssize_t got = recv(silent, chunk, sizeof chunk, 0);
        closed = got <= 0;
        if (got > 0)
            told.append(chunk, size_t(got));
    }
    close(silent);
    EXPECT_TRUE(closed) << "the silent client was let go";
    EXPECT_EQ(told, "") << "and told nothing of a request it never sent";
}

// Forty clients that say nothing and forty that say a byte now and then keep
// no honest request waiting, and the service still ends within a second of its
// signal while they hang on.
TEST_F(WorkshopPageService, SlowAndSilentClientsKeepNoOneWaitingNorTheServiceFromEnding) {
    RawLobbyClient bob(service.port);
    ASSERT_TRUE(bob.LogOn(0xB, "bob", 41011));
    const std::string page = bob.AskPage();
    ASSERT_TRUE(IsWorkshopPageAddress(page)) << page;
    const uint16_t port = PortOf(page);
    const std::string request = "GET /?token=" + TokenOf(page) + " HTTP/1.1\r\n\r\n";
    std::vector<int> hangers;
    for (int i = 0; i < 80; ++i) {
        hangers.push_back(PageConnect(port));
        ASSERT_GE(hangers.back(), 0);
    }
    for (int round = 0; round < 5; ++round) {
        for (size_t i = 40; i < hangers.size(); ++i)
            [[maybe_unused]] const ssize_t sent = send(hangers[i], request.data() + round, 1, MSG_NOSIGNAL);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(PageRequest(port, request).rfind("HTTP/1.1 200", 0), 0u);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << "round " << round;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const auto signalled = std::chrono::steady_clock::now();
    service.process.Signal(SIGTERM);
    EXPECT_EQ(service.process.Wait(5), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(1)) << "ended at once";
    for (int fd : hangers)
        close(fd);
}

// A browser opens connections ahead of the requests it may send, and sends
// on one seconds later: such a request is never answered with a refusal of
// a request it did not send.
TEST_F(WorkshopPageService, AConnectionOpenedAheadOfItsRequestIsServedOrClosedUnanswered) {
    RawLobbyClient bob(service.port);
    ASSERT_TRUE(bob.LogOn(0xB, "bob", 41011));
    const std::string page = bob.AskPage();
    ASSERT_TRUE(IsWorkshopPageAddress(page)) << page;
    const std::string request = "GET /?token=" + TokenOf(page) + " HTTP/1.1\r\n\r\n";
    const int silent = PageConnect(PortOf(page)), late = PageConnect(PortOf(page));
    ASSERT_GE(silent, 0);
    ASSERT_GE(late, 0);
    // The late one starts its request within the time to ask and ends it after
    // that time counted from the connection.
    std::this_thread::sleep_for(std::chrono::milliseconds(kWorkshopPageReadMs * 3 / 4));
    ASSERT_EQ(send(late, request.data(), 4, MSG_NOSIGNAL), 4);
    std::this_thread::sleep_for(std::chrono::milliseconds(kWorkshopPageReadMs / 2));
    [[maybe_unused]] const ssize_t tried = send(silent, request.data(), request.size(), MSG_NOSIGNAL);
    ASSERT_EQ(send(late, request.data() + 4, request.size() - 4, MSG_NOSIGNAL), ssize_t(request.size() - 4));
    // Closed unanswered, or served where the service had not yet closed it.
    const std::string unasked = PageAnswer(silent);
    EXPECT_TRUE(unasked.empty() || unasked.rfind("HTTP/1.1 200", 0) == 0) << unasked.substr(0, 200);
    const std::string served = PageAnswer(late);
    EXPECT_EQ(served.rfind("HTTP/1.1 200", 0), 0u) << served.substr(0, 200);
}

}  // namespace
