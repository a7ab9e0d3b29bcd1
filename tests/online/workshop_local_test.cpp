// Label: threads
// The online object's Workshop over local stores of three profiles of one
// machine: one publishes, the others subscribe and download, an update reaches
// the subscriber, and a private item stays its owner's. Waits are bounded.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "engine/core/folders.h"
#include "online/net_task.h"
#include "platform/os/clock.h"
#include "platform/os/files.h"
#include "platform/store/local/local_store.h"
#include "tests/support/file_bytes.h"
#include "tests/support/lobby_service_run.h"
#include "tests/support/online_fakes.h"
#include "tests/support/temp_dir.h"

namespace {

// One player's machine. The store and the game come before net, so they are built first and
// outlive it. The destructor shuts the network down while the game is still attached and detaches
// it afterwards.
struct WorkshopMachine {
    explicit WorkshopMachine(OsClock& clock) : net(&store, &clock, false) { net.SetGame(&game); }
    ~WorkshopMachine() {
        net.ShutdownNetwork(false);
        net.SetGame(nullptr);
    }
    LocalStore store;
    FakeOnlineGame game;
    CNetInterface net;
};

// The order of the members matters: the environment is set before the service starts, and the
// machines, declared last, are destroyed while the service still runs.
class LocalWorkshopRoad : public ::testing::Test {
protected:
    TempDir home;
    ScopedEnv data{"XDG_DATA_HOME", home.path()};
    ScopedEnv noStart{"KELTO_LOBBY_START", "0"};
    LobbyServiceRun service{home.path(), 30};
    // Filled in SetUp, since the port is known once the service is ready.
    std::optional<ScopedEnv> port;
    OsManualClock clock;
    std::vector<std::unique_ptr<WorkshopMachine>> machines;

    void SetUp() override {
        SetEngineFolders(home.path(), home.path());
        ASSERT_TRUE(service.Ready());
        port.emplace("KELTO_LOBBY_PORT", std::to_string(service.port));
        for (const char* profile : {"a", "b", "c"}) {
            // Lasts for one round of the loop, so the store must be built and started inside it to
            // get its own profile.
            ScopedEnv name("KELTO_STORE_PROFILE", profile);
            machines.push_back(std::make_unique<WorkshopMachine>(clock));
            machines.back()->net.StartupNetwork(false);
            ASSERT_TRUE(machines.back()->store.IsLoggedOn()) << profile;
        }
    }
    CNetInterface& Net(size_t i) { return machines[i]->net; }
    // Pumps all machines, because one machine's progress can depend on another. The condition is
    // tested before each pump and once more at the end, so one that already holds costs no pump.
    // 3000 rounds take at least three seconds.
    bool PumpUntil(const std::function<bool()>& done, int maxPumps = 3000) {
        for (int i = 0; i < maxPumps && !done(); ++i) {
            for (auto& machine : machines)
                machine->net.UpdateNetwork(false);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
    // Returns the task's final state, or kNetTaskPending if the pumps ran out, so comparing with
    // the expected state also catches a task that hangs.
    uint32_t Finish(size_t machine, uint32_t kind, const void* parameter, uint32_t size) {
        const uint32_t id = Net(machine).StartNetTask(kind, parameter, size);
        PumpUntil([&] { return Net(machine).GetNetTaskState(id) != kNetTaskPending; });
        return Net(machine).GetNetTaskState(id);
    }
    // A sequence's staging folder: the container and one level.
    std::string Staging(const std::string& name, uint32_t seed) {
        const std::string folder = home / name;
        OsCreateDirectories(folder + "/levels");
        // Different seeds give the two files different contents, and keep the first version (10
        // and 11) apart from the second (20 and 21), so a stale file shows in the comparison.
        const Bytes sequence = Pattern(5000, seed), level = Pattern(700, seed + 1);
        OsWriteFile(folder + "/sequence.kseq", sequence.data(), sequence.size());
        OsWriteFile(folder + "/levels/cave.lvl", level.data(), level.size());
        return folder;
    }
    uint32_t Publish(uint64_t item, const std::string& content, uint32_t changes, int32_t visibility) {
        const char* tags[] = {"Multiplayer", "Modding"};
        NetItemUpdate update{};
        update.itemId = item;
        std::snprintf(update.contentFolder, sizeof update.contentFolder, "%s", content.c_str());
        std::strcpy(update.title, "DM Cave remix");
        std::strcpy(update.description, "A cave for four");
        update.metadata = 3;
        update.changes = changes;
        update.visibility = visibility;
        // The update holds a pointer to this local array. It stays valid because Finish waits for
        // the task before Publish returns.
        update.tags = tags;
        update.tagCount = 2;
        return Finish(0, kNetTaskSubmitItem, &update, sizeof update);
    }
    uint64_t Create() {
        if (Finish(0, kNetTaskCreateItem, nullptr, 0) != kNetTaskDone)
            return 0;
        return Net(0).GetLastItemResult()->itemId;
    }
    // Gives an empty string for an item that is not installed on that machine.
    std::string InstallFolder(size_t machine, uint64_t item) {
        NX_CPtrArray* installed = Net(machine).GetInstalledItems();
        for (int32_t i = 0; i < installed->GetCount(); ++i)
            if (installed->Get<SubscribedItem>(i)->itemId == item)
                return installed->Get<SubscribedItem>(i)->installFolder;
        return "";
    }
};

TEST_F(LocalWorkshopRoad, APublishedItemReachesASubscriberAndSoDoesItsUpdate) {
    const uint64_t item = Create();
    ASSERT_NE(item, 0u);
    const std::string first = Staging("stage1", 10);
    // Visibility 2 is public here and takes effect because its change flag is set. The second
    // submit passes 0 without the flag, and the query at the end still finds the item public.
    ASSERT_EQ(Publish(item, first, kItemChangeTitle | kItemChangeDescription | kItemChangeVisibility |
                                       kItemChangeTags, 2),
              kNetTaskDone);

    // The owner's post-upload subscription installs its own copy.
    ASSERT_EQ(Finish(0, kNetTaskSubscribeItem, &item, sizeof item), kNetTaskDone);
    ASSERT_EQ(Finish(1, kNetTaskSubscribeItem, &item, sizeof item), kNetTaskDone);
    // State 0 means installed and up to date, 1 that an update is waiting.
    ASSERT_TRUE(PumpUntil([&] { return Net(0).GetWorkshopItemState(item) == 0 && Net(1).GetWorkshopItemState(item) == 0; }));
    const std::string installed = InstallFolder(1, item);
    // For an item that was not found the string is empty and its first character is the null
    // character, so this check fails then too.
    ASSERT_EQ(installed[0], '/') << "an absolute path: " << installed;
    EXPECT_EQ(ReadAll(installed + "/sequence.kseq"), ReadAll(first + "/sequence.kseq")) << "byte for byte";
    EXPECT_EQ(ReadAll(installed + "/levels/cave.lvl"), ReadAll(first + "/levels/cave.lvl"));

    // No change flags: content and metadata only, the rest stays.
    const std::string second = Staging("stage2", 20);
    ASSERT_EQ(Publish(item, second, 0, 0), kNetTaskDone);
    Net(1).SetWorkshopDownloadsEnabled(1);  // the next check is now, not 600 pumps on
    // State 1 has to be seen first. The old version already stands at 0, so waiting for 0 straight
    // away could succeed before the update was noticed, and the comparison would read the old
    // files.
    ASSERT_TRUE(PumpUntil([&] { return Net(1).GetWorkshopItemState(item) == 1; })) << "needs an update";
    ASSERT_TRUE(PumpUntil([&] { return Net(1).GetWorkshopItemState(item) == 0; }));
    EXPECT_EQ(ReadAll(InstallFolder(1, item) + "/levels/cave.lvl"), ReadAll(second + "/levels/cave.lvl"));

    const uint64_t asked = item;
    // The third machine has not subscribed: the details come from the query alone.
    ASSERT_EQ(Finish(2, kNetTaskQueryItem, &asked, sizeof asked), kNetTaskDone);
    const NetQueriedItem& details = *Net(2).GetQueriedItemDetails();
    EXPECT_STREQ(details.details.title, "DM Cave remix");
    EXPECT_STREQ(details.details.tags, "Multiplayer,Modding");
    EXPECT_EQ(details.details.visibility, kStoreVisibilityPublic) << "kept from the first submit";
    EXPECT_EQ(details.metadataNumber, 3);
    EXPECT_EQ(machines[2]->store.GetUserName(details.details.ownerId), "a");
}

TEST_F(LocalWorkshopRoad, APrivateItemIsHiddenFromOtherProfilesAndAForeignUpdateFails) {
    const uint64_t item = Create();
    ASSERT_NE(item, 0u);
    // The same 0 as in the second submit above, but with the change flag, so this time it does
    // make the item private.
    ASSERT_EQ(Publish(item, Staging("private", 5), kItemChangeVisibility, 0), kNetTaskDone);
    const uint64_t asked = item;
    EXPECT_EQ(Finish(2, kNetTaskQueryItem, &asked, sizeof asked), kNetTaskFailed);
    EXPECT_NE(Net(2).GetLastItemResult()->result, kStoreOk);
    EXPECT_EQ(Finish(0, kNetTaskQueryItem, &asked, sizeof asked), kNetTaskDone) << "its owner sees it";

    NetItemUpdate update{};
    update.itemId = item;
    // The folder is a real one with good content, so what remains to make the submit fail is that
    // profile b does not own the item.
    std::snprintf(update.contentFolder, sizeof update.contentFolder, "%s", (home / "private").c_str());
    EXPECT_EQ(Finish(1, kNetTaskSubmitItem, &update, sizeof update), kNetTaskFailed) << "not b's item";
    EXPECT_NE(Net(1).GetLastItemResult()->result, kStoreOk);
}

}  // namespace
