#pragma once
#include <memory>
#include <string>

#include "platform/store/local/lobby_connection.h"
#include "platform/store/local/local_achievements.h"
#include "platform/store/local/local_boards.h"
#include "platform/store/local/local_workshop.h"
#include "platform/store/local/workshop_page.h"
#include "platform/store/local/udp_transport.h"
#include "platform/store/local_profile.h"
#include "platform/store/store.h"
#include "platform/store/store_dispatch.h"

// The store of a normal run. The local user's id and name come from the local
// profile (KELTO_STORE_PROFILE chooses it). The user is logged on while the
// connection to the lobby service (LobbyConnection; KELTO_LOBBY_PORT names its
// port) is greeted; the service tells other users' names and UDP ports, and
// brings invitations. When no service answers, the store starts kelto_lobby
// from the executable's folder, unless KELTO_LOBBY_START=0. Packets between
// players travel over UDP on the loopback (UdpTransport); KELTO_NET_IMPAIR and
// KELTO_NET_IMPAIR_SEED impair every outgoing link, or with KELTO_NET_IMPAIR_TO
// only the one to that user. Lobbies, their data and
// chat are the service's; reads answer from the connection's copy. Lobby
// calls made while logged off fail. Achievements and leaderboards live in
// files of the store folder ($XDG_DATA_HOME/kelto-store) shared by the users
// of the machine (LocalAchievements, LocalBoards, LocalWorkshop), logged on or
// not.
class LocalStore final : public IStore {
public:
    // How long Start waits for the first log-on.
    static constexpr int32_t kLogOnWaitMs = 2000;

    // Start reports why the profile could not be used here: standard error.
    // True whenever the profile loads: the store is there without the service.
    bool Start() override;
    std::string StartProblem() const override { return startProblem; }
    void Shutdown() override;
    void Pump() override;
    bool TakeLogLine(std::string& line) override {
        return (connection && connection->TakeNote(line)) || boards.TakeNote(line) || achievements.TakeNote(line) ||
               workshop.TakeNote(line) || pageNotes.Take(line);
    }
    void SetEventListener(IStoreEvents* listener) override { dispatch.SetListener(listener); }
    void WatchCall(StoreCall call, IStoreCallTarget* target) override { dispatch.Watch(call, target); }
    void ForgetCall(StoreCall call) override { dispatch.Forget(call); }

    bool IsLoggedOn() override { return started && loggedOn; }
    uint64_t GetLocalUserId() override { return started ? profile.userId : 0; }
    std::string GetLocalUserName() override { return started ? profile.name : std::string(); }
    bool RequestUserInformation(uint64_t user, bool nameOnly) override;
    std::string GetUserNickname(uint64_t) override { return {}; }
    std::string GetUserName(uint64_t user) override;

    StoreCall CreateLobby(StoreLobbyType type, int32_t memberLimit) override;
    StoreCall RequestLobbyList() override;
    uint64_t GetLobbyByIndex(int32_t index) override { return connection ? connection->ListedLobby(index) : 0; }
    StoreCall JoinLobby(uint64_t lobby) override;
    void LeaveLobby(uint64_t lobby) override;
    bool RequestLobbyData(uint64_t lobby) override { return connection && connection->AskLobbyData(lobby); }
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

    // Every link is direct on one machine: relaying changes nothing.
    bool AllowPacketRelay(bool) override { return transport != nullptr; }
    bool SendPacket(uint64_t user, const void* bytes, uint32_t size, StoreSendType type, int32_t channel) override;
    bool IsPacketAvailable(uint32_t* size, int32_t channel) override;
    bool ReadPacket(void* buffer, uint32_t capacity, uint32_t* size, uint64_t* sender, int32_t channel) override;
    bool AcceptSession(uint64_t user) override;
    bool CloseSession(uint64_t user) override;

    bool SetAchievement(const char* name) override { return started && achievements.Set(name); }
    bool StoreStats() override { return started && achievements.Store(); }
    StoreCall FindOrCreateLeaderboard(const char* name, StoreLeaderboardSort sort,
                                      StoreLeaderboardDisplay display) override;
    StoreCall FindLeaderboard(const char* name) override;
    StoreCall DownloadLeaderboardEntries(uint64_t board, StoreLeaderboardRequest request, int32_t start,
                                         int32_t end) override;
    bool GetDownloadedLeaderboardEntry(uint64_t entries, int32_t index, StoreLeaderboardEntry* entry) override {
        return boards.DownloadedEntry(entries, index, entry);
    }
    StoreCall UploadLeaderboardScore(uint64_t board, StoreScoreUpload method, int32_t score) override;

    uint32_t GetSubscribedItemCount() override { return started ? workshop.SubscribedCount() : 0; }
    uint32_t GetSubscribedItems(uint64_t* items, uint32_t capacity) override {
        return started ? workshop.Subscribed(items, capacity) : 0;
    }
    uint32_t GetItemState(uint64_t item) override { return started ? workshop.State(item) : 0; }
    bool GetItemInstallInfo(uint64_t item, uint64_t* sizeOnDisk, char* folder, uint32_t folderSize,
                            uint32_t* timeStamp) override {
        return started && workshop.InstallInfo(item, sizeOnDisk, folder, folderSize, timeStamp);
    }
    bool DownloadItem(uint64_t item, bool) override { return started && workshop.Download(item); }
    StoreCall SubscribeItem(uint64_t item) override {
        return started ? workshop.Subscribe(item, true) : Refuse(StoreResultKind::ItemSubscribed);
    }
    StoreCall UnsubscribeItem(uint64_t item) override {
        return started ? workshop.Subscribe(item, false) : Refuse(StoreResultKind::ItemSubscribed);
    }
    // As the offline store: only a logged-on user makes items.
    StoreCall CreateItem(uint32_t appId, uint32_t) override {
        return IsLoggedOn() ? workshop.Create(appId) : Refuse(StoreResultKind::ItemCreated);
    }
    uint64_t StartItemUpdate(uint32_t appId, uint64_t item) override {
        return started ? workshop.StartUpdate(appId, item) : 0;
    }
    bool SetItemContent(uint64_t update, const char* folder) override {
        return workshop.SetText(update, kItemChangeContent, folder);
    }
    bool SetItemMetadata(uint64_t update, const char* metadata) override {
        return workshop.SetText(update, kItemChangeMetadata, metadata);
    }
    bool SetItemTitle(uint64_t update, const char* title) override {
        return workshop.SetText(update, kItemChangeTitle, title);
    }
    bool SetItemDescription(uint64_t update, const char* description) override {
        return workshop.SetText(update, kItemChangeDescription, description);
    }
    bool SetItemVisibility(uint64_t update, uint32_t visibility) override {
        return workshop.SetVisibility(update, visibility);
    }
    bool SetItemTags(uint64_t update, const char* const* tags, int32_t count) override {
        return workshop.SetTags(update, tags, count);
    }
    bool SetItemPreview(uint64_t update, const char* imagePath) override {
        return workshop.SetText(update, kItemChangePreview, imagePath);
    }
    StoreCall SubmitItemUpdate(uint64_t update, const char*) override {
        return started ? workshop.Submit(update) : Refuse(StoreResultKind::ItemSubmitted);
    }
    uint64_t CreateItemDetailsQuery(const uint64_t* items, uint32_t count) override {
        return started ? workshop.CreateQuery(items, count) : 0;
    }
    bool SetQueryReturnMetadata(uint64_t query, bool metadata) override {
        return workshop.SetQueryMetadata(query, metadata);
    }
    StoreCall SendItemQuery(uint64_t query) override {
        return started ? workshop.SendQuery(query) : Refuse(StoreResultKind::ItemQueried);
    }
    bool GetItemQueryResult(uint64_t query, uint32_t index, StoreItemDetails* details) override {
        return workshop.QueryResult(query, index, details);
    }
    bool GetItemQueryMetadata(uint64_t query, uint32_t index, char* buffer, uint32_t size) override {
        return workshop.QueryMetadata(query, index, buffer, size);
    }
    bool ReleaseItemQuery(uint64_t query) override { return workshop.ReleaseQuery(query); }
    // The store site's Workshop pages open as the machine's Workshop page,
    // which the lobby service serves, at the address with this user's token
    // it answers, in the user's browser (headless: a log line); any other
    // address is refused with a log line.
    bool OpenOverlayPage(const std::string& address) override;
    // The lobby service's invite page for the lobby, with this user's
    // token, opened as the Workshop page is: it lists the users logged on,
    // and each one invited from it gets the invitation a member sends.
    bool OpenOverlayInviteDialog(uint64_t lobby) override;

    // The packet transport while started (null when no socket could be had):
    // its peer directory says which port belongs to which user.
    UdpTransport* Transport() { return transport.get(); }

private:
    void StartConnection();
    // KELTO_LOBBY_ADDRESS, else the profile's service line; "" for the service of this machine.
    std::string ServiceAddress() const;
    // A call answered "not available" at the next Pump.
    StoreCall Refuse(StoreResultKind kind);
    // A lobby call: sent through the connection, else answered failed at the next Pump.
    template <typename Send>
    StoreCall LobbyCall(StoreResultKind kind, uint64_t lobby, Send send);
    bool Write(uint64_t lobby, LobbyWriteKind what, int32_t number, const char* key, const char* value);

    StoreDispatch dispatch;
    StoreLocalProfile profile;  // valid while started
    bool started = false;
    std::string startProblem;  // why the last Start failed; "" none
    bool impaired = false;  // an impairment was set: its figures are told at the end
    bool loggedOn = false;      // as of the last Pump
    std::unique_ptr<UdpTransport> transport;
    std::unique_ptr<LobbyConnection> connection;  // goes before the transport it feeds
    LocalBoards boards;
    LocalAchievements achievements;
    LocalWorkshop workshop;
    void OpenAnsweredPage();
    // Asks the service for the page's address; false (said in the log) without a connection.
    bool AskPage(const char* what);
    std::string pendingPage;  // a store address waiting for the service's page address
    uint64_t pendingInvite = 0;  // the lobby whose invite page waits for that address; 0 none
    int opener = 0;           // the page's opener while it runs (OsOpenExternal); 0 none
    LocalStoreNotes pageNotes;
};
