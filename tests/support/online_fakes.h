#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/core/ptr_array.h"
#include "online/action_sync.h"
#include "online/net_interface.h"
#include "online/online_game.h"

// The game as a test sets it up for the online services: no state runs until
// the test says so.
class FakeOnlineGame final : public IOnlineGame {
public:
    bool playing = false;       // a play state exists
    bool levelOnly = false;     // a level state without a play state (the editor)
    uint32_t frame = 0;         // the play (or level) state's frame number
    bool multiplayer = false;
    std::map<uint32_t, uint64_t> players;  // player slot -> store id
    uint32_t physicsRun = 1;
    uint8_t overlay = 0;
    bool chatOpen = false;

    bool GetPlaystateFrame(uint32_t* out) const override {
        if (playing && out)
            *out = frame;
        return playing;
    }
    bool GetLevelstateFrame(uint32_t* out) const override {
        if ((playing || levelOnly) && out)
            *out = frame;
        return playing || levelOnly;
    }
    bool IsMultiplayer() const override { return multiplayer; }
    bool FindPlayerStoreId(uint32_t slot, uint64_t* storeId) const override {
        auto found = players.find(slot);
        if (found == players.end())
            return false;
        if (storeId)
            *storeId = found->second;
        return true;
    }
    void SetPhysicsRun(uint32_t run) override { physicsRun = run; }
    void SetInputOverlay(uint8_t active) override { overlay = active; }
    bool IsChatOpen() const override { return chatOpen; }
};

// Collects what the chat draws.
class RecordingPrinter final : public IChatPrinter {
public:
    struct Print {
        std::string text;
        float y;
        float colour[4];
    };
    std::vector<Print> prints;
    void PrintText(const char* text, int32_t, float, float y, float, int32_t, float, const float colour[4]) override {
        prints.push_back({text, y, {colour[0], colour[1], colour[2], colour[3]}});
    }
};

// Reads and sets the online object's fields that no accessor shows.
struct NetInterfaceProbe {
    static int32_t& LobbyState(CNetInterface& n) { return n.lobbyState; }
    static int32_t& MemberChanged(CNetInterface& n) { return n.memberChanged; }
    static CAchievementRecord* Achievements(CNetInterface& n) { return n.achievements; }
    // Bit per index: awarded, but not yet taken by the store (a store not started).
    static uint32_t& RefusedAchievements(CNetInterface& n) { return n.achievementsRefused; }
    static int32_t& LobbyPhase(CNetInterface& n) { return n.lobbyPhase; }
    static LobbyInfo& Lobby(CNetInterface& n) { return n.currentLobby; }
    static char (&PersonaName(CNetInterface& n))[256] { return n.localPersonaName; }
    static int32_t& OnlineState(CNetInterface& n) { return n.onlineState; }
    static LobbyInfo& Snapshot(CNetInterface& n) { return n.lobbySnapshot; }
    static uint64_t* PeerIds(CNetInterface& n) { return n.peerIds; }
    static uint64_t* FilterIds(CNetInterface& n) { return n.peerFilterIds; }
    static int32_t& ThreadFlag(CNetInterface& n) { return n.threadFlag; }
    static int32_t& StallCount(CNetInterface& n) { return n.stallCount; }
    static int32_t& StallNoted(CNetInterface& n) { return n.stallNoted; }
    static int32_t& OverlayCounter(CNetInterface& n) { return n.overlayCounter; }
    static int32_t& MarkerCount(CNetInterface& n) { return n.markerCount; }
    static int32_t& StartCountdown(CNetInterface& n) { return n.startCountdown; }
    static int32_t& ReopenTimer(CNetInterface& n) { return n.reopenTimer; }
    static int32_t& VerifyPhase(CNetInterface& n) { return n.verifyPhase; }
    static uint8_t& VerifyActive(CNetInterface& n) { return n.verifyActive; }
    static int32_t* SlotCooldowns(CNetInterface& n) { return n.slotCooldowns; }
    static int32_t& WorkshopCountdown(CNetInterface& n) { return n.workshopCountdown; }
    static NX_CPtrArray& Resend(CNetInterface& n) { return *n.resendList; }
    static NX_CPtrArray& Received(CNetInterface& n) { return *n.receivedRecords; }
    static NX_CPtrArray& Incoming(CNetInterface& n) { return *n.incomingRecords; }
    static NX_CPtrArray& Pending(CNetInterface& n) { return *n.pendingTasks; }
    static NX_CPtrArray& Finished(CNetInterface& n) { return *n.finishedTasks; }
    static NX_CPtrArray& Downloading(CNetInterface& n) { return *n.downloadingItems; }
    static NX_CPtrArray& PersonaRequests(CNetInterface& n) { return *n.personaRequests; }
    static NX_CPtrArray& EventQueue(CNetInterface& n) { return *n.eventQueue; }
    static OsMutex* TaskMutex(CNetInterface& n) { return n.taskMutex; }
    static OsMutex* P2PMutex(CNetInterface& n) { return n.p2pMutex; }
    static OsMutex* EventMutex(CNetInterface& n) { return n.eventMutex; }
    static void PrepareGameStart(CNetInterface& n) { n.PrepareGameStart(); }
    static void CheckMemberTimeouts(CNetInterface& n) { n.CheckMemberTimeouts(); }
    static void CollectReceivedRecords(CNetInterface& n, bool keep) { n.CollectReceivedRecords(keep); }

    // Puts the object into a running game with these members (index = member
    // index); the local user must be among them. No packets are read until
    // StartP2P.
    static void EnterGame(CNetInterface& n, const std::vector<uint64_t>& members) {
        LobbyInfo& lobby = n.currentLobby;
        lobby = LobbyInfo{};
        lobby.lobbyId = 0x0110000000000099ull;
        lobby.memberCount = int32_t(members.size());
        lobby.ownerIndex = 0;
        lobby.localIndex = -2;
        for (size_t i = 0; i < members.size() && i < 16; ++i) {
            lobby.members[i].userId = members[i];
            std::snprintf(lobby.members[i].name, sizeof lobby.members[i].name, "user%zu", i);
            if (members[i] == n.GetLocalUserId())
                lobby.localIndex = int32_t(i);
        }
        n.lobbyState = kLobbyGameRunning;
        n.PrepareGameStart();
    }
    // The service's word that a member left the lobby.
    static void LeaveLobby(CNetInterface& n, uint64_t user) {
        LobbyInfo& lobby = n.currentLobby;
        int32_t kept = 0;
        for (int32_t i = 0; i < lobby.memberCount; ++i)
            if (lobby.members[i].userId != user)
                lobby.members[kept++] = lobby.members[i];
        for (int32_t i = kept; i < lobby.memberCount; ++i)
            lobby.members[i] = LobbyMember{};
        lobby.memberCount = kept;
    }
};

// Sets what the lockstep queue keeps to itself.
struct ActionSyncProbe {
    static uint32_t& Lead(CActionSync& s) { return s.frameLead; }
    static int32_t& Cooldown(CActionSync& s) { return s.cooldown; }
    static int32_t& HistoryCount(CActionSync& s) { return s.historyCount; }
    static int32_t* History(CActionSync& s) { return s.history; }
    static uint32_t& Stalled(CActionSync& s) { return s.stalled; }
    // This machine's hash of the frame, 0 when it has none.
    static uint64_t OwnHash(CActionSync& s, uint32_t frame) {
        const auto& own = s.ownHashes[frame / kFrameHashInterval % kKeptFrameHashes];
        return own.frame == frame && own.parts == 3 ? own.hash : 0;
    }
    // A peer's whole hash of a frame, as if both its parts came.
    static void PeerHash(CActionSync& s, uint32_t player, uint32_t frame, uint64_t hash) {
        const uint32_t index = frame / kFrameHashInterval % kKeptFrameHashes;
        s.peerHashes[player][index] = {frame, 3, hash};
        s.CompareFrameHash(player, index);
    }
};
