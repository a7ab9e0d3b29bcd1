#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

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

    LobbyTable(SendSink send, LogSink log) : send(std::move(send)), log(std::move(log)) {}

    void Create(uint64_t user, uint16_t port, uint64_t call, uint8_t type, int32_t limit);
    void List(uint64_t user, uint64_t call);
    void Join(uint64_t user, uint16_t port, uint64_t call, uint64_t lobby);
    // change: kStoreMemberLeft, or kStoreMemberDisconnected when its process is gone.
    void Leave(uint64_t user, uint64_t lobby, uint8_t change);
    void LeaveAll(uint64_t user, uint8_t change);
    void Write(uint64_t user, const LobbyMessage& write);
    void Chat(uint64_t user, uint64_t lobby, const std::vector<uint8_t>& bytes);
    void Query(uint64_t user, uint64_t lobby);

    // Where user's datagrams come from, as the service saw them; 0 forgets it.
    // Every record sent carries these, whatever a game said of itself.
    void SetEndpoint(uint64_t user, uint32_t address, uint16_t port);

    size_t LobbyCount() const { return lobbies.size(); }
    // The lobby's record; null when there is none.
    const LobbyRecord* Find(uint64_t lobby) const;

private:
    struct Lobby {
        LobbyRecord record;
        int32_t nextChat = 0;
    };

    // Sends the record, then message, to every member.
    void Tell(const Lobby& lobby, const LobbyMessage* message);
    void TellData(const Lobby& lobby, uint64_t member);
    void TellMembers(const Lobby& lobby, uint64_t user, uint8_t change);
    void Answer(uint64_t user, uint64_t call, LobbyCallKind what, int32_t code, uint64_t lobby);
    size_t Memberships(uint64_t user) const;
    static bool IsMember(const LobbyRecord& record, uint64_t user);
    void Stamp(LobbyRecord& record) const;

    SendSink send;
    LogSink log;
    std::map<uint64_t, Lobby> lobbies;
    uint32_t lastLobby = 0;
    std::map<uint64_t, std::pair<uint32_t, uint16_t>> endpoints;  // user -> observed address, UDP port
};
