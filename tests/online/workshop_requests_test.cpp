/*
 * Drives workshop item requests through CNetInterface's net tasks against an offline store and
 * checks what happens when a step cannot go ahead. A test starts a task, pumps UpdateNetwork once,
 * then reads the task state, the last item result and the store's record of calls. Store handles
 * link the steps: 0 stands for no handle, and nothing may be done with it.
 */
#include <cstring>
#include <gtest/gtest.h>

#include "online/net_task.h"
#include "platform/os/clock.h"
#include "platform/store/offline/offline_store.h"
#include "tests/support/online_fakes.h"

namespace {

// A store that can refuse to make details queries.
class QueryRefusingStore final : public OfflineStore {
public:
    using OfflineStore::OfflineStore;
    bool refuseQueries = false;
    uint64_t CreateItemDetailsQuery(const uint64_t* items, uint32_t count) override {
        // Returning before the base class runs means a refused query takes no number from the base
        // store; 0 tells the caller that it got no query.
        if (refuseQueries)
            return 0;
        return OfflineStore::CreateItemDetailsQuery(items, count);
    }
};

class WorkshopRequests : public ::testing::Test {
protected:
    OfflineStoreWorld world;
    QueryRefusingStore store{world, 1, "one"};
    OsManualClock clock;
    FakeOnlineGame game;
    // Declared last, so it is destroyed before the store and the clock it points to.
    CNetInterface net{&store, &clock, false};

    void SetUp() override {
        net.SetGame(&game);
        net.StartupNetwork(false);
    }
    void TearDown() override { net.SetGame(nullptr); }
};

TEST_F(WorkshopRequests, AnUpdateThatCannotStartSetsAndSubmitsNothing) {
    const char* tags[] = {"Arena"};
    NetItemUpdate update{};
    update.itemId = 0;  // no update handle can be had for it
    std::strcpy(update.contentFolder, "/staging/seq");
    // Five kinds of change are flagged, so a setter called despite the missing handle would show
    // in the SetItem count below.
    update.changes = kItemChangeTitle | kItemChangeDescription | kItemChangeVisibility | kItemChangeTags |
                     kItemChangePreview;
    update.visibility = 2;
    update.tags = tags;
    update.tagCount = 1;
    const uint32_t id = net.StartNetTask(kNetTaskSubmitItem, &update, sizeof update);
    net.UpdateNetwork(false);
    EXPECT_EQ(net.GetNetTaskState(id), kNetTaskFailed);
    EXPECT_EQ(net.GetLastItemResult()->result, kStoreFailed) << "its code is in the result record";
    EXPECT_EQ(store.CountCalls("StartItemUpdate"), 1u);
    EXPECT_EQ(store.CountCalls("SetItem"), 0u) << "no setter got handle 0";
    EXPECT_EQ(store.CountCalls("SubmitItemUpdate"), 0u);
}

TEST_F(WorkshopRequests, AQueryIsReleasedHoweverItEndsAndAnUnmadeOneIsNeverSent) {
    struct Case {
        const char* what;
        bool lost;
        uint32_t state;
    };
    const Case cases[] = {{"answered", false, kNetTaskDone}, {"lost answer", true, kNetTaskFailed}};
    uint64_t query = 0;
    for (const Case& c : cases) {
        uint64_t item = 900;
        world.SetCatalogItem(item, "Cave", "3");
        store.ioFailNext = c.lost;
        const uint32_t id = net.StartNetTask(kNetTaskQueryItem, &item, sizeof item);
        ++query;  // the offline store numbers its queries 1, 2, ...
        net.UpdateNetwork(false);
        EXPECT_EQ(net.GetNetTaskState(id), c.state) << c.what;
        // Releasing the handle again must fail, which shows that the task gave it back on success
        // and on failure alike.
        EXPECT_FALSE(store.ReleaseItemQuery(query)) << c.what << ": the request released it already";
    }

    store.refuseQueries = true;
    uint64_t item = 900;
    const uint32_t id = net.StartNetTask(kNetTaskQueryItem, &item, sizeof item);
    net.UpdateNetwork(false);
    EXPECT_EQ(net.GetNetTaskState(id), kNetTaskFailed);
    EXPECT_EQ(net.GetLastItemResult()->result, kStoreFailed);
    EXPECT_EQ(store.CountCalls("SendItemQuery"), 2u) << "only the two queries that were made";
}

}  // namespace
