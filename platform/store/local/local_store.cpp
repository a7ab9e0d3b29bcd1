/*
 * Joins the parts of the local store behind one interface: a profile, boards, achievements and
 * Workshop items kept in files, a UDP transport for packets, and a connection to the lobby
 * service. Start loads the profile first, then opens the file parts, the transport and last the
 * connection, which needs the transport's port and nonce. A missing transport or connection is a
 * normal state, so the lobby and packet methods test the pointer and answer empty, zero or false.
 * Calls that return a StoreCall get their answer through dispatch, which Pump empties; Shutdown
 * takes the parts down again, the connection before its transport.
 */
#include "platform/store/local/local_store.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/os/system.h"
#include "platform/store/local/lobby_service.h"

namespace {

// The address of this machine that the system routes toward host:port (network
// order); 0 for the loopback, when there is no service on the network or no route.
uint32_t LocalAddressToward(const std::string& service) {
    // ParseLobbyAddress fills host and port, and ResolveLobbyHost turns host into remote; an
    // address that fails either step is treated like no service at all.
    std::string host, error;
    uint16_t port = 0;
    uint32_t remote = 0;
    if (service.empty() || !ParseLobbyAddress(service, false, host, port, error) || !ResolveLobbyHost(host, remote))
        return 0;
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // remote goes in as it is, already in network order, while the port is a host number and needs
    // htons.
    address.sin_addr.s_addr = remote;
    address.sin_port = htons(port);
    // getsockname reads this as the room in address and writes back the size used, so it must be
    // set before the call.
    socklen_t length = sizeof address;
    // A connected datagram socket sends nothing; it only asks the routing table.
    uint32_t local = 0;
    // One structure serves both ways: it holds the remote end for connect, then getsockname
    // overwrites it with the local end. If either call fails, local stays 0 and the answer is the
    // same as for no route.
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        local = address.sin_addr.s_addr;
    close(fd);
    return local;
}

}  // namespace

// Gives false just for a profile that does not load. After that point a transport that cannot open
// leaves the store started without packets or lobbies, while the boards, achievements and Workshop
// work on.
bool LocalStore::Start() {
    std::string error;
    if (!StoreLoadLocalProfile(profile, error)) {
        // The online layer shows it: it names the file and what to mend.
        std::fprintf(stderr, "store: %s\n", error.c_str());
        startProblem = error;
        return false;
    }
    started = true;
    if (!profile.notice.empty()) {
        std::fprintf(stderr, "store: %s\n", profile.notice.c_str());
        OsMessageBox("Kelto Pardovel", profile.notice, OsMessageIcon::Warning);
    }
    // Without a data folder each part is opened with an empty path rather than with a path at the
    // root of the disk; LocalWorkshop takes an empty folder as nothing to read or write.
    const std::string data = OsLocalAppDataFolder();
    boards.Open(data.empty() ? std::string() : data + "/kelto-store/boards", profile.userId, profile.name);
    achievements.Open(data.empty() ? std::string() : data + "/kelto-store/achievements", profile.userId);
    workshop.Open(data.empty() ? std::string() : data + "/kelto-store/workshop", profile.userId, profile.name,
                  &dispatch);
    // Without its key the player cannot log on: the game runs alone.
    if (profile.keyUnusable)
        return true;
    // It comes before the connection because StartConnection announces this transport's port and
    // nonce and hands the connection a plain pointer to it.
    transport = std::make_unique<UdpTransport>(profile.userId, &dispatch);
    if (!transport->Open(LocalAddressToward(ServiceAddress()))) {
        // The game still runs alone; packet calls answer false.
        transport.reset();
        return true;
    }
    // The impairment is set before StartConnection, so the transport has it by the time the
    // connection gets hold of it. A value that does not parse is reported and leaves the links as
    // they were.
    LinkImpairment impairment;
    if (const char* value = std::getenv("KELTO_NET_IMPAIR")) {
        uint64_t only = 0;
        const char* to = std::getenv("KELTO_NET_IMPAIR_TO");
        if (!ParseImpairment(value, impairment, error)) {
            std::fprintf(stderr, "store: KELTO_NET_IMPAIR ignored: %s\n", error.c_str());
        } else if (!to) {
            // KELTO_NET_IMPAIR alone covers every link; with KELTO_NET_IMPAIR_TO as well, just the
            // link to that user. The flag makes Shutdown print the figures.
            transport->SetImpairment(impairment);
            impaired = true;
        } else if (ParseImpairedUser(to, only, error)) {
            transport->SetLinkImpairment(only, impairment);
            impaired = true;
        } else {
            // Meant for one link: impairing them all would be another network.
            std::fprintf(stderr, "store: KELTO_NET_IMPAIR_TO ignored: %s; no link is impaired\n", error.c_str());
        }
    }
    // The seed is read on its own, whether or not an impairment was set. Unset or refused, it
    // leaves the transport's own seeding in place.
    uint64_t seed = 0;
    if (const char* value = std::getenv("KELTO_NET_IMPAIR_SEED")) {
        if (ParseImpairmentSeed(value, seed, error))
            transport->SeedImpairment(seed);
        else
            std::fprintf(stderr, "store: KELTO_NET_IMPAIR_SEED ignored: %s\n", error.c_str());
    }
    StartConnection();
    return true;
}

// The environment wins over the profile, and an empty variable counts as unset. Start uses the
// answer to pick the local address and StartConnection to pick the service, so both must ask here
// or packets could be bound for another network than the lobby.
std::string LocalStore::ServiceAddress() const {
    const std::string chosen = OsGetEnv("KELTO_LOBBY_ADDRESS");
    return chosen.empty() ? profile.service : chosen;
}

// Needs an open transport, which it uses unchecked; Start calls it after Open has succeeded.
void LocalStore::StartConnection() {
    LobbyConnection::Identity identity;
    identity.user = profile.userId;
    identity.session = transport->Nonce();
    identity.name = profile.name;
    identity.udpPort = transport->Port();
    identity.secretKey = profile.secretKey;
    LobbyConnection::Settings settings;
    std::string error;
    if (!LobbyPortFromEnvironment(settings.port, error))
        std::fprintf(stderr, "store: %s; port %u is used\n", error.c_str(), unsigned(settings.port));
    // Just the exact text "0" forbids starting a service; unset or any other text allows it.
    settings.mayStartService = OsGetEnv("KELTO_LOBBY_START") != "0";
    // A service on the network is that network's; a game never starts one in its place.
    const std::string remote = ServiceAddress();
    // A good address is written straight into settings, so its port replaces the one taken from
    // the environment above.
    if (!remote.empty() && ParseLobbyAddress(remote, false, settings.host, settings.port, error)) {
        settings.mayStartService = false;
    } else if (!remote.empty()) {
        std::fprintf(stderr, "store: the lobby service address %s; the service on this machine is used\n",
                     error.c_str());
    }
    // When the folder is not known, serviceProgram keeps its default.
    const std::string folder = OsExecutableFolder();
    if (!folder.empty())
        settings.serviceProgram = folder + "/kelto_lobby";
    // The connection keeps no ownership of the dispatch or the transport it is given, so both must
    // outlive it.
    connection = std::make_unique<LobbyConnection>(identity, settings, &dispatch, transport.get());
    // Start may wait here for the first log-on. The loop after it keeps the last change: on, off,
    // on ends as logged on.
    connection->Start(kLogOnWaitMs);
    // Nobody has seen the store yet, so every change so far counts at once.
    for (bool state = false; connection->TakeChange(state);)
        loggedOn = state;
}

// The log-on state and the page come before dispatch.Pump, so whatever the dispatch delivers
// already meets the state of this pump.
void LocalStore::Pump() {
    // One log-on change per pump: the online object sees a loss and a return
    // as two, and restarts for each.
    bool state = false;
    if (connection && connection->TakeChange(state))
        loggedOn = state;
    // Runs in each pump, also without a connection, because a browser opener started earlier still
    // has to be polled.
    OpenAnsweredPage();
    dispatch.Pump();
}

// The figures are copied out first, since they live in the transport that is destroyed further
// down.
void LocalStore::Shutdown() {
    // What the impairment did and what was refused, so that a run can tell.
    const UdpTransport::Figures figures = transport ? transport->GetFigures() : UdpTransport::Figures();
    if (impaired)
        std::fprintf(stderr,
                     "store: impaired datagrams: sent %llu lost %llu duplicated %llu reordered %llu delayed %llu "
                     "retransmitted %llu\n",
                     (unsigned long long)figures.sent, (unsigned long long)figures.lost,
                     (unsigned long long)figures.duplicated, (unsigned long long)figures.reordered,
                     (unsigned long long)figures.delayed, (unsigned long long)figures.retransmitted);
    if (figures.strangers + figures.damaged > 0)
        std::fprintf(stderr, "store: datagrams refused: strangers %llu damaged %llu\n",
                     (unsigned long long)figures.strangers, (unsigned long long)figures.damaged);
    impaired = false;
    started = false;
    loggedOn = false;
    // The connection holds a plain pointer to the transport, so it must be gone before the
    // transport is. The dispatch is cleared at the end, when the parts that were given its address
    // have been closed and can queue nothing more.
    connection.reset();
    transport.reset();
    boards.Close();
    achievements.Close();
    workshop.Close();
    pendingPage.clear();
    pendingInvite = 0;
    dispatch.Clear();
}

// False means that nothing was asked, either because no connection can ask or because the name at
// hand will do.
bool LocalStore::RequestUserInformation(uint64_t user, bool) {
    if (!started || user == profile.userId || !connection)
        return false;
    // An item's owner need not be logged on: the item keeps the name.
    std::string name;
    // A user the connection knows is still asked about again; a name known just from a Workshop
    // item ends the matter here.
    if (!connection->KnownName(user, name) && workshop.KnownName(user, name))
        return false;
    return connection->AskUser(user);
}

// Tries the sources in turn: the own profile, the connection, then the names kept with board
// entries and items. A store not started gives an empty text, a user nobody knows gives "Unknown".
std::string LocalStore::GetUserName(uint64_t user) {
    if (!started)
        return std::string();
    if (user == profile.userId)
        return profile.name;
    std::string name;
    if (connection && connection->KnownName(user, name))
        return name;
    // Owners of board entries need not be logged on.
    if (boards.KnownName(user, name) || workshop.KnownName(user, name))
        return name;
    return "Unknown";
}

// Even a refusal hands out a call, so a caller has one way to learn the outcome and needs no
// second path for errors.
StoreCall LocalStore::Refuse(StoreResultKind kind) {
    StoreResult result{kind};
    result.code = kStoreNotAvailable;
    return dispatch.AnswerLater(result);
}

// Before Start the answer carries just its kind, without the kStoreNotAvailable code that Refuse
// sets. FindLeaderboard does the same.
StoreCall LocalStore::FindOrCreateLeaderboard(const char* name, StoreLeaderboardSort sort,
                                              StoreLeaderboardDisplay display) {
    return dispatch.AnswerLater(started ? boards.FindOrCreate(name, sort, display)
                                        : StoreResult{StoreResultKind::LeaderboardFound});
}

StoreCall LocalStore::FindLeaderboard(const char* name) {
    return dispatch.AnswerLater(started ? boards.Find(name) : StoreResult{StoreResultKind::LeaderboardFound});
}

// The board is worked on before this returns; the finished result is what waits for the next Pump.
// Uploads work alike.
StoreCall LocalStore::DownloadLeaderboardEntries(uint64_t board, StoreLeaderboardRequest request, int32_t start,
                                                 int32_t end) {
    if (!started)
        return Refuse(StoreResultKind::LeaderboardDownloaded);
    return dispatch.AnswerLater(boards.Download(board, request, start, end));
}

StoreCall LocalStore::UploadLeaderboardScore(uint64_t board, StoreScoreUpload method, int32_t score) {
    if (!started)
        return Refuse(StoreResultKind::LeaderboardUploaded);
    return dispatch.AnswerLater(boards.Upload(board, method, score));
}

// The handle is made before send, because the request has to carry it. When send gives false, the
// failure is queued under that same handle, so the caller's watch still gets an answer. The tests
// before send also guard the lambdas, which use connection unchecked.
template <typename Send>
StoreCall LocalStore::LobbyCall(StoreResultKind kind, uint64_t lobby, Send send) {
    const StoreCall call = dispatch.NewCall();
    if (!started || !connection || !send(call)) {
        StoreResult failed{kind};
        failed.code = kStoreFailed;
        // A failed join can thus name its lobby; creating and listing have none and pass 0.
        failed.id = lobby;
        dispatch.QueueResult(call, failed);
    }
    return call;
}

StoreCall LocalStore::CreateLobby(StoreLobbyType type, int32_t memberLimit) {
    return LobbyCall(StoreResultKind::LobbyCreated, 0,
                     [&](StoreCall call) { return connection->CreateLobby(call, type, memberLimit); });
}

StoreCall LocalStore::RequestLobbyList() {
    return LobbyCall(StoreResultKind::LobbyList, 0, [&](StoreCall call) { return connection->ListLobbies(call); });
}

StoreCall LocalStore::JoinLobby(uint64_t lobby) {
    return LobbyCall(StoreResultKind::LobbyEntered, lobby,
                     [&](StoreCall call) { return connection->JoinLobby(call, lobby); });
}

void LocalStore::LeaveLobby(uint64_t lobby) {
    if (connection)
        connection->LeaveLobby(lobby);
}

// User 0 asks LobbyValue for the lobby's own data instead of a member's.
std::string LocalStore::GetLobbyData(uint64_t lobby, const char* key) {
    return connection && key ? connection->LobbyValue(lobby, 0, key) : std::string();
}

// The one way all lobby changes take. Kinds that carry just a number pass null texts, which become
// empty here.
bool LocalStore::Write(uint64_t lobby, LobbyWriteKind what, int32_t number, const char* key, const char* value) {
    return connection && connection->WriteLobby(lobby, what, number, key ? key : "", value ? value : "");
}

// Null is refused before Write, which would otherwise turn it into an empty text and change the
// lobby.
bool LocalStore::SetLobbyData(uint64_t lobby, const char* key, const char* value) {
    return key && value && Write(lobby, LobbyWriteKind::Data, 0, key, value);
}

int32_t LocalStore::GetLobbyMemberLimit(uint64_t lobby) {
    LobbyRecord record;
    return connection && connection->ReadLobby(lobby, record) ? record.limit : 0;
}

bool LocalStore::SetLobbyMemberLimit(uint64_t lobby, int32_t limit) {
    return Write(lobby, LobbyWriteKind::Limit, limit, nullptr, nullptr);
}

int32_t LocalStore::GetLobbyMemberCount(uint64_t lobby) {
    LobbyRecord record;
    return connection && connection->ReadLobby(lobby, record) ? int32_t(record.members.size()) : 0;
}

// Each call reads a new copy of the record, so members can leave between asking for the count and
// asking for an index. An index that is negative or past the end gives 0, as an unknown lobby
// does.
uint64_t LocalStore::GetLobbyMemberByIndex(uint64_t lobby, int32_t index) {
    LobbyRecord record;
    if (!connection || !connection->ReadLobby(lobby, record) || index < 0 || size_t(index) >= record.members.size())
        return 0;
    return record.members[size_t(index)].user;
}

uint64_t LocalStore::GetLobbyOwner(uint64_t lobby) {
    LobbyRecord record;
    return connection && connection->ReadLobby(lobby, record) ? record.owner : 0;
}

// User 0 is refused, since it would read the lobby's own data.
std::string LocalStore::GetLobbyMemberData(uint64_t lobby, uint64_t user, const char* key) {
    return connection && key && user != 0 ? connection->LobbyValue(lobby, user, key) : std::string();
}

void LocalStore::SetLobbyMemberData(uint64_t lobby, const char* key, const char* value) {
    if (key && value)
        Write(lobby, LobbyWriteKind::MemberData, 0, key, value);
}

bool LocalStore::SetLobbyType(uint64_t lobby, StoreLobbyType type) {
    return Write(lobby, LobbyWriteKind::Type, int32_t(type), nullptr, nullptr);
}

bool LocalStore::SetLobbyJoinable(uint64_t lobby, bool joinable) {
    return Write(lobby, LobbyWriteKind::Joinable, joinable ? 1 : 0, nullptr, nullptr);
}

// The id has 64 bits and the number field 32, so it travels as decimal text in the value.
bool LocalStore::RemoveLobbyMember(uint64_t lobby, uint64_t user) {
    return user != 0 && Write(lobby, LobbyWriteKind::RemoveMember, 0, nullptr, std::to_string(user).c_str());
}

bool LocalStore::SendLobbyChatMessage(uint64_t lobby, const void* bytes, int32_t size) {
    return connection && connection->SendChat(lobby, bytes, size);
}

// Without a connection the sender is still written, so a caller does not read an unset variable.
// IsPacketAvailable and ReadPacket keep the same rule without a transport.
int32_t LocalStore::GetLobbyChatEntry(uint64_t lobby, int32_t chatId, uint64_t* sender, void* buffer,
                                      int32_t capacity) {
    if (!connection) {
        if (sender)
            *sender = 0;
        return 0;
    }
    return connection->ChatEntry(lobby, chatId, sender, buffer, capacity);
}

// An unknown port is asked for, but the packet goes to the transport at once and does not wait for
// the answer.
bool LocalStore::SendPacket(uint64_t user, const void* bytes, uint32_t size, StoreSendType type, int32_t channel) {
    if (!transport)
        return false;
    // The service knows every logged-on user's port.
    if (connection && !transport->HasPeerPort(user))
        connection->LookUpPort(user);
    return transport->Send(user, bytes, size, type, channel);
}

bool LocalStore::IsPacketAvailable(uint32_t* size, int32_t channel) {
    if (transport)
        return transport->IsAvailable(size, channel);
    if (size)
        *size = 0;
    return false;
}

bool LocalStore::ReadPacket(void* buffer, uint32_t capacity, uint32_t* size, uint64_t* sender, int32_t channel) {
    if (transport)
        return transport->Read(buffer, capacity, size, sender, channel);
    if (size)
        *size = 0;
    if (sender)
        *sender = 0;
    return false;
}

bool LocalStore::AcceptSession(uint64_t user) { return transport && transport->Accept(user); }

bool LocalStore::CloseSession(uint64_t user) { return transport && transport->CloseSession(user); }

// The loopback base here is just a trial, to see whether the address maps to a page. The real base
// comes from the service later, and OpenAnsweredPage maps the address again.
bool LocalStore::OpenOverlayPage(const std::string& address) {
    // The store's site does not exist: only what the machine's page can show is opened.
    if (WorkshopPageAddressFor(address, "http://127.0.0.1/").empty()) {
        pageNotes.Add("store: the page " + address.substr(0, 200) + " cannot be shown here; not opened");
        return false;
    }
    if (!AskPage("Workshop page"))
        return false;
    // One page waits at a time: a newer request replaces the older one, and setting one kind
    // clears the other.
    pendingPage = address;
    pendingInvite = 0;
    return true;
}

bool LocalStore::OpenOverlayInviteDialog(uint64_t lobby) {
    if (lobby == 0 || !AskPage("invite page"))
        return false;
    pendingInvite = lobby;
    pendingPage.clear();
    return true;
}

// True means asked, not opened; the answer is picked up in a later Pump.
bool LocalStore::AskPage(const char* what) {
    // The lobby service serves the page; it opens once the service answers with this user's token.
    if (!started || !connection || !connection->AskPage()) {
        pageNotes.Add(std::string("store: not logged on to the lobby service, which serves the ") + what +
                      "; not opened");
        return false;
    }
    return true;
}

void LocalStore::OpenAnsweredPage() {
    // The opener runs on its own, the browser it starts maybe for long: asked, never waited for.
    if (opener != 0) {
        const OsExternalState state = OsPollExternal(opener);
        if (state == OsExternalState::Failed)
            pageNotes.Add("store: the system's browser could not open the Workshop page");
        // The handle goes once the opener has ended, so a failure is noted once.
        if (state != OsExternalState::Running)
            opener = 0;
    }
    // The answer is taken before the test for a waiting page, so one that nobody waits for is used
    // up and not kept for a later request.
    std::string page;
    if (!connection || !connection->TakePageAddress(page) || (pendingPage.empty() && pendingInvite == 0))
        return;
    const std::string what = pendingInvite != 0 ? "invite page" : "Workshop page";
    const std::string target = pendingInvite != 0 ? InvitePageAddressFor(pendingInvite, page)
                                                  : WorkshopPageAddressFor(pendingPage, page);
    // The page's prefix up to the port is 17 characters. With port 8123 the next slash stands at
    // 21, so 21 - 17 = 4 digits are copied. Just the port is logged, which keeps the user's token
    // out of the log.
    if (IsWorkshopPageAddress(page) && OsIsHeadless())
        pageNotes.Add("store: the " + what + " is served on port " + page.substr(17, page.find('/', 17) - 17) +
                      "; not opened without a display");
    else if (IsWorkshopPageAddress(page) && !(opener = OsOpenExternal(target)))
        pageNotes.Add("store: the system's browser could not be started for the " + what);
    else if (!IsWorkshopPageAddress(page))
        pageNotes.Add(page.empty() ? "store: the lobby service serves no " + what + "; not opened"
                                   : "store: the lobby service's page address is not this machine's; not opened");
    // Whatever came of it, the request is over; a failed page is not tried again until the player
    // asks.
    pendingPage.clear();
    pendingInvite = 0;
}
