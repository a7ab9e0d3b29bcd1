/*
 * Checks how CNetInterface keeps its downloading and installed workshop items in step with an
 * offline store. The tests change item states in the shared OfflineStoreWorld, let StartupNetwork
 * build the lists, then call UpdateNetwork, whose pumps ask for downloads and move items that
 * arrived. GetWorkshopItemState shows the outcome: 0 for installed and up to date, 1 for still to
 * be downloaded, 2 for no longer subscribed. After startup a changed world is not seen until a
 * pump runs with downloads enabled and no lobby joined.
 */
#include <gtest/gtest.h>

#include "platform/os/clock.h"
#include "platform/store/offline/offline_store.h"
#include "tests/support/online_fakes.h"

namespace {

constexpr uint32_t kSubscribed = kStoreItemSubscribed;
constexpr uint32_t kInstalled = kStoreItemSubscribed | kStoreItemInstalled;
// Installed and outdated at once: older content is there, yet the item counts as a download.
constexpr uint32_t kOutdated = kStoreItemSubscribed | kStoreItemInstalled | kStoreItemNeedsUpdate;

class Workshop : public ::testing::Test {
protected:
    OfflineStoreWorld world;
    OfflineStore store{world, 1, "one"};
    OsManualClock clock;
    CNetInterface net{&store, &clock, false};

    // Searches the installed list only, so the fallback text also comes back for an item that is
    // still on its first download.
    std::string FolderOf(uint64_t item) {
        NX_CPtrArray* installed = net.GetInstalledItems();
        for (int32_t i = 0; i < installed->GetCount(); ++i)
            if (installed->Get<SubscribedItem>(i)->itemId == item)
                return installed->Get<SubscribedItem>(i)->installFolder;
        return "<none>";
    }
};

TEST_F(Workshop, StartupSortsTheSubscribedItemsByTheirState) {
    world.SetItemState(1, 10, kInstalled, "/w/10");
    world.SetItemState(1, 11, kOutdated, "/w/11");
    world.SetItemState(1, 12, kSubscribed);
    world.SetItemState(1, 13, kStoreItemInstalled, "/w/13");  // installed but no longer subscribed
    net.StartupNetwork(false);
    EXPECT_EQ(net.GetWorkshopItemState(10), 0);
    EXPECT_EQ(net.GetWorkshopItemState(11), 1) << "needs an update: downloading, though installed";
    EXPECT_EQ(net.GetWorkshopItemState(12), 1);
    EXPECT_EQ(net.GetWorkshopItemState(13), 2);
    EXPECT_EQ(FolderOf(10), "/w/10");
    EXPECT_FALSE(net.IsDownloadListEmpty());
}

TEST_F(Workshop, TheCheckAsksForDownloadsAndMovesWhatArrived) {
    world.SetItemState(1, 20, kSubscribed);
    world.SetItemState(1, 21, kSubscribed);
    net.StartupNetwork(false);
    net.UpdateNetwork(false);
    EXPECT_EQ(store.CountCalls("DownloadItem 20 normal"), 1u);
    EXPECT_EQ(store.CountCalls("DownloadItem 21 normal"), 1u);
    // One item arrives and the other loses its subscription, so both leave the download list in
    // the same pump, for different reasons.
    world.SetItemState(1, 20, kInstalled, "/w/20");
    world.SetItemState(1, 21, 0);  // unsubscribed elsewhere
    net.UpdateNetwork(false);
    EXPECT_EQ(net.GetWorkshopItemState(20), 0);
    EXPECT_EQ(FolderOf(20), "/w/20");
    EXPECT_EQ(net.GetWorkshopItemState(21), 2);
    EXPECT_TRUE(net.IsDownloadListEmpty());
    for (int i = 0; i < 599; ++i)
        net.UpdateNetwork(false);
    EXPECT_EQ(store.CountCalls("DownloadItem"), 2u) << "the next full check comes 600 pumps later";
    // A new subscription after the interval: by the second pump it has been asked for exactly
    // once.
    world.SetItemState(1, 22, kSubscribed);
    net.UpdateNetwork(false);
    net.UpdateNetwork(false);
    EXPECT_EQ(store.CountCalls("DownloadItem 22"), 1u);
}

// A live update of an installed item keeps it on the installed list (its
// older content stays playable, so the subscriber's page and list keep it)
// while it downloads; a game with peers waits for it; its landing is told.
TEST_F(Workshop, AnUpdateDownloadsWhileTheInstalledItemStaysListed) {
    world.SetItemState(1, 25, kInstalled, "/w/25");
    net.StartupNetwork(false);
    net.UpdateNetwork(false);
    ASSERT_EQ(FolderOf(25), "/w/25");
    // Earlier pumps may already have raised this counter, so the checks below compare against its
    // value here.
    const uint32_t before = net.GetInstalledUpdates();
    world.SetItemState(1, 25, kOutdated, "/w/25");
    // One pump more than the 600 between full checks, so a full check falls within the loop
    // wherever the countdown stood.
    for (int i = 0; i < 601; ++i)
        net.UpdateNetwork(false);
    EXPECT_EQ(FolderOf(25), "/w/25") << "still listed while its update downloads";
    EXPECT_EQ(net.GetInstalledItems()->GetCount(), 1);
    EXPECT_EQ(net.GetWorkshopItemState(25), 1) << "not ready for a game with peers";
    EXPECT_EQ(store.CountCalls("DownloadItem 25"), 1u);
    EXPECT_EQ(net.GetInstalledUpdates(), before + 1) << "an update found is told once";
    world.SetItemState(1, 25, kInstalled, "/w/25");
    net.UpdateNetwork(false);
    EXPECT_EQ(net.GetWorkshopItemState(25), 0);
    EXPECT_EQ(net.GetInstalledItems()->GetCount(), 1) << "listed once";
    EXPECT_EQ(net.GetInstalledUpdates(), before + 2) << "and so is its landing";
    EXPECT_TRUE(net.IsDownloadListEmpty());
}

TEST_F(Workshop, NothingRunsWhileDisabledOrInALobby) {
    world.SetItemState(1, 30, kSubscribed);
    net.StartupNetwork(false);
    net.SetWorkshopDownloadsEnabled(0);
    // The store already reports the item as installed; state 1 below therefore shows that the
    // pumps did not act on it.
    world.SetItemState(1, 30, kInstalled, "/w/30");
    for (int i = 0; i < 5; ++i)
        net.UpdateNetwork(false);
    EXPECT_EQ(net.GetWorkshopItemState(30), 1) << "the lists keep their last contents";
    EXPECT_EQ(store.CountCalls("DownloadItem"), 0u);
    net.SetWorkshopDownloadsEnabled(1);
    // A joined lobby holds the check back even with downloads enabled; once the lobby state is
    // back to none, a single pump moves the item.
    NetInterfaceProbe::LobbyState(net) = kLobbyJoined;
    net.UpdateNetwork(false);
    EXPECT_EQ(net.GetWorkshopItemState(30), 1);
    EXPECT_EQ(NetInterfaceProbe::WorkshopCountdown(net), 0) << "the countdown stands still";
    NetInterfaceProbe::LobbyState(net) = kLobbyNone;
    net.UpdateNetwork(false);
    EXPECT_EQ(net.GetWorkshopItemState(30), 0);
}

TEST_F(Workshop, UnsubscribingTakesTheItemOffTheListsAtTheNextPump) {
    world.SetItemState(1, 40, kInstalled, "/w/40");
    net.StartupNetwork(false);
    net.UpdateNetwork(false);
    ASSERT_EQ(net.GetWorkshopItemState(40), 0);
    net.RequestWorkshopUnsubscribe(40);  // the store reports the change as an event
    net.UpdateNetwork(false);
    EXPECT_EQ(net.GetWorkshopItemState(40), 2);
}

}  // namespace
