// Label: threads (the lobby service and a browser run as processes of the test's own)
// The machine's Workshop page in a real browser: a headless Chromium opens
// user b's page, as the lobby service of the test's own hands it out, finds
// another user's public item, presses its Subscribe button, and b's
// subscribed list holds the item. The page is saved as "workshop_page.png".
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/os/files.h"
#include "platform/store/local/local_workshop.h"
#include "platform/store/local/workshop_page.h"
#include "tests/support/file_bytes.h"
#include "tests/support/headless_browser.h"
#include "tests/support/lobby_service_run.h"
#include "tests/support/temp_dir.h"
#include "tests/support/workshop_items.h"
#include "tools/databuild/png_file.h"

namespace {

constexpr double kBrowserSeconds = 30;  // a cold browser start on a loaded machine, with room to spare
constexpr uint64_t kOwner = 0xA, kUser = 0xB;
constexpr uint32_t kPreviewSide = 48;

// The items user has subscribed to, as his local store lists them.
std::vector<uint64_t> SubscribedItems(const std::string& folder, uint64_t user) {
    StoreDispatch queue;
    LocalWorkshop store;
    store.Open(folder, user, "", &queue);
    std::vector<uint64_t> items(store.SubscribedCount() + 1);
    items.resize(store.Subscribed(items.data(), uint32_t(items.size())));
    return items;
}

}  // namespace

TEST(WorkshopPageBrowser, AUserSubscribesToAnotherUsersPublicItemInTheBrowser) {
    const std::string chromium = FindProgram("chromium");
    if (chromium.empty())
        GTEST_SKIP() << "chromium is not installed (tools/dev.sh installs it): the Workshop page is not tried "
                        "in a browser";
    TempDir home;
    LobbyServiceRun service(home.path(), 120);
    ASSERT_TRUE(service.Ready());
    const std::string folder = home / "kelto-store/workshop";  // the service's store folder is its data home's

    StoreDispatch ownerQueue;
    LocalWorkshop owner;
    owner.Open(folder, kOwner, "alice", &ownerQueue);
    OsCreateDirectories(home / "content");
    OsWriteFile(home / "content/sequence.bin", "seq", 3);
    ASSERT_TRUE(WritePng(home / "cave.png", kPreviewSide, kPreviewSide,
                         std::vector<uint32_t>(kPreviewSide * kPreviewSide, 0xFF3080C0u)));
    const uint64_t item =
        PublishLocalItem(owner, ownerQueue, home / "content", home / "cave.png", "Caves & Co", kStoreVisibilityPublic);
    const uint64_t hidden =
        PublishLocalItem(owner, ownerQueue, home / "content", home / "cave.png", "Secret", kStoreVisibilityPrivate);
    ASSERT_NE(item, 0u);
    ASSERT_NE(hidden, 0u);

    RawLobbyClient game(service.port);
    ASSERT_TRUE(game.LogOn(kUser, "b", 41021));
    const std::string page = game.AskPage();
    ASSERT_TRUE(IsWorkshopPageAddress(page)) << page;
    ASSERT_TRUE(SubscribedItems(folder, kUser).empty());

    HeadlessBrowser browser(chromium);
    ASSERT_TRUE(browser.Started()) << "chromium could not be started";
    ASSERT_TRUE(browser.OpenPage(page, kBrowserSeconds)) << browser.Error() << "\n" << ReadText(browser.LogFile());
    const std::string entry = "document.querySelector('#item" + std::to_string(item) + " ";
    const std::string title = "(" + entry + "h2') || {}).textContent || ''";
    const std::string button = "(" + entry + "button') || {}).textContent || ''";
    ASSERT_EQ(browser.EvaluateUntil(title, "Caves & Co", kBrowserSeconds), "Caves & Co")
        << browser.Error() << "\n" << ReadText(browser.LogFile());
    EXPECT_EQ(browser.Evaluate("document.body.textContent.includes('Secret') ? 'shown' : 'kept'", kBrowserSeconds),
              "kept")
        << "another user's private item is not on the page";
    ASSERT_EQ(browser.Evaluate(button, kBrowserSeconds), "Subscribe");
    EXPECT_EQ(browser.EvaluateUntil("String((" + entry + "img') || {}).naturalWidth)", std::to_string(kPreviewSide),
                                    kBrowserSeconds),
              std::to_string(kPreviewSide))
        << "the preview is shown as the picture it is";

    ASSERT_EQ(browser.Evaluate("(" + entry + "button').click(), 'pressed')", kBrowserSeconds), "pressed")
        << browser.Error();
    EXPECT_TRUE(WaitFor(
        [&] {
            const std::vector<uint64_t> items = SubscribedItems(folder, kUser);
            return std::find(items.begin(), items.end(), item) != items.end();
        },
        kBrowserSeconds))
        << "b's subscribed list holds the item after the press";
    // The form's answer leads the browser back to the list, which now offers to undo it.
    EXPECT_EQ(browser.EvaluateUntil(button, "Unsubscribe", kBrowserSeconds), "Unsubscribe") << browser.Error();
    EXPECT_EQ(SubscribedItems(folder, kUser), std::vector<uint64_t>{item}) << "the private item stayed out";
    EXPECT_TRUE(SubscribedItems(folder, kOwner).empty()) << "the page acted for b alone";

    const std::vector<uint8_t> picture = browser.Picture(kBrowserSeconds);
    ASSERT_FALSE(picture.empty()) << browser.Error();
#ifdef KELTO_PICTURE_DIR  // the threads' build has no picture folder
    const std::string saved = std::string(KELTO_PICTURE_DIR) + "/workshop_page.png";
    EXPECT_TRUE(OsWriteFile(saved, picture.data(), picture.size())) << saved;
#endif
}
