#pragma once
#include <cstdint>
#include <memory>
#include <string>

// The store layer: who the local user is, lobbies with their data and chat,
// packets between players, achievements, leaderboards and Workshop items. The
// online object reaches all of it through IStore and nothing else; back-ends
// live in their own folders (local/: the default, offline/: for tests).
//
// Conventions every back-end keeps:
// - Users, lobbies and Workshop items are 64-bit ids; 0 is none.
// - A call whose answer comes later returns a StoreCall handle (0 when it could
//   not be issued). Its StoreResult, like every StoreEvent, is queued and handed
//   out only inside Pump, on the thread that pumps, in the order of arrival.
//   Results of calls that nobody watches are dropped.
// - Packet calls (SendPacket, IsPacketAvailable, ReadPacket, CloseSession) may
//   come from any thread; every other call comes from the pumping thread.
// - A service the back-end does not offer answers the way the online layer
//   handles a failed request: false, 0 or "" for direct calls, and for
//   asynchronous ones a result whose code is not kStoreOk.

using StoreCall = uint64_t;

// The program's own registration with the store; Workshop events of other
// programs are ignored and new items are made under it.
constexpr uint32_t kStoreAppId = 731905;

// Result codes of asynchronous calls and Workshop answers.
constexpr int32_t kStoreOk = 1;
constexpr int32_t kStoreFailed = 2;
constexpr int32_t kStoreNotAvailable = 3;  // the back-end offers no such service
constexpr int32_t kStoreNotFound = 4;      // no such lobby, board or item
constexpr int32_t kStoreLobbyFull = 5;     // a join answer: no free place
constexpr int32_t kStoreNotAllowed = 6;    // a join answer: the lobby is closed or private

enum class StoreLobbyType : int32_t { Private = 0, FriendsOnly = 1, Public = 2, Invisible = 3 };

enum class StoreSendType : int32_t {
    Unreliable = 0,
    UnreliableNoDelay = 1,  // dropped rather than queued when the link is busy
    Reliable = 2,           // delivered once and in order per sender and channel
};

enum class StoreLeaderboardSort : int32_t { Ascending = 1, Descending = 2 };
enum class StoreLeaderboardDisplay : int32_t { Numeric = 1, Seconds = 2, Milliseconds = 3 };
enum class StoreLeaderboardRequest : int32_t { Global = 0, AroundUser = 1, Friends = 2 };
enum class StoreScoreUpload : int32_t { KeepBest = 1, ForceUpdate = 2 };

// Bits of GetItemState.
constexpr uint32_t kStoreItemSubscribed = 1;
constexpr uint32_t kStoreItemInstalled = 4;
constexpr uint32_t kStoreItemNeedsUpdate = 8;

// Visibility values of SetItemVisibility (the store's own numbering).
constexpr uint32_t kStoreVisibilityPublic = 0;
constexpr uint32_t kStoreVisibilityFriends = 1;
constexpr uint32_t kStoreVisibilityPrivate = 2;

// What each asynchronous call answers.
enum class StoreResultKind : uint32_t {
    LobbyCreated = 1,      // code; id = the new lobby
    LobbyList,             // count = lobbies found (read with GetLobbyByIndex)
    LobbyEntered,          // code (kStoreOk: entered); id = the lobby
    LeaderboardFound,      // flag = found; id = board handle
    LeaderboardDownloaded, // id = board handle; handle = entries handle; count = entries
    LeaderboardUploaded,   // flag = success; id = board handle; score
    ItemCreated,           // code; id = the new item; flag = the user must still accept the terms
    ItemSubmitted,         // code; flag = the user must still accept the terms
    ItemQueried,           // code; handle = the query; count = results
    ItemSubscribed,        // code; id = the item
};

struct StoreResult {
    StoreResultKind kind;
    int32_t code = kStoreOk;  // kStoreOk or the reason of the failure
    uint64_t id = 0;          // lobby, board or item, as the kind says
    uint64_t handle = 0;      // entries handle or query handle; 0 none
    int32_t count = 0;        // lobbies, entries or query results
    int32_t score = 0;        // the uploaded score
    uint8_t flag = 0;         // found, success or terms pending, as the kind says
};

// Events the store reports by itself.
struct StoreLobbyDataUpdate {
    uint64_t lobbyId;
    uint64_t memberId;  // the member whose data changed; the lobby id for lobby data
    uint8_t success;    // 0: the lobby could not be read (it is gone)
};
struct StoreLobbyMembersChange {
    uint64_t lobbyId;
    uint64_t changedUser;  // who entered, left or was removed
    uint64_t changedBy;    // who made the change (the same user when entering or leaving)
    uint32_t change;       // kStoreMemberEntered ...
};
constexpr uint32_t kStoreMemberEntered = 1;
constexpr uint32_t kStoreMemberLeft = 2;
constexpr uint32_t kStoreMemberDisconnected = 4;
constexpr uint32_t kStoreMemberRemoved = 8;  // by the lobby's owner (changedBy)

struct StoreUserChange {
    uint64_t userId;
    uint32_t changes;  // 1: name
};
struct StoreSessionRequest {
    uint64_t remoteUser;  // who wants to send packets to the local user
};
struct StoreSessionFailure {
    uint64_t remoteUser;
    uint8_t reason;
};
struct StoreLobbyChatMessage {
    uint64_t lobbyId;
    uint64_t sender;
    uint32_t entryType;  // 1: a chat message
    int32_t chatId;      // read with GetLobbyChatEntry
};
struct StoreItemSubscription {
    uint32_t appId;
    uint64_t itemId;
};
struct StoreLobbyJoinRequest {
    uint64_t lobbyId;
    uint64_t friendId;  // who invited
};
struct StoreOverlayChange {
    uint8_t active;  // 1 opened, 0 closed
};

// The receiver of the store's events; the store calls it inside Pump.
class IStoreEvents {
public:
    virtual ~IStoreEvents() = default;
    virtual void OnLobbyDataUpdate(const StoreLobbyDataUpdate& event) = 0;
    virtual void OnLobbyMembersChange(const StoreLobbyMembersChange& event) = 0;
    virtual void OnUserChange(const StoreUserChange& event) = 0;
    virtual void OnSessionRequest(const StoreSessionRequest& event) = 0;
    virtual void OnLobbyChatMessage(const StoreLobbyChatMessage& event) = 0;
    virtual void OnSessionFailure(const StoreSessionFailure& event) = 0;
    virtual void OnItemSubscribed(const StoreItemSubscription& event) = 0;
    virtual void OnItemUnsubscribed(const StoreItemSubscription& event) = 0;
    virtual void OnLobbyJoinRequest(const StoreLobbyJoinRequest& event) = 0;
    virtual void OnOverlayChange(const StoreOverlayChange& event) = 0;
};

// The receiver of one call's result.
class IStoreCallTarget {
public:
    virtual ~IStoreCallTarget() = default;
    // ioFailure: the answer never came (the result holds only its kind).
    virtual void OnStoreResult(StoreCall call, const StoreResult& result, bool ioFailure) = 0;
};

// One downloaded leaderboard entry.
struct StoreLeaderboardEntry {
    uint64_t userId;
    int32_t globalRank;  // 1 = first
    int32_t score;
};

// What a details query tells of one Workshop item.
struct StoreItemDetails {
    uint64_t itemId;
    int32_t result;             // kStoreOk when the item was found
    uint32_t fileType;          // 0 community item
    uint32_t creatorAppId;
    uint64_t ownerId;
    uint32_t timeCreated;       // seconds since 1970
    uint32_t timeUpdated;
    uint32_t visibility;        // kStoreVisibility*
    uint32_t votesUp;
    uint32_t votesDown;
    uint64_t fileSize;          // bytes
    char title[129];
    char description[8000];
    char tags[1025];            // comma-separated
    char previewUrl[256];
};

class IStore {
public:
    virtual ~IStore() = default;

    // --- life
    // Connects to the store; false when it is not there (nothing else works then).
    virtual bool Start() = 0;
    // Why Start failed, naming the file and what to mend; "" the store's
    // absence, which the game tells in its own words.
    virtual std::string StartProblem() const { return std::string(); }
    virtual void Shutdown() = 0;
    // Hands out every queued event and call result, in arrival order.
    virtual void Pump() = 0;
    virtual void SetEventListener(IStoreEvents* listener) = 0;
    // The result of call goes to target; a second watch of the same call replaces it.
    virtual void WatchCall(StoreCall call, IStoreCallTarget* target) = 0;
    virtual void ForgetCall(StoreCall call) = 0;
    // A line the store has for the game's log (a log-on or log-off and why);
    // false when none waits. The online object writes them after each Pump.
    virtual bool TakeLogLine(std::string& line) {
        (void)line;
        return false;
    }

    // --- the local user and other users
    virtual bool IsLoggedOn() = 0;
    virtual uint64_t GetLocalUserId() = 0;
    virtual std::string GetLocalUserName() = 0;
    // True when the name is not known yet: a StoreUserChange follows once it is.
    virtual bool RequestUserInformation(uint64_t user, bool nameOnly) = 0;
    // The name the local user gave that user; "" when none.
    virtual std::string GetUserNickname(uint64_t user) = 0;
    virtual std::string GetUserName(uint64_t user) = 0;

    // --- lobbies
    virtual StoreCall CreateLobby(StoreLobbyType type, int32_t memberLimit) = 0;
    virtual StoreCall RequestLobbyList() = 0;
    // The lobbies of the last list answer; 0 past the end.
    virtual uint64_t GetLobbyByIndex(int32_t index) = 0;
    virtual StoreCall JoinLobby(uint64_t lobby) = 0;
    virtual void LeaveLobby(uint64_t lobby) = 0;
    // Asks for a lobby's data; a StoreLobbyDataUpdate follows. False when it cannot be asked.
    virtual bool RequestLobbyData(uint64_t lobby) = 0;
    // "" when the key is unset or the lobby unknown.
    virtual std::string GetLobbyData(uint64_t lobby, const char* key) = 0;
    // Only the owner may write; every member hears of it.
    virtual bool SetLobbyData(uint64_t lobby, const char* key, const char* value) = 0;
    virtual int32_t GetLobbyMemberLimit(uint64_t lobby) = 0;
    virtual bool SetLobbyMemberLimit(uint64_t lobby, int32_t limit) = 0;
    virtual int32_t GetLobbyMemberCount(uint64_t lobby) = 0;
    virtual uint64_t GetLobbyMemberByIndex(uint64_t lobby, int32_t index) = 0;
    virtual uint64_t GetLobbyOwner(uint64_t lobby) = 0;
    virtual std::string GetLobbyMemberData(uint64_t lobby, uint64_t user, const char* key) = 0;
    // The local user's own member data.
    virtual void SetLobbyMemberData(uint64_t lobby, const char* key, const char* value) = 0;
    virtual bool SetLobbyType(uint64_t lobby, StoreLobbyType type) = 0;
    virtual bool SetLobbyJoinable(uint64_t lobby, bool joinable) = 0;
    // The owner's: takes a member out of the lobby, who hears kStoreMemberRemoved. A store without it removes no one.
    virtual bool RemoveLobbyMember(uint64_t /*lobby*/, uint64_t /*user*/) { return false; }
    virtual bool SendLobbyChatMessage(uint64_t lobby, const void* bytes, int32_t size) = 0;
    // Copies at most capacity bytes of a chat entry; answers the bytes copied (0 none).
    virtual int32_t GetLobbyChatEntry(uint64_t lobby, int32_t chatId, uint64_t* sender, void* buffer,
                                      int32_t capacity) = 0;

    // --- packets between players
    virtual bool AllowPacketRelay(bool allow) = 0;
    virtual bool SendPacket(uint64_t user, const void* bytes, uint32_t size, StoreSendType type, int32_t channel) = 0;
    // True with the size of the next packet of the channel when one waits.
    virtual bool IsPacketAvailable(uint32_t* size, int32_t channel) = 0;
    // Takes the next packet of the channel: at most capacity bytes are copied, the
    // rest of a longer packet is lost. False when none waits.
    virtual bool ReadPacket(void* buffer, uint32_t capacity, uint32_t* size, uint64_t* sender, int32_t channel) = 0;
    virtual bool AcceptSession(uint64_t user) = 0;
    virtual bool CloseSession(uint64_t user) = 0;

    // --- achievements and leaderboards
    virtual bool SetAchievement(const char* name) = 0;
    virtual bool StoreStats() = 0;
    virtual StoreCall FindOrCreateLeaderboard(const char* name, StoreLeaderboardSort sort,
                                              StoreLeaderboardDisplay display) = 0;
    virtual StoreCall FindLeaderboard(const char* name) = 0;
    // start and end are ranks (Global), offsets around the user (AroundUser), or unused (Friends).
    virtual StoreCall DownloadLeaderboardEntries(uint64_t board, StoreLeaderboardRequest request, int32_t start,
                                                 int32_t end) = 0;
    virtual bool GetDownloadedLeaderboardEntry(uint64_t entries, int32_t index, StoreLeaderboardEntry* entry) = 0;
    virtual StoreCall UploadLeaderboardScore(uint64_t board, StoreScoreUpload method, int32_t score) = 0;

    // --- Workshop items
    virtual uint32_t GetSubscribedItemCount() = 0;
    // Fills at most capacity ids; answers how many.
    virtual uint32_t GetSubscribedItems(uint64_t* items, uint32_t capacity) = 0;
    virtual uint32_t GetItemState(uint64_t item) = 0;
    // The install folder of an installed item (cut to folderSize - 1 characters).
    virtual bool GetItemInstallInfo(uint64_t item, uint64_t* sizeOnDisk, char* folder, uint32_t folderSize,
                                    uint32_t* timeStamp) = 0;
    virtual bool DownloadItem(uint64_t item, bool highPriority) = 0;
    virtual StoreCall SubscribeItem(uint64_t item) = 0;
    virtual StoreCall UnsubscribeItem(uint64_t item) = 0;
    virtual StoreCall CreateItem(uint32_t appId, uint32_t fileType) = 0;
    // An update handle, 0 when none can be started.
    virtual uint64_t StartItemUpdate(uint32_t appId, uint64_t item) = 0;
    virtual bool SetItemContent(uint64_t update, const char* folder) = 0;
    virtual bool SetItemMetadata(uint64_t update, const char* metadata) = 0;
    virtual bool SetItemTitle(uint64_t update, const char* title) = 0;
    virtual bool SetItemDescription(uint64_t update, const char* description) = 0;
    virtual bool SetItemVisibility(uint64_t update, uint32_t visibility) = 0;
    virtual bool SetItemTags(uint64_t update, const char* const* tags, int32_t count) = 0;
    virtual bool SetItemPreview(uint64_t update, const char* imagePath) = 0;
    virtual StoreCall SubmitItemUpdate(uint64_t update, const char* changeNote) = 0;
    // A query handle, 0 when none can be made.
    virtual uint64_t CreateItemDetailsQuery(const uint64_t* items, uint32_t count) = 0;
    virtual bool SetQueryReturnMetadata(uint64_t query, bool metadata) = 0;
    virtual StoreCall SendItemQuery(uint64_t query) = 0;
    virtual bool GetItemQueryResult(uint64_t query, uint32_t index, StoreItemDetails* details) = 0;
    // The item's metadata text, cut to size - 1 characters.
    virtual bool GetItemQueryMetadata(uint64_t query, uint32_t index, char* buffer, uint32_t size) = 0;
    virtual bool ReleaseItemQuery(uint64_t query) = 0;

    // --- the overlay
    // Shows a page of the store's site (an address the program forms).
    virtual bool OpenOverlayPage(const std::string& address) = 0;
    // Shows the dialog that invites friends into the lobby.
    virtual bool OpenOverlayInviteDialog(uint64_t lobby) = 0;
};

// The store of a normal run: the local back-end.
std::unique_ptr<IStore> CreateStore();
