// Label: threads
#include "platform/store/local/workshop_page.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/os/files.h"
#include "platform/store/local/local_workshop.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/workshop_items.h"

namespace {

// Each test gets two stores on one folder, user 0xA who publishes and user 0xB who reads, and a
// page serving that folder on its own port. Declaration order matters: folder is built from home,
// and members are destroyed in reverse, so the page and both stores are gone before the queues and
// the directory they were given.
class WorkshopPageTest : public ::testing::Test {
protected:
    TempDir home;
    std::string folder = home / "workshop";
    StoreDispatch ownerQueue, readerQueue;
    LocalWorkshop owner, reader;
    WorkshopPage page;
    uint64_t open = 0, hidden = 0;
    std::string token;
    Bytes preview = Pattern(3000, 9);

    // The content and preview files are written before Publish names their paths. The token is
    // issued for 0xB, so the page answers as the reader and not as the publisher.
    void SetUp() override {
        owner.Open(folder, 0xA, "alice <a>", &ownerQueue);
        reader.Open(folder, 0xB, "bob", &readerQueue);
        OsCreateDirectories(home / "content");
        OsWriteFile(home / "content/sequence.bin", "seq", 3);
        OsWriteFile(home / "cave.png", preview.data(), preview.size());
        open = Publish("Cave <script>", kStoreVisibilityPublic);
        hidden = Publish("Secret", kStoreVisibilityPrivate);
        std::string error;
        ASSERT_TRUE(page.Start(folder, 0, error)) << error;
        token = page.IssueToken(0xB);
        // The refused-request test relies on this length when it cuts the token to 31 characters
        // and lengthens it to 33.
        ASSERT_EQ(token.size(), 32u);
    }
    uint64_t Publish(const char* title, uint32_t visibility) {
        return PublishLocalItem(owner, ownerQueue, home / "content", home / "cave.png", title, visibility);
    }
    std::string Get(const std::string& target) {
        return PageRequest(page.Port(), "GET " + target + " HTTP/1.1\r\nHost: x\r\n\r\n");
    }
    std::string Post(const std::string& target) {
        return PageRequest(page.Port(), "POST " + target + " HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n");
    }
};

TEST_F(WorkshopPageTest, TheListShowsWhatTheTokensUserMaySeeAndSubscribingReachesTheirStore) {
    ASSERT_NE(open, 0u);
    const std::string list = Get("/?token=" + token);
    // Searching backwards from position 0 can match only at the start, so a result of 0 is a
    // prefix test.
    EXPECT_EQ(list.rfind("HTTP/1.1 200", 0), 0u) << list;
    EXPECT_NE(list.find("Cave &lt;script&gt;"), std::string::npos) << "texts are escaped";
    EXPECT_EQ(list.find("<script>"), std::string::npos);
    EXPECT_NE(list.find("by alice &lt;a&gt;"), std::string::npos);
    EXPECT_EQ(list.find("Secret"), std::string::npos) << "another user's private item";
    EXPECT_NE(list.find(">Subscribe<"), std::string::npos);

    const std::string item = "&item=" + std::to_string(open);
    EXPECT_EQ(Post("/subscribe?token=" + token + item).rfind("HTTP/1.1 303", 0), 0u);
    // The count is read from the store object opened in SetUp, not from the page, so the change
    // must have reached a store that was already open.
    EXPECT_EQ(reader.SubscribedCount(), 1u) << "the user's own subscriptions grew";
    EXPECT_NE(Get("/?token=" + token).find(">Unsubscribe<"), std::string::npos);
    Post("/subscribe?token=" + token + "&item=" + std::to_string(hidden));
    EXPECT_EQ(reader.SubscribedCount(), 1u) << "a private item is not subscribed through the page";

    const std::string image = Get("/preview?token=" + token + item);
    // Stops the test on a short answer, since the next line steps 3000 bytes back from the end and
    // could otherwise land before the start of the string.
    ASSERT_GE(image.size(), preview.size());
    EXPECT_EQ(Bytes(image.end() - ptrdiff_t(preview.size()), image.end()), preview);
    EXPECT_EQ(Get("/preview?token=" + token + "&item=" + std::to_string(hidden)).rfind("HTTP/1.1 404", 0), 0u);

    Post("/unsubscribe?token=" + token + item);
    EXPECT_EQ(reader.SubscribedCount(), 0u);
}

TEST_F(WorkshopPageTest, RequestsWithoutTheirTokenOrOutsideTheRoutesAreRefused) {
    struct Case {
        std::string request;
        const char* status;
    };
    const std::string other = page.IssueToken(0xC);
    // The 403 rows have no token, an unknown one, or the real one with a character too few or too
    // many. The 404 and 405 rows carry the real token, so the path or the method alone refuses
    // them. In the first 400 row the header value is already kWorkshopPageRequestBytes long, which
    // pushes the whole request beyond that size.
    const Case cases[] = {
        {"GET / HTTP/1.1\r\n\r\n", "403"},
        {"GET /?token=0123456789abcdef0123456789abcdef HTTP/1.1\r\n\r\n", "403"},
        {"GET /?token=" + token.substr(0, 31) + " HTTP/1.1\r\n\r\n", "403"},
        {"POST /subscribe?token=" + token + "x&item=" + std::to_string(open) + " HTTP/1.1\r\n\r\n", "403"},
        {"GET /../../etc/passwd?token=" + token + " HTTP/1.1\r\n\r\n", "404"},
        {"GET /subscribe?token=" + token + "&item=" + std::to_string(open) + " HTTP/1.1\r\n\r\n", "404"},
        {"DELETE /?token=" + token + " HTTP/1.1\r\n\r\n", "405"},
        {"GET /?token=" + token + " HTTP/1.1\r\nX: " + std::string(kWorkshopPageRequestBytes, 'x') + "\r\n\r\n",
         "400"},
        {"nonsense\r\n\r\n", "400"},
    };
    for (const Case& c : cases) {
        const std::string answer = PageRequest(page.Port(), c.request);
        // "HTTP/1.1 " is 9 characters and the status 3, which makes the 12 compared.
        EXPECT_EQ(answer.substr(0, 12), std::string("HTTP/1.1 ") + c.status) << c.request.substr(0, 60);
    }
    // Two rows name the open item on /subscribe, so the count would be 1 if either had taken
    // effect.
    EXPECT_EQ(reader.SubscribedCount(), 0u) << "nothing acted for the user";
    EXPECT_NE(Get("/?token=" + other).find("Cave"), std::string::npos) << "each token its own user";
}

TEST(WorkshopPageAddress, OnlyTheStoreSitesWorkshopAddressesAreServed) {
    const std::string page = "http://127.0.0.1:5000/?token=t";
    struct Case {
        std::string store;
        std::string local;
    };
    // An item address is the prefix and a number with nothing after it: 42 becomes the fragment
    // #item42, while trailing markup or a lacking number gives an empty result. The query of a
    // browse address is dropped. The last row has a similar path on another host and is still
    // turned away.
    const Case cases[] = {
        {std::string(kWorkshopBrowsePrefix) + "?appid=731905&requiredtags%5B%5D=Multiplayer", page},
        {std::string(kWorkshopItemPrefix) + "42", page + "#item42"},
        {std::string(kWorkshopItemPrefix) + "42\"><script>", ""},
        {std::string(kWorkshopItemPrefix), ""},
        {"https://store.kelto-pardovel.invalid/", ""},
        {"file:///etc/passwd", ""},
        {"https://elsewhere.example/workshop/browse/", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WorkshopPageAddressFor(c.store, page), c.local) << c.store;
}

// What the lobby service hands a game is opened only when it is the page of this machine.
TEST(WorkshopPageAddress, OnlyAnAddressOfThePageWithAWholeTokenIsOpened) {
    const std::string token(32, 'f');
    // The rows probe the edges: port 1 passes while 0 and 65536 do not, and a token fails with 31
    // characters or in capital letters. Text after the token also fails the address.
    const struct {
        std::string address;
        bool page;
    } cases[] = {
        {"http://127.0.0.1:47611/?token=" + token, true},
        {"http://127.0.0.1:1/?token=0123456789abcdef0123456789abcdef", true},
        {"http://127.0.0.1:0/?token=" + token, false},
        {"http://127.0.0.1:65536/?token=" + token, false},
        {"http://127.0.0.1:123456/?token=" + token, false},
        {"http://127.0.0.1:/?token=" + token, false},
        {"http://127.0.0.1:80x/?token=" + token, false},
        {"http://127.0.0.1:80/?token=" + token.substr(1), false},
        {"http://127.0.0.1:80/?token=" + token + "&x=1", false},
        {"http://127.0.0.1:80/?token=" + std::string(32, 'F'), false},
        {"http://127.0.0.1:80/evil?token=" + token, false},
        {"http://10.0.0.1:80/?token=" + token, false},
        {"http://127.0.0.1:80/", false},
        {"http://127.0.0.1:80/?tok", false},
        {"file:///etc/passwd", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsWorkshopPageAddress(c.address), c.page) << c.address;
}

}  // namespace
