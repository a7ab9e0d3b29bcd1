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
    // The end of a pass: each lobby changed since the last Flush, by writes,
    // joins, leaves or a member's new endpoint, hands out its keys and sends
    // its record once, then the events of the pass in order, and each answer
    // follows. Whatever the churn of a pass, its cost is one record and one
    // re-key per lobby (one data event per member whose data changed).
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

    // What each user's chat and changes cost in bytes sent to the other members, told as they go out.
    void SetFanOutCharge(std::function<void(uint64_t user, size_t bytes)> sink) { charge = std::move(sink); }

    size_t LobbyCount() const { return lobbies.size(); }
    // True when both users are members of one lobby.
    bool ShareLobby(uint64_t one, uint64_t other) const;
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
        // The pass's events for the members, after the record, each with whose action it tells.
        std::vector<std::pair<uint64_t, LobbyMessage>> events;
        std::vector<uint64_t> causers;  // whose actions changed the record this pass, each once
    };
    bool MayRead(const Lobby& lobby, uint64_t user) const;

    // The record, then message, go to every member at the next Flush; first
    // new keys, when the member set is not the one the last keys were handed
    // to. causer: whose action it tells, charged for what the others get.
    void Tell(Lobby& lobby, const LobbyMessage* message, uint64_t causer);
    // Sends what Tell gathered for the lobby.
    void SendTold(Lobby& lobby);
    void TellData(Lobby& lobby, uint64_t member);
    void TellMembers(Lobby& lobby, uint64_t user, uint8_t change);
    void Answer(uint64_t user, uint64_t call, LobbyCallKind what, int32_t code, uint64_t lobby);
    size_t Memberships(uint64_t user) const;
    static bool IsMember(const LobbyRecord& record, uint64_t user);
    // Members' endpoints, for a reader who is a member himself.
    void Stamp(LobbyRecord& record, uint64_t reader) const;
    // Each two members get a fresh key of their own: no one else learns it.
    void HandOutKeys(Lobby& lobby);

    SendSink send;
    LogSink log;
    std::function<void(uint64_t, size_t)> charge;
    std::map<uint64_t, Lobby> lobbies;
    std::set<std::pair<uint64_t, uint64_t>> changed;  // lobby, member (the lobby for lobby data)
    std::vector<std::pair<uint64_t, uint32_t>> confirmed;  // user, write
    std::set<uint64_t> told;  // lobbies with a record owed at the next Flush
    std::vector<std::pair<uint64_t, LobbyMessage>> answers;  // user, message: after the records
    LobbyIdSequence ids;
    std::map<uint64_t, std::pair<uint32_t, uint16_t>> endpoints;  // user -> observed address, UDP port
    std::map<uint64_t, uint64_t> sessions;  // user -> session of his process
    uint32_t nextKeyNumber = 0;
};
