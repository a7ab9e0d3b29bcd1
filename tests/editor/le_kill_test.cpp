// A process killed (SIGKILL) part way through a save, a step of a full
// history, a backup or a restore: what it leaves on disk is whole. Each case
// runs the operation in a forked child that kills itself at one step of the
// one save path; the parent then reads the files.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/editor/editor_files_fixture.h"

namespace {

struct KillPoint {
    OsSaveStep step;
    int32_t nth;  // the nth such step of the child dies
};
KillPoint g_KillPoint{};
int32_t g_KillSeen = 0;

int KillAtPoint(OsSaveStep step, void*) {
    if (step == g_KillPoint.step && ++g_KillSeen == g_KillPoint.nth)
        raise(SIGKILL);
    return 0;
}

class LeKillTest : public EditorFilesTest {
protected:
    // Runs work in a child that dies at the point; true when it died there.
    static bool DiesAt(KillPoint point, const std::function<void()>& work) {
        const pid_t child = fork();
        if (child == 0) {
            g_KillPoint = point;
            g_KillSeen = 0;
            OsSetSaveFault(KillAtPoint);
            work();
            _exit(3);  // the point was never reached
        }
        int status = 0;
        waitpid(child, &status, 0);
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }
    std::string NewestStep() const {
        std::string last;
        FindFreeEditorStateIndex(&last);
        return last;
    }
};

const KillPoint kSavePoints[] = {
    {OsSaveStep::Write, 1}, {OsSaveStep::Sync, 1}, {OsSaveStep::Rename, 1}, {OsSaveStep::SyncFolder, 1},
    {OsSaveStep::Create, 2}, {OsSaveStep::Rename, 2},
};

TEST_F(LeKillTest, AKilledSaveLeavesTheOldLevelOrTheNewOne) {
    Change(5);
    const std::vector<uint8_t> old = FileBytes(LevelFile());
    const std::vector<uint8_t> lastSave = FileBytes(BackupFile("AutomaticLastSave"));
    // The saved level, made here once and put back.
    ASSERT_EQ(editor->SaveWithCheck(), 1u);
    const std::vector<uint8_t> now = FileBytes(LevelFile());
    WriteTestFile(LevelFile(), old);
    WriteTestFile(BackupFile("AutomaticLastSave"), lastSave);
    editor->saved = 0;
    for (const KillPoint& point : kSavePoints) {
        ASSERT_TRUE(DiesAt(point, [this] { editor->SaveWithCheck(); }))
            << int(point.step) << " #" << point.nth;
        const std::vector<uint8_t> level = FileBytes(LevelFile());
        EXPECT_TRUE(level == old || level == now) << int(point.step) << " #" << point.nth;
        const std::vector<uint8_t> backup = FileBytes(BackupFile("AutomaticLastSave"));
        EXPECT_TRUE(backup == lastSave || backup == level) << "the last save is whole";
        WriteTestFile(LevelFile(), old);
        WriteTestFile(BackupFile("AutomaticLastSave"), lastSave);
    }
}

TEST_F(LeKillTest, AKilledStepLeavesTheStepsBeforeItAndTheNextStartTakesTheNewest) {
    Change(5);
    const std::string before = NewestStep();
    const std::vector<uint8_t> beforeBytes = FileBytes(before);
    // The step the child writes, made here too.
    editor->levelHeader.defaultPlayerLevel = 6;
    const std::vector<uint8_t> next = LevelBytes();
    editor->levelHeader.defaultPlayerLevel = 5;
    for (const KillPoint& point : kSavePoints) {
        if (point.nth != 1)
            continue;
        ASSERT_TRUE(DiesAt(point, [this] { Change(6); })) << int(point.step);
        const std::string newest = NewestStep();
        EXPECT_EQ(FileBytes(newest), newest == before ? beforeBytes : next) << int(point.step);
        OsDeleteFile(EditorStateFilePath(2, 0, 0));
    }
}

TEST_F(LeKillTest, AKilledStepOfAFullHistoryLosesNoStep) {
    for (int32_t i = 1; i <= 99; ++i)
        Change(i);
    std::vector<std::vector<uint8_t>> steps;
    for (int32_t i = 0; i < kUndoHistorySteps; ++i)
        steps.push_back(FileBytes(EditorStateFilePath(i, 0, 0)));
    for (const KillPoint& point : kSavePoints) {
        if (point.nth != 1)
            continue;
        ASSERT_TRUE(DiesAt(point, [this] { Change(500); })) << int(point.step);
        for (int32_t i = 0; i < kUndoHistorySteps; ++i)
            EXPECT_EQ(FileBytes(EditorStateFilePath(i, 0, 0)), steps[size_t(i)]) << int(point.step) << " step " << i;
        EXPECT_EQ(NewestStep(), EditorStateFilePath(99, 0, 0));
    }
}

TEST_F(LeKillTest, AKilledUndoRestartsAtTheStepBeforeItOrAfterIt) {
    for (const KillPoint& point : kSavePoints) {
        if (point.nth != 1)
            continue;
        Change(1);
        Change(2);
        ASSERT_TRUE(DiesAt(point, [this] { editor->Undo(0, 0); })) << int(point.step);
        Restart();
        const int32_t opened = editor->levelHeader.defaultPlayerLevel;
        EXPECT_TRUE(opened == 1 || opened == 2) << int(point.step) << ": " << opened;
        if (point.step == OsSaveStep::SyncFolder) {
            EXPECT_EQ(opened, 1) << "the undo was on disk";
        }
    }
}

TEST_F(LeKillTest, AKilledBackupOrRestoreLeavesBothWhole) {
    WriteTestFile(editor->LevelFolder() + "A.txt", {1});
    ASSERT_EQ(editor->WriteBackup("named"), 1u);
    const std::vector<uint8_t> backup = FileBytes(BackupFile("named"));
    Change(8);
    ASSERT_EQ(editor->SaveWithCheck(), 1u);
    const std::vector<uint8_t> level = FileBytes(LevelFile());
    // Three renames of the one save path: the older backup's two files into
    // the work folder, then the level's changed one.
    for (int32_t nth = 1; nth <= 3; ++nth) {
        const KillPoint point{OsSaveStep::Rename, nth};
        ASSERT_TRUE(DiesAt(point, [this] { editor->WriteBackup("named"); })) << nth;
        const std::vector<uint8_t> kept = FileBytes(BackupFile("named"));
        EXPECT_TRUE(kept == backup || kept == level) << "backup, kill " << nth;
        EXPECT_EQ(FileBytes(LevelFile()), level);
        // The backup now holds the old level or the saved one; either way the
        // level folder holds one whole level file.
        ASSERT_TRUE(DiesAt(point, [this] { editor->RestoreBackup("named"); })) << nth;
        const std::vector<uint8_t> after = FileBytes(LevelFile());
        EXPECT_TRUE(after == level || after == kept) << "restore, kill " << nth;
        EXPECT_EQ(FileBytes(editor->LevelFolder() + "A.txt"), (std::vector<uint8_t>{1}));
        WriteTestFile(LevelFile(), level);
    }
    // A backup whose swap was cut short comes back at the next backup.
    EXPECT_EQ(editor->WriteBackup("named"), 1u);
    EXPECT_EQ(FileBytes(BackupFile("named")), level);
}

// The level folder's files, name by name.
std::map<std::string, std::vector<uint8_t>> FolderFiles(const std::string& folder) {
    std::map<std::string, std::vector<uint8_t>> files;
    std::vector<OsFolderEntry> entries;
    OsListFolder(folder, entries);
    for (const OsFolderEntry& entry : entries)
        if (entry.kind != OsPathKind::Directory) {
            std::vector<uint8_t> bytes;
            OsReadFile(folder + entry.name, bytes);
            files[entry.name] = bytes;
        }
    return files;
}

TEST_F(LeKillTest, ARestoreKilledAtAnyStepIsRolledBackOrFinishedAtTheNextStart) {
    WriteTestFile(editor->LevelFolder() + "A.txt", {1});
    ASSERT_EQ(editor->WriteBackup("named"), 1u);
    // The backup lacks A.txt and adds B.txt.
    OsDeleteFile(editor->BackupFolder("named") + "A.txt");
    WriteTestFile(editor->BackupFolder("named") + "B.txt", {2});
    Change(8);
    ASSERT_EQ(editor->SaveWithCheck(), 1u);
    const std::string folder = editor->LevelFolder();
    const auto old = FolderFiles(folder);
    const auto backup = FolderFiles(editor->BackupFolder("named"));
    const OsSaveStep steps[] = {OsSaveStep::Change, OsSaveStep::Create, OsSaveStep::Write, OsSaveStep::Sync,
                                OsSaveStep::Close, OsSaveStep::Rename, OsSaveStep::SyncFolder};
    int32_t kills = 0;
    for (const OsSaveStep step : steps) {
        for (int32_t nth = 1; nth < 200; ++nth) {
            if (!DiesAt({step, nth}, [this] { editor->RestoreBackup("named"); }))
                break;
            ++kills;
            state.reset();
            OpenEditor();
            const auto after = FolderFiles(folder);
            EXPECT_TRUE(after == old || after == backup) << int(step) << " #" << nth;
            EXPECT_EQ(OsGetPathKind(folder + "Backup/~restore.mark"), OsPathKind::Missing) << int(step) << " #" << nth;
            EXPECT_EQ(FolderFiles(editor->BackupFolder("named")), backup) << "a restore never changes its backup";
            // The next kill starts from the old level.
            for (const auto& [name, bytes] : after)
                OsDeleteFile(folder + name);
            for (const auto& [name, bytes] : old)
                WriteTestFile(folder + name, bytes);
            state.reset();
            OpenEditor();
            // Once a kill leaves the backup's level the restore was whole:
            // every later step (the reload, the fresh history) finds it so.
            if (after == backup)
                break;
        }
    }
    EXPECT_GT(kills, 20);
}

}  // namespace
