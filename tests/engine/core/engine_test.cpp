// Label: threads (the loading thread); ThreadSanitizer runs these tests.
#include "engine/core/engine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/core/folders.h"
#include "engine/core/loading_thread.h"
#include "engine/core/ptr_array.h"
#include "engine/core/resource_container.h"
#include "engine/core/settings.h"
#include "platform/os/files.h"
#include "platform/os/system.h"
#include "platform/window/window.h"
#include "tests/support/engine_devices.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int64_t kMs = 1000000;  // counter ticks per millisecond

// The inode number tells a file that was replaced by a new one from a file that was left in place,
// which the content alone cannot show. It is 0 when stat fails, so a caller has to rule out 0
// before it compares two results, or two missing files would count as equal.
uint64_t InodeOf(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? uint64_t(info.st_ino) : 0;
}

// The fixture gives each test its own folders, a clock moved by hand and one engine that may be
// started and stopped several times. The free functions such as EngineStartup and EngineFrame take
// no engine argument and work on g_Engine, so that pointer has to be set from before the first
// call until after the last shutdown.
class EngineTest : public ::testing::Test {
protected:
    EngineTest()
        : documents("XDG_DOCUMENTS_DIR", home / "Documents"), data("XDG_DATA_HOME", home / "data"),
          engine(clock) {}

    void SetUp() override {
        TestDevices().Reset();
        // Messages live in a queue outside the engine object, so a quit message posted by an
        // earlier test could otherwise end this one.
        OsClearMessageQueue();
        engine.devices = &RecordingDevices();
        g_Engine = &engine;
    }
    void TearDown() override {
        // A test that already called Stop is not shut down a second time. The shutdown has to come
        // before g_Engine is cleared, since it works through that pointer.
        if (started)
            EngineShutdown();
        g_Engine = nullptr;
    }

    int Start(const char* userId = "42") {
        // The flag is set before the call and whatever its result, because a failed start also
        // needs a shutdown: the devices and scratch memory made before the failure stay until
        // then.
        started = true;
        return EngineStartup(nullptr, "Kelto Pardovel", "Halvorigen", userId);
    }
    void Stop() {
        EngineShutdown();
        started = false;
    }

    // Runs one pass: the game frame's duration, then the engine frame; answers
    // what the renderer was asked ('D' drawn, 'S' dropped, '-' nothing).
    char Pass(int64_t durationTicks) {
        // The clock moves first, so the engine frame sees the game frame's time as already spent.
        // Clearing the calls afterwards leaves just those of this pass for the search below.
        clock.Advance(durationTicks);
        TestDevices().calls.clear();
        EngineFrame();
        for (const std::string& call : TestDevices().calls) {
            if (call == "draw")
                return 'D';
            if (call == "skip")
                return 'S';
        }
        return '-';
    }

    // The declaration order matters, because members are built in this order: the two environment
    // variables take their paths from home, and the engine is given the clock.
    TempDir home;
    ScopedEnv documents;
    ScopedEnv data;
    OsManualClock clock;
    CEngine engine;
    bool started = false;
};

TEST_F(EngineTest, StartupCreatesFoldersDevicesAndLogsInOrder) {
    ASSERT_EQ(Start("42"), 1);
    EXPECT_EQ(UserFolder(), home / "Documents/Halvorigen/Kelto Pardovel/42");
    EXPECT_EQ(DataFolder(), home / "data/Halvorigen/Kelto Pardovel");
    EXPECT_EQ(ReadLogLines(), (std::vector<std::string>{"Norvaxel Engine Version 3", "NX initialized"}));
    // The marker is gone once a start has succeeded; a marker still there at the next start can
    // lead to a display reset.
    EXPECT_FALSE(OsFileExists(DataFilePath("launched.bin")));
    EXPECT_TRUE(OsFileExists(DataFilePath("mt.bin")));
    EXPECT_STREQ(engine.containerName, "Kelto Pardovel.rcf");
    EXPECT_EQ(GetResourceContainerName(), "Kelto Pardovel.rcf") << "extraction reads the engine's container";
    EXPECT_STREQ(engine.productName, "Kelto Pardovel");
    EXPECT_STREQ(engine.makerName, "Halvorigen");
    EXPECT_EQ(engine.ready, 1u);
    // The flag is still set after a successful start. The first frame clears it, and until then a
    // quit message is ignored.
    EXPECT_EQ(engine.startingUp, 1u);
    // A full start leaves four live devices; the failing starts tested further down stop at one,
    // two and three.
    EXPECT_EQ(TestDevices().live, 4);
    EXPECT_EQ(engine.window, OsGetDesktopWindow()) << "headless: no game window";
    // The second half begins 50 * 1024 * 1024 = 52428800 elements after the start of the area.
    EXPECT_EQ(engine.scratchAHalf, engine.scratchA + 52428800);
    EXPECT_EQ(engine.axisY.y, 1.0f);
    EXPECT_EQ(engine.axisZ.z, 1.0f);
    CSettings settings;
    ASSERT_TRUE(LoadSettings(settings));
    EXPECT_EQ(settings.settingsWord, 3u);

    // One call has to change both the engine's own copy of the name and the name that extraction
    // uses, or files would be looked for in the old container.
    engine.SetContainerName("kelto.rcf");
    EXPECT_STREQ(engine.containerName, "kelto.rcf");
    EXPECT_EQ(GetResourceContainerName(), "kelto.rcf");

    Stop();
    EXPECT_EQ(ReadLogLines().back(), "Shutdown complete");
    EXPECT_EQ(TestDevices().live, 0);
    EXPECT_EQ(engine.ready, 0u);
    EXPECT_EQ(engine.window, nullptr);
    EXPECT_EQ(engine.renderer, nullptr);
    EXPECT_EQ(engine.objectList, nullptr);
    EXPECT_EQ(engine.scratchA, nullptr);
    EXPECT_EQ(engine.scratchBSize, 0u);
}

TEST_F(EngineTest, WithoutUserIdTheUserFilesGoIntoTheProductFolder) {
    // A null user id drops the last folder level: the user path ends at the product instead of at
    // ".../Kelto Pardovel/42".
    ASSERT_EQ(Start(nullptr), 1);
    EXPECT_EQ(UserFolder(), home / "Documents/Halvorigen/Kelto Pardovel");
    EXPECT_TRUE(OsFileExists(UserFilePath("log.txt")));
}

TEST_F(EngineTest, RestartOnTheSameObjectStartsAFreshLog) {
    ASSERT_EQ(Start(), 1);
    // The stopwatch list belongs to the engine object and not to one run, so the same pointer must
    // survive the shutdown and the second start.
    NX_CPtrArray* stopwatches = engine.namedStopwatches;
    engine.restart = 1;
    Stop();
    ASSERT_EQ(Start(), 1);
    // The list holds no "Shutdown complete" from the first run, which shows that the second start
    // emptied the log instead of appending to it.
    EXPECT_EQ(ReadLogLines(), (std::vector<std::string>{"Norvaxel Engine Version 3", "NX initialized"}));
    EXPECT_EQ(engine.restart, 0u);
    EXPECT_EQ(engine.namedStopwatches, stopwatches);
    EXPECT_EQ(TestDevices().live, 4);
}

struct DeviceFailure {
    const char* name;
    // A pointer to a member lets one loop set a different error field of the device log in each
    // case.
    uint32_t TestDeviceLog::*error;
    uint32_t code;
    const char* line;
    int devicesMade;  // devices made before start-up gave up (they stay until shutdown)
    EngineStartFailure failure;
    bool displayReset;  // only a failed renderer can come from the display settings
};

TEST_F(EngineTest, AFailingDeviceStopsStartupAndOnlyARendererFailureResetsTheDisplayNextTime) {
    const DeviceFailure cases[] = {
        {"renderer", &TestDeviceLog::rendererError, 6, "D3D initialization error (code 6)", 1,
         EngineStartFailure::Renderer, true},
        {"sound", &TestDeviceLog::soundError, 2, "DS initialization error (code 2)", 2, EngineStartFailure::Sound,
         false},
        {"input", &TestDeviceLog::inputError, 4, "DI initialization error (code 4)", 3, EngineStartFailure::Input,
         false},
    };
    for (const DeviceFailure& failure : cases) {
        SCOPED_TRACE(failure.name);
        // The display the failing start finds; the renderer case with a backup already stored.
        const bool hadBackup = failure.displayReset;
        // Each case takes three starts. The first is a good one that stores known settings, the
        // second fails at one device, and the third shows what the failure left behind for the
        // next start.
        CSettings settings;
        SetDefaultSettings(settings);
        settings.displayWidth = 1024;
        settings.displayHeight = 768;
        settings.displayMode = 1;
        settings.backupDisplayWidth = hadBackup ? 1280 : 0;
        settings.backupDisplayHeight = hadBackup ? 720 : 0;
        settings.backupDisplayMode = hadBackup ? 2 : -1;
        TestDevices().Reset();
        ASSERT_EQ(Start(), 1);
        SaveSettings(settings);
        Stop();
        // The bytes are read after the shutdown, so anything the first run still wrote is part of
        // the comparison and a difference can come only from the failing run.
        const Bytes before = ReadAll(UserFilePath("settings.bin"));

        TestDevices().Reset();
        TestDevices().*failure.error = failure.code;
        EXPECT_EQ(Start(), 0);
        EXPECT_EQ(engine.startFailure, failure.failure);
        EXPECT_EQ(ReadLogLines().back(), failure.line);
        EXPECT_EQ(OsFileExists(DataFilePath("launched.bin")), failure.displayReset);
        // The failing device counts as made: with a sound error the renderer and the sound are
        // both live, which gives 2.
        EXPECT_EQ(TestDevices().live, failure.devicesMade);
        EXPECT_EQ(engine.ready, 0u);
        Stop();
        EXPECT_EQ(TestDevices().live, 0);
        EXPECT_EQ(ReadLogLines().back(), "Shutdown complete");
        EXPECT_EQ(ReadAll(UserFilePath("settings.bin")), before) << "a failed start changes no setting";

        TestDevices().Reset();
        ASSERT_EQ(Start(), 1);
        EXPECT_FALSE(OsFileExists(DataFilePath("launched.bin")));
        ASSERT_TRUE(LoadSettings(settings));
        // After the renderer failure 1024 x 768 in mode 1 becomes 0, 0 and 0. After a sound or
        // input failure the three values stay, since no marker was left.
        EXPECT_EQ(settings.displayWidth, failure.displayReset ? 0u : 1024u);
        EXPECT_EQ(settings.displayHeight, failure.displayReset ? 0u : 768u);
        EXPECT_EQ(settings.displayMode, failure.displayReset ? 0u : 1u);
        // The renderer case had 1280 x 720 in mode 2 as its backup. The reset must keep that and
        // not put the failing 1024 x 768 over it; the other cases keep their empty backup of 0, 0
        // and -1.
        EXPECT_EQ(settings.backupDisplayWidth, hadBackup ? 1280u : 0u);
        EXPECT_EQ(settings.backupDisplayHeight, hadBackup ? 720u : 0u);
        EXPECT_EQ(settings.backupDisplayMode, hadBackup ? 2 : -1);
        Stop();
    }
}

// The start-up marker names the process that starts. Found at start, it
// resets the display only when that process is gone (its start died) or it
// names none: a second game starting at the same moment on the same folders
// is no crash, and its marker stays for it.
TEST_F(EngineTest, OnlyTheMarkerOfAStartThatDiedResetsTheDisplay) {
    const int gone = 2147483646;   // beyond any process id the kernel hands out
    const int running = getppid();  // the process that started the tests
    // The table rests on one live and one unused process id. Checking both here makes a wrong
    // assumption fail at once, and not later as a puzzling display value.
    ASSERT_TRUE(OsProcessRunning(running));
    ASSERT_FALSE(OsProcessRunning(gone));
    struct Case {
        const char* what;
        std::string marker;
        bool reset, markerStays;
    };
    const Case cases[] = {
        {"a marker of a start that died", std::to_string(gone), true, false},
        {"an old empty marker", "", true, false},
        {"a damaged marker", "12x", true, false},
        {"another game starting now", std::to_string(running), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestDevices().Reset();
        ASSERT_EQ(Start(), 1);
        CSettings settings;
        SetDefaultSettings(settings);
        settings.displayWidth = 1024;
        settings.displayHeight = 768;
        settings.displayMode = 1;
        SaveSettings(settings);
        Stop();
        const std::string marker = DataFilePath("launched.bin");
        // The marker is written after the shutdown, because the successful start just before would
        // have dealt with it already.
        ASSERT_TRUE(OsWriteFile(marker, c.marker.data(), c.marker.size()));

        TestDevices().Reset();
        ASSERT_EQ(Start(), 1);
        ASSERT_TRUE(LoadSettings(settings));
        EXPECT_EQ(settings.displayWidth, c.reset ? 0u : 1024u);
        EXPECT_EQ(settings.displayMode, c.reset ? 0u : 1u);
        std::vector<uint8_t> left;
        // Reading fails when the marker has been removed, so the result itself tells whether it
        // stayed.
        EXPECT_EQ(OsReadFile(marker, left), c.markerStays);
        if (c.markerStays) {
            EXPECT_EQ(std::string(left.begin(), left.end()), c.marker) << "the other start's marker is its own";
        }
        Stop();
        // The case of the other running game leaves its marker in place, so it is removed here and
        // no round hands a marker on to a later start.
        OsDeleteFile(marker);
    }
}

// The first start creates the files and the second finds them whole. Equal inode numbers then show
// that the second run, its shutdown included, did not replace them.
TEST_F(EngineTest, AWarmStartReadsItsFilesAndRewritesNone) {
    ASSERT_EQ(Start(), 1);
    Stop();
    const std::string tables = DataFilePath("mt.bin");
    const std::string settings = UserFilePath("settings.bin");
    const uint64_t tablesInode = InodeOf(tables);
    const uint64_t settingsInode = InodeOf(settings);
    ASSERT_NE(tablesInode, 0u);
    ASSERT_NE(settingsInode, 0u);
    ASSERT_EQ(Start(), 1);
    Stop();
    EXPECT_EQ(InodeOf(tables), tablesInode) << "a whole mt.bin is only read";
    EXPECT_EQ(InodeOf(settings), settingsInode) << "unchanged settings are not rewritten";

    // A damaged table file is written anew, whole.
    Bytes damaged = ReadAll(tables);
    // One flipped bit leaves the file's size as it was, so the damage can be noticed only from the
    // contents.
    damaged[123456] ^= 0x10;
    ASSERT_TRUE(OsWriteFile(tables, damaged.data(), damaged.size()));
    ASSERT_EQ(Start(), 1);
    EXPECT_NE(InodeOf(tables), tablesInode);
    EXPECT_TRUE(LoadTrigTables());
    Stop();
}

TEST_F(EngineTest, FoldersThatCannotBeMadeEndStartupBeforeAnythingIsWritten) {
    // A plain file cannot hold folders, so each path below "file" is impossible to create,
    // whatever rights the test runs with.
    ASSERT_TRUE(OsWriteFile(home / "file", "x", 1));
    const struct {
        const char* name;
        std::string home, documents, data;
    } cases[] = {
        {"documents below a file", home.path(), home / "file/Documents", home / "data"},
        {"data below a file", home.path(), home / "Documents", home / "file/data"},
        {"no home and no XDG folders", "", "", ""},
        {"a relative home only", "relative/home", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv homeVariable("HOME", c.home);
        ScopedEnv documentsVariable("XDG_DOCUMENTS_DIR", c.documents);
        ScopedEnv dataVariable("XDG_DATA_HOME", c.data);
        TestDevices().Reset();
        // The capture has to begin before the start and end after Stop: without a user folder the
        // log goes to standard error, and the shutdown line is expected there as well.
        testing::internal::CaptureStderr();
        EXPECT_EQ(Start(), 0);
        Stop();
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(engine.startFailure, EngineStartFailure::Folders);
        EXPECT_EQ(TestDevices().live, 0);
        EXPECT_TRUE(UserFolder().empty()) << "the log goes to standard error";
        EXPECT_NE(said.find("Error: The folder "), std::string::npos) << said;
        EXPECT_NE(said.find(" cannot be created."), std::string::npos) << said;
        EXPECT_NE(said.find("Shutdown complete"), std::string::npos) << said;
    }
    // Nothing was made in the working folder or the home folder.
    EXPECT_FALSE(OsDirectoryExists("Halvorigen"));
    EXPECT_FALSE(OsDirectoryExists("relative"));
    int files = 0;
    // The walk counts regular files at every depth. Folders may remain, for example the documents
    // folder of the case in which just the data folder fails, but the one file allowed is the
    // "file" made above.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home.path()))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1) << "no file besides the test's own: folders at most";
}

TEST_F(EngineTest, AFolderCheckThatRefusesEndsStartupBeforeAnyFileIsWritten) {
    // The hook is called when the folders exist but before settings, tables or marker are written.
    // It gets the user path with its closing slash, and returning false ends the start.
    engine.checkFolders = [](const std::string& user, const std::string& data) {
        EXPECT_EQ(user.back(), '/');
        EXPECT_TRUE(OsDirectoryExists(data));
        return false;
    };
    EXPECT_EQ(Start(), 0);
    EXPECT_EQ(engine.startFailure, EngineStartFailure::FolderCheck);
    EXPECT_EQ(TestDevices().live, 0);
    Stop();
    EXPECT_FALSE(OsFileExists(UserFilePath("settings.bin")));
    EXPECT_FALSE(OsFileExists(DataFilePath("mt.bin")));
    EXPECT_FALSE(OsFileExists(DataFilePath("launched.bin")));
    // The log is the one file a refused start writes, and it names no error: just the version line
    // and the shutdown line.
    EXPECT_EQ(ReadLogLines(), (std::vector<std::string>{"Norvaxel Engine Version 3", "Shutdown complete"}));
}

TEST_F(EngineTest, AScratchAreaThatCannotBeAllocatedEndsStartup) {
    // Scratch area B fails, after A was made.
    static int allocations;
    // The counter is static so that the lambda can use it without a capture. A static keeps its
    // value when the test is run again in the same process, hence the reset.
    allocations = 0;
    // The first call raises the counter to 1 and gets real memory for area A; the second raises it
    // to 2 and gets null for area B.
    engine.allocateScratch = [](size_t bytes) { return ++allocations == 2 ? nullptr : std::malloc(bytes); };
    EXPECT_EQ(Start(), 0);
    EXPECT_EQ(engine.startFailure, EngineStartFailure::Memory);
    EXPECT_EQ(TestDevices().live, 0) << "no device is made";
    // Area A stays allocated after the failed start, so freeing it is left to the shutdown, which
    // therefore has to cope with one area present and the other null.
    EXPECT_NE(engine.scratchA, nullptr);
    EXPECT_EQ(engine.scratchB, nullptr);
    Stop();
    EXPECT_EQ(engine.scratchA, nullptr) << "shutdown frees the one that was made";
    EXPECT_EQ(ReadLogLines(), (std::vector<std::string>{"Norvaxel Engine Version 3",
                                                        "Fatal Error: Scratch area allocation failed",
                                                        "Shutdown complete"}));
    EXPECT_FALSE(OsFileExists(DataFilePath("launched.bin")));
    EXPECT_FALSE(OsFileExists(UserFilePath("settings.bin")));
}

TEST_F(EngineTest, APreviousCrashBeforeAnyBackupStoresTheCurrentDisplayOnce) {
    ASSERT_EQ(Start(), 1);
    Stop();
    // Two crashed starts in a row: the second must not overwrite the backup with zeros.
    for (int crash = 0; crash < 2; crash++) {
        // An empty marker names no process and so stands for a start that died.
        OsWriteFile(DataFilePath("launched.bin"), "", 0);
        // The first round stores 1600 x 900 in mode 2, which the start copies to the backup before
        // it sets the display to zeros. The second round finds those zeros with a backup already
        // stored, and must leave the backup alone.
        if (crash == 0) {
            CSettings settings;
            LoadSettings(settings);
            settings.displayWidth = 1600;
            settings.displayHeight = 900;
            settings.displayMode = 2;
            SaveSettings(settings);
        }
        ASSERT_EQ(Start(), 1);
        Stop();
    }
    CSettings settings;
    ASSERT_TRUE(LoadSettings(settings));
    EXPECT_EQ(settings.backupDisplayWidth, 1600u);
    EXPECT_EQ(settings.backupDisplayHeight, 900u);
    EXPECT_EQ(settings.backupDisplayMode, 2);
}

// Pacing, on a clock driven by hand. Each case lists the game frame's duration
// of each pass and what the renderer is asked in that pass.
struct PacingCase {
    const char* name;
    std::vector<int64_t> durationsMs;
    std::string expected;
};

std::vector<int64_t> Repeat(int64_t ms, int count) { return std::vector<int64_t>(size_t(count), ms); }
// The first list is taken by value, so appending to it changes neither of the caller's lists.
std::vector<int64_t> Join(std::vector<int64_t> a, const std::vector<int64_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The first pass after a start has no deadline and is drawn. With 30 ms each, the next ten are
// dropped and the eleventh late one is forced, so 23 passes give 1 + 10 + 1 + 10 + 1 letters. A
// stall of 1500 ms costs one drawing, then the schedule begins anew. After 900 ms each 1 ms pass
// wins back under 16 ms, so the twelve that follow do not clear the backlog.
TEST_F(EngineTest, PacingDropsLateDrawingsForcesOneInElevenAndGivesUpLongStalls) {
    const PacingCase cases[] = {
        {"on time", Repeat(1, 6), "DDDDDD"},
        {"always late", Repeat(30, 23), "D" + std::string(10, 'S') + "D" + std::string(10, 'S') + "D"},
        {"stall over 1 s", Join(Repeat(1, 3), Join({1500}, Repeat(1, 4))), "DDDSDDDD"},
        {"stall under 1 s keeps the backlog", Join(Repeat(1, 3), Join({900}, Repeat(1, 12))),
         "DDD" + std::string(10, 'S') + "DSS"},
    };
    for (const PacingCase& pacing : cases) {
        SCOPED_TRACE(pacing.name);
        // The same engine serves all the cases. Starting it again for each one brings back a frame
        // clock without a deadline, which is why every expected string begins with D.
        ASSERT_EQ(Start(), 1);
        std::string seen;
        for (int64_t ms : pacing.durationsMs)
            seen += Pass(ms * kMs);
        EXPECT_EQ(seen, pacing.expected);
        Stop();
    }
}

TEST_F(EngineTest, AnOnTimeFrameWaitsForItsSlotAndAForcedOneDoesNot) {
    ASSERT_EQ(Start(), 1);
    // The step is one drawing slot of 0.016666 s, converted to ticks of the timer; at 1000000
    // ticks per millisecond that is about 16.7 million.
    const int64_t step = TimerTicks(engine.drawingSlot, 0.016666);
    const int64_t start = clock.PerformanceCounter();
    for (int i = 0; i < 5; i++)
        ASSERT_EQ(Pass(kMs), 'D');
    // The first pass had no slot to wait for; each later one waited for its own.
    EXPECT_EQ(clock.PerformanceCounter() - start, kMs + 4 * step);

    // Late passes never wait: the clock moves only by the game frames.
    for (int i = 0; i < 11; i++) {
        const int64_t before = clock.PerformanceCounter();
        Pass(40 * kMs);
        // A game frame of 40 ms is longer than a slot, so there is nothing left to wait for. This
        // holds for the ten dropped passes and for the forced one too.
        EXPECT_EQ(clock.PerformanceCounter() - before, 40 * kMs) << "pass " << i;
    }
    EXPECT_EQ(engine.droppedDrawings, 0) << "the eleventh late pass was forced";
}

TEST_F(EngineTest, AfterResetFrameClockTheNextFrameIsDrawn) {
    ASSERT_EQ(Start(), 1);
    // The first of these passes is drawn and the other four are dropped, so the reset below finds
    // both a missed deadline and a count that is not zero.
    for (int i = 0; i < 5; i++)
        Pass(30 * kMs);
    ASSERT_EQ(Pass(30 * kMs), 'S');
    engine.ResetFrameClock();
    EXPECT_EQ(engine.logicDeadline.value, 0);
    EXPECT_EQ(engine.droppedDrawings, 0);
    // The pass takes 30 ms like the dropped ones before it and is still drawn, because a deadline
    // of 0 means that there is none to miss.
    EXPECT_EQ(Pass(30 * kMs), 'D');
    // The new deadline lies 5 ms plus one slot of 16.666 ms after the frame, about 21.7 ms in all.
    // That is why a following 30 ms pass counts as late and a 1 ms pass does not.
    EXPECT_EQ(engine.logicDeadline.value,
              clock.PerformanceCounter() + TimerTicks(engine.logicDeadline, 0.005) +
                  TimerTicks(engine.logicDeadline, 0.016666));
}

TEST_F(EngineTest, APassRunsSoundInputAndPhysicsAfterDrawingInThatOrder) {
    ASSERT_EQ(Start(), 1);
    clock.Advance(kMs);
    EngineFrame();
    EXPECT_EQ(TestDevices().calls, (std::vector<std::string>{"draw", "sound", "input", "physics", "physics report"}));
    TestDevices().calls.clear();
    for (int i = 0; i < 3; i++)
        Pass(100 * kMs);
    // Pass empties the list before each frame, so it holds the calls of the third late pass alone.
    EXPECT_EQ(TestDevices().calls, (std::vector<std::string>{"skip", "sound", "input", "physics", "physics report"}))
        << "a dropped drawing still runs input and physics";
}

TEST_F(EngineTest, WithTheQuitFlagSetAPassDoesNothingButPumpMessages) {
    ASSERT_EQ(Start(), 1);
    engine.quit = 1;
    const int64_t deadline = engine.logicDeadline.value;
    const int64_t now = clock.PerformanceCounter();
    // A duration of 0 keeps the test from moving the clock itself, so an unchanged counter below
    // shows that the frame did not wait either.
    EXPECT_EQ(Pass(0), '-');
    EXPECT_TRUE(TestDevices().calls.empty());
    EXPECT_EQ(engine.logicDeadline.value, deadline);
    EXPECT_EQ(clock.PerformanceCounter(), now);
    // An ordinary pass would have cleared this flag, so its value shows that the pass ended before
    // that step.
    EXPECT_EQ(engine.startingUp, 1u);
}

TEST_F(EngineTest, AQuitDuringStartupIsIgnoredAndAfterItEndsTheLoop) {
    ASSERT_EQ(Start(), 1);
    // The quit message is in the queue before the first pass, while the start-up flag is still
    // set. That pass takes the message without acting on it and then clears the flag, so a later
    // quit counts.
    OsPostQuitMessage(0);
    Pass(kMs);
    EXPECT_EQ(engine.quit, 0u);
    EXPECT_EQ(engine.startingUp, 0u);

    OsMessage destroy;
    destroy.window = OsGetDesktopWindow();
    destroy.message = kOsMsgDestroy;
    // The window procedure answers a destroy message by posting a quit message. Both have to be
    // handled within the one pass below, since the quit flag is checked right after it.
    OsPostMessage(destroy);
    Pass(kMs);
    EXPECT_EQ(engine.quit, 1u);
}

// The procedure depends on the engine's ready flag, so the same destroy message is sent before and
// after the start: first it must leave the queue empty, then it must post a quit.
TEST_F(EngineTest, WindowProcedureHandlesItsMessagesOnlyWhileReady) {
    OsWindow* window = OsGetDesktopWindow();
    // Not started: everything goes to the default procedure.
    EXPECT_EQ(EngineWndProc(window, kOsMsgActivateApp, 1, 0), 0);
    OsMessage message;
    EXPECT_EQ(EngineWndProc(window, kOsMsgDestroy, 0, 0), 0);
    EXPECT_FALSE(OsPeekMessage(message)) << "no quit is posted before the engine is ready";

    ASSERT_EQ(Start(), 1);
    EXPECT_EQ(EngineWndProc(window, kOsMsgDestroy, 0, 0), 0);
    ASSERT_TRUE(OsPeekMessage(message));
    EXPECT_EQ(message.message, kOsMsgQuit);

    TestDevices().calls.clear();
    EXPECT_EQ(EngineWndProc(window, kOsMsgChar, 8, 0), 0);
    EXPECT_EQ(EngineWndProc(window, kOsMsgChar, 127, 0), 0);
    EXPECT_EQ(EngineWndProc(window, kOsMsgChar, 'a', 0), 0);
    // The character codes are passed on as numbers, control codes included: 8 and 127 arrive
    // unchanged and 'a' arrives as 97.
    EXPECT_EQ(TestDevices().calls, (std::vector<std::string>{"char 8", "char 127", "char 97"}));
    EXPECT_EQ(EngineWndProc(window, kOsMsgInput, 0, 0), 1);

    // Full screen: the application flag; window modes: the input's flag.
    g_Settings.displayMode = 0;
    EXPECT_EQ(EngineWndProc(window, kOsMsgActivateApp, 0, 0), 1);
    EXPECT_EQ(g_AppActive, 0);
    // Losing the focus in full screen clears the application flag but must leave the input's flag
    // at 1.
    EXPECT_EQ(engine.input->GetWindowActive(), 1u);
    EXPECT_EQ(EngineWndProc(window, kOsMsgActivateApp, 1, 0), 1);
    EXPECT_EQ(g_AppActive, 1);
    g_Settings.displayMode = 1;
    EXPECT_EQ(EngineWndProc(window, kOsMsgActivateApp, 0, 0), 1);
    EXPECT_EQ(engine.input->GetWindowActive(), 0u);
    // In a window mode the roles are swapped: the input's flag drops to 0 and the application flag
    // keeps the 1 from the call before.
    EXPECT_EQ(g_AppActive, 1);
    EXPECT_EQ(EngineWndProc(window, kOsMsgActivateApp, 2, 0), 0) << "other values go to the default procedure";
    EXPECT_EQ(engine.input->GetWindowActive(), 0u);
}

// Both limits belong to the hidden range: in an 800 x 600 area the point (800, 600) still hides
// the cursor, while x = 801 or y = 601 shows it. An inactive window shows it even at (400, 300).
TEST(EngineCursor, HiddenInsideTheClientAreaEdgesIncludedWhileActive) {
    struct Case {
        int32_t x, y;
        uint32_t active;
        bool hidden;
    } cases[] = {
        {400, 300, 1, true}, {0, 0, 1, true},    {800, 600, 1, true},  {801, 300, 1, false},
        {-1, 300, 1, false}, {400, 601, 1, false}, {400, 300, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CursorHiddenAt(c.x, c.y, 800, 600, c.active), c.hidden) << c.x << "," << c.y << " active " << c.active;
}

TEST_F(EngineTest, LoadingThreadDrawsUntilStoppedAndResetsTheFrameClock) {
    ASSERT_EQ(Start(), 1);
    NX_CPtrArray drawList(4);
    StartLoadingThread(&drawList, nullptr, 0);
    LoadingRecord* record = engine.loadingRecord;
    ASSERT_NE(record, nullptr);
    // The arguments differ from the first call on purpose: if a second start were accepted, the
    // record or the list checked below would change.
    StartLoadingThread(nullptr, nullptr, 1);
    EXPECT_EQ(engine.loadingRecord, record) << "a second start while one runs is ignored";
    // The thread redraws every 30 ms until it is stopped.
    for (int waited = 0; TestDevices().loadingFrames.load() < 2 && waited < 2000; waited += 5)
        OsSleep(5);
    // The count is set by hand so that the 0 found after the stop can come only from the reset
    // that StopLoadingThread makes.
    engine.droppedDrawings = 7;
    StopLoadingThread();
    EXPECT_GE(TestDevices().loadingFrames.load(), 2);
    EXPECT_EQ(TestDevices().lastLoadingObjects, &drawList);
    EXPECT_EQ(engine.loadingRecord, nullptr);
    EXPECT_EQ(engine.loadingThread, nullptr);
    EXPECT_EQ(engine.droppedDrawings, 0);
    EXPECT_EQ(engine.logicDeadline.value, 0);

    // Without a running thread nothing changes, the frame clock included.
    engine.droppedDrawings = 5;
    // This call finds no loading record, so it must return without the reset; otherwise a needless
    // stop would disturb the pacing of a running game.
    StopLoadingThread();
    EXPECT_EQ(engine.droppedDrawings, 5);
}

TEST_F(EngineTest, TheLoadingThreadDrawsAtLeastOnceEvenWhenStoppedAtOnce) {
    ASSERT_EQ(Start(), 1);
    NX_CPtrArray drawList(4);
    StartLoadingThread(&drawList, nullptr, 0);
    // The stop may arrive before the new thread has run at all, so the thread has to draw its
    // first frame without letting the stop request prevent it.
    StopLoadingThread();
    EXPECT_GE(TestDevices().loadingFrames.load(), 1);
}

// The engine is made without the fixture and never started, which shows what the constructor alone
// provides: an empty stopwatch list and an identity matrix, but no axes and no ready flag.
TEST(EngineObject, ReleasingTheEngineClearsTheGlobal) {
    CEngine* engine = new CEngine;
    g_Engine = engine;
    EXPECT_EQ(engine->namedStopwatches->GetCount(), 0);
    EXPECT_EQ(engine->identity(0, 0), 1.0f);
    EXPECT_EQ(engine->identity(0, 1), 0.0f);
    EXPECT_EQ(engine->identity(3, 3), 1.0f);
    EXPECT_EQ(engine->axisX.x, 0.0f) << "the axes are set at start-up";
    EXPECT_EQ(engine->ready, 0u);
    delete engine;
    // The destructor clears the global pointer itself, so code that tests g_Engine after the
    // delete finds null and not a dangling address.
    EXPECT_EQ(g_Engine, nullptr);
}

}  // namespace
