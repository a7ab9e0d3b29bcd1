#pragma once
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/store/local/local_store_notes.h"
#include "platform/store/store.h"

class OsFileLock;

// The local store's leaderboards: one file per board in a folder shared by
// the users of the machine, so that every profile's best scores meet. A
// board's file holds its full name, sort, display and one entry per user
// (id, name, best score, upload order); its file name is a hash of the board
// name, so that no name can reach outside the folder. Every change is a
// read-change-write under the folder's file lock and is saved through the one
// save path, so that processes uploading at once lose nothing and never tear
// a board. A damaged board is kept aside and starts again empty.

constexpr size_t kLocalBoardNameBytes = 255;     // longer board names are refused
constexpr size_t kLocalBoardUserNameBytes = 255;  // as the entries' names are kept
constexpr size_t kLocalBoardFileBytes = 16u << 20;
constexpr size_t kLocalBoardEntries = 100000;      // users per board
constexpr int32_t kLocalBoardNameProbes = 8;       // file names tried for one hash
constexpr size_t kLocalBoardKeptDownloads = 32;    // entries handles still readable
constexpr uint32_t kLocalBoardLockWaitMs = 5000;

struct LocalBoardEntry {
    uint64_t user = 0;   // never 0
    int32_t score = 0;   // the user's kept score
    uint64_t order = 0;  // when it was uploaded: the earlier ranks first on a tie
    std::string name;    // the uploader's name as of that upload
};

struct LocalBoardFile {
    std::string name;  // the board's full name, 1 to 255 bytes
    StoreLeaderboardSort sort = StoreLeaderboardSort::Descending;
    StoreLeaderboardDisplay display = StoreLeaderboardDisplay::Numeric;
    uint64_t nextOrder = 1;  // order of the next upload
    std::vector<LocalBoardEntry> entries;  // in no particular order
};

// The file name of a board ("b<hash>.board", "-N" before the dot for the
// probe N > 0 when hashes of two names meet): letters, digits, '-' and '.'.
std::string LocalBoardFileName(const std::string& boardName, int32_t probe);
std::string FormatLocalBoard(const LocalBoardFile& board);
// False with the problem when the bytes are no board file (or break a bound).
bool ParseLocalBoard(const std::vector<uint8_t>& bytes, LocalBoardFile& board, std::string& problem);
// Indices of the entries in rank order: by score as the sort says, ties to the earlier upload.
std::vector<size_t> RankLocalBoard(const LocalBoardFile& board);

class LocalBoards {
public:
    // folder: where the board files live (made at the first write).
    void Open(const std::string& boardFolder, uint64_t user, const std::string& userName);
    // Forgets every handle and download.
    void Close();

    // The answers of the store's calls (the dispatch sends them at the next Pump).
    StoreResult FindOrCreate(const char* name, StoreLeaderboardSort sort, StoreLeaderboardDisplay display);
    StoreResult Find(const char* name);
    StoreResult Upload(uint64_t board, StoreScoreUpload method, int32_t score);
    StoreResult Download(uint64_t board, StoreLeaderboardRequest request, int32_t start, int32_t end);
    bool DownloadedEntry(uint64_t entries, int32_t index, StoreLeaderboardEntry* entry) const;
    // The name an entry of a board read so far gives the user.
    bool KnownName(uint64_t user, std::string& name) const;
    // A line for the game's log (a damaged board, a failed write).
    bool TakeNote(std::string& line) { return notes.Take(line); }

    const std::string& Folder() const { return folder; }

private:
    enum class Found : uint8_t { Yes, No, Failed };
    // Finds the board's file; path is its file, or the free one to make it in.
    // mayKeepAside: a damaged file met on the way is moved aside (under the lock).
    Found Locate(const std::string& name, bool mayKeepAside, std::string& path, LocalBoardFile& board);
    // Takes the folder's lock for a read-change-write; false (noted) when it cannot be had.
    bool LockForChange(OsFileLock& lock);
    bool Save(const std::string& path, const LocalBoardFile& board);
    void Learn(const LocalBoardFile& board);
    uint64_t HandleOf(const std::string& name);
    const std::string* NameOf(uint64_t handle) const;
    std::string LockPath() const { return folder + "/boards.lock"; }

    std::string folder;
    uint64_t userId = 0;
    std::string userName;
    std::vector<std::string> handles;                  // board handle - 1 -> board name
    std::deque<std::pair<uint64_t, std::vector<StoreLeaderboardEntry>>> downloads;  // oldest first
    uint64_t lastDownload = 0;                         // last entries handle handed out
    std::map<uint64_t, std::string> names;             // user -> name, from boards read
    LocalStoreNotes notes;
};
