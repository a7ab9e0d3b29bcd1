#pragma once
#include <cstdint>
#include <string>

#include "platform/store/local/local_store_notes.h"

// The local store's achievements: the thirty names "Achv00" to "Achv29", set
// per user and kept in that user's file of the store folder. SetAchievement
// only marks; StoreStats writes what was marked through the one save path,
// under a file lock and merged with what the file holds, so that two
// processes of one profile lose nothing. A damaged file is kept aside, never
// replaced; when it cannot be moved, nothing is set or stored.

constexpr int32_t kLocalAchievementCount = 30;
constexpr size_t kLocalAchievementFileBytes = 4096;
constexpr uint32_t kLocalAchievementLockWaitMs = 5000;

// The index of a name of the table, or -1.
int32_t LocalAchievementIndex(const char* name);

class LocalAchievements {
public:
    // folder: where the users' files live (made at the first write).
    void Open(const std::string& achievementFolder, uint64_t user);
    void Close();

    // False for a name outside the table, or while the user's file is damaged
    // and could not be kept aside; one already set answers true.
    bool Set(const char* name);
    // Writes what was set since the last write; true when the file holds it.
    bool Store();
    bool IsSet(int32_t index) const { return index >= 0 && index < kLocalAchievementCount && (set >> index) & 1; }
    std::string FilePath() const;
    bool TakeNote(std::string& line) { return notes.Take(line); }

private:
    enum class Read : uint8_t { Ok, Missing, Blocked };
    // Reads the user's file into bits; a damaged one is kept aside (Missing then).
    Read ReadFile(uint32_t& bits);
    bool Load();

    std::string folder;
    uint64_t userId = 0;
    bool loaded = false;
    uint32_t set = 0;     // bit per index: set in this process or read from the file
    uint32_t stored = 0;  // the bits the file held after the last read or write
    bool failing = false; // the last write failed (and said so)
    LocalStoreNotes notes;
};
