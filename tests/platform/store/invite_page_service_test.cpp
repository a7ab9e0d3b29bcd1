// The lobby service's invite page and terms page: a game's session gets a
// token with its page address, and the page lists the users logged on and
// sends the member's invitation for that session alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/store/local/service_pages.h"
#include "platform/store/local/workshop_page.h"
#include "platform/store/store.h"
#include "tests/support/lobby_attack_moves.h"
#include "tests/support/lobby_service_run.h"
#include "tests/support/temp_dir.h"
#include "tests/support/workshop_items.h"

namespace {

using lobby_attack::ReadUntil;

// A user id of all 64 bits: twenty digits in the page's addresses.
constexpr uint64_t kCarol = 0xFEDCBA9876543210u;

// Starts each test with bob and carol logged on and bob in a private lobby of his own, holding the
// page address and token of his session. Requests go straight to the page's port as raw HTTP, so
// tests can send targets that the page itself would not offer.
class InvitePageService : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed ASSERT in SetUp makes the test body be skipped, so the tests can rely on both
        // clients, the lobby and the token.
        ASSERT_TRUE(service.Ready());
        bob.emplace(service.port);
        carol.emplace(service.port);
        ASSERT_TRUE(bob->LogOn(0xB, "bob", 41011));
        ASSERT_TRUE(carol->LogOn(kCarol, "carol", 41012));
        lobby = bob->CreateLobby(uint8_t(StoreLobbyType::Private));
        ASSERT_NE(lobby, 0u);
        const std::string address = bob->AskPage();
        ASSERT_TRUE(IsWorkshopPageAddress(address)) << address;
        page = InvitePageAddressFor(lobby, address);
        port = uint16_t(std::stoul(address.substr(17)));
        // Takes everything after "token=" (6 characters) to the end, so the token must be the
        // address's last parameter.
        token = address.substr(address.find("token=") + 6);
    }
    std::string Get(const std::string& target) {
        return PageRequest(port, "GET " + target + " HTTP/1.1\r\nHost: x\r\n\r\n");
    }
    // The parameters travel in the target, so the body is empty and its length is given as 0.
    std::string Post(const std::string& target) {
        return PageRequest(port, "POST " + target + " HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n");
    }
    // The page's own target for bob's lobby.
    std::string Here() const { return page.substr(page.find("/invite")); }
    // The address a 303 sends the browser on to.
    static std::string Location(const std::string& answer) {
        // Skips the 10 characters of the header's name and cuts at the line's end. Without the
        // header the result is empty, and CodeOf then gives -1.
        const size_t at = answer.find("Location: ");
        return at == std::string::npos ? std::string() : answer.substr(at + 10, answer.find("\r\n", at) - at - 10);
    }
    // The invitation's code a 303 carries on; -1 without one.
    static int CodeOf(const std::string& answer) {
        const std::string location = Location(answer);
        // The search runs from the back, and atoi reads the digits that follow the 6 characters of
        // "&code=".
        const size_t at = location.rfind("&code=");
        return at == std::string::npos ? -1 : std::atoi(location.c_str() + at + 6);
    }

    // The order matters: the service is given the folder's path, so the folder is built first.
    // Destruction runs backwards, so the clients go before the service and the service before its
    // folder.
    TempDir home;
    LobbyServiceRun service{home.path(), 60};
    std::optional<RawLobbyClient> bob, carol;  // once the service listens
    uint64_t lobby = 0;
    std::string page, token;
    uint16_t port = 0;
};

TEST_F(InvitePageService, AMemberListsTheUsersLoggedOnAndInvitesOneWhoIsAskedToJoin) {
    EXPECT_EQ(page, "http://127.0.0.1:" + std::to_string(port) + "/invite?token=" + token + "&lobby=" +
                        std::to_string(lobby));
    RawLobbyClient dave(service.port);
    // The angle brackets test the escaping, and they also put this name ahead of carol, since '<'
    // sorts before letters. He logs on after carol, so the order checked below cannot come from
    // logon order.
    ASSERT_TRUE(dave.LogOn(0xD, "<dave>", 41013));
    const std::string list = Get(Here());
    ASSERT_EQ(list.rfind("HTTP/1.1 200", 0), 0u) << list;
    EXPECT_NE(list.find("<span class=\"name\">carol</span>"), std::string::npos) << list;
    EXPECT_NE(list.find("&lt;dave&gt;"), std::string::npos) << "names are escaped: " << list;
    EXPECT_EQ(list.find(">bob<"), std::string::npos) << "the member is not offered himself";
    EXPECT_LT(list.find("&lt;dave&gt;"), list.find(">carol<")) << "by name";
    // Inside an HTML attribute the separators are written as &amp;, unlike in the address itself.
    const std::string action = "/invite?token=" + token + "&amp;lobby=" + std::to_string(lobby) + "&amp;user=" +
                               std::to_string(kCarol);
    EXPECT_NE(list.find("action=\"" + action + "\""), std::string::npos) << list;

    const std::string sent = Post(Here() + "&user=" + std::to_string(kCarol));
    ASSERT_EQ(CodeOf(sent), kStoreOk) << sent;
    LobbyMessage heard;
    ASSERT_TRUE(ReadUntil(*carol, LobbyKind::JoinRequest, heard, 5));
    EXPECT_EQ(heard.lobby, lobby);
    EXPECT_EQ(heard.inviter, 0xBu) << "the invitation is bob's";
    // The POST answers with a redirect, so the outcome is read by following it as a browser would.
    const std::string after = Get(Location(sent));
    EXPECT_NE(after.find("Invitation sent to carol."), std::string::npos) << after;
    EXPECT_FALSE(ReadUntil(dave, LobbyKind::JoinRequest, heard, 0.3)) << "dave was not invited";
}

// Whoever holds no token of a member's logged-on session gets nothing from the
// page: no list, and no invitation reaches anyone.
TEST_F(InvitePageService, OnlyTheMembersOwnSessionListsOrInvites) {
    RawLobbyClient dave(service.port);
    ASSERT_TRUE(dave.LogOn(0xD, "dave", 41013));
    const std::string carolsPage = carol->AskPage();
    ASSERT_TRUE(IsWorkshopPageAddress(carolsPage)) << carolsPage;
    // A valid token of a logged-on user who is not in bob's lobby, which separates having a
    // session from being a member.
    const std::string carols = carolsPage.substr(carolsPage.find("token=") + 6);
    const std::string at = "&lobby=" + std::to_string(lobby);
    struct Case {
        const char* what;
        std::string target;
        const char* status;
    };
    // The ids are decimal here: 11 is bob's 0xB, and the 13 added to the posts below is dave's
    // 0xD. Knowing a member's id without his token must not be enough.
    const std::vector<Case> cases = {
        {"no token, bob's id", "/invite?user=11" + at, "HTTP/1.1 403"},
        {"a token never issued", "/invite?token=" + std::string(32, 'a') + at, "HTTP/1.1 403"},
        {"a token cut short", "/invite?token=" + token.substr(0, 31) + at, "HTTP/1.1 403"},
        {"another user's token", "/invite?token=" + carols + at, "HTTP/1.1 403"},
        {"the token on another lobby", "/invite?token=" + token + "&lobby=" + std::to_string(lobby + 1),
         "HTTP/1.1 403"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Get(c.target).substr(0, 12), c.status) << c.what;
        // A refused post may answer in two ways: with the status itself, or with a redirect that
        // carries the not-a-member code. Both count, and the silence on dave's connection
        // afterwards confirms that nothing was sent.
        const std::string posted = Post(c.target + "&user=13");
        EXPECT_TRUE(posted.rfind(c.status, 0) == 0 || CodeOf(posted) == kLobbyCodeNotMember) << c.what << ": " << posted;
    }
    EXPECT_NE(Get("/invite?token=" + carols + at).find("You are not in that lobby."), std::string::npos);
    LobbyMessage heard;
    EXPECT_FALSE(ReadUntil(dave, LobbyKind::JoinRequest, heard, 0.3)) << "no invitation reached dave";

    // Bob's game starts again: the last session's page acts no more, the new one's does.
    bob->Close();
    RawLobbyClient again(service.port);
    ASSERT_TRUE(again.LogOn(0xB, "bob", 41011, 2));
    const uint64_t second = again.CreateLobby(uint8_t(StoreLobbyType::Private));
    ASSERT_NE(second, 0u);
    // Pairs the old token with the new lobby, of which bob is a member. The refusal can then come
    // only from the ended session, not from the lobby.
    const std::string old = "/invite?token=" + token + "&lobby=" + std::to_string(second);
    const std::string stale = Get(old);
    EXPECT_EQ(stale.rfind("HTTP/1.1 403", 0), 0u) << stale;
    EXPECT_NE(stale.find("no longer logged on"), std::string::npos) << stale;
    // The post reports a code of its own for a token whose session is gone, unlike the
    // not-a-member code above.
    EXPECT_EQ(CodeOf(Post(old + "&user=13")), kStoreNotFound);
    EXPECT_FALSE(ReadUntil(dave, LobbyKind::JoinRequest, heard, 0.3)) << "the old page invited no one";
    // The old token is tried before and after this call, so it must be dead both when the new
    // session has no page yet and once it has one.
    const std::string fresh = again.AskPage();
    ASSERT_TRUE(IsWorkshopPageAddress(fresh)) << fresh;
    const std::string renewed = InvitePageAddressFor(second, fresh);
    EXPECT_EQ(Get(renewed.substr(renewed.find("/invite"))).rfind("HTTP/1.1 200", 0), 0u);
    EXPECT_EQ(Get(old).rfind("HTTP/1.1 403", 0), 0u) << "the new token replaced the old";
}

// The list stops at its bound and counts the rest, and invitations from the
// page are charged to the member's budget as any other.
TEST_F(InvitePageService, TheListAndTheInvitationsAreBounded) {
    std::vector<std::unique_ptr<RawLobbyClient>> crowd;
    // Carol is listed too and bob is not, so the list has kInvitePageUsers + 5 candidates and
    // leaves 5 for the closing line.
    const size_t count = kInvitePageUsers + 4;
    for (size_t i = 0; i < count; ++i) {
        crowd.push_back(std::make_unique<RawLobbyClient>(service.port));
        LobbyMessage welcome;
        const uint64_t user = 0x100 + i;
        // Counting from 1000 keeps the names equally long, so their text order is their number
        // order.
        ASSERT_TRUE(crowd.back()->Greet(welcome, user, "u" + std::to_string(1000 + i), uint16_t(42000 + i)));
        ASSERT_EQ(welcome.kind, LobbyKind::Welcome) << i;
    }
    const std::string list = Get(Here());
    ASSERT_EQ(list.rfind("HTTP/1.1 200", 0), 0u) << list.substr(0, 200);
    size_t rows = 0;
    // Counts opening list items, one for each user shown.
    for (size_t at = list.find("<li "); at != std::string::npos; at = list.find("<li ", at + 1))
        ++rows;
    EXPECT_EQ(rows, kInvitePageUsers);
    EXPECT_NE(list.find("And 5 more users logged on."), std::string::npos) << "five of the crowd";
    EXPECT_NE(list.find(">carol<"), std::string::npos) << "the list keeps the first by name, and carol comes before every u1...";

    int sent = 0, refused = 0;
    // Each post names a different user, so the refusals cannot come from a limit on one recipient.
    // Three go through and three are too fast, which accounts for all six.
    for (int i = 0; i < 6; ++i) {
        const int code = CodeOf(Post(Here() + "&user=" + std::to_string(0x100 + i)));
        sent += code == kStoreOk ? 1 : 0;
        refused += code == kLobbyCodeTooFast ? 1 : 0;
    }
    EXPECT_EQ(sent, 3) << "the burst of invitations";
    EXPECT_EQ(refused, 3);
    // The padding alone is as long as the request limit, so with the request line added the whole
    // is over it and is refused, although the target is valid.
    const std::string big = "GET " + Here() + " HTTP/1.1\r\nX: " + std::string(kWorkshopPageRequestBytes, 'x') +
                            "\r\n\r\n";
    EXPECT_EQ(PageRequest(port, big).substr(0, 12), "HTTP/1.1 400");
}

// The request carries no token, and the page can be read but not posted to.
TEST_F(InvitePageService, TheTermsPageIsServedToAnyone) {
    const std::string terms = Get("/terms");
    ASSERT_EQ(terms.rfind("HTTP/1.1 200", 0), 0u) << terms;
    EXPECT_NE(terms.find("<h1>Terms of Kelto Pardovel</h1>"), std::string::npos);
    EXPECT_EQ(Post("/terms").substr(0, 12), "HTTP/1.1 405");
    // The terms address keeps the host and port of the session's page but drops its token, so the
    // token does not end up in a link to a public page.
    EXPECT_EQ(WorkshopPageAddressFor(kWorkshopTermsAddress, "http://127.0.0.1:" + std::to_string(port) + "/?token=" +
                                                                token),
              "http://127.0.0.1:" + std::to_string(port) + "/terms");
}

}  // namespace
