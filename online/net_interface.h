#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "engine/core/crc32.h"
#include "engine/core/ptr_array.h"
#include "online/action_record.h"
#include "online/chat_line.h"
#include "online/leaderboard_records.h"
#include "online/lobby_info.h"
#include "online/workshop_records.h"
#include "platform/store/store.h"

class CNetTask;
class OsClock;
class IOnlineGame;
class IChatPrinter;
struct OsMutex;

// Online states.
constexpr int32_t kOnlineOff = 0;       // not started, or the start failed
constexpr int32_t kOnlineStarted = 1;   // started, not logged on
constexpr int32_t kOnlineLoggedOn = 2;

// Lobby states (2 is never used).
constexpr int32_t kLobbyNone = 0;
constexpr int32_t kLobbyJoined = 1;
constexpr int32_t kLobbyGameRunning = 3;

// Lobby phases, from the lobby data "state".
constexpr int32_t kLobbyPhaseWaiting = 0;
constexpr int32_t kLobbyPhaseStarting = 1;
constexpr int32_t kLobbyPhaseRunning = 2;
constexpr int32_t kLobbyPhaseEnded = 3;

// Reader-thread handshake values of the thread flag.
constexpr int32_t kReaderRunning = 0;
constexpr int32_t kReaderStopped = 1;
constexpr int32_t kReaderFinished = 2;

constexpr int32_t kMaxPeers = 8;
constexpr int32_t kAchievementCount = 30;

// Timers, in pumps (one per frame at 60 frames per second).
constexpr int32_t kFinishedTaskFrames = 300;
constexpr int32_t kOverlayHoldFrames = 30;
constexpr int32_t kWorkshopRefreshFrames = 600;
constexpr int32_t kStartCountdownFrames = 179;
constexpr int32_t kGameStartPrepareFrame = 59;
constexpr int32_t kReopenFrames = 600;
constexpr int32_t kVerifyFrames = 60;
constexpr int32_t kPersonaRequestFrames = 180;
// Records older than the current frame minus this are not resent. It must be
// at least the largest frame lead, or a lost record could never come again.
constexpr int32_t kResendWindowFrames = 6;

// The store's message when it cannot start; the program then ends.
constexpr const char* kStoreMissingText = "Steam must be running to play this game.\n";

// An outstanding request for a user's name.
struct PersonaRequest {
    uint64_t userId;
    int32_t age;  // pumps since it was made
};

// One achievement: unlocked at most once per run.
struct CAchievementRecord {
    uint32_t unlocked;  // 0 at process start
    char title[512];
    char apiName[256];  // "Achv00" .. "Achv29"
};

// The online object: the one layer between the game and the store. One exists
// for the whole run: it is made before the engine starts, survives engine
// restarts and goes after the engine has shut down. Everything runs on the main
// thread except the peer-to-peer reader thread, which shares only the incoming
// records, the thread flag and the peer filter ids, under the P2P mutex.
class CNetInterface final : public IStoreEvents {
public:
    // store: the back-end to use, not owned; null makes the default one (owned).
    // clock: what the waits of shutdown and the start hand-shake sleep on.
    // readerThread false reads packets inside the pump instead of on a thread
    // of their own, so that a simulation of several peers repeats exactly.
    explicit CNetInterface(IStore* store = nullptr, OsClock* clock = nullptr, bool readerThread = true);
    ~CNetInterface() override;
    CNetInterface(const CNetInterface&) = delete;
    CNetInterface& operator=(const CNetInterface&) = delete;

    // The game as the online services see it; null while no game object exists.
    void SetGame(IOnlineGame* onlineGame) { game = onlineGame; }
    IStore& GetStore() { return *store; }

    // ---------------------------------------------------------------- life
    // Starts the store connection when the online state is 0; when the store
    // cannot start, a message box says so and the state stays 0. restart keeps
    // the store itself up (a log-on change).
    void StartupNetwork(bool restart = false);
    // Once per frame from the game frame with false; with true from the play
    // state's wait loops while a level loads (records then pile up).
    void UpdateNetwork(bool keepRecords);
    // Ends the game and the lobby, stops the reader thread, waits for pending
    // requests and empties every list; keepApi keeps the store itself up.
    void ShutdownNetwork(bool keepApi = false);

    // ---------------------------------------------------------------- accessors
    int32_t GetOnlineState() const { return onlineState; }
    int32_t GetLobbyState() const { return lobbyState; }
    // The lobby's owner took the local user out of the last lobby he was in.
    bool WasRemovedFromLobby() const { return removedFromLobby != 0; }
    uint64_t GetLocalUserId() const { return localUserId; }
    // Copies the local persona name (at most size - 1 characters).
    void GetLocalPersonaName(char* buffer, size_t size) const;
    const LobbyInfo* GetLobbyInfo() const { return &currentLobby; }
    // The lobby of an invitation or of the command line once its data arrived; else null.
    const LobbyInfo* GetPendingLobby() const { return pendingValid ? &pendingLobby : nullptr; }
    // 1 when the pending lobby came from someone's invitation, not from this player.
    uint32_t IsPendingInvitation() const { return pendingValid && pendingInvited ? 1u : 0u; }
    void ClearPendingLobby();
    NX_CPtrArray* GetLobbyList() const { return lobbyList; }
    // Seconds shown before the start: -1 unless the lobby is starting.
    int32_t GetStartCountdown() const { return StartCountdownSeconds(lobbyPhase, startCountdown); }
    static int32_t StartCountdownSeconds(int32_t phase, int32_t countdown);
    bool HasLobbyInfoChanged() const { return lobbyHeaderChanged != 0; }
    bool HasPlayerRecordsChanged() const { return memberChanged != 0; }
    bool HasLobbyListChanged() const { return lobbyListChanged != 0; }
    bool HasChatChanged() const { return chatChanged != 0; }
    bool HasLobbyStateChanged() const { return lobbyStateChanged != 0; }
    NX_CPtrArray* GetChatLines() const { return chatLines; }
    // Published as member data "team": the lobby service sends team lines by it.
    void SetLocalTeam(int32_t team);
    NX_CPtrArray* GetLeaderboardEntries() const { return leaderboardEntries; }
    void ClearLeaderboardEntries();
    const NetItemResult* GetLastItemResult() const { return &lastItemResult; }
    const NetQueriedItem* GetQueriedItemDetails() const { return queriedItem.get(); }
    // Installed items, those whose update downloads among them: their older
    // content stays playable until the new one lands.
    NX_CPtrArray* GetInstalledItems() const { return installedItems; }
    // Grows whenever an update of an installed item is found or has landed.
    uint32_t GetInstalledUpdates() const { return installedUpdates; }
    bool IsDownloadListEmpty() const;
    // 0 installed, 1 downloading, 2 neither.
    int32_t GetWorkshopItemState(uint64_t itemId) const;
    void SetWorkshopDownloadsEnabled(uint8_t enabled);
    void RequestWorkshopSubscribe(uint64_t itemId);
    // 1 when the store counts the user as subscribed to the item.
    uint32_t IsSubscribed(uint64_t itemId) const;
    // The store's overlay: a page of its site (logged), the lobby invite dialog.
    void ShowStorePage(const std::string& address);
    void ShowInviteDialog(uint64_t lobbyId);
    void RequestWorkshopUnsubscribe(uint64_t itemId);
    // 3 while offline; 1 pending; else the finished task's status; 0 for an unknown id.
    uint32_t GetNetTaskState(uint32_t taskId);
    // The lobby of the last join request (0 none) and how many were made.
    uint64_t GetRequestedLobby() const { return requestedLobby; }
    uint32_t GetJoinRequestCount() const { return joinRequests; }

    // ---------------------------------------------------------------- requests
    // Starts a request of a kind (kNetTask*) with a copy of its parameter;
    // answers the task id to poll.
    uint32_t StartNetTask(uint32_t kind, const void* parameter, uint32_t size);
    // Moves answered requests to the finished list and runs their follow-ups.
    void ProcessNetTasks();

    // ---------------------------------------------------------------- lobbies
    void OnLobbyData(uint64_t lobbyId);
    void ReadLobbyMembers(uint64_t lobbyId);
    void RewriteLobbyData();
    // True when the owner may start (and, unless checkOnly, starts the countdown).
    bool StartLobbyGame(bool checkOnly);
    void CancelLobbyStart();
    // True once every member is ready; blocks 500 ms once per game.
    bool CheckAllReady();
    // The local member is loaded and plays: ready for the others, also when
    // the start's wait gave up before every marker came.
    void DeclareReady();
    void EndLobbyGame();
    void ReopenLobby();
    void ClearReady();
    void SwapSlots(int32_t slotA, int32_t slotB);
    void LeaveLobby();
    void RequestJoinLobby(uint64_t lobbyId);
    // True with the user's name in buffer; false while it is being asked for.
    bool GetPersonaName(uint64_t userId, char* buffer, size_t size);

    // ---------------------------------------------------------------- peer to peer
    // Sends a record to every peer and puts a copy among the local received records.
    void SendInputRecord(const CActionRecord& record);
    // Resends the records that went out unreliably within the resend window
    // as one reliable packet per peer.
    void FlushInputRecords();
    void ResetReceivedRecords() { readPosition = 0; }
    // The next record received for this frame, or null; sender gets who sent it.
    const CActionRecord* NextReceivedRecord(uint64_t* sender = nullptr);
    // 1 plus the number of peers still in the game.
    int32_t GetSessionPlayerCount() const;
    // Counts a peer whose record of this frame is missing (one per frame).
    void NoteLateMember(uint64_t userId);
    bool IsLobbyMember(uint64_t userId, int32_t* stalls = nullptr) const;
    // A player who left mid-game is dropped on the same frame everywhere:
    // the survivors agree on the last frame of his input, the highest that
    // any of them held, in rounds that also outlast survivors who go while
    // agreeing; his records go with every frame told, and no machine applies
    // his input beyond what it told itself until the agreement stands.
    // True while a departure of the user is being agreed or applied.
    bool IsDeparting(uint64_t userId) const;
    // True once the survivors agreed, with the last frame of the user's input.
    bool GetDepartureFrame(uint64_t userId, uint32_t* lastFrame) const;
    // True while the survivors are still agreeing, with the last frame of the
    // user's input this machine may apply meanwhile.
    bool GetDepartureHold(uint64_t userId, uint32_t* lastFrame) const;
    void StartP2P();
    void StopP2PThread();

    // ---------------------------------------------------------------- chat
    // Sends kinds 0 and 1 to the lobby; adds kinds 2 and 3 as local notices.
    void AddChatLine(const char* text, int32_t kind);
    void DrawChatLines(IChatPrinter& printer, float x, float y, float height);
    void ClearChatLines();

    // ---------------------------------------------------------------- Workshop and achievements
    void RefreshSubscribedItems();
    void RefreshInstallInfo();
    // Counts an achievement as unlocked once the store has taken and stored
    // it; one the store refuses is logged and tried again from the pump.
    void UnlockAchievement(uint32_t index);

    // ---------------------------------------------------------------- store events (IStoreEvents)
    void OnLobbyDataUpdate(const StoreLobbyDataUpdate& event) override;
    void OnLobbyMembersChange(const StoreLobbyMembersChange& event) override;
    void OnUserChange(const StoreUserChange& event) override;
    void OnSessionRequest(const StoreSessionRequest& event) override;
    void OnLobbyChatMessage(const StoreLobbyChatMessage& event) override;
    void OnSessionFailure(const StoreSessionFailure& event) override;
    void OnItemSubscribed(const StoreItemSubscription& event) override;
    void OnItemUnsubscribed(const StoreItemSubscription& event) override;
    void OnLobbyJoinRequest(const StoreLobbyJoinRequest& event) override;
    void OnOverlayChange(const StoreOverlayChange& event) override;
    // Handles the queued events in arrival order.
    void DrainEvents();

private:
    friend struct NetInterfaceProbe;  // tests read and set fields through it

    // Pump parts.
    void CollectReceivedRecords(bool keep);
    void CheckMemberTimeouts();
    void PruneResendList();
    void UpdateOverlay();
    void UpdateWorkshop();
    void UpdateLobbyDuties();
    void AgeLists();
    // Sets and stores one achievement; true once the store has taken it.
    bool SendAchievement(uint32_t index);
    // Tries the refused achievements again, at most once a second.
    void RetryAchievements();
    void DetectChanges(bool baseline);
    uint32_t ComputeLobbyListCrc();
    uint32_t ComputeChatCrc();
    // Lobby parts.
    void AssignSlots();
    void RemoveDuplicateSlots();
    void RunStartCountdown();
    void PrepareGameStart();
    void MakeLobbyPublicUnlessPrivate(const LobbyInfo& settings);
    void SetLobbyState(const char* state);
    void FillLobbyRecord(LobbyInfo& record, uint64_t lobbyId);
    void DropPeer(uint64_t userId);
    void BeginDeparture(int32_t peerIndex);
    void ReadDepartureReport(uint64_t sender, const CActionRecord& report);
    void KeepEarlyDepartureWord(uint64_t sender, const CActionRecord& report);
    // The kept words about the player of the slot, now that his departure began here.
    void HearEarlyDepartureWords(uint32_t slot);
    // Tells the survivors a frame of a round (or the agreed one), his records
    // up to it first in the same packet.
    void SendDepartureWord(int32_t peerIndex, uint32_t round, bool agreed, uint32_t frame);
    // Moves the agreement on as far as the words heard allow.
    void AdvanceDeparture(int32_t peerIndex);
    void AgreeDeparture(int32_t peerIndex, uint32_t lastFrame);
    void SettleDepartures();
    // Puts his held records up to the frame he may be applied to among this
    // pump's records again: one that came too early for the queue is not lost.
    void OfferDepartedRecords();
    // The player slot of a user (kMaxPlayerSlots: none); slots of every
    // player, and of those this machine counts as still in the game.
    uint32_t PlayerSlotOf(uint64_t userId) const;
    uint32_t PlayerSlotMask() const;
    uint32_t RemainingSlotMask() const;
    void KeepPeerRecord(const CReceivedRecord& received);
    // The last frame up to which the user's input is held without a gap.
    uint32_t HeldThrough(uint32_t slot) const;
    void AnnounceMemberLeft(uint64_t userId);
    const LobbyMember* FindMember(const LobbyInfo& lobby, uint64_t userId) const;
    void ReceiveChatMessage(const StoreLobbyChatMessage& message);
    // Adds a line, dropping the oldest beyond the bound.
    void KeepChatLine(ChatLine* line);
    // The name the store holds for a user now (his nickname first), in ASCII.
    void CopyStoredName(uint64_t userId, char* buffer, size_t size);
    void PublishLocalTeam();
    void QueueEvent(uint32_t kind, const void* data, uint32_t size);
    // Request parts.
    void IssueStoreCall(CNetTask& task);
    void FollowUpTask(CNetTask& task);
    void FollowUpLeaderboard(CNetTask& task);
    void CopyDownloadedEntries(CNetTask& task);
    void FollowUpWorkshop(CNetTask& task);
    void ClearTaskLists();
    void ResetSession();
    // The reader thread's body; params are its own.
    static void ReaderThread(struct P2PThreadParams* params);
    // One pass of the reader: what the store has now goes to the staging list.
    static void ReadPackets(IStore& store, const uint64_t (&filterIds)[kMaxPeers], NX_CPtrArray& staging,
                            std::vector<uint8_t>& buffer);
    // Moves staged records to the incoming list (held to its bound) and empties staging.
    static void AppendIncoming(NX_CPtrArray& incoming, NX_CPtrArray& staging);
    template <typename T>
    static void DeleteEntries(NX_CPtrArray* list) {
        for (int32_t i = 0; i < list->GetCount(); ++i)
            delete list->Get<T>(i);
        list->RemoveAll();
    }

    // --- fields, in the order of the record
    OsMutex* taskMutex;                 // guards the pending task list
    NX_CPtrArray* pendingTasks;         // CNetTask waiting for their answer
    OsMutex* p2pMutex;                  // guards the incoming records, the thread flag and the filter ids
    NX_CPtrArray* incomingRecords;      // CReceivedRecord from the reader thread and the loop-back
    int32_t threadFlag = kReaderStopped;  // kReader*
    uint64_t peerFilterIds[kMaxPeers] = {};  // the reader thread's copy of the peer ids
    OsMutex* eventMutex;                // guards the event queue
    NX_CPtrArray* eventQueue;           // CNetEvent queued by the store's events
    static constexpr int32_t kMaxQueuedChatEvents = 64;
    int32_t queuedChatEvents = 0;       // of eventQueue, chat messages
    int32_t onlineState = kOnlineOff;
    int32_t lobbyState = kLobbyNone;
    int32_t removedFromLobby = 0;       // until a lobby is entered again
    int32_t previousKeep = 0;           // keepRecords of the previous pump
    int32_t stallCount = 0;             // frames in a row in which a peer's record was late
    int32_t stallNoted = 0;             // a late record was counted this frame
    uint64_t localUserId = 0;
    char localPersonaName[256] = {};    // ASCII
    uint64_t peerIds[kMaxPeers] = {};   // the other players of the running game by member index; 0 none
    uint8_t peerHeard[kMaxPeers] = {};  // a record of the running game came from that peer
    LobbyInfo currentLobby{};           // the joined lobby
    LobbyInfo lobbySnapshot{};          // the host's settings; at game start a copy of the lobby
    int32_t verifyPhase = 0;            // 0 idle, 1 waiting for the first echo, 2 echo matched
    int32_t verifyTimer = 0;            // pumps left in verify phase 2
    uint8_t verifyActive = 0;           // the host's lobby data is not confirmed yet
    int32_t lobbyPhase = kLobbyPhaseWaiting; // kPhase*
    int32_t startCountdown = -1;        // pumps to the game start; -1 idle
    int32_t reopenTimer = -1;           // pumps until the host reopens the lobby; -1 idle
    int32_t markerCount = 0;            // start markers received
    NX_CPtrArray* lobbyList;            // LobbyInfo of the last lobby search
    LobbyInfo pendingLobby{};           // lobby of an invitation or the command line
    int32_t pendingValid = 0;           // 1 once its data arrived
    uint32_t pendingInvited = 0;        // 1 when an invitation named it
    NX_CPtrArray* finishedTasks;        // CNetTask whose answer is in
    NX_CPtrArray* receivedRecords;      // CReceivedRecord of this frame
    int32_t readPosition = 0;           // next received record handed out
    NX_CPtrArray* resendList;           // CActionRecord sent unreliably, one per peer sent to
    int32_t slotCooldowns[kLobbySlotCount] = {};  // pumps during which a slot must not change again
    NX_CPtrArray* leaderboardEntries;   // LeaderboardEntry
    NX_CPtrArray* downloadingItems;     // SubscribedItem not yet installed, or whose update downloads
    NX_CPtrArray* installedItems;       // SubscribedItem installed (maybe an older version)
    uint32_t installedUpdates = 0;      // updates of installed items found or landed
    NetItemResult lastItemResult{};     // the last create or submit answer
    std::unique_ptr<NetQueriedItem> queriedItem;  // the last queried item (large: kept on the heap)
    int32_t workshopCountdown = 0;      // pumps to the next subscribed-item check
    NX_CPtrArray* chatLines;            // ChatLine, oldest first
    int32_t localTeam = 0;
    NX_CPtrArray* personaRequests;      // PersonaRequest
    int32_t overlayCounter = -1;        // pumps until the input overlay flag is cleared; -1 idle
    CCrc32 checksum;                    // running CRC of the lists
    uint32_t lobbyHeaderCrc = 0;
    int32_t lobbyHeaderChanged = 0;
    uint32_t memberCrc = 0;
    int32_t memberChanged = 0;
    uint32_t lobbyListCrc = 0;
    int32_t lobbyListChanged = 0;
    uint32_t chatCrc = 0;
    int32_t chatChanged = 0;
    int32_t lastLobbyState = kLobbyNone;
    int32_t lobbyStateChanged = 0;
    std::thread* thread = nullptr;      // the reader thread; null when none was made
    uint8_t workshopDownloadsEnabled = 1;

    // --- ours
    // A peer's departure being agreed, by peer index. In each round every
    // survivor tells the highest frame it has heard so far; a round that heard
    // from the same players as the one before it ends the agreement, and one
    // in which a player fell silent calls the next (word layout in
    // action_record.h).
    struct PeerDeparture {
        uint64_t user = 0;       // 0: none
        uint32_t slot = 0;       // his player slot
        uint32_t ownFrame = 0;   // the last frame of his input we held when it began
        uint32_t round = 0;      // the round we are in, from 1
        uint32_t heard[kDepartureRounds] = {};    // player slots whose word of each round came, ours included
        uint32_t highest[kDepartureRounds] = {};  // the highest frame told in each round
        bool agreed = false;     // lastFrame holds
        uint32_t lastFrame = 0;  // the agreed last frame of his input
        int32_t roundPumps = 0;  // pumps spent in the current round
    };
    PeerDeparture departures[kMaxPeers];
    // Survivors whose word of the current round of peerIndex's departure is
    // overdue depart too, as if they had fallen silent.
    void DepartSilentSurvivors(int32_t peerIndex);
    std::vector<CReceivedRecord> departureWords;  // read this pump, handled once the records are in
    // Survivors' words about a member this machine does not yet count as
    // gone: heard once his departure begins here, never before (bounded).
    std::vector<CReceivedRecord> earlyDepartureWords;
    uint64_t departureWordsRefused[kMaxPeers] = {};  // reporters whose refused word was logged
    std::vector<uint64_t> markerSenders;  // members whose start marker came
    std::vector<CReceivedRecord> peerRecords;  // peers' records of the last frames, to pass on a departed one's
    std::unique_ptr<IStore> ownStore;   // the default store when none was given
    IStore* store;                      // the store in use
    OsClock* clock;                     // sleeps of the waits
    IOnlineGame* game = nullptr;        // null: no state runs
    LobbyInfo hashedLobby{};            // the current lobby as its CRCs were last computed
    bool readerThreadEnabled;           // false: the pump reads the packets itself
    NX_CPtrArray pumpStaging{256};      // the pump's staging list when it reads the packets itself
    std::vector<uint8_t> pumpPacket;    // and its packet buffer
    uint32_t lastTaskId = 0;            // ids count from 1 for the online object's life
    uint64_t requestedLobby = 0;        // the lobby of the last join request
    uint32_t joinRequests = 0;
    CAchievementRecord achievements[kAchievementCount];
    uint32_t achievementsRefused = 0;   // bit per index: unlocked in play, not yet taken by the store
    uint32_t achievementRetryMs = 0;    // clock time of the last try of the refused ones
};

// The online object; set by the program entry, cleared at the final teardown.
extern CNetInterface* g_NetInterface;
// Unlocks achievement 0..29 through the online object, while there is one.
void UnlockGameAchievement(int32_t number);
