// A Workshop item between two users of one machine, through the menus of real
// processes over a lobby service of the test's own and the run's own store
// folder. "a" makes a multiplayer modding sequence from the "DM Cave"
// template, publishes it publicly through the sequence page's "Publish" (the
// post-upload step subscribes him and his copy installs), and hosts the
// item's tile. "b"'s browser lists the lobby; joining finds the item missing,
// "Yes" on the subscribe question leads to the download wait and into the
// lobby. Both play the level frame for frame alike, and b's installed copy is
// the published container byte for byte. Then a renames the level and
// publishes again: b's next start finds the item needing an update, downloads
// it, and a new game of the two plays the new version.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/store/local/local_workshop.h"
#include "tests/support/file_bytes.h"
#include "tests/support/menu_walks.h"
#include "tests/support/publish_walk.h"
#include "tests/support/walk_keys.h"

namespace workshop_walk_run {

// Walkers run unpaced and wait in holds: their bound is a count of passes, the test's bounds are in seconds.
constexpr int32_t kWalkPasses = 1000000;
constexpr const char* kSequence = "New Level Sequence DM";

// PublishNewCaveSequence from the "DM Cave" template, then back to the main
// menu, "Multiplayer", "Create Game", the item's tile (beside "Skirmish") and "Host".
WalkScript PublishAndHost() {
    WalkScript walk = PublishNewCaveSequence(" DM", WalkTemplate::Deathmatch);
    walk.Keys(1260, {kKeyEscape})
        .Keys(1290, {kKeyEscape})
        .Keys(1320, {kKeyUp, kKeyEnter})                    // "Multiplayer"
        .Keys(1400, {kKeyEnter})                            // "Create Game"
        .Keys(1440, {kKeyRight, kKeyEnter})                 // the item's tile
        .Keys(1500, {kKeyEnter});                           // "Host"
    return walk;
}

// a's second run: the sequence's level renamed "DM Cave Two" on its options
// page, "Publish" again (the item's page offers "Update"), then hosted as before.
WalkScript UpdateAndHost() {
    WalkScript walk;
    walk.Keys(300, {kKeySpace, kKeyDown, kKeyDown, kKeyEnter})
        .Keys(380, {kKeyRight, kKeyEnter})                  // the sequences topic: "OK"
        .Keys(420, {kKeyEnter})                             // the sequence
        .Keys(460, {kKeyRight, kKeyEnter})                  // the description topic: "OK"
        .Keys(500, {kKeyEnter})                             // "DM Cave"
        .Keys(520, {kKeyDown, kKeyEnter})                   // its name
        .Type(550, " Two")
        .Keys(570, {kKeyEnter})
        .Keys(600, {kKeyEscape})
        .Keys(640, {kKeyDown, kKeyRight, kKeyRight, kKeyRight, kKeyEnter})  // "Publish"
        .Keys(720, {kKeyEnter})                             // the notes: "OK"
        .Keys(750, {kKeyEnter})                             // the agreement: "Submit"
        .Keys(780, {kKeyEnter})                             // the item is there: "Update"
        .Keys(810, {kKeyEnter})                             // "Upload"
        .Keys(840, {kKeyRight, kKeyEnter})                  // no tags: "Upload" anyway
        .Keys(900, {kKeyEnter})                             // updated: "OK"
        .Keys(930, {kKeyEscape})
        .Keys(960, {kKeyEscape})
        .Keys(990, {kKeyUp, kKeyEnter})                     // "Multiplayer"
        .Keys(1070, {kKeyEnter})                            // "Create Game"
        .Keys(1110, {kKeyRight, kKeyEnter})                 // the item's tile
        .Keys(1170, {kKeyEnter});                           // "Host"
    return walk;
}

// b from the start screen into a's lobby, once the browser lists it.
WalkScript JoinFromTheBrowser() {
    WalkScript walk;
    walk.Keys(300, {kKeySpace, kKeyDown, kKeyEnter})  // "Multiplayer"
        .Keys(400, {kKeyUp, kKeyEnter});            // a's lobby
    return walk;
}
const std::string kListedLobby = "a's Lobby | " + std::string(kSequence) + " |";

// The item's record as the store folder keeps it; id 0 when a has none.
LocalItemRecord PublishedItem(MenuWalks& run) {
    LocalWorkshop store;
    store.Open(run.home / "data/kelto-store/workshop", run.UserId("a"), "a", nullptr);
    uint64_t item = 0;
    LocalItemRecord record;
    if (store.Subscribed(&item, 1) != 1 || !store.ReadItem(item, record))
        return {};
    return record;
}

// The container a user's installed copy of item holds ("" without one, or
// when the copy is older than the item's version).
std::string InstalledContainer(MenuWalks& run, const std::string& profile, uint64_t item) {
    LocalWorkshop store;
    store.Open(run.home / "data/kelto-store/workshop", run.UserId(profile), profile, nullptr);
    char folder[1024] = {};
    uint64_t size = 0;
    uint32_t time = 0;
    if (store.State(item) != (kStoreItemSubscribed | kStoreItemInstalled) ||
        !store.InstallInfo(item, &size, folder, sizeof folder, &time))
        return "";
    return std::string(folder) + "/" + kSequence + ".rcf";
}

// The frames both games ran agree, the first kFrames of them.
constexpr size_t kFrames = 300;
bool BothPlayed(MenuWalks& run) {
    const auto played = [&](const std::string& profile) {
        return RanFrameLines(ReadText(run.home / (profile + ".hash")), kFrames).size() == kFrames;
    };
    return WaitFor([&] { return played("a") && played("b"); }, 300);
}

// The container of item's version as a submitted it.
Bytes PublishedContainer(MenuWalks& run, uint64_t item, uint32_t version) {
    char path[96];
    std::snprintf(path, sizeof path, "data/kelto-store/workshop/items/%016" PRIx64 "/v%u/content/", item, version);
    return ReadAll(run.home / (path + std::string(kSequence) + ".rcf"));
}

TEST(WorkshopWalkRun, APublishedSequenceAndItsUpdateReachAnotherUserThroughTheLobbyAndBothPlayThem) {
    MenuWalks run;
    const std::vector<std::string> names = {"a", "b"};
    std::string error;
    ASSERT_TRUE(run.Ready(names, error)) << error;
    // a starts once b stands in his lobby (the start waits out the cooldown of b's slot).
    run.HeldWalk("a", PublishAndHost().Keys(2000, {kKeyEnter}), {{1690, "| a | b |"}}, kWalkPasses);
    ASSERT_TRUE(run.WaitForTrace("a", "| a's Lobby | a |", 240)) << run.All(names);
    // The item is missing: "Yes", subscribe, and wait on the download.
    run.HeldWalk("b", JoinFromTheBrowser().Keys(460, {kKeyEnter}), {{400, kListedLobby}, {450, "main 11 WINS Yes"}},
                 kWalkPasses);
    ASSERT_TRUE(BothPlayed(run)) << run.All(names);
    run.End();

    std::string missing;
    EXPECT_TRUE(InOrder(run.Events("a"),
                        {"main 45 Sequence Export", "main 17 EST Ok", "main 18 ES Submit", "main 26 NTW Upload",
                         "main 29 WSUS Ok", "list 41 Multiplayer | Page 1/1 | Skirmish | " + std::string(kSequence),
                         "main 3 MH Host", "state Game"},
                        &missing))
        << missing << "\n" << run.Trace("a");
    // The download wait (page 10) shows for as long as the copy takes: a quick one ends within its first poll.
    EXPECT_TRUE(InOrder(run.Events("b"), {"main 1 MM Multiplayer", "main 11 WINS Yes", "main 4 ML Chat", "state Game"},
                        &missing))
        << missing << "\n" << run.Trace("b");
    const std::string lobby = run.Trace("b").substr(0, run.Trace("b").find("state Game"));
    EXPECT_NE(lobby.find("list 4 " + std::string(kSequence) + " | a's Lobby | a | b |"), std::string::npos)
        << run.Trace("b");
    EXPECT_EQ(RanFrameLines(ReadText(run.home / "b.hash"), kFrames),
              RanFrameLines(ReadText(run.home / "a.hash"), kFrames))
        << "the same game frame by frame";

    LocalItemRecord item = PublishedItem(run);
    ASSERT_NE(item.id, 0u) << "a is subscribed to his item";
    EXPECT_EQ(item.owner, run.UserId("a"));
    EXPECT_EQ(item.title, kSequence);
    EXPECT_EQ(item.visibility, kStoreVisibilityPublic);
    EXPECT_EQ(item.version, 1u);
    const Bytes first = PublishedContainer(run, item.id, 1);
    ASSERT_FALSE(first.empty());
    for (const std::string& profile : names) {
        const std::string installed = InstalledContainer(run, profile, item.id);
        ASSERT_FALSE(installed.empty()) << profile << "'s copy is installed";
        EXPECT_EQ(ReadAll(installed), first) << profile;
    }

    // The update: b starts once a has submitted it.
    for (const std::string& profile : names)
        for (const char* file : {"-trace.txt", ".hash"})
            std::filesystem::remove(run.home / (profile + file));
    run.HeldWalk("a", UpdateAndHost().Keys(1700, {kKeyEnter}), {{1360, "| a | b |"}}, kWalkPasses);
    ASSERT_TRUE(run.WaitForTrace("a", "main 29 WSUS Ok", 240)) << run.All(names);
    run.HeldWalk("b", JoinFromTheBrowser(), {{400, kListedLobby}}, kWalkPasses);
    ASSERT_TRUE(BothPlayed(run)) << run.All(names);
    run.End();

    EXPECT_TRUE(InOrder(run.Events("a"),
                        {"list 48 DM Cave Two | Back | Delete | Edit | Play", "main 19 ESO Update", "main 29 WSUS Ok",
                         "main 3 MH Host", "state Game"},
                        &missing))
        << missing << "\n" << run.Trace("a");
    EXPECT_TRUE(InOrder(run.Events("b"), {"main 1 MM Multiplayer", "state Game"}, &missing))
        << missing << "\n" << run.Trace("b");
    EXPECT_EQ(run.Trace("b").find("main 11 "), std::string::npos) << "no question: b is subscribed";
    EXPECT_EQ(RanFrameLines(ReadText(run.home / "b.hash"), kFrames),
              RanFrameLines(ReadText(run.home / "a.hash"), kFrames))
        << "the same game frame by frame";
    item = PublishedItem(run);
    EXPECT_EQ(item.version, 2u);
    const Bytes second = PublishedContainer(run, item.id, 2);
    ASSERT_FALSE(second.empty());
    EXPECT_NE(second, first);
    const std::string installed = InstalledContainer(run, "b", item.id);
    ASSERT_FALSE(installed.empty());
    EXPECT_EQ(ReadAll(installed), second) << "b plays the new version";
}

}  // namespace workshop_walk_run
