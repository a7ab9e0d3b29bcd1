#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/store/local/datagram.h"
#include "platform/store/local/lobby_credentials.h"

// The messages between the lobby service and the game processes, over one TCP
// connection on the loopback. Little-endian. Every message is a u32 length
// (the bytes that follow it) and a u16 kind, then the kind's fields; a name is
// a u8 length and that many printable ASCII characters (at most 31).
//
//   Hello          u32 magic, u16 version, u64 user, u64 session, u16 UDP port, name, u8 flags
//   UserQuery      u64 user
//   Invite         u64 user (0: by name), name, u64 lobby
//   LobbyDataQuery u64 lobby
//   UserList       (nothing)
//   PageQuery      (nothing): the address of the machine's Workshop page for the asking user
//   Welcome        u16 version, u64 user
//   Refused        u8 reason, u16 version (the service's)
//   UserInfo       u64 user, u8 known, u8 online, u16 UDP port, u32 address, name
//   JoinRequest    u64 lobby, u64 inviter (0: the service itself)
//   CreateLobby    u64 call, u8 type, i32 member limit
//   ListQuery      u64 call
//   JoinLobby      u64 call, u64 lobby
//   LeaveLobby     u64 lobby
//   LobbyWrite     u32 write, u64 lobby, u8 what (LobbyWriteKind), i32 number, key, value
//   ChatSend       u64 lobby, chat bytes
//   LobbyData      u64 lobby, u64 member (the lobby for lobby data), u8 success
//   InviteResult   u8 code (kStoreOk, kStoreNotFound), u64 user
//   LobbyState     record
//   CallResult     u64 call, u8 what (LobbyCallKind), u8 code, u64 lobby, u16 count, count x u64 lobby
//   MembersChange  u64 lobby, u64 changed user, u64 changed by, u8 change
//   ChatEntry      u64 lobby, u64 sender, i32 chat id, chat bytes
//   WriteDone      u32 write
//   Users          u16 count, count x (u64 user, u16 UDP port, name)
//   Lobbies        u32 lobbies in all, u16 count, count x (u64 lobby, u8 type, u8 members, members x name)
//   Challenge      32-byte nonce
//   Proof          32-byte public key, 64-byte signature of the challenge
//   UdpToken       32-byte token for the game's first datagrams to the service's UDP port
//   UdpSeen        u32 address, u16 UDP port: where those datagrams came from
//   PageAddress    the page's address with the user's token, as a key is written ("" none)
//   LinkKey        u64 lobby, u64 member, u64 member's session, u32 key number,
//                  32-byte key: seals the datagrams between the receiver and that member
//
// A key or value is a u8 length and that many bytes, none of them 0; chat
// bytes are a u16 length and that many bytes. A record is u64 lobby, u64
// owner, u8 limit, u8 type, u8 joinable, u8 members, each member u64 user,
// u16 UDP port, u32 address, u8 keys, key and value pairs; then u8 keys, key and value pairs.
// An address is an IPv4 address in network order, 0 while unknown. A member's
// address and port are those the service saw its datagrams come from, never
// what a game says of itself: after the Welcome the service sends a UdpToken,
// the game sends it (kLobbyUdpMagic, then the token) from its UDP socket to the
// service's port until UdpSeen comes back.
// The service sends a lobby's record before every event of it, so that a
// game reads what the event speaks of as soon as it hears of it. Whenever a
// lobby's member set changes, each two members get a fresh LinkKey of their
// own (before the record), over these connections only.
//
// A game greets with Hello and nothing else comes before it; the service
// answers a Challenge, and Welcome (or Refused) only after the game's Proof; a one-shot
// command (kelto_lobby --invite, --list) sends Invite or UserList first and is
// closed after the answer. A command that speaks for a user greets with
// kLobbyHelloCommand (UDP port 0 allowed), proves the user's key as a game does
// and then sends its one Invite; it leaves the user's game session as it is. Hello and Refused keep their first fields in every version, so that
// either side can say why two versions do not talk.

constexpr uint32_t kLobbyMagic = 0x59424C4Bu;  // "KLBY" read as little-endian
constexpr uint16_t kLobbyProtocolVersion = 6;
constexpr uint8_t kLobbyHelloCommand = 1;  // Hello's flags: a one-shot command, not a game
constexpr uint16_t kLobbyDefaultPort = 47610;
constexpr size_t kLobbyLengthSize = 4;
constexpr size_t kLobbyKindSize = 2;
// Bytes after the length word; what lobby data and chat need fits well within.
constexpr size_t kLobbyMaxMessage = 64 * 1024;
constexpr size_t kLobbyMaxName = 31;
// A lobby's bounds; its whole record fits well within one message.
constexpr int32_t kLobbyMaxMembers = 8;
constexpr size_t kLobbyMaxKey = 255;
constexpr size_t kLobbyMaxValue = 255;
constexpr size_t kLobbyMaxDataKeys = 48;
constexpr size_t kLobbyMaxMemberKeys = 8;
constexpr size_t kLobbyMaxChat = 256;
constexpr size_t kLobbyMinChat = 3;    // a kind, a team and the terminator
constexpr int32_t kLobbyChatKept = 64;  // the newest messages of a lobby readable by id
constexpr size_t kLobbyMaxListed = 256;
constexpr size_t kLobbyMaxListedUsers = 256;  // logged-on users in one Users answer
constexpr size_t kLobbyMaxShownLobbies = 128;  // lobbies in one Lobbies answer: well within a message

enum class LobbyKind : uint16_t {
    Hello = 1,
    UserQuery = 2,
    Invite = 3,
    LobbyDataQuery = 4,
    CreateLobby = 5,
    ListQuery = 6,
    JoinLobby = 7,
    LeaveLobby = 8,
    LobbyWrite = 9,
    ChatSend = 10,
    UserList = 11,
    PageQuery = 12,
    Proof = 20,
    Welcome = 101,
    Refused = 102,
    UserInfo = 103,
    JoinRequest = 104,
    LobbyData = 105,
    InviteResult = 106,
    LobbyState = 107,
    CallResult = 108,
    MembersChange = 109,
    ChatEntry = 110,
    WriteDone = 111,
    Users = 112,
    Lobbies = 113,
    PageAddress = 114,
    Challenge = 120,
    UdpToken = 121,
    UdpSeen = 122,
    LinkKey = 123,
};

// What a LobbyWrite changes.
enum class LobbyWriteKind : uint8_t {
    Data = 1,        // lobby data key = value (the owner's)
    MemberData = 2,  // the writer's own member data key = value
    Limit = 3,       // member limit = number (the owner's)
    Type = 4,        // StoreLobbyType number (the owner's)
    Joinable = 5,    // number 0 or 1 (the owner's)
    RemoveMember = 6,  // value the decimal id of a member to remove (the owner's); he hears kStoreMemberRemoved
};

// What a CallResult answers.
enum class LobbyCallKind : uint8_t { Created = 1, List = 2, Entered = 3 };

using LobbyValues = std::map<std::string, std::string>;

struct LobbyRecordMember {
    uint64_t user = 0;
    uint16_t port = 0;  // its UDP port; 0 unknown
    LobbyValues data;
    uint32_t address = 0;  // of its UDP socket, network order; 0 unknown
};

// A logged-on user as the service lists it.
struct LobbyListedUser {
    uint64_t user = 0;
    uint16_t port = 0;  // its UDP port
    std::string name;
};

// A lobby as --list shows it: no ports, no sessions.
struct LobbyShown {
    uint64_t lobby = 0;
    uint8_t type = 0;  // StoreLobbyType
    std::vector<std::string> names;  // its members', in joining order
};

// All of a lobby that a member or a lister may read.
struct LobbyRecord {
    uint64_t lobby = 0;
    uint64_t owner = 0;
    int32_t limit = kLobbyMaxMembers;
    uint8_t type = 0;      // StoreLobbyType
    uint8_t joinable = 1;
    std::vector<LobbyRecordMember> members;  // in joining order
    LobbyValues data;
};

// Why the service refused a greeting.
enum class LobbyRefusal : uint8_t {
    Version = 1,         // another protocol version
    AlreadyConnected = 2,  // another process of the same user is connected
    ServiceFull = 100,     // kLobbyCodeServiceFull
    AddressFull = 101,     // kLobbyCodeAddressFull
    GreetingLate = 102,    // kLobbyCodeGreetingLate
    TooFast = 107,         // kLobbyCodeTooFast: more new users from the address than the service registers
    NotTheUser = 200,      // the proof does not verify with the key registered for the user
    RegistryFull = 201,    // a new user, and no room left to register its key
};

// The service's own answers beyond the store's codes: a Refused reason, a
// CallResult or InviteResult code. A game reads each as a failure of its call.
constexpr int32_t kLobbyCodeServiceFull = 100;      // connections in total at their cap
constexpr int32_t kLobbyCodeAddressFull = 101;      // connections from one address at their cap
constexpr int32_t kLobbyCodeGreetingLate = 102;     // no greeting within kLobbyGreetingMs
constexpr int32_t kLobbyCodeLobbiesFull = 103;      // lobbies in total at their cap
constexpr int32_t kLobbyCodeUserLobbiesFull = 104;  // the user's lobbies at their cap
constexpr int32_t kLobbyCodeNotInvited = 105;       // a private lobby, and no member invited the user
constexpr int32_t kLobbyCodeNotMember = 106;        // an invitation from someone outside the lobby
constexpr int32_t kLobbyCodeTooFast = 107;          // over the member's budget for that action
constexpr int32_t kLobbyCodeAlreadyMember = 108;    // an invitation to a user already in the lobby
constexpr int64_t kLobbyGreetingMs = 5000;

bool LobbyRefusalKnown(uint8_t reason);
bool LobbyCallCodeKnown(int32_t code);
bool LobbyInviteCodeKnown(int32_t code);
// What a game's call is told of a code of the service.
int32_t StoreCodeOfLobbyCode(int32_t code);
const char* LobbyCodeText(int32_t code);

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
    uint64_t call = 0;
    uint32_t write = 0;
    uint8_t what = 0;      // LobbyWriteKind or LobbyCallKind
    int32_t number = 0;
    std::string key;
    std::string value;
    std::vector<uint8_t> chat;
    int32_t chatId = 0;
    uint64_t member = 0;   // LobbyData's member; MembersChange's changed user
    uint64_t changedBy = 0;
    uint8_t change = 0;    // kStoreMember*
    int32_t count = 0;
    std::vector<uint64_t> lobbies;
    LobbyRecord record;
    std::vector<LobbyListedUser> users;  // Users
    std::vector<LobbyShown> shown;       // Lobbies; count is the lobbies in all
    LobbyNonce nonce{};                  // Challenge; UdpToken's token
    uint32_t address = 0;                // UserInfo, UdpSeen: IPv4, network order
    LobbyPublicKey publicKey{};          // Proof
    LobbySignature signature{};          // Proof
    uint8_t flags = 0;                   // Hello
    uint32_t keyNumber = 0;              // LinkKey
    LinkKey linkKey{};                   // LinkKey
};

constexpr uint32_t kLobbyUdpMagic = 0x55424C4Bu;  // "KLBU" read as little-endian
constexpr size_t kLobbyUdpHelloSize = 4 + kLobbyNonceSize;
// The datagram that shows the service where a game's UDP socket is.
std::vector<uint8_t> MakeLobbyUdpHello(const LobbyNonce& token);
// False unless bytes are such a datagram.
bool ParseLobbyUdpHello(const uint8_t* bytes, size_t size, LobbyNonce& token);

// True when key and value may be stored: a key of 1 to 255 bytes and a value
// of at most 255, neither with a 0 byte.
bool LobbyKeyValueFits(const std::string& key, const std::string& value);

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
    BadText,       // a key, value or chat message outside its bounds
    BadRecord,     // a lobby record outside its bounds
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
    // Grows to the longest message seen: an idle connection holds only a length word.
    std::vector<uint8_t> buffer = std::vector<uint8_t>(kLobbyLengthSize);
    size_t used = 0;
    bool spoilt = false;
};
