#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/store/item_queries.h"
#include "platform/store/store.h"
#include "platform/store/store_dispatch.h"
#include "platform/store/workshop_items.h"

// The store for tests: every service kept in memory, in one process. An
// OfflineStoreWorld holds what users share (lobbies, packets in flight,
// leaderboards, Workshop items); each OfflineStore is one user's view of it.
// Nothing depends on the clock or on thread timing: packets travel in ticks
// that the test advances, and every random draw comes from the world's seeded
// generator, so a run repeats exactly from its seed.

// How packets fare on one direction of a link. Reliable packets are never lost
// or duplicated and keep their order; unreliable ones suffer all of it.
struct OfflineLinkConditions {
    uint32_t delay = 0;      // ticks before a packet arrives
    uint32_t jitter = 0;     // up to this many further ticks, drawn per packet
    double loss = 0;         // share of unreliable packets lost
    double duplicate = 0;    // share of unreliable packets that arrive twice
    double reorder = 0;      // share of unreliable packets held back 1..4 more ticks
};

class OfflineStore;

class OfflineStoreWorld {
public:
    explicit OfflineStoreWorld(uint64_t seed = 1);
    ~OfflineStoreWorld();
    OfflineStoreWorld(const OfflineStoreWorld&) = delete;  // its stores go before it
    OfflineStoreWorld& operator=(const OfflineStoreWorld&) = delete;

    // Conditions of every link, and of one direction of one link.
    void SetLinkConditions(const OfflineLinkConditions& conditions);
    void SetLink(uint64_t from, uint64_t to, const OfflineLinkConditions& conditions);
    // The next unreliable packet from one user to another is lost.
    void DropNextUnreliable(uint64_t from, uint64_t to);
    // Packets a user sends are rewritten by edit first (a member who keeps some words to himself);
    // an edit that leaves nothing sends nothing. Null: none.
    void SetPacketEdit(uint64_t from, std::function<void(std::vector<uint8_t>& bytes)> edit);
    // Time moves on: packets whose tick has come can be read.
    void Advance(uint32_t ticks = 1);
    uint32_t GetTick();

    // Packet figures since the world was made.
    struct PacketFigures {
        uint64_t sent = 0;        // SendPacket calls that were accepted
        uint64_t lost = 0;
        uint64_t duplicated = 0;
        uint64_t delivered = 0;   // packets read
    };
    PacketFigures GetPacketFigures();

    // What the store tells of a user's name (users of a store are named by it).
    void SetUserName(uint64_t user, const std::string& name);

    // Workshop items: one user's subscription with its state bits and folder.
    void SetItemState(uint64_t user, uint64_t item, uint32_t state, const std::string& installFolder = {});
    // An item of the catalogue, as details queries see it.
    void SetCatalogItem(uint64_t item, const std::string& title, const std::string& metadata);
    // Whether new items and submissions report that the terms are still to be accepted.
    void SetTermsPending(bool pending);

    // Lobby ids of the lobby list are exactly these from now on (an id check test).
    void OverrideLobbyList(const std::vector<uint64_t>& lobbies);

    uint64_t GetLobbyOwnerForTest(uint64_t lobby);
    std::string GetLobbyDataForTest(uint64_t lobby, const std::string& key);

private:
    friend class OfflineStore;

    std::map<uint64_t, std::function<void(std::vector<uint8_t>&)>> packetEdits;
    struct Packet {
        uint32_t due;                 // tick from which it can be read
        uint64_t order;               // sending order, for equal ticks
        uint64_t sender;
        int32_t channel;
        std::vector<uint8_t> bytes;
    };
    struct Lobby {
        uint64_t owner = 0;
        std::vector<uint64_t> members;                                 // in entering order
        std::map<std::string, std::string> data;
        std::map<uint64_t, std::map<std::string, std::string>> memberData;
        int32_t memberLimit = 0;
        StoreLobbyType type = StoreLobbyType::Private;
        bool joinable = true;
        std::vector<std::pair<uint64_t, std::vector<uint8_t>>> chat;  // sender, message
    };
    struct Board {
        std::string name;
        StoreLeaderboardSort sort = StoreLeaderboardSort::Descending;
        StoreLeaderboardDisplay display = StoreLeaderboardDisplay::Numeric;
        std::map<uint64_t, int32_t> scores;  // user -> best score
    };
    struct Subscription {
        uint32_t state = 0;
        std::string folder;
    };
    struct CatalogItem {
        uint64_t owner = 0;
        std::string title, description, metadata, content, preview, changeNote;
        std::string tags;  // comma-joined
        uint32_t visibility = kStoreVisibilityPrivate;
    };
    struct LinkKey {
        uint64_t from, to;
        bool operator<(const LinkKey& o) const { return from != o.from ? from < o.from : to < o.to; }
    };

    double Draw();                 // [0, 1)
    uint32_t DrawBelow(uint32_t n);  // [0, n)
    void Register(OfflineStore* store);
    void Unregister(OfflineStore* store);
    OfflineStore* Find(uint64_t user);
    const OfflineLinkConditions& Link(uint64_t from, uint64_t to);
    void QueueToMembers(const Lobby& lobby, const StoreLobbyDataUpdate& event);
    void LeaveLocked(uint64_t lobbyId, uint64_t user);
    std::vector<std::pair<uint64_t, int32_t>> Ranked(const Board& board);

    std::recursive_mutex lock;  // guards everything: packet calls come from any thread
    uint64_t random;            // generator state
    uint32_t tick = 0;
    uint64_t packetOrder = 0;
    PacketFigures figures;
    OfflineLinkConditions allLinks;
    std::map<LinkKey, OfflineLinkConditions> links;
    std::set<LinkKey> dropNext;
    std::map<LinkKey, uint32_t> lastReliableDue;   // keeps reliable packets in order
    std::map<uint64_t, std::vector<Packet>> inboxes;
    std::map<uint64_t, OfflineStore*> stores;      // user -> its store
    std::map<uint64_t, std::string> names;
    std::map<uint64_t, Lobby> lobbies;
    uint64_t lastLobby = 0;
    bool lobbyListOverridden = false;
    std::vector<uint64_t> lobbyListOverride;
    std::vector<Board> boards;                     // board handle = index + 1
    std::map<uint64_t, std::map<uint64_t, Subscription>> subscriptions;  // user -> item -> state
    std::map<uint64_t, CatalogItem> catalog;
    uint64_t lastItem = 1000;
    bool termsPending = false;
};

// Not final: a test store may carry its packets over a real transport instead.
class OfflineStore : public IStore {
public:
    OfflineStore(OfflineStoreWorld& world, uint64_t userId, const std::string& name);
    ~OfflineStore() override;
    OfflineStore(const OfflineStore&) = delete;
    OfflineStore& operator=(const OfflineStore&) = delete;

    // --- what a test sets and reads
    bool startSucceeds = true;
    bool loggedOn = true;
    uint32_t startCount = 0;     // Start calls
    uint32_t shutdownCount = 0;
    uint32_t pumpCount = 0;
    bool holdResults = false;    // results wait until ReleaseResults
    bool ioFailNext = false;     // the next asynchronous call never gets its answer
    std::set<uint64_t> unknownNames;           // users whose name must first be requested
    std::map<uint64_t, std::string> nicknames; // names the local user gave others
    // Every call except packets, one line each ("SetLobbyData 17 state waiting").
    std::vector<std::string> journal;
    // Lines of the journal that begin with prefix.
    size_t CountCalls(const std::string& prefix) const;
    void ReleaseResults();
    StoreDispatch& Events() { return dispatch; }

    // --- IStore
    bool Start() override;
    void Shutdown() override;
    void Pump() override;
    void SetEventListener(IStoreEvents* listener) override { dispatch.SetListener(listener); }
    void WatchCall(StoreCall call, IStoreCallTarget* target) override { dispatch.Watch(call, target); }
    void ForgetCall(StoreCall call) override { dispatch.Forget(call); }

    bool IsLoggedOn() override { return started && loggedOn; }
    uint64_t GetLocalUserId() override { return userId; }
    std::string GetLocalUserName() override { return userName; }
    bool RequestUserInformation(uint64_t user, bool nameOnly) override;
    std::string GetUserNickname(uint64_t user) override;
    std::string GetUserName(uint64_t user) override;

    StoreCall CreateLobby(StoreLobbyType type, int32_t memberLimit) override;
    StoreCall RequestLobbyList() override;
    uint64_t GetLobbyByIndex(int32_t index) override;
    StoreCall JoinLobby(uint64_t lobby) override;
    void LeaveLobby(uint64_t lobby) override;
    bool RequestLobbyData(uint64_t lobby) override;
    std::string GetLobbyData(uint64_t lobby, const char* key) override;
    bool SetLobbyData(uint64_t lobby, const char* key, const char* value) override;
    int32_t GetLobbyMemberLimit(uint64_t lobby) override;
    bool SetLobbyMemberLimit(uint64_t lobby, int32_t limit) override;
    int32_t GetLobbyMemberCount(uint64_t lobby) override;
    uint64_t GetLobbyMemberByIndex(uint64_t lobby, int32_t index) override;
    uint64_t GetLobbyOwner(uint64_t lobby) override;
    std::string GetLobbyMemberData(uint64_t lobby, uint64_t user, const char* key) override;
    void SetLobbyMemberData(uint64_t lobby, const char* key, const char* value) override;
    bool SetLobbyType(uint64_t lobby, StoreLobbyType type) override;
    bool SetLobbyJoinable(uint64_t lobby, bool joinable) override;
    bool RemoveLobbyMember(uint64_t lobby, uint64_t user) override;
    bool SendLobbyChatMessage(uint64_t lobby, const void* bytes, int32_t size) override;
    int32_t GetLobbyChatEntry(uint64_t lobby, int32_t chatId, uint64_t* sender, void* buffer,
                              int32_t capacity) override;

    bool AllowPacketRelay(bool allow) override;
    bool SendPacket(uint64_t user, const void* bytes, uint32_t size, StoreSendType type, int32_t channel) override;
    bool IsPacketAvailable(uint32_t* size, int32_t channel) override;
    bool ReadPacket(void* buffer, uint32_t capacity, uint32_t* size, uint64_t* sender, int32_t channel) override;
    bool AcceptSession(uint64_t user) override;
    bool CloseSession(uint64_t user) override;

    bool SetAchievement(const char* name) override;
    bool StoreStats() override;
    StoreCall FindOrCreateLeaderboard(const char* name, StoreLeaderboardSort sort,
                                      StoreLeaderboardDisplay display) override;
    StoreCall FindLeaderboard(const char* name) override;
    StoreCall DownloadLeaderboardEntries(uint64_t board, StoreLeaderboardRequest request, int32_t start,
                                         int32_t end) override;
    bool GetDownloadedLeaderboardEntry(uint64_t entries, int32_t index, StoreLeaderboardEntry* entry) override;
    StoreCall UploadLeaderboardScore(uint64_t board, StoreScoreUpload method, int32_t score) override;

    uint32_t GetSubscribedItemCount() override;
    uint32_t GetSubscribedItems(uint64_t* items, uint32_t capacity) override;
    uint32_t GetItemState(uint64_t item) override;
    bool GetItemInstallInfo(uint64_t item, uint64_t* sizeOnDisk, char* folder, uint32_t folderSize,
                            uint32_t* timeStamp) override;
    bool DownloadItem(uint64_t item, bool highPriority) override;
    StoreCall SubscribeItem(uint64_t item) override;
    StoreCall UnsubscribeItem(uint64_t item) override;
    StoreCall CreateItem(uint32_t appId, uint32_t fileType) override;
    uint64_t StartItemUpdate(uint32_t appId, uint64_t item) override;
    bool SetItemContent(uint64_t update, const char* folder) override;
    bool SetItemMetadata(uint64_t update, const char* metadata) override;
    bool SetItemTitle(uint64_t update, const char* title) override;
    bool SetItemDescription(uint64_t update, const char* description) override;
    bool SetItemVisibility(uint64_t update, uint32_t visibility) override;
    bool SetItemTags(uint64_t update, const char* const* tags, int32_t count) override;
    bool SetItemPreview(uint64_t update, const char* imagePath) override;
    StoreCall SubmitItemUpdate(uint64_t update, const char* changeNote) override;
    uint64_t CreateItemDetailsQuery(const uint64_t* items, uint32_t count) override;
    bool SetQueryReturnMetadata(uint64_t query, bool metadata) override;
    StoreCall SendItemQuery(uint64_t query) override;
    bool GetItemQueryResult(uint64_t query, uint32_t index, StoreItemDetails* details) override;
    bool GetItemQueryMetadata(uint64_t query, uint32_t index, char* buffer, uint32_t size) override;
    bool ReleaseItemQuery(uint64_t query) override;
    // Journalled: "OverlayPage <address>", "OverlayInvite <lobby>".
    bool OpenOverlayPage(const std::string& address) override;
    bool OpenOverlayInviteDialog(uint64_t lobby) override;

    uint64_t GetUserId() const { return userId; }

private:
    friend class OfflineStoreWorld;

    struct PendingResult {
        StoreCall call;
        StoreResult result;
        bool ioFailure;
    };

    // Queues result for a new call (held while holdResults is set).
    StoreCall Answer(const StoreResult& result);
    void Note(const std::string& line);
    // Sets an update's field (bit: its kItemChange* bit); false for an unknown handle.
    bool ChangeItem(uint64_t update, uint32_t bit, std::string StoreItemChange::*field, const char* text);
    bool Running() const { return started; }

    OfflineStoreWorld& world;
    uint64_t userId;
    std::string userName;
    bool started = false;
    StoreDispatch dispatch;
    std::vector<PendingResult> held;
    std::vector<uint64_t> lobbyList;                                // the last list answer
    std::set<uint64_t> acceptedSessions;                            // users whose packets were accepted
    std::set<uint64_t> announcedSessions;                           // users whose session request was queued
    std::map<uint64_t, std::vector<StoreLeaderboardEntry>> downloads;  // entries handle -> entries
    uint64_t lastDownload = 0;
    StoreItemUpdates updates;
    StoreItemAnswerQueries queries;
    std::set<std::string> achievements;
};
