#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The messages between the lobby service and the game processes, over one TCP
// connection on the loopback. Little-endian. Every message is a u32 length
// (the bytes that follow it) and a u16 kind, then the kind's fields; a name is
// a u8 length and that many printable ASCII characters (at most 31).
//
//   Hello          u32 magic, u16 version, u64 user, u64 session, u16 UDP port, name
//   UserQuery      u64 user
//   Invite         u64 user (0: by name), name, u64 lobby
//   LobbyDataQuery u64 lobby
//   Welcome        u16 version, u64 user
//   Refused        u8 reason, u16 version (the service's)
//   UserInfo       u64 user, u8 known, u8 online, u16 UDP port, name
//   JoinRequest    u64 lobby, u64 inviter (0: the service itself)
//   LobbyData      u64 lobby, u8 success
//   InviteResult   u8 code (kStoreOk, kStoreNotFound), u64 user
//
// A game greets with Hello and nothing else comes before it; a one-shot
// command (kelto_lobby --invite) sends Invite first and is closed after the
// answer. Hello and Refused keep their first fields in every version, so that
// either side can say why two versions do not talk.

constexpr uint32_t kLobbyMagic = 0x59424C4Bu;  // "KLBY" read as little-endian
constexpr uint16_t kLobbyProtocolVersion = 1;
constexpr uint16_t kLobbyDefaultPort = 47610;
constexpr size_t kLobbyLengthSize = 4;
constexpr size_t kLobbyKindSize = 2;
// Bytes after the length word; what lobby data and chat need fits well within.
constexpr size_t kLobbyMaxMessage = 64 * 1024;
constexpr size_t kLobbyMaxName = 31;

enum class LobbyKind : uint16_t {
    Hello = 1,
    UserQuery = 2,
    Invite = 3,
    LobbyDataQuery = 4,
    Welcome = 101,
    Refused = 102,
    UserInfo = 103,
    JoinRequest = 104,
    LobbyData = 105,
    InviteResult = 106,
};

// Why the service refused a greeting.
enum class LobbyRefusal : uint8_t {
    Version = 1,         // another protocol version
    AlreadyConnected = 2,  // another process of the same user is connected
};

// One message; only the fields of its kind are meaningful.
struct LobbyMessage {
    LobbyKind kind = LobbyKind::Hello;
    uint16_t version = kLobbyProtocolVersion;
    uint64_t user = 0;
    uint64_t session = 0;
    uint16_t port = 0;
    std::string name;
    uint64_t lobby = 0;
    uint64_t inviter = 0;
    uint8_t reason = 0;
    uint8_t known = 0;
    uint8_t online = 0;
    uint8_t success = 0;
    int32_t code = 0;
};

enum class LobbyFault : uint8_t {
    Ok = 0,
    TooShort,      // the length leaves no room for the kind
    TooLong,       // the length is above kLobbyMaxMessage
    UnknownKind,
    BadSize,       // the fields do not fill the message exactly
    BadMagic,
    BadName,       // over 31 characters, or not printable ASCII
    NoUser,        // a user or lobby id of 0 where one is needed
    BadPort,       // a UDP port of 0
    BadValue,      // a flag or code outside its values
};

const char* LobbyFaultText(LobbyFault fault);

// Reads one message body (the bytes after the length word). A Hello of
// another version is Ok with only its version read.
LobbyFault ParseLobbyMessage(const uint8_t* body, size_t size, LobbyMessage& message);

// Appends the message, length word first.
void WriteLobbyMessage(const LobbyMessage& message, std::vector<uint8_t>& out);

// Cuts a byte stream into messages. Holds at most one message's bytes.
class LobbyStreamReader {
public:
    enum class Step : uint8_t { Message, NeedMore, Fault };
    // Takes what fits of size bytes; answers how many were taken. Feed again
    // after Next answered NeedMore.
    size_t Feed(const uint8_t* bytes, size_t size);
    // The next whole message; after a Fault the stream is spoilt for good.
    Step Next(LobbyMessage& message, LobbyFault& fault);
    // True while part of a message waits for the rest.
    bool InMessage() const { return used > 0; }

private:
    std::vector<uint8_t> buffer = std::vector<uint8_t>(kLobbyLengthSize + kLobbyMaxMessage);
    size_t used = 0;
    bool spoilt = false;
};
