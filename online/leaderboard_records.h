#pragma once
#include <cstdint>

// Parameter of a find-or-create request.
struct NetBoardFind {
    char name[256];
    uint8_t ascending;     // sort lowest first
    uint8_t milliseconds;  // show scores as times in milliseconds
};
static_assert(sizeof(NetBoardFind) == 258);

// Download modes.
constexpr int32_t kBoardAroundUserAmongFriends = 0;  // the range of friends' entries around the user
constexpr int32_t kBoardAroundUser = 2;              // the global range around the user
constexpr int32_t kBoardTop = 3;                     // the global top of the range

// Parameter of a download request.
struct NetBoardDownload {
    char name[256];
    int32_t mode;   // kBoard*; others ask friends
    int32_t range;  // entries wanted; 0 means 5
};
static_assert(sizeof(NetBoardDownload) == 264);

// Parameter of an upload request.
struct NetBoardUpload {
    char name[256];
    int32_t score;
};
static_assert(sizeof(NetBoardUpload) == 260);

// Result of a download or upload request.
struct NetBoardResult {
    uint64_t board;          // from the find
    uint64_t downloadBoard;  // downloads only: the board, the entries handle and their count
    uint64_t entries;
    int32_t entryCount;
    uint32_t reserved;
};
static_assert(sizeof(NetBoardResult) == 32);

// One downloaded leaderboard entry.
struct LeaderboardEntry {
    uint64_t userId;
    char name[256];     // ASCII, '*' for every other character
    int32_t globalRank;
    int32_t score;
    uint32_t taskId;    // the request that downloaded it
};
static_assert(sizeof(LeaderboardEntry) == 280);
