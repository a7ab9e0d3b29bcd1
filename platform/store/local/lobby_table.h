#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/store/local/lobby_ids.h"
#include "platform/store/local/lobby_protocol.h"

// What a write does to a lobby's record when user makes it, as the service
// does it and as a game does it to its own copy until the service has it.
enum class LobbyWriteOutcome : uint8_t { Changed, Unchanged, NotOwner, NotMember, TooManyKeys };
LobbyWriteOutcome ApplyLobbyWrite(LobbyRecord& record, uint64_t user, const LobbyMessage& write);

// The lobby service's lobbies: members in joining order, the owner, data,
// member data and chat. It speaks through Send, to users rather than
// connections, so that the service decides where each message goes.
class LobbyTable {
public:
    using SendSink = std::function<void(uint64_t user, const LobbyMessage& message)>;
    using LogSink = std::function<void(const std::string&)>;
    // Lobbies beyond this are not made: a bound on what one service holds.
    static constexpr size_t kMaxLobbies = 4096;
    // Lobbies one user may be a member of at once.
    static constexpr size_t kMaxLobbiesPerUser = 8;

    // Invitations a lobby keeps; the oldest gives way.
    static constexpr size_t kMaxInvited = 64;

    LobbyTable(SendSink send, LogSink log, const LobbyIdKey& key = LobbyIdKeyFromSystem())
        : send(std::move(send)), log(std::move(log)), ids(key) {}

    void Create(uint64_t user, uint16_t port, uint64_t call, uint8_t type, int32_t limit);
    // Public, joinable lobbies in id order, at most kLobbyMaxListed.
    std::vector<uint64_t> Listable() const;
    // Sends the lobby's record to user when it is still listable.
    bool SendListed(uint64_t user, uint64_t lobby);
    // Lets invitee into a private lobby; answers kStoreOk or why not.
    int32_t Invite(uint64_t inviter, uint64_t lobby, uint64_t invitee);
    void Join(uint64_t user, uint16_t port, uint64_t call, uint64_t lobby);
    // change: kStoreMemberLeft, or kStoreMemberDisconnected when its process is gone.
    void Leave(uint64_t user, uint64_t lobby, uint8_t change);
    void LeaveAll(uint64_t user, uint8_t change);
    // A change is told to the members at the next Flush.
    void Write(uint64_t user, const LobbyMessage& write);
    // Tells each lobby changed since the last Flush once per member whose data changed (the lobby's own
    // data counting as one): the cost of a burst of writes does not grow with its length.
    void Flush();
    // Confirms a write to its writer at the next Flush, after what it changed.
    void Confirm(uint64_t user, uint32_t write);
    void Chat(uint64_t user, uint64_t lobby, const std::vector<uint8_t>& bytes);
    void Query(uint64_t user, uint64_t lobby);

    // Where user's datagrams come from, as the service saw them; 0 forgets it.
    // Every record sent carries these, whatever a game said of itself.
    void SetEndpoint(uint64_t user, uint32_t address, uint16_t port);
    // The session of user's logged-on process, handed out with the keys of his
    // links; 0 forgets it. A member without one gets no keys and is named in none.
    void SetSession(uint64_t user, uint64_t session);

    size_t LobbyCount() const { return lobbies.size(); }
    // The first lobbies in id order, at most limit.
    std::vector<uint64_t> Ids(size_t limit) const;
    // The lobby's record; null when there is none.
    const LobbyRecord* Find(uint64_t lobby) const;

private:
    struct Lobby {
        LobbyRecord record;
        int32_t nextChat = 0;
        std::vector<uint64_t> invited;  // oldest first
        std::vector<uint64_t> keyed;    // the members the last keys were handed to
    };
    bool MayRead(const Lobby& lobby, uint64_t user) const;

    // Sends the record, then message, to every member; first new keys, when
    // the member set is not the one the last keys were handed to.
    void Tell(Lobby& lobby, const LobbyMessage* message);
    void TellData(Lobby& lobby, uint64_t member);
    void TellMembers(Lobby& lobby, uint64_t user, uint8_t change);
    void Answer(uint64_t user, uint64_t call, LobbyCallKind what, int32_t code, uint64_t lobby);
    size_t Memberships(uint64_t user) const;
    static bool IsMember(const LobbyRecord& record, uint64_t user);
    void Stamp(LobbyRecord& record) const;
    // Each two members get a fresh key of their own: no one else learns it.
    void HandOutKeys(Lobby& lobby);

    SendSink send;
    LogSink log;
    std::map<uint64_t, Lobby> lobbies;
    std::set<std::pair<uint64_t, uint64_t>> changed;  // lobby, member (the lobby for lobby data)
    std::vector<std::pair<uint64_t, uint32_t>> confirmed;  // user, write
    LobbyIdSequence ids;
    std::map<uint64_t, std::pair<uint32_t, uint16_t>> endpoints;  // user -> observed address, UDP port
    std::map<uint64_t, uint64_t> sessions;  // user -> session of his process
    uint32_t nextKeyNumber = 0;
};
