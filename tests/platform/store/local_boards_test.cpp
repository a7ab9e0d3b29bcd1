/*
 * Exercises leaderboards kept as one text file per board in a folder that several users share. A
 * BoardUser opens its own LocalBoards on that folder, gets a board's handle by name, uploads with
 * it, and turns a download into a short string to compare. Handles belong to the object that gave
 * them, so each user must ask for the board itself before uploading. Other tests go below that
 * interface, parsing or damaging the board file directly, and the last one forks two processes to
 * check that uploads at the same time are all counted.
 */
#include "platform/store/local/local_boards.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/os/files.h"
#include "platform/os/user_file.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

// One user of the machine: his own view of the shared board folder.
struct BoardUser {
    LocalBoards boards;
    BoardUser(const std::string& folder, uint64_t id, const std::string& name) { boards.Open(folder, id, name); }
    // Uses EXPECT because gtest's ASSERT macros need a function returning void; after a failure
    // the caller still gets the handle and goes on. The display is fixed to Milliseconds, so a
    // test that needs another one calls FindOrCreate directly.
    uint64_t Board(const char* name, StoreLeaderboardSort sort) {
        const StoreResult found = boards.FindOrCreate(name, sort, StoreLeaderboardDisplay::Milliseconds);
        EXPECT_EQ(found.flag, 1) << name;
        EXPECT_NE(found.id, 0u) << "board handles are never 0";
        return found.id;
    }
    // True means the upload was accepted, not that the score replaced the old one: a worse score
    // than the user's best also gives flag 1.
    bool Upload(uint64_t board, int32_t score) {
        return boards.Upload(board, StoreScoreUpload::KeepBest, score).flag == 1;
    }
    // user:rank:score of every entry of a download.
    std::string Listed(uint64_t board, StoreLeaderboardRequest request, int32_t start, int32_t end) {
        // The download fixes the count and a handle, and the entries are then read one by one
        // through that handle. User 3 in first place with 90 becomes "3:1:90"; entries are joined
        // by one space, and a download without entries gives an empty string.
        const StoreResult result = boards.Download(board, request, start, end);
        EXPECT_EQ(result.code, kStoreOk);
        std::string text;
        for (int32_t i = 0; i < result.count; ++i) {
            StoreLeaderboardEntry entry{};
            EXPECT_TRUE(boards.DownloadedEntry(result.handle, i, &entry));
            text += (text.empty() ? "" : " ") + std::to_string(entry.userId) + ":" + std::to_string(entry.globalRank) +
                    ":" + std::to_string(entry.score);
        }
        return text;
    }
};

class LocalBoardsTest : public ::testing::Test {
protected:
    TempDir home;
    std::string folder = home / "boards";

    // Lists whatever the folder holds, so the lock file is among the names once it exists.
    std::vector<std::string> FolderNames() {
        std::vector<std::string> names;
        for (const OsFoundFile& found : OsFindFiles(folder + "/*"))
            names.push_back(found.name);
        return names;
    }
    // Parses the file itself instead of asking a LocalBoards, so a test sees what was really
    // written. If parsing fails, the reason is printed and the partly filled board is still
    // returned.
    LocalBoardFile ReadBack(const std::string& name) {
        LocalBoardFile board;
        std::string problem;
        EXPECT_TRUE(ParseLocalBoard(ReadAll(folder + "/" + LocalBoardFileName(name, 0)), board, problem)) << problem;
        return board;
    }
};

TEST_F(LocalBoardsTest, TheBestScoreIsKeptByTheSortAndTiesGoToTheEarlierUpload) {
    struct Case {
        StoreLeaderboardSort sort;
        int32_t first[3];   // users 1, 2, 3 upload in this order
        int32_t second[3];  // then again
        const char* ranked;
    };
    const Case cases[] = {
        // Lower is better: 1's 50 beats his 70; 3's later 40 ties 2's 40 and ranks after it.
        {StoreLeaderboardSort::Ascending, {70, 40, 90}, {50, 60, 40}, "2:1:40 3:2:40 1:3:50"},
        // Higher is better: 2 keeps 40 over his 30; 1 ties 3 at 90 later.
        {StoreLeaderboardSort::Descending, {70, 40, 90}, {90, 30, 10}, "3:1:90 1:2:90 2:3:40"},
    };
    for (const Case& c : cases) {
        // Each case needs a fresh folder: both use the same board name, and an existing board
        // keeps its first sort, so the Descending case would otherwise run on an Ascending board.
        TempDir dir;
        const std::string boardFolder = dir / "boards";
        BoardUser users[3] = {{boardFolder, 1, "one"}, {boardFolder, 2, "two"}, {boardFolder, 3, "three"}};
        uint64_t boards[3];
        for (int i = 0; i < 3; ++i)
            boards[i] = users[i].Board("Outer Reach - Mission 3", c.sort);
        // The round has to be the outer loop. All three users finish the first round before the
        // second starts, which makes user 1's 90 later than user 3's 90 in the Descending case and
        // so decides the tie.
        for (const int32_t* round : {c.first, c.second})
            for (int i = 0; i < 3; ++i)
                EXPECT_TRUE(users[i].Upload(boards[i], round[i])) << "success also when the best stays";
        EXPECT_EQ(users[0].Listed(boards[0], StoreLeaderboardRequest::Global, 1, 10), c.ranked) << int(c.sort);
    }
}

TEST_F(LocalBoardsTest, AnExistingBoardKeepsItsOwnSortAndFindAnswersNotFoundForNoSuchBoard) {
    BoardUser user(folder, 7, "seven");
    EXPECT_EQ(user.boards.Find("Basics - Lesson 1").flag, 0) << "nothing made yet";
    // A failed Find may leave the lock file behind, but no board file.
    EXPECT_TRUE(FolderNames().empty() || FolderNames() == std::vector<std::string>{"boards.lock"});
    const uint64_t board = user.Board("Basics - Lesson 1", StoreLeaderboardSort::Ascending);
    // Asks for the other sort and another display on purpose. The call still succeeds with the
    // same handle, and the file read back below keeps Ascending and Milliseconds.
    const StoreResult again =
        user.boards.FindOrCreate("Basics - Lesson 1", StoreLeaderboardSort::Descending, StoreLeaderboardDisplay::Numeric);
    EXPECT_EQ(again.flag, 1);
    EXPECT_EQ(again.id, board);
    EXPECT_EQ(ReadBack("Basics - Lesson 1").sort, StoreLeaderboardSort::Ascending);
    EXPECT_EQ(ReadBack("Basics - Lesson 1").display, StoreLeaderboardDisplay::Milliseconds);
    const StoreResult found = user.boards.Find("Basics - Lesson 1");
    EXPECT_EQ(found.flag, 1);
    EXPECT_EQ(found.id, board);
    EXPECT_EQ(user.boards.Find("Basics - Lesson 2").flag, 0);
    EXPECT_EQ(user.boards.Find("").flag, 0);
    EXPECT_EQ(user.boards.FindOrCreate(std::string(256, 'x').c_str(), StoreLeaderboardSort::Ascending,
                                       StoreLeaderboardDisplay::Numeric).flag, 0) << "longer than 255 bytes";
    // 255 bytes is the longest name accepted. Getting board + 1 also shows that the unknown, empty
    // and overlong names tried before it used up no handle.
    EXPECT_EQ(user.Board(std::string(255, 'x').c_str(), StoreLeaderboardSort::Ascending), board + 1);
    EXPECT_EQ(ReadBack(std::string(255, 'x')).name, std::string(255, 'x')) << "the full name is in the file";
    EXPECT_EQ(user.boards.Upload(0, StoreScoreUpload::KeepBest, 5).flag, 0) << "no board 0";
    EXPECT_EQ(user.boards.Upload(99, StoreScoreUpload::KeepBest, 5).flag, 0) << "no such handle";
}

TEST_F(LocalBoardsTest, NamesWithSeparatorsOrDotsStayInsideTheFolder) {
    BoardUser user(folder, 7, "seven");
    // The last name tests the escaping inside the file: a raw line break would split the name
    // line, and a literal %41 must come back as those three characters, not as the letter A.
    const char* names[] = {"../../escape", "a/b/c", "..", "/etc/passwd", "back\\slash", "line\nbreak %41"};
    for (const char* name : names) {
        const uint64_t board = user.Board(name, StoreLeaderboardSort::Descending);
        EXPECT_TRUE(user.Upload(board, 3)) << name;
        EXPECT_EQ(ReadBack(name).name, name) << "kept whole inside its file";
    }
    EXPECT_FALSE(OsFileExists(home / "escape"));
    const std::vector<std::string> files = FolderNames();
    // Six names and the lock make seven files. Two names mapped to one file would make the count
    // too small.
    EXPECT_EQ(files.size(), std::size(names) + 1) << "one file per board and the lock";
    for (const std::string& file : files) {
        EXPECT_EQ(file.find('/'), std::string::npos);
        EXPECT_EQ(file.find(".."), std::string::npos) << file;
        EXPECT_LT(file.size(), 64u) << file;
    }
}

TEST_F(LocalBoardsTest, DownloadRangesCountRanksFromOne) {
    // Users 1..6 on a descending board: user N has score 10 * N, so user 6 ranks first.
    std::vector<std::unique_ptr<BoardUser>> users;
    // Every user opens the same board through its own object, so the handle passed to Upload comes
    // from that same user.
    for (uint64_t id = 1; id <= 6; ++id) {
        users.push_back(std::make_unique<BoardUser>(folder, id, "u" + std::to_string(id)));
        EXPECT_TRUE(users.back()->Upload(users.back()->Board("Board", StoreLeaderboardSort::Descending),
                                         int32_t(10 * id)));
    }
    BoardUser& fourth = *users[2];  // user 3 ranks 4th
    BoardUser stranger(folder, 99, "nobody");
    // The board exists by now, so these calls only fetch handles. The cases below pair each user
    // with the handle from its own object.
    const uint64_t board = fourth.Board("Board", StoreLeaderboardSort::Descending);
    const uint64_t strangerBoard = stranger.Board("Board", StoreLeaderboardSort::Descending);
    struct Case {
        BoardUser* who;
        uint64_t board;
        StoreLeaderboardRequest request;
        int32_t start, end;
        const char* listed;
    };
    // Both ends of a range are included and cut to the ranks that exist: 5..9 gives ranks 5 and 6.
    // AroundUser counts from the user's own rank, so for rank 4 the range -1..1 means 3..5, and
    // -5..0 means -1..4, cut to 1..4. The stranger has no score and so nothing around him, while
    // Friends lists the whole board in spite of its 0..0 range.
    const Case cases[] = {
        {&fourth, board, StoreLeaderboardRequest::Global, 1, 3, "6:1:60 5:2:50 4:3:40"},
        {&fourth, board, StoreLeaderboardRequest::Global, 5, 9, "2:5:20 1:6:10"},
        {&fourth, board, StoreLeaderboardRequest::Global, -3, 1, "6:1:60"},
        {&fourth, board, StoreLeaderboardRequest::AroundUser, -1, 1, "4:3:40 3:4:30 2:5:20"},
        {&fourth, board, StoreLeaderboardRequest::AroundUser, -5, 0, "6:1:60 5:2:50 4:3:40 3:4:30"},
        {&stranger, strangerBoard, StoreLeaderboardRequest::AroundUser, -2, 2, ""},
        {&stranger, strangerBoard, StoreLeaderboardRequest::Friends, 0, 0,
         "6:1:60 5:2:50 4:3:40 3:4:30 2:5:20 1:6:10"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.who->Listed(c.board, c.request, c.start, c.end), c.listed)
            << int(c.request) << " " << c.start << ".." << c.end;
}

TEST_F(LocalBoardsTest, AnEntriesHandleStaysReadableForSixteenLaterDownloads) {
    BoardUser user(folder, 7, "seven");
    const uint64_t board = user.Board("Board", StoreLeaderboardSort::Descending);
    EXPECT_TRUE(user.Upload(board, 12));
    const StoreResult first = user.boards.Download(board, StoreLeaderboardRequest::Global, 1, 5);
    ASSERT_EQ(first.count, 1);
    EXPECT_NE(first.handle, 0u);
    // Each download must get a handle of its own; a reused one would make the first handle point
    // at newer entries.
    for (int i = 0; i < 16; ++i)
        EXPECT_NE(user.boards.Download(board, StoreLeaderboardRequest::Global, 1, 5).handle, first.handle);
    StoreLeaderboardEntry entry{};
    ASSERT_TRUE(user.boards.DownloadedEntry(first.handle, 0, &entry));
    EXPECT_EQ(entry.userId, 7u);
    EXPECT_EQ(entry.score, 12);
    // The board has one entry, so 0 is the only valid index.
    EXPECT_FALSE(user.boards.DownloadedEntry(first.handle, 1, &entry)) << "past its entries";
    EXPECT_FALSE(user.boards.DownloadedEntry(first.handle, -1, &entry));
    EXPECT_FALSE(user.boards.DownloadedEntry(first.handle + 1000, 0, &entry)) << "never handed out";
    std::string name;
    EXPECT_TRUE(user.boards.KnownName(7, name));
    EXPECT_EQ(name, "seven");
}

TEST_F(LocalBoardsTest, ADamagedBoardIsKeptAsideAndStartsAgainEmpty) {
    BoardUser user(folder, 7, "seven");
    const uint64_t board = user.Board("Board", StoreLeaderboardSort::Ascending);
    EXPECT_TRUE(user.Upload(board, 100));
    const std::string path = folder + "/" + LocalBoardFileName("Board", 0);
    // The entry line stops after the score 10: its order, its name and the closing line break are
    // gone.
    const std::string damaged = "kelto-board 1\nname Board\nsort 1\ndisplay 3\nnext 2\nentry 7 10";
    ASSERT_EQ(OsSaveFile(path, damaged.data(), damaged.size()), OsSaveResult::Written);
    // On an Ascending board 200 is worse than 100, so 200 being listed below proves that the old
    // best was not carried over. The handle from before the damage still works.
    EXPECT_TRUE(user.Upload(board, 200));
    EXPECT_EQ(ReadAll(path + ".bad"), Bytes(damaged.begin(), damaged.end())) << "kept as it was";
    EXPECT_EQ(user.Listed(board, StoreLeaderboardRequest::Global, 1, 5), "7:1:200") << "started again";
    std::string note, notes;
    // TakeNote gives one note per call and false when none is left. Joining them lets the checks
    // below ignore how many there are and in which order they come.
    while (user.boards.TakeNote(note))
        notes += note + "\n";
    EXPECT_NE(notes.find("damaged (cut short)"), std::string::npos) << notes;
    EXPECT_NE(notes.find("starts again empty"), std::string::npos) << notes;
}

TEST_F(LocalBoardsTest, AnUploadThatCannotTakeTheLockFailsSaysSoAndKeepsTheBoard) {
    BoardUser user(folder, 7, "seven");
    const uint64_t board = user.Board("Board", StoreLeaderboardSort::Ascending);
    EXPECT_TRUE(user.Upload(board, 100));
    // A file in the folder's place: no lock can be made in it.
    ASSERT_EQ(rename(folder.c_str(), (folder + ".kept").c_str()), 0);
    ASSERT_EQ(OsSaveFile(folder, "x", 1), OsSaveResult::Written);
    // 50 would beat the stored 100, so the listing of 100 after the folder is back shows that the
    // failed upload neither changed the board nor was applied later.
    EXPECT_FALSE(user.Upload(board, 50)) << "a failure is not reported as an upload";
    std::string note, notes;
    while (user.boards.TakeNote(note))
        notes += note + "\n";
    EXPECT_NE(notes.find("the score 50 was not uploaded to the board Board"), std::string::npos) << notes;
    // The file has to go first, since rename cannot put a directory in the place of a regular
    // file.
    ASSERT_EQ(unlink(folder.c_str()), 0);
    ASSERT_EQ(rename((folder + ".kept").c_str(), folder.c_str()), 0);
    EXPECT_EQ(user.Listed(board, StoreLeaderboardRequest::Global, 1, 5), "7:1:100") << "the board is as it was";
    EXPECT_TRUE(user.Upload(board, 50)) << "writable again";
}

TEST(LocalBoardFile, DamagedOrHostileFilesAreRefused) {
    // An entry line holds user, score, order and name. With next 3 in this head, orders 1 and 2
    // are valid and an entry with order 3 is refused.
    const std::string head = "kelto-board 1\nname Board\nsort 1\ndisplay 3\nnext 3\n";
    struct Case {
        std::string text;
        bool good;
    };
    // The first case covers a negative score, the largest 32-bit score and an escaped space;
    // 2147483648 further down is one too many.
    const Case cases[] = {
        {head + "entry 5 -7 1 five\nentry 6 2147483647 2 six%20six\n", true},
        {head + "entry 5 -7 1 \n", true},  // an empty name
        {head, true},
        {"", false},
        {head + "entry 5 7 1 five", false},                 // cut short
        {"kelto-board 2\nname Board\nsort 1\ndisplay 3\nnext 3\n", false},
        {head + "entry 0 7 1 zero\n", false},               // no user 0
        {head + "entry 5 7 1 five\nentry 5 8 2 five\n", false},  // a user twice
        {head + "entry 5 2147483648 1 five\n", false},      // past a score
        {head + "entry 5 7 3 five\n", false},               // an order not yet given
        {head + "entry 5 7 1 five extra\n", false},
        {head + "entry 5 +7 1 five\n", true},               // strtoll's sign is a number
        {head + "entry -5 7 1 five\n", false},
        {head + "entry 5 7 1 %4\n", false},                 // an escape cut short
        {head + "entry 5 7 1 %00\n", false},                // no NUL inside names
        {head + "entry 5 7 1 " + std::string(256, 'n') + "\n", false},
        {"kelto-board 1\nname " + std::string(256, 'b') + "\nsort 1\ndisplay 3\nnext 1\n", false},
        {"kelto-board 1\nname \nsort 1\ndisplay 3\nnext 1\n", false},
        {"kelto-board 1\nname Board\nsort 3\ndisplay 3\nnext 1\n", false},
        {"kelto-board 1\nname Board\nsort 1\ndisplay 0\nnext 1\n", false},
        {"kelto-board 1\nname Board\nsort 1\ndisplay 1\nnext 0\n", false},
        {"kelto-board 1\nname Board\nsort 1\ndisplay 1\n", false},
    };
    for (const Case& c : cases) {
        LocalBoardFile board;
        std::string problem;
        EXPECT_EQ(ParseLocalBoard(Bytes(c.text.begin(), c.text.end()), board, problem), c.good) << c.text;
        // The file with +7 is valid but cannot match its own text, because the score is a plain
        // number once read and the sign is not kept. Every other good file must come back byte for
        // byte.
        if (c.good && c.text.find('+') == std::string::npos) {
            EXPECT_EQ(FormatLocalBoard(board), c.text) << "written back as read";
        }
    }
    EXPECT_FALSE([] {
        LocalBoardFile board;
        std::string problem;
        return ParseLocalBoard(Bytes(kLocalBoardFileBytes + 1, '\n'), board, problem);
    }()) << "beyond the size bound";
}

TEST_F(LocalBoardsTest, TwoProcessesUploadingToOneBoardLoseNoUpload) {
    constexpr int32_t kUploads = 100;
    {
        // The board is made before the fork, so both children find it instead of racing to create
        // it. The inner scope ends the maker's LocalBoards first, so the children do not inherit a
        // live one.
        BoardUser maker(folder, 1, "one");
        maker.Board("Shared", StoreLeaderboardSort::Descending);
    }
    pid_t children[2];
    for (uint64_t user = 1; user <= 2; ++user) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Opened after the fork, so each child has its own LocalBoards and the two meet only
            // through the folder. A failed EXPECT in here is not counted by the parent, which sees
            // just the exit status.
            BoardUser uploader(folder, user, "user" + std::to_string(user));
            const uint64_t board = uploader.Board("Shared", StoreLeaderboardSort::Descending);
            // Each upload beats the last, so each one changes the file.
            for (int32_t score = 1; score <= kUploads; ++score)
                if (!uploader.Upload(board, score))
                    _exit(1);
            // _exit ends the child without running destructors or exit handlers. Returning instead
            // would carry on with the test run in the child and destroy its copy of the fixture,
            // TempDir included, while the other processes still use the folder.
            _exit(0);
        }
        children[user - 1] = child;
    }
    // Both children must have ended before the file is read. WEXITSTATUS means something only if
    // WIFEXITED holds, so a child killed by a signal fails here too.
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const LocalBoardFile board = ReadBack("Shared");
    ASSERT_EQ(board.entries.size(), 2u);
    for (const LocalBoardEntry& entry : board.entries)
        EXPECT_EQ(entry.score, kUploads) << entry.user;
    // Orders start at 1 and each improving upload takes one, so 2 * 100 uploads leave 201 as the
    // next. The best scores alone could hide a lost upload, since a later, higher score would
    // cover it; this number would come out lower.
    EXPECT_EQ(board.nextOrder, uint64_t(2 * kUploads + 1)) << "every upload counted once";
}

}  // namespace
