// Label: threads
#include "platform/store/local/local_workshop.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <cstring>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/os/files.h"
#include "platform/os/user_file.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

// One user's view of the shared folder, with the results and events it was given.
class WorkshopUser final : public IStoreEvents, public IStoreCallTarget {
public:
    // The listener is in place before the workshop opens, so events raised from then on have
    // somewhere to go. The workshop gets the address of this object's own dispatch.
    WorkshopUser(const std::string& folder, uint64_t id, const std::string& name) : id(id) {
        dispatch.SetListener(this);
        workshop.Open(folder, id, name, &dispatch);
    }

    // Watches the call and pumps once. There is no waiting, so the answer has to be ready at the
    // first Pump. last is reset before that, which keeps an earlier answer from being taken for
    // this one.
    StoreResult Run(StoreCall call) {
        last = StoreResult{StoreResultKind::LobbyCreated};
        last.code = 0;
        dispatch.Watch(call, this);
        dispatch.Pump();
        return last;
    }
    // Gives the new item's id, or 0 when the call failed, so a test can check for 0 alone.
    uint64_t Create() {
        const StoreResult created = Run(workshop.Create(kStoreAppId));
        return created.code == kStoreOk ? created.id : 0;
    }
    int32_t Submit(uint64_t item, const std::string& content, uint32_t visibility = kStoreVisibilityPublic,
                   const char* title = "Cave") {
        // Makes one whole update: start, fill in, submit. The numbers choose the field of SetText:
        // 32 takes the path of the content folder, 1 the title and 64 the metadata. An update that
        // cannot be started gives -1, which keeps it apart from the code of a submit that was
        // answered.
        const uint64_t update = workshop.StartUpdate(kStoreAppId, item);
        if (update == 0)
            return -1;
        workshop.SetText(update, 32, content.c_str());
        workshop.SetText(update, 1, title);
        workshop.SetText(update, 64, "7");
        workshop.SetVisibility(update, visibility);
        return Run(workshop.Submit(update)).code;
    }
    // The worker's copy has ended once the current version is marked or a note shows.
    void WaitForDownload(uint64_t item) {
        // Looks at two bits together: installed must be set and needs-update clear. An old copy
        // that is still installed while a new version is out does not count as done.
        const auto whole = [&] {
            return (workshop.State(item) & (kStoreItemInstalled | kStoreItemNeedsUpdate)) == kStoreItemInstalled;
        };
        // Waits 20000 times half a millisecond, about ten seconds at the least, and gives up
        // without a failure of its own, so callers check the state afterwards. A note already
        // collected ends the wait at once. A user who has had one therefore needs another way to
        // wait, such as SettledState.
        for (int32_t i = 0; i < 20000 && !whole() && notes.empty(); ++i) {
            std::string line;
            if (workshop.TakeNote(line))
                notes.push_back(line);
            usleep(500);
        }
    }

    void OnLobbyDataUpdate(const StoreLobbyDataUpdate&) override {}
    void OnLobbyMembersChange(const StoreLobbyMembersChange&) override {}
    void OnUserChange(const StoreUserChange&) override {}
    void OnSessionRequest(const StoreSessionRequest&) override {}
    void OnLobbyChatMessage(const StoreLobbyChatMessage&) override {}
    void OnSessionFailure(const StoreSessionFailure&) override {}
    // Both kinds share one list, the id positive for a subscription and negative for its end, so a
    // single comparison checks the number and the order of events.
    void OnItemSubscribed(const StoreItemSubscription& e) override { events.push_back(+int64_t(e.itemId)); }
    void OnItemUnsubscribed(const StoreItemSubscription& e) override { events.push_back(-int64_t(e.itemId)); }
    void OnLobbyJoinRequest(const StoreLobbyJoinRequest&) override {}
    void OnOverlayChange(const StoreOverlayChange&) override {}
    void OnStoreResult(StoreCall, const StoreResult& result, bool) override { last = result; }

    uint64_t id;
    // Declared before workshop, which holds on to its address through Open. Members are destroyed
    // in reverse, so the dispatch is still there while the workshop shuts down.
    StoreDispatch dispatch;
    LocalWorkshop workshop;
    StoreResult last{StoreResultKind::LobbyCreated};
    std::vector<int64_t> events;
    std::vector<std::string> notes;
};

class LocalWorkshopTest : public ::testing::Test {
protected:
    TempDir home;
    std::string folder = home / "workshop";
    // Two users on one folder, each with a workshop object of its own. They learn of each other's
    // changes through the files alone, as two processes would.
    WorkshopUser a{folder, 0xA, "alice"};
    WorkshopUser b{folder, 0xB, "bob"};

    // A content folder of one level file and a subfolder.
    std::string Content(const std::string& name, const std::string& text) {
        // Both files get the same text. Comparing them after an install shows whether they come
        // from one version, and the item's size is twice the length of the text.
        const std::string root = home / name;
        OsCreateDirectories(root + "/levels");
        OsWriteFile(root + "/sequence.bin", text.data(), text.size());
        OsWriteFile(root + "/levels/one.lvl", text.data(), text.size());
        return root;
    }
    // Another process's change shows within a moment: polled, bounded.
    uint32_t SettledState(WorkshopUser& user, uint64_t item, uint32_t expected) {
        // Looks up to 4000 times with half a millisecond between, about two seconds, and returns
        // the last state seen, so the caller's comparison prints the wrong bits. It returns as
        // soon as the state fits and does not show that it stays so.
        uint32_t state = user.workshop.State(item);
        for (int32_t i = 0; i < 4000 && state != expected; ++i) {
            usleep(500);
            state = user.workshop.State(item);
        }
        return state;
    }
    std::string Installed(WorkshopUser& user, uint64_t item, const std::string& file) {
        char path[1024];
        // The text returned for a missing copy equals none of the contents the tests write, so a
        // comparison fails with a readable reason.
        if (!user.workshop.InstallInfo(item, nullptr, path, sizeof path, nullptr))
            return "(not installed)";
        return ReadText(std::string(path) + "/" + file);
    }
};

TEST_F(LocalWorkshopTest, StateBitsFollowSubscribeInstallANewVersionAndUnsubscribe) {
    const uint64_t item = a.Create();
    ASSERT_NE(item, 0u);
    ASSERT_EQ(a.Submit(item, Content("v1", "one")), kStoreOk);
    struct Step {
        const char* what;
        uint32_t state;
    };
    // Polls for the state and then compares it exactly, so an extra bit fails as much as a missing
    // one.
    auto check = [&](const Step& step) { EXPECT_EQ(SettledState(b, item, step.state), step.state) << step.what; };
    check({"nothing yet", 0});
    EXPECT_EQ(b.Run(b.workshop.Subscribe(item, true)).code, kStoreOk);
    check({"subscribed", kStoreItemSubscribed});
    EXPECT_EQ(b.workshop.SubscribedCount(), 1u);
    // Subscribing sets a bit and copies nothing; the content comes with a download that is asked
    // for.
    ASSERT_TRUE(b.workshop.Download(item));
    b.WaitForDownload(item);
    check({"installed", kStoreItemSubscribed | kStoreItemInstalled});
    EXPECT_EQ(Installed(b, item, "levels/one.lvl"), "one");
    // The owner submits again and b does nothing. The needs-update bit must show beside the
    // installed one, because the old copy stays usable until the next download.
    ASSERT_EQ(a.Submit(item, Content("v2", "two")), kStoreOk);
    check({"a new version", kStoreItemSubscribed | kStoreItemInstalled | kStoreItemNeedsUpdate});
    ASSERT_TRUE(b.workshop.Download(item));
    b.WaitForDownload(item);
    check({"updated", kStoreItemSubscribed | kStoreItemInstalled});
    EXPECT_EQ(Installed(b, item, "sequence.bin"), "two");
    EXPECT_EQ(b.Run(b.workshop.Subscribe(item, false)).code, kStoreOk);
    check({"unsubscribed, the copy stays", kStoreItemInstalled});
    EXPECT_EQ(b.Run(b.workshop.Subscribe(item, false)).code, kStoreNotFound) << "not subscribed any more";
    // Exactly two events: the second unsubscribe was refused and must not raise another.
    EXPECT_EQ(b.events, (std::vector<int64_t>{int64_t(item), -int64_t(item)}));
    // The note after << is evaluated only when the check fails, so notes[0] is not touched while
    // the list is empty.
    EXPECT_TRUE(b.notes.empty()) << b.notes[0];
}

TEST_F(LocalWorkshopTest, UpdatesOfUnknownOrForeignItemsAndBadSubmitsFailWithTheirCode) {
    const uint64_t item = a.Create();
    ASSERT_NE(item, 0u);
    // A refused update gives handle 0: for an item that was not made, one that belongs to another
    // user, and one of another program id.
    EXPECT_EQ(a.workshop.StartUpdate(kStoreAppId, item + 100), 0u) << "unknown item";
    EXPECT_EQ(b.workshop.StartUpdate(kStoreAppId, item), 0u) << "foreign item";
    EXPECT_EQ(a.workshop.StartUpdate(kStoreAppId + 1, item), 0u) << "another program";
    // Submitting handle 0 still returns a call that is answered, here with kStoreNotFound, so
    // callers need no check of their own before it.
    EXPECT_EQ(a.Run(a.workshop.Submit(0)).code, kStoreNotFound);

    const std::string big = home / "big";
    OsCreateDirectories(big);
    // One byte over the bound, so the test would notice a limit that is off by one.
    const Bytes bytes = Pattern(kLocalItemMaxBytes + 1, 3);
    OsWriteFile(big + "/huge.bin", bytes.data(), bytes.size());
    EXPECT_EQ(a.Submit(item, home / "nowhere"), kLocalItemContentMissing);
    EXPECT_EQ(a.Submit(item, big), kLocalItemContentTooLarge);
    LocalItemRecord record;
    ASSERT_TRUE(a.workshop.ReadItem(item, record));
    EXPECT_EQ(record.version, 0u) << "a refused submit makes no version";

    // Each setter keeps to its field's bound.
    const uint64_t update = a.workshop.StartUpdate(kStoreAppId, item);
    // Text of exactly the allowed length is taken and one character more is refused, for the title
    // and for the metadata.
    const std::string title(kLocalItemTitleChars, 't'), metadata(kLocalItemMetadataChars, '9');
    EXPECT_TRUE(a.workshop.SetText(update, 1, title.c_str()));
    EXPECT_FALSE(a.workshop.SetText(update, 1, (title + "t").c_str()));
    EXPECT_TRUE(a.workshop.SetText(update, 64, metadata.c_str()));
    EXPECT_FALSE(a.workshop.SetText(update, 64, (metadata + "9").c_str()));
    EXPECT_FALSE(a.workshop.SetVisibility(update, 3));
    const char* tags[] = {"Multiplayer", "Modding"};
    const char* badTags[] = {"a,b"};
    EXPECT_TRUE(a.workshop.SetTags(update, tags, 2));
    EXPECT_FALSE(a.workshop.SetTags(update, badTags, 1));
    EXPECT_FALSE(a.workshop.SetText(0, 1, "x")) << "no handle 0";
}

TEST_F(LocalWorkshopTest, DetailsQueriesShowWhatTheAskerMaySee) {
    // Despite its name, open is visible to friends, not public. b may see it and only a may see
    // hidden.
    const uint64_t open = a.Create(), hidden = a.Create();
    ASSERT_EQ(a.Submit(open, Content("open", "o"), kStoreVisibilityFriends, "Open cave"), kStoreOk);
    ASSERT_EQ(a.Submit(hidden, Content("hidden", "h"), kStoreVisibilityPrivate), kStoreOk);
    struct Case {
        WorkshopUser* asker;
        uint64_t item;
        int32_t code;
    };
    // A private item and an id that was not made give b the same answer, so he cannot find out
    // that the private one exists.
    const Case cases[] = {{&b, open, kStoreOk}, {&b, hidden, kStoreNotFound}, {&a, hidden, kStoreOk},
                          {&b, hidden + 50, kStoreNotFound}};
    for (const Case& c : cases) {
        const uint64_t query = c.asker->workshop.CreateQuery(&c.item, 1);
        ASSERT_NE(query, 0u);
        c.asker->workshop.SetQueryMetadata(query, true);
        const StoreResult answer = c.asker->Run(c.asker->workshop.SendQuery(query));
        EXPECT_EQ(answer.code, c.code) << c.item;
        StoreItemDetails details{};
        // QueryResult returns true even for an item the asker may not see. The refusal stands in
        // details.result and agrees with the code of the answer.
        ASSERT_TRUE(c.asker->workshop.QueryResult(query, 0, &details));
        EXPECT_EQ(details.result, c.code);
        // Not initialized on purpose of the check below: a refused read returns false but must
        // still write an empty string, or the comparison would read leftover bytes.
        char metadata[64];
        EXPECT_EQ(c.asker->workshop.QueryMetadata(query, 0, metadata, sizeof metadata), c.code == kStoreOk);
        EXPECT_STREQ(metadata, c.code == kStoreOk ? "7" : "");
        EXPECT_TRUE(c.asker->workshop.ReleaseQuery(query));
        // A second release returns false, so a handle that was given back is no longer known.
        EXPECT_FALSE(c.asker->workshop.ReleaseQuery(query));
    }
    const uint64_t query = b.workshop.CreateQuery(&open, 1);
    b.Run(b.workshop.SendQuery(query));
    StoreItemDetails details{};
    ASSERT_TRUE(b.workshop.QueryResult(query, 0, &details));
    EXPECT_EQ(details.ownerId, 0xAu);
    EXPECT_STREQ(details.title, "Open cave");
    EXPECT_EQ(details.visibility, kStoreVisibilityFriends);
    // Two files of one byte each, the "o" written by Content.
    EXPECT_EQ(details.fileSize, 2u);
    EXPECT_NE(details.timeCreated, 0u);
    std::string owner;
    EXPECT_TRUE(b.workshop.KnownName(0xA, owner));
    EXPECT_EQ(owner, "alice") << "the item keeps its owner's name";
    // Knowing the id does not help: subscribing to a private item of somebody else is answered
    // with not found, and a download of it is not begun.
    EXPECT_EQ(b.Run(b.workshop.Subscribe(hidden, true)).code, kStoreNotFound);
    EXPECT_FALSE(b.workshop.Download(hidden));
}

TEST_F(LocalWorkshopTest, HostileItemFoldersInstallNothingAndSayWhy) {
    const std::string outside = home / "outside.txt";
    OsWriteFile(outside, "secret", 6);
    struct Case {
        const char* what;
        std::function<void(const std::string& content)> plant;
        const char* note;
    };
    // Each case plants one bad thing in a version that was submitted clean, and names a word its
    // note must contain. The checks of Submit have passed by then, so what is tested here is the
    // download's own check.
    const Case cases[] = {
        {"a link to a file outside", [&](const std::string& c) { symlink(outside.c_str(), (c + "/x.lvl").c_str()); },
         "link"},
        {"a link to a folder outside",
         [&](const std::string& c) { symlink(home.path().c_str(), (c + "/up").c_str()); }, "link"},
        {"a name with ..\\", [](const std::string& c) { OsWriteFile(c + "/..\\..\\evil", "e", 1); }, "not plain"},
        {"a file over the bound",
         [](const std::string& c) {
             // One byte more than an item may hold in total; the clean files beside it add a
             // little to that.
             const Bytes bytes = Pattern(kLocalItemMaxBytes + 1, 5);
             OsWriteFile(c + "/big.bin", bytes.data(), bytes.size());
         },
         "larger"},
        {"too many files",
         [](const std::string& c) {
             // The loop runs to the bound and includes it, so it writes one file more than
             // allowed.
             for (uint32_t i = 0; i <= kLocalItemMaxFiles; ++i)
                 OsWriteFile(c + "/f" + std::to_string(i), "f", 1);
         },
         "files"},
    };
    for (const Case& c : cases) {
        const uint64_t item = a.Create();
        ASSERT_EQ(a.Submit(item, Content(std::string("clean") + std::to_string(item), "ok")), kStoreOk);
        // Another user writes into the shared folder behind the store's back.
        char name[24];
        // Item folders are named by the id as 16 hex digits: item 10 becomes 000000000000000a.
        std::snprintf(name, sizeof name, "%016llx", (unsigned long long)item);
        c.plant(folder + "/items/" + name + "/v1/content");
        // A new user for each case starts with no notes. With an old note in the list
        // WaitForDownload would return at once.
        WorkshopUser victim(folder, 0xC, "carol");
        // The download can be begun, since the item's record is fine. The refusal comes from the
        // worker and shows as a note and a missing installed bit.
        ASSERT_TRUE(victim.workshop.Download(item)) << c.what;
        victim.WaitForDownload(item);
        EXPECT_EQ(victim.workshop.State(item) & kStoreItemInstalled, 0u) << c.what;
        ASSERT_FALSE(victim.notes.empty()) << c.what;
        EXPECT_NE(victim.notes[0].find(c.note), std::string::npos) << c.what << ": " << victim.notes[0];
        EXPECT_EQ(ReadText(outside), "secret") << c.what;
        EXPECT_FALSE(OsFileExists(home / "evil")) << c.what;
    }
}

TEST_F(LocalWorkshopTest, ADownloadKilledBeforeItsSwapLeavesTheLastWholeCopy) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer stops a forked child of a threaded process that starts a thread, as the "
                    "download does; the other builds run this case";
#endif
    const uint64_t item = a.Create();
    ASSERT_EQ(a.Submit(item, Content("v1", "one")), kStoreOk);
    // The first round kills a download with nothing installed before it, the second one with
    // version 1 in place and version 2 on its way.
    for (int32_t round = 0; round < 2; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child opens a workshop of its own. After fork only the calling thread exists in
            // the child, so a worker of the parent's objects would not run there.
            WorkshopUser killed(folder, 0xB, "bob");
            // Kills the process once something has been copied, so a partial copy lies on disk and
            // no cleanup code has run.
            killed.workshop.SetCopyHook([](uint32_t copied) {
                if (copied > 0)
                    raise(SIGKILL);
            });
            killed.workshop.Download(item);
            killed.WaitForDownload(item);
            // Reached when the kill did not happen. _exit leaves out destructors and the rest of
            // the test program, and the parent sees a normal exit in place of a signal.
            _exit(3);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the copy was whole when the process was killed";
        if (round == 0) {
            EXPECT_EQ(SettledState(b, item, 0), 0u) << "no copy counts as installed";
            ASSERT_TRUE(b.workshop.Download(item));
            b.WaitForDownload(item);
            ASSERT_EQ(Installed(b, item, "sequence.bin"), "one") << "the leftover did not get in the way";
            ASSERT_EQ(a.Submit(item, Content("v2", "two")), kStoreOk);
        } else {
            // b did not subscribe to the item, so the subscribed bit is missing from the expected
            // state.
            const uint32_t stale = kStoreItemInstalled | kStoreItemNeedsUpdate;
            EXPECT_EQ(SettledState(b, item, stale), stale);
            EXPECT_EQ(Installed(b, item, "sequence.bin"), "one") << "the last whole version stays";
        }
    }
}

// An install of a new version killed at each rename, link, deletion and
// folder of its swap in turn: the next start of the store finds one whole
// copy installed, the old or the new, and the next download brings the new.
TEST_F(LocalWorkshopTest, AnInstallKilledAtAnyStepLeavesAWholeCopyAndIsPutRightAtTheNextStart) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer stops a forked child of a threaded process that starts a thread";
#endif
    const uint64_t item = a.Create();
    ASSERT_EQ(a.Submit(item, Content("v1", "one")), kStoreOk);
    ASSERT_TRUE(b.workshop.Download(item));
    b.WaitForDownload(item);
    ASSERT_EQ(Installed(b, item, "sequence.bin"), "one");
    ASSERT_EQ(a.Submit(item, Content("v2", "two")), kStoreOk);
    // Static because the hook is a lambda without captures, and such a lambda can still use static
    // variables. The child gets its own copy at the fork, so its counting does not show in the
    // parent.
    static int32_t killAt, seen;
    int32_t kills = 0;
    // Round n kills the child at its n-th change on disk. The loop ends when a child gets through
    // without being killed or when the new version is found installed; 200 merely keeps it from
    // running on.
    for (killAt = 1; killAt < 200; ++killAt) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            seen = 0;
            // Set before the workshop is opened, so changes made while opening count as steps too,
            // and a kill can also hit the repair of an earlier round.
            OsSetSaveFault([](OsSaveStep step, void*) {
                if (step == OsSaveStep::Change && ++seen == killAt)
                    raise(SIGKILL);
                return 0;
            });
            WorkshopUser killed(folder, 0xB, "bob");
            killed.workshop.Download(item);
            killed.WaitForDownload(item);
            _exit(3);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (!WIFSIGNALED(status))
            break;
        ++kills;
        // Opening the workshop again stands for the next start. What the killed install left half
        // done must be put right by then, with no download asked for.
        WorkshopUser restarted(folder, 0xB, "bob");
        const std::string copy = Installed(restarted, item, "sequence.bin");
        EXPECT_TRUE(copy == "one" || copy == "two") << "kill " << killAt << ": " << copy;
        // The two files carry the same text within a version, so a difference would mean a copy
        // mixed from the old and the new.
        EXPECT_EQ(Installed(restarted, item, "levels/one.lvl"), copy) << "kill " << killAt << ": one whole copy";
        char place[1024] = {};
        ASSERT_TRUE(restarted.workshop.InstallInfo(item, nullptr, place, sizeof place, nullptr)) << killAt;
        // The names used while the copies are swapped. One left behind could be taken for
        // something to restore at a later start.
        for (const char* left : {".old", ".old.installed"})
            EXPECT_EQ(OsGetPathKind(std::string(place) + left), OsPathKind::Missing) << killAt << left;
        if (copy == "two")
            break;  // the install was whole: every later step finds it so
    }
    // Guards the test itself: had the hook not fired, the loop would have ended in its first round
    // with nothing tried.
    EXPECT_GT(kills, 3);
    WorkshopUser last(folder, 0xB, "bob");
    ASSERT_TRUE(last.workshop.Download(item));
    last.WaitForDownload(item);
    EXPECT_EQ(Installed(last, item, "sequence.bin"), "two");
}

TEST_F(LocalWorkshopTest, AFolderInPlaceOfTheInstalledMarkIsKeptAsideAndTheItemInstalledOnce) {
    const uint64_t item = a.Create();
    ASSERT_EQ(a.Submit(item, Content("v1", "one")), kStoreOk);
    char path[1024] = {};
    ASSERT_TRUE(b.workshop.Download(item));
    b.WaitForDownload(item);
    ASSERT_TRUE(b.workshop.InstallInfo(item, nullptr, path, sizeof path, nullptr));
    // The mark lies beside the copy, under the same path with .installed at the end, and not
    // inside it.
    const std::string mark = std::string(path) + ".installed";
    OsDeleteFile(mark);
    // With something inside, the folder can neither be removed like an empty one nor replaced by
    // renaming a file over it, so the store has to move it away.
    ASSERT_TRUE(OsCreateDirectories(mark + "/inside"));
    // A fresh view: nothing of the first install is remembered.
    WorkshopUser again(folder, 0xB, "bob");
    EXPECT_EQ(again.workshop.State(item) & kStoreItemInstalled, 0u);
    ASSERT_TRUE(again.workshop.Download(item));
    // The note that the folder was kept aside comes first: the state tells the end.
    EXPECT_EQ(SettledState(again, item, kStoreItemInstalled), kStoreItemInstalled);
    EXPECT_EQ(Installed(again, item, "sequence.bin"), "one");
    EXPECT_EQ(OsGetPathKind(mark), OsPathKind::File) << "marked now";
    EXPECT_EQ(OsGetPathKind(mark + ".bad"), OsPathKind::Directory) << "the folder kept aside";
}

TEST_F(LocalWorkshopTest, ProcessesNeverRepeatIdsAndTheirSubmitsNeverMix) {
    // Three writers with six rounds each make 18 new items and 18 submits. With the shared item
    // that gives 19 ids, and the shared item ends at version 18.
    constexpr int32_t kProcesses = 3, kRounds = 6;
    const uint64_t shared = a.Create();
    pid_t children[kProcesses];
    for (int32_t p = 0; p < kProcesses; ++p) {
        // Made before the fork, so the children only read it. Each writer has 4000 bytes of its
        // own letter, which makes a mixture of two writers visible.
        const std::string content = Content("writer" + std::to_string(p), std::string(4000, char('a' + p)));
        children[p] = fork();
        ASSERT_GE(children[p], 0);
        if (children[p] == 0) {
            WorkshopUser writer(folder, 0xA, "alice");  // the owner, in another process
            // Each round creates an item and submits to the shared one, so taking ids and counting
            // versions compete at the same time.
            for (int32_t r = 0; r < kRounds; ++r)
                if (writer.Create() == 0 || writer.Submit(shared, content) != kStoreOk)
                    _exit(1);
            _exit(0);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::vector<OsFolderEntry> entries;
    OsListFolder(folder + "/items", entries);
    std::set<uint64_t> ids;
    for (const OsFolderEntry& entry : entries) {
        LocalItemRecord record;
        // Counts the record files and leaves out folders. The first 16 characters of the name are
        // the id in hex, and the set would drop an id that came twice, which the total below would
        // show.
        if (entry.kind == OsPathKind::File && a.workshop.ReadItem(std::stoull(entry.name.substr(0, 16), nullptr, 16),
                                                                  record))
            ids.insert(record.id);
    }
    EXPECT_EQ(ids.size(), size_t(1 + kProcesses * kRounds)) << "every create made its own item";
    EXPECT_EQ(ids.count(0), 0u);
    LocalItemRecord record;
    ASSERT_TRUE(a.workshop.ReadItem(shared, record));
    EXPECT_EQ(record.version, uint32_t(kProcesses * kRounds)) << "every submit counted once";
    ASSERT_TRUE(b.Run(b.workshop.Subscribe(shared, true)).code == kStoreOk && b.workshop.Download(shared));
    b.WaitForDownload(shared);
    const std::string sequence = Installed(b, shared, "sequence.bin"), level = Installed(b, shared, "levels/one.lvl");
    ASSERT_EQ(sequence.size(), 4000u);
    // Any writer may have been last, so the first letter tells which one to expect and the rest
    // must match it.
    EXPECT_EQ(sequence, std::string(4000, sequence[0])) << "one writer's file";
    EXPECT_EQ(level, sequence) << "both files of one version";
}

TEST_F(LocalWorkshopTest, ADamagedRecordIsKeptAsideAndCountsAsMissing) {
    const uint64_t item = a.Create();
    // Item 1 is the first one in a new folder, and its record is named by 16 hex digits. The check
    // of the id comes before the file is overwritten.
    const std::string path = folder + "/items/" + std::string(15, '0') + "1.item";
    ASSERT_EQ(item, 1u);
    // The 27 bytes are the full text of both lines. The record breaks off after its id and must
    // not be taken as an item with empty fields.
    OsWriteFile(path, "kelto-workshop-item 1\nid 1\n", 27);
    LocalItemRecord record;
    EXPECT_FALSE(b.workshop.ReadItem(item, record));
    EXPECT_TRUE(OsFileExists(path + ".bad"));
    std::string note;
    EXPECT_TRUE(b.workshop.TakeNote(note));
    EXPECT_NE(note.find("damaged"), std::string::npos) << note;
    // The record of item 1 can no longer be read, yet the next id must be another one. Otherwise a
    // new item would take over the old one's content and subscriptions.
    EXPECT_NE(a.Create(), item) << "an id is not handed out twice";
}

// The subscriptions file as the store writes it, and damaged: a damaged one
// is kept aside and counts as none, never read in part.
TEST_F(LocalWorkshopTest, ASubscriptionsFileIsReadWholeOrKeptAside) {
    const uint64_t first = a.Create(), second = a.Create();
    ASSERT_EQ(a.Submit(first, Content("c1", "one")), kStoreOk);
    ASSERT_EQ(a.Submit(second, Content("c2", "two")), kStoreOk);
    ASSERT_EQ(b.Run(b.workshop.Subscribe(first, true)).code, kStoreOk);
    ASSERT_EQ(b.Run(b.workshop.Subscribe(second, true)).code, kStoreOk);
    // Named by the user's id as 16 hex digits, here 0xB, while the item numbers inside the file
    // are decimal.
    const std::string path = folder + "/users/" + std::string(15, '0') + "b.subscribed";
    const std::string written = ReadText(path);
    ASSERT_EQ(written, "kelto-subscribed 1\nitem " + std::to_string(first) + "\nitem " + std::to_string(second) + "\n");
    struct Case {
        const char* what;
        std::string text;
        uint32_t count;
    };
    const std::string one = std::to_string(first);
    // In the second case one good line comes before the bad one and the count is still 0, not 1: a
    // single bad line rejects the whole file.
    const Case cases[] = {
        {"as written", written, 2},
        {"another key", "kelto-subscribed 1\nitem " + one + "\nlevel " + std::to_string(second) + "\n", 0},
        {"no value", "kelto-subscribed 1\nitem\n", 0},
        {"item 0", "kelto-subscribed 1\nitem 0\n", 0},
        {"not a number", "kelto-subscribed 1\nitem 12x\n", 0},
        {"another magic", "kelto-subscribed 2\nitem " + one + "\n", 0},
        {"empty", "", 0},
    };
    for (const Case& c : cases) {
        OsDeleteFile(path + ".bad");
        OsWriteFile(path, c.text.data(), c.text.size());
        std::string note;
        // Empties the queue of notes first, so that a note found below was caused by this case.
        while (b.workshop.TakeNote(note)) {
        }
        note.clear();
        // The file was written past the workshop, so the count must come from reading it again and
        // not from what b remembers.
        EXPECT_EQ(b.workshop.SubscribedCount(), c.count) << c.what;
        const bool damaged = c.count == 0;
        EXPECT_EQ(b.workshop.TakeNote(note), damaged) << c.what << ": " << note;
        EXPECT_EQ(OsFileExists(path + ".bad"), damaged) << c.what;
        if (damaged) {
            EXPECT_EQ(ReadText(path + ".bad"), c.text) << c.what << ": kept as it was";
        }
    }
}

}  // namespace
