#pragma once
#include <cstddef>
#include <cstdint>

class CLevelSnapshot;

// Lobby states of the online layer.
constexpr int32_t kLobbyStateNone = 0;
constexpr int32_t kLobbyStateJoined = 1;
constexpr int32_t kLobbyStateGameRunning = 3;

constexpr int32_t kRosterMemberCount = 16;   // members a lobby holds at most
constexpr int32_t kRosterSlotCount = 8;      // player slots of a lobby game
constexpr size_t kRosterNameSize = 256;      // bytes of a member name, terminator included

// The members and player slots of the lobby the local user is in.
struct LobbyRoster {
    int32_t memberCount = 0;                               // 0..16 valid entries
    int32_t localMember = -1;                              // index of the local user; <0 = not among them
    uint64_t memberIds[kRosterMemberCount] = {};           // online user ids
    char memberNames[kRosterMemberCount][kRosterNameSize] = {};
    uint64_t slots[kRosterSlotCount] = {};                 // user id holding each player slot; 0 = free

    // The member count bounded by the arrays.
    int32_t ValidMemberCount() const {
        return memberCount < 0 ? 0 : (memberCount > kRosterMemberCount ? kRosterMemberCount : memberCount);
    }
};

// What the level state, the player list and the unit's status ring ask of
// the online layer's lobby and achievements, the resource manager's font and
// the level snapshot's file reader and writer. The running game answers
// through CGameServices; each answer of this base is the one for "there is
// no such object", and tests install seams of their own.
class LevelSeams {
public:
    virtual ~LevelSeams() = default;

    // kLobbyState*.
    virtual int32_t GetLobbyState() const { return kLobbyStateNone; }
    // The lobby's player records changed this frame.
    virtual bool HasPlayerRecordsChanged() const { return false; }
    // Fills the roster of the current lobby; false when there is none.
    virtual bool GetLobbyRoster(LobbyRoster& roster) const {
        (void)roster;
        return false;
    }
    // Unlocks achievement 0..29 once.
    virtual void UnlockAchievement(int32_t number) { (void)number; }

    // Width of a text drawn with the game font at scale 8.
    virtual float MeasureNameText(const char* text) const {
        (void)text;
        return 0.0f;
    }

    // Reads a level file into the snapshot's level state; a ResultCode. path
    // is the level's name, or a full path when it differs from levelName.
    virtual int32_t ReadLevelFile(CLevelSnapshot& snapshot, const char* path, const char* levelName,
                                  uint32_t keepGeometry);
    // Writes the snapshot's level state to a level file: options 1 by full
    // path. 1 when it was written.
    virtual uint32_t WriteLevelFile(CLevelSnapshot& snapshot, const char* path, uint32_t options);
};

// The seams in force: the installed ones, else the base answers.
LevelSeams& GetLevelSeams();
// Installs seams (the caller keeps them alive); null puts the base back.
void SetLevelSeams(LevelSeams* seams);
