// The lobby service as its own process on a port of the test's own, spoken to
// by raw connections.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>

#include "platform/store/local/lobby_service.h"
#include "platform/store/store.h"
#include "tests/support/lobby_attack_moves.h"
#include "tests/support/lobby_keys.h"
#include "tests/support/lobby_service_run.h"
#include "tests/support/temp_dir.h"

namespace {

// Gives the message as it goes over the connection, its length in front. ParseLobbyMessage takes
// the body alone, so a caller that parses these bytes must skip kLobbyLengthSize first.
// WriteLobbyMessage appends, which is why the vector starts empty.
std::vector<uint8_t> MessageBytes(const LobbyMessage& message) {
    std::vector<uint8_t> bytes;
    WriteLobbyMessage(message, bytes);
    return bytes;
}

// Checks nothing, so that a test can ask for user 0 or port 0 and get a greeting the service must
// refuse. The session is fixed at 7; a proof that follows this greeting has to name the same one.
LobbyMessage Hello(uint64_t user, const std::string& name, uint16_t port = 40000) {
    LobbyMessage hello;
    hello.kind = LobbyKind::Hello;
    hello.user = user;
    hello.session = 7;
    hello.name = name;
    hello.port = port;
    return hello;
}

// The length is written as given and not measured, so it may disagree with the body. Low byte
// first: 258 becomes 2, 1, 0, 0.
std::vector<uint8_t> WithLength(uint32_t length, std::vector<uint8_t> body) {
    std::vector<uint8_t> bytes = {uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16), uint8_t(length >> 24)};
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

// A greeting written byte by byte, so that its name may break the rules.
std::vector<uint8_t> HelloWithName(const std::string& name) {
    std::vector<uint8_t> body = {uint8_t(LobbyKind::Hello), 0};
    // Appends the lowest width bytes of value, low byte first: put(40000, 2) gives 0x40, 0x9C.
    auto put = [&body](uint64_t value, int width) {
        for (int i = 0; i < width; ++i)
            body.push_back(uint8_t(value >> (8 * i)));
    };
    // The fields carry no names in the message, so their order here is the format itself.
    // Everything but the name keeps the rules; otherwise the greeting could be refused for another
    // fault than the one under test.
    put(kLobbyMagic, 4);
    put(kLobbyProtocolVersion, 2);
    put(20, 8);
    put(7, 8);
    put(40000, 2);
    put(name.size(), 1);
    body.insert(body.end(), name.begin(), name.end());
    put(0, 1);  // flags: a game
    return WithLength(uint32_t(body.size()), body);
}

// Greets, answers the challenge and clears what the service sent.
void LogOnWithoutSockets(LobbyService& service, int32_t client, uint64_t user) {
    // An ASSERT that fails in here ends this helper alone; the calling test goes on with a client
    // that is not logged on, and its later checks fail as well.
    const LobbyMessage hello = Hello(user, "u" + std::to_string(user));
    const std::vector<uint8_t> bytes = MessageBytes(hello);
    ASSERT_TRUE(service.Receive(client, bytes.data(), bytes.size()));
    LobbyMessage challenge;
    const std::vector<uint8_t>& out = *service.Outgoing(client);
    ASSERT_GT(out.size(), kLobbyLengthSize);
    // Parsing the whole queue as one message also shows that nothing but the challenge waits
    // there, since bytes left over are a fault of size. out refers to the service's own queue, so
    // it must be read before Sent takes the bytes away.
    ASSERT_EQ(ParseLobbyMessage(out.data() + kLobbyLengthSize, out.size() - kLobbyLengthSize, challenge),
              LobbyFault::Ok);
    ASSERT_EQ(challenge.kind, LobbyKind::Challenge);
    service.Sent(client, out.size());
    // Made from the challenge just received together with the user and session of the greeting, so
    // it cannot be prepared before the service has answered.
    const std::vector<uint8_t> proof = MessageBytes(TestLobbyProof(TestLobbyKey(user), challenge, user, hello.session));
    ASSERT_TRUE(service.Receive(client, proof.data(), proof.size()));
    // Clears the answer to the proof, so that a test looking at the queue next finds the answer to
    // its own request in front.
    service.Sent(client, service.Outgoing(client)->size());
}

// Only a command's greeting may go without a UDP port, and its flags are one of their values.
TEST(LobbyProtocol, AGreetingsFlagsAndPortAreChecked) {
    // The two rows with port 0 differ in the command flag alone, and that flag decides between a
    // fault and a good greeting. The flags are the last byte of a greeting, so cutting one byte
    // off the end removes just them.
    const struct {
        const char* name;
        uint8_t flags;
        uint16_t port;
        size_t cut;  // bytes taken off the end
        LobbyFault fault;
    } cases[] = {
        {"a game with its port", 0, 40000, 0, LobbyFault::Ok},
        {"a game without a port", 0, 0, 0, LobbyFault::BadPort},
        {"a command without a port", kLobbyHelloCommand, 0, 0, LobbyFault::Ok},
        {"flags no one knows", 2, 40000, 0, LobbyFault::BadValue},
        {"no flags at all", 0, 40000, 1, LobbyFault::BadSize},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LobbyMessage hello = Hello(20, "who", c.port);
        hello.flags = c.flags;
        std::vector<uint8_t> bytes = MessageBytes(hello);
        // The length in front keeps its old value after the cut. That does no harm here, because
        // the parser is handed the body with its real size and does not see the prefix.
        bytes.resize(bytes.size() - c.cut);
        LobbyMessage read;
        EXPECT_EQ(ParseLobbyMessage(bytes.data() + kLobbyLengthSize, bytes.size() - kLobbyLengthSize, read), c.fault);
        if (c.fault == LobbyFault::Ok) {
            EXPECT_EQ(read.flags, c.flags);
        }
    }
}

TEST(LobbyProtocol, EveryKindReadsBackAsItWasWritten) {
    std::vector<LobbyMessage> messages;
    messages.push_back(Hello(12, "Alpha", 5000));
    // One message is used for all the rows. The m = {} that begins a row sets the fields back to
    // their defaults, so that nothing from the row before goes along; a new row needs it too.
    LobbyMessage m;
    m.kind = LobbyKind::UserQuery, m.user = 99, messages.push_back(m);
    // An invitation names its guest by name or by id. Both forms are written, each with the other
    // field left unset.
    m = {}, m.kind = LobbyKind::Invite, m.name = "b", m.lobby = 1234, messages.push_back(m);
    m = {}, m.kind = LobbyKind::Invite, m.user = 3, m.lobby = 1234, messages.push_back(m);
    m = {}, m.kind = LobbyKind::LobbyDataQuery, m.lobby = 1ull << 60, messages.push_back(m);
    m = {}, m.kind = LobbyKind::Welcome, m.user = 12, messages.push_back(m);
    m = {}, m.kind = LobbyKind::Refused, m.reason = 2, m.version = 9, messages.push_back(m);
    m = {}, m.kind = LobbyKind::UserInfo, m.user = 5, m.known = 1, m.online = 1, m.port = 65535, m.address = 0x0102C0,
    m.name = std::string(31, 'x'), messages.push_back(m);
    m = {}, m.kind = LobbyKind::JoinRequest, m.lobby = 8, m.inviter = 0, messages.push_back(m);
    m = {}, m.kind = LobbyKind::LobbyData, m.lobby = 8, m.member = 9, m.success = 1, messages.push_back(m);
    m = {}, m.kind = LobbyKind::CreateLobby, m.call = 3, m.what = 2, m.number = -1, messages.push_back(m);
    m = {}, m.kind = LobbyKind::ListQuery, m.call = 4, messages.push_back(m);
    m = {}, m.kind = LobbyKind::JoinLobby, m.call = 5, m.lobby = 6, messages.push_back(m);
    m = {}, m.kind = LobbyKind::LeaveLobby, m.lobby = 6, messages.push_back(m);
    // Bytes of 0xff show that a value comes back byte for byte, and not just when it is made of
    // plain letters.
    m = {}, m.kind = LobbyKind::LobbyWrite, m.write = 9, m.lobby = 6, m.what = 1, m.key = "k",
    m.value = std::string(255, '\xff'), messages.push_back(m);
    m = {}, m.kind = LobbyKind::ChatSend, m.lobby = 6, m.chat = {0, 1, 'a', 0}, messages.push_back(m);
    m = {}, m.kind = LobbyKind::CallResult, m.call = 7, m.what = 2, m.code = 1, m.lobbies = {1, 2},
    m.count = 2, messages.push_back(m);
    m = {}, m.kind = LobbyKind::MembersChange, m.lobby = 6, m.member = 2, m.changedBy = 2, m.change = 4,
    messages.push_back(m);
    m = {}, m.kind = LobbyKind::ChatEntry, m.lobby = 6, m.user = 2, m.chatId = 63, m.chat = {1, 0, 0},
    messages.push_back(m);
    m = {}, m.kind = LobbyKind::WriteDone, m.write = 12, messages.push_back(m);
    // One member has data and an address, the other has no data and port 0: the empty one must not
    // shift what is read after it.
    m = {}, m.kind = LobbyKind::LobbyState, m.lobby = 6, m.record.lobby = 6, m.record.owner = 2, m.record.limit = 4,
    m.record.type = 2, m.record.joinable = 0, m.record.members = {{3, 9, {{"ready", "1"}}, 0x0100007F}, {2, 0, {}}},
    m.record.data = {{"a", "b"}, {"slot0", "3"}}, messages.push_back(m);
    m = {}, m.kind = LobbyKind::InviteResult, m.code = 4, m.user = 0, messages.push_back(m);
    m = {}, m.kind = LobbyKind::UserList, messages.push_back(m);
    m = {}, m.kind = LobbyKind::PageQuery, messages.push_back(m);
    m = {}, m.kind = LobbyKind::PageAddress, m.value = "http://127.0.0.1:1/?token=" + std::string(32, 'a'),
    messages.push_back(m);
    m = {}, m.kind = LobbyKind::PageAddress, messages.push_back(m);
    m = {}, m.kind = LobbyKind::Users, m.users = {{5, 40000, "five"}, {~0ull, 1, std::string(31, 'y')}},
    messages.push_back(m);
    m = {}, m.kind = LobbyKind::Users, messages.push_back(m);
    m = {}, m.kind = LobbyKind::Lobbies, m.count = 4096,
    m.shown = {{7, 2, {"a", std::string(31, 'z')}}, {~0ull, 0, {"a", "b", "c", "d", "e", "f", "g", "h"}}, {9, 3, {}}},
    messages.push_back(m);
    m = {}, m.kind = LobbyKind::Refused, m.reason = uint8_t(LobbyRefusal::NotTheUser), messages.push_back(m);
    // One byte differs from the rest, so a copy that is cut short or moved by a place does not
    // compare equal. The link key and the signature below do the same with their first byte.
    m = {}, m.kind = LobbyKind::Challenge, m.nonce.fill(0xA5), m.nonce[31] = 1, messages.push_back(m);
    m = {}, m.kind = LobbyKind::UdpToken, m.nonce.fill(7), messages.push_back(m);
    m = {}, m.kind = LobbyKind::UdpSeen, m.address = 0xFE0102C0u, m.port = 1, messages.push_back(m);
    m = {}, m.kind = LobbyKind::LinkKey, m.lobby = 6, m.member = ~0ull, m.session = 1ull << 63, m.keyNumber = ~0u,
    m.linkKey.fill(0xC3), m.linkKey[0] = 0, messages.push_back(m);
    m = {}, m.kind = LobbyKind::Proof, m.publicKey.fill(3), m.signature.fill(0xFE), m.signature[0] = 0,
    messages.push_back(m);
    for (const LobbyMessage& message : messages) {
        const std::vector<uint8_t> bytes = MessageBytes(message);
        LobbyStreamReader reader;
        // Fed one byte at a time: the reader waits for the whole message.
        LobbyMessage read;
        LobbyFault fault;
        for (size_t i = 0; i < bytes.size(); ++i) {
            // Asked before each byte goes in, so also when just the last one is missing: a message
            // cut anywhere is something to wait for, neither a fault nor half a message.
            ASSERT_EQ(reader.Next(read, fault), LobbyStreamReader::Step::NeedMore);
            ASSERT_EQ(reader.Feed(&bytes[i], 1), 1u);
        }
        ASSERT_EQ(reader.Next(read, fault), LobbyStreamReader::Step::Message) << LobbyFaultText(fault);
        // The fields are compared whatever the kind. One that a kind does not carry must come back
        // with its default, so a parser that puts a value into the wrong field is caught too.
        EXPECT_EQ(read.kind, message.kind);
        EXPECT_EQ(read.user, message.user);
        EXPECT_EQ(read.session, message.session);
        EXPECT_EQ(read.port, message.port);
        EXPECT_EQ(read.name, message.name);
        EXPECT_EQ(read.lobby, message.lobby);
        EXPECT_EQ(read.reason, message.reason);
        EXPECT_EQ(read.known, message.known);
        EXPECT_EQ(read.online, message.online);
        EXPECT_EQ(read.success, message.success);
        EXPECT_EQ(read.code, message.code);
        EXPECT_EQ(read.call, message.call);
        EXPECT_EQ(read.write, message.write);
        EXPECT_EQ(read.what, message.what);
        EXPECT_EQ(read.number, message.number);
        EXPECT_EQ(read.key, message.key);
        EXPECT_EQ(read.value, message.value);
        EXPECT_EQ(read.chat, message.chat);
        EXPECT_EQ(read.chatId, message.chatId);
        EXPECT_EQ(read.member, message.member);
        EXPECT_EQ(read.changedBy, message.changedBy);
        EXPECT_EQ(read.change, message.change);
        EXPECT_EQ(read.lobbies, message.lobbies);
        EXPECT_EQ(read.count, message.count);
        // The sizes are an ASSERT because the loop indexes both lists by the size of one. The
        // users and the members below are handled in the same way.
        ASSERT_EQ(read.shown.size(), message.shown.size());
        for (size_t i = 0; i < read.shown.size(); ++i) {
            EXPECT_EQ(read.shown[i].lobby, message.shown[i].lobby);
            EXPECT_EQ(read.shown[i].type, message.shown[i].type);
            EXPECT_EQ(read.shown[i].names, message.shown[i].names);
        }
        EXPECT_EQ(read.nonce, message.nonce);
        EXPECT_EQ(read.address, message.address);
        EXPECT_EQ(read.publicKey, message.publicKey);
        EXPECT_EQ(read.signature, message.signature);
        EXPECT_EQ(read.keyNumber, message.keyNumber);
        EXPECT_EQ(read.linkKey, message.linkKey);
        ASSERT_EQ(read.users.size(), message.users.size());
        for (size_t i = 0; i < read.users.size(); ++i) {
            EXPECT_EQ(read.users[i].user, message.users[i].user);
            EXPECT_EQ(read.users[i].port, message.users[i].port);
            EXPECT_EQ(read.users[i].name, message.users[i].name);
        }
        EXPECT_EQ(read.record.owner, message.record.owner);
        EXPECT_EQ(read.record.limit, message.record.limit);
        EXPECT_EQ(read.record.type, message.record.type);
        EXPECT_EQ(read.record.joinable, message.record.joinable);
        EXPECT_EQ(read.record.data, message.record.data);
        ASSERT_EQ(read.record.members.size(), message.record.members.size());
        for (size_t i = 0; i < read.record.members.size(); ++i) {
            EXPECT_EQ(read.record.members[i].user, message.record.members[i].user);
            EXPECT_EQ(read.record.members[i].port, message.record.members[i].port);
            EXPECT_EQ(read.record.members[i].address, message.record.members[i].address);
            EXPECT_EQ(read.record.members[i].data, message.record.members[i].data);
        }
    }
}

// A user list answer is bounded in its count and holds no user 0.
TEST(LobbyProtocol, AUserListOutsideItsBoundsIsAFault) {
    // Announces count users but writes three at most. An entry takes 12 bytes: 8 for the id, 2 for
    // the port, 1 for the length of the name and the name "n" itself; users(2, 9) is thus 4 + 2 *
    // 12 = 28 bytes.
    const auto users = [](uint16_t count, uint64_t user) {
        std::vector<uint8_t> body = {uint8_t(LobbyKind::Users), 0, uint8_t(count), uint8_t(count >> 8)};
        for (uint16_t i = 0; i < std::min<uint16_t>(count, 3); ++i) {
            for (int b = 0; b < 8; ++b)
                body.push_back(uint8_t(user >> (8 * b)));
            body.insert(body.end(), {1, 0, 1, 'n'});
        }
        return body;
    };
    // A count of 0xFFFF with three entries is a bad value and not a bad size: the count is judged
    // before the entries are missed. A count of 4, within the limit, does run out of bytes and is
    // a bad size.
    const struct {
        std::vector<uint8_t> body;
        LobbyFault fault;
    } cases[] = {
        {users(2, 9), LobbyFault::Ok},
        {users(uint16_t(kLobbyMaxListedUsers + 1), 9), LobbyFault::BadValue},
        {users(0xFFFF, 9), LobbyFault::BadValue},
        {users(2, 0), LobbyFault::NoUser},
        {users(4, 9), LobbyFault::BadSize},
    };
    for (const auto& c : cases) {
        LobbyMessage message;
        EXPECT_EQ(ParseLobbyMessage(c.body.data(), c.body.size(), message), c.fault) << c.body.size();
    }
    // The list request with one byte too many after its two bytes of header.
    std::vector<uint8_t> list = {uint8_t(LobbyKind::UserList), 0, 1};
    LobbyMessage message;
    EXPECT_EQ(ParseLobbyMessage(list.data(), list.size(), message), LobbyFault::BadSize) << "a list asks nothing more";
}

// A page query asks nothing more; its answer is one text of a key's bounds.
TEST(LobbyProtocol, APageQueryOrAddressOutsideItsBoundsIsAFault) {
    // The length is given apart from the text, so that the two may disagree.
    const auto address = [](uint8_t length, std::vector<uint8_t> text) {
        std::vector<uint8_t> body = {uint8_t(LobbyKind::PageAddress), 0, length};
        body.insert(body.end(), text.begin(), text.end());
        return body;
    };
    // A length of 3 over two letters runs past the end, and a length of 2 over three leaves a byte
    // behind; both are faults of size. An empty text is good, which is how a game on another
    // machine is answered in the page test below. A zero byte inside the text is a fault of the
    // text, though its length fits.
    const struct {
        std::vector<uint8_t> body;
        LobbyFault fault;
    } cases[] = {
        {{uint8_t(LobbyKind::PageQuery), 0}, LobbyFault::Ok},
        {{uint8_t(LobbyKind::PageQuery), 0, 0}, LobbyFault::BadSize},
        {address(2, {'h', 't'}), LobbyFault::Ok},
        {address(0, {}), LobbyFault::Ok},
        {address(3, {'h', 't'}), LobbyFault::BadSize},
        {address(2, {'h', 't', 'x'}), LobbyFault::BadSize},
        {address(2, {'h', 0}), LobbyFault::BadText},
        {{uint8_t(LobbyKind::PageAddress), 0}, LobbyFault::BadSize},
    };
    for (const auto& c : cases) {
        LobbyMessage message;
        EXPECT_EQ(ParseLobbyMessage(c.body.data(), c.body.size(), message), c.fault) << c.body.size();
    }
}

// Each test gets a service process of its own, with its own directory and port. The ASSERT in
// SetUp keeps a test's body from running when the service did not come up. Log reads the file anew
// at each call, so it can be asked repeatedly while the service is still writing.
class LobbyServiceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(service.Ready()); }
    std::string Log() { return ReadText(home / "kelto-store/lobby.log"); }

    // Declared before service, and the order matters: the directory must exist when the service is
    // started in it, and it is removed after the service has been taken down.
    TempDir home;
    // The 30 is the idle time in seconds, after which a service without clients ends by itself; it
    // must outlast any stretch in which a test has no one connected.
    LobbyServiceRun service{home.path(), 30};
};

// Each fault drops its own connection; a client logged on before and after
// it is served all along.
TEST_F(LobbyServiceTest, AClientThatBreaksTheProtocolIsDroppedAloneWhileTheOthersKeepWorking) {
    RawLobbyClient keeper(service.port);
    ASSERT_TRUE(keeper.LogOn(1, "keeper"));
    std::vector<uint8_t> halfHello = MessageBytes(Hello(21, "half"));
    // Half of a good greeting: what is there breaks no rule, so the fault comes with the
    // disconnect in the middle of it.
    halfHello.resize(halfHello.size() / 2);
    LobbyMessage otherVersion = Hello(22, "old");
    otherVersion.version = kLobbyProtocolVersion + 1;
    // Each row is sent on a connection of its own, by a client that has not logged on. The rows
    // built with WithLength break the framing; most others are whole messages that are wrong in
    // their content, their direction or their moment.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* logged;  // what the service's log says of it
    } faults[] = {
        {"length below the header", WithLength(1, {1}), "too short"},
        {"length above the maximum", WithLength(uint32_t(kLobbyMaxMessage) + 1, {1, 0}), "longer than the limit"},
        {"unknown kind", WithLength(2, {77, 0}), "unknown kind"},
        {"a service's message", MessageBytes([] {
             // Well formed, but it travels the wrong way: a client may not send what the service
             // sends.
             LobbyMessage m;
             m.kind = LobbyKind::Welcome;
             m.user = 5;
             return m;
         }()),
         "only the service sends"},
        {"a link key, which the service alone hands out", MessageBytes([] {
             LobbyMessage m;
             m.kind = LobbyKind::LinkKey;
             m.lobby = 5;
             m.member = 1;
             m.session = 1;
             return m;
         }()),
         "only the service sends"},
        {"a request before the greeting", MessageBytes([] {
             LobbyMessage m;
             m.kind = LobbyKind::UserQuery;
             m.user = 1;
             return m;
         }()),
         "before the greeting"},
        {"name over 31 characters", HelloWithName(std::string(32, 'n')), "over 31 characters"},
        {"port 0", MessageBytes(Hello(23, "zero", 0)), "UDP port of 0"},
        {"user 0", MessageBytes(Hello(0, "nobody")), "an id of 0"},
        {"version mismatch", MessageBytes(otherVersion), "protocol version"},
        {"cut by a disconnect", halfHello, "in the middle of a message"},
        {"a proof before the greeting", MessageBytes(TestLobbyProof(TestLobbyKey(24), LobbyMessage(), 24, 7)),
         "a proof without a challenge"},
        {"a greeting again before the proof", [] {
             // Both greetings leave in one write, before the client could have answered the
             // challenge. The second names user 1, who is the keeper, so the query after each row
             // also shows that this attempt did not take his place.
             std::vector<uint8_t> twice = MessageBytes(Hello(25, "twice"));
             const std::vector<uint8_t> again = MessageBytes(Hello(1, "keeper"));
             twice.insert(twice.end(), again.begin(), again.end());
             return twice;
         }(),
         "a second greeting"},
    };
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.name);
        RawLobbyClient client(service.port);
        ASSERT_TRUE(client.Connected());
        client.SendBytes(fault.bytes);
        // Two rows are picked out by their name, so renaming one in the table also changes how it
        // is run. For the cut greeting the client itself must close, since the service would go on
        // waiting for the rest. The pause lets the service read the first half before the end of
        // the connection arrives.
        if (std::string(fault.name) == "cut by a disconnect") {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            client.Close();
        } else if (std::string(fault.name) == "version mismatch") {
            LobbyMessage answer;
            // A client of another version is told why before the connection closes, and is given
            // the service's own version to compare with its own.
            ASSERT_TRUE(client.Read(answer));
            EXPECT_EQ(answer.kind, LobbyKind::Refused);
            EXPECT_EQ(answer.reason, uint8_t(LobbyRefusal::Version));
            EXPECT_EQ(answer.version, kLobbyProtocolVersion);
            EXPECT_TRUE(client.ClosedByService());
        } else {
            EXPECT_TRUE(client.ClosedByService());
        }
        // The log is written by another process and may come a little after the connection is
        // closed, so the text is waited for, up to 5 seconds.
        EXPECT_TRUE(WaitFor([&] { return Log().find(fault.logged) != std::string::npos; }, 5)) << Log();
        LobbyMessage info;
        ASSERT_TRUE(keeper.Query(1, info)) << "the others keep working";
        EXPECT_EQ(info.name, "keeper");
        // After the keeper, who was there before the fault, a new client shows that the service
        // also still takes connections.
        RawLobbyClient next(service.port);
        EXPECT_TRUE(next.LogOn(100, "next"));
    }
    // Waiting 0 seconds just asks how the process stands: one and the same service has gone
    // through all the faults.
    EXPECT_TRUE(service.process.Wait(0) == PipedProcess::kStillRunning);
}

TEST_F(LobbyServiceTest, ASecondProcessOfAConnectedUserIsRefusedAndAReconnectReplacesItsOwnConnection) {
    RawLobbyClient first(service.port);
    // The last argument is the session, and it tells a reconnect from a second process. User 5
    // comes with session 1, then with 2, which is refused, then with 1 again, which takes over.
    ASSERT_TRUE(first.LogOn(5, "five", 40000, 1));
    RawLobbyClient second(service.port);
    LobbyMessage answer;
    // The refusal comes as the answer to the greeting itself, before any proof is asked for.
    ASSERT_TRUE(second.Greet(answer, 5, "five", 40000, 2));
    EXPECT_EQ(answer.kind, LobbyKind::Refused);
    EXPECT_EQ(answer.reason, uint8_t(LobbyRefusal::AlreadyConnected));
    EXPECT_TRUE(second.ClosedByService());

    RawLobbyClient again(service.port);
    ASSERT_TRUE(again.LogOn(5, "five", 40001, 1)) << "the same process, reconnecting";
    EXPECT_TRUE(first.ClosedByService()) << "its old connection is closed";
    LobbyMessage info;
    ASSERT_TRUE(again.Query(5, info));
    EXPECT_EQ(info.online, 1);
    // The greeting named port 40001, but what the service tells is the port it saw the datagrams
    // come from.
    EXPECT_EQ(info.port, again.UdpPort()) << "the port the new connection's datagrams came from";
    RawLobbyClient asker(service.port);
    ASSERT_TRUE(asker.LogOn(6, "six"));
    ASSERT_TRUE(asker.Query(5, info));
    // A stranger learns that the user is online, while address and port are 0. User 5 himself got
    // his port from the same query above.
    EXPECT_EQ(info.online, 1);
    EXPECT_EQ(info.port, 0) << "where a player is goes only to those in a lobby with him";
    EXPECT_EQ(info.address, 0u);
}

// Every way of reading a user or a lobby answers a stranger without the
// user's address and port, and a member of a lobby with him with the ones
// his datagrams came from, for as long as they share it.
TEST_F(LobbyServiceTest, WhereAPlayerIsGoesToThoseInALobbyWithHimByEveryWayOfAsking) {
    RawLobbyClient host(service.port);
    ASSERT_TRUE(host.LogOn(5, "five", 40005));
    const uint64_t lobby = host.CreateLobby(uint8_t(StoreLobbyType::Public));
    ASSERT_NE(lobby, 0u);
    RawLobbyClient other(service.port);
    ASSERT_TRUE(other.LogOn(6, "six", 40006));
    using lobby_attack::Message;
    using lobby_attack::ReadUntil;
    // The host's endpoint as each way of asking tells it to the other; {0, 0} when not told.
    const struct {
        const char* name;
        // Sends its question anew at each call, because the same three ways are gone through
        // before the join, during the membership and after it.
        std::function<std::pair<uint32_t, uint16_t>()> ask;
    } ways[] = {
        {"user query",
         [&] {
             LobbyMessage query = Message(LobbyKind::UserQuery), info;
             query.user = 5;
             other.Send(query);
             EXPECT_TRUE(ReadUntil(other, LobbyKind::UserInfo, info));
             return std::pair{info.address, info.port};
         }},
        {"lobby data query",
         [&] {
             LobbyMessage query = Message(LobbyKind::LobbyDataQuery), state;
             query.lobby = lobby;
             other.Send(query);
             EXPECT_TRUE(ReadUntil(other, LobbyKind::LobbyState, state));
             // Finds the host by his id, since his record may hold one member or two by the time
             // this is asked.
             for (const LobbyRecordMember& member : state.record.members)
                 if (member.user == 5)
                     return std::pair{member.address, member.port};
             ADD_FAILURE() << "the host is not in his lobby's record";
             return std::pair<uint32_t, uint16_t>{};
         }},
        {"lobby list",
         [&] {
             LobbyMessage query = Message(LobbyKind::ListQuery), answer;
             query.call = 9;
             other.Send(query);
             std::pair<uint32_t, uint16_t> told{};
             bool listed = false;
             // Reads on to the CallResult that ends the list even when the lobby has been found,
             // so that no record stays behind for the next question to take as its answer.
             while (other.Read(answer) && answer.kind != LobbyKind::CallResult)
                 if (answer.kind == LobbyKind::LobbyState && answer.record.lobby == lobby)
                     for (const LobbyRecordMember& member : answer.record.members)
                         if (member.user == 5) {
                             told = {member.address, member.port};
                             listed = true;
                         }
             EXPECT_TRUE(listed) << "a public lobby is listed";
             return told;
         }},
    };
    const std::pair<uint32_t, uint16_t> nowhere{0, 0};
    // The address is in network byte order, as the messages carry it. The port is the one the
    // host's datagrams come from, not the 40005 of his greeting.
    const std::pair<uint32_t, uint16_t> seen{htonl(INADDR_LOOPBACK), host.UdpPort()};
    for (const auto& way : ways)
        EXPECT_EQ(way.ask(), nowhere) << way.name << ", to a stranger";

    LobbyMessage join = Message(LobbyKind::JoinLobby);
    join.call = 2;
    join.lobby = lobby;
    other.Send(join);
    LobbyMessage entered;
    // The record comes before the answer to the join, and they are read in that order: a read that
    // waits for the answer first would pass over the record.
    ASSERT_TRUE(ReadUntil(other, LobbyKind::LobbyState, entered)) << "the joiner is told his lobby";
    ASSERT_EQ(entered.record.members.size(), 2u);
    // The host is the first member and the joiner the second, which the check of the host's own
    // copy below relies on.
    EXPECT_EQ(std::pair(entered.record.members[0].address, entered.record.members[0].port), seen);
    ASSERT_EQ(lobby_attack::AnswerCode(other, LobbyKind::CallResult), kStoreOk);
    LobbyMessage told;
    ASSERT_TRUE(ReadUntil(host, LobbyKind::LobbyState, told)) << "the host hears of the joiner";
    ASSERT_EQ(told.record.members.size(), 2u);
    EXPECT_EQ(told.record.members[1].port, other.UdpPort()) << "the port his datagrams came from";
    for (const auto& way : ways)
        EXPECT_EQ(way.ask(), seen) << way.name << ", to a member of the lobby";

    LobbyMessage leave = Message(LobbyKind::LeaveLobby);
    leave.lobby = lobby;
    // No answer is waited for. The questions that follow use the same connection, whose bytes
    // arrive in order, so the service has handled the leaving before it reads them.
    other.Send(leave);
    for (const auto& way : ways)
        EXPECT_EQ(way.ask(), nowhere) << way.name << ", once he has left";
}

TEST_F(LobbyServiceTest, UsersAreKnownByNameWhileLoggedOnAndOnlyAMembersInvitationsReachTheirProcess) {
    {
        // Leaving the block closes this connection, which makes user 30 one who was known and has
        // gone.
        RawLobbyClient gone(service.port);
        ASSERT_TRUE(gone.LogOn(30, "gone", 41000));
    }
    RawLobbyClient b(service.port);
    ASSERT_TRUE(b.LogOn(31, "b", 41001));
    LobbyMessage info;
    // The service notices the closed connection in its own time, so the question is repeated until
    // user 30 shows as offline. The checks after it look at the last answer.
    ASSERT_TRUE(WaitFor([&] { return b.Query(30, info) && info.online == 0; }, 5));
    EXPECT_EQ(info.known, 0) << "a user gone leaves the session table";
    EXPECT_EQ(info.port, 0) << "no port while logged off";
    ASSERT_TRUE(b.Query(31, info));
    EXPECT_EQ(info.known, 1);
    EXPECT_EQ(info.name, "b");

    RawLobbyClient host(service.port);
    ASSERT_TRUE(host.LogOn(32, "host", 41002));
    const uint64_t lobby = host.CreateLobby(uint8_t(StoreLobbyType::Private));
    ASSERT_NE(lobby, 0u);
    // Run as a process of its own, this command invites "b" by name to a lobby that exists. It is
    // refused because the command is no member, although the host is logged on at the same moment.
    EXPECT_EQ(InviteCommand(service.port, "b", lobby, home / "invite-errors.txt"), kLobbyExitRefused)
        << "a command speaks for no member";
    EXPECT_TRUE(WaitFor([&] { return Log().find("is no member") != std::string::npos; }, 5)) << Log();
    EXPECT_EQ(host.Invite(31, lobby), kStoreOk);
    LobbyMessage request;
    // This is the next message b gets after his own queries. Had the command's invitation gone
    // through, its request would be read here first and the inviter below would not be 32.
    ASSERT_TRUE(b.Read(request)) << "the refused invitation sent nothing before this one";
    EXPECT_EQ(request.kind, LobbyKind::JoinRequest);
    EXPECT_EQ(request.lobby, lobby);
    EXPECT_EQ(request.inviter, 32u);
    EXPECT_EQ(host.Invite(30, lobby), kStoreNotFound) << "user 30 is not logged on";

    // Now there is a public lobby beside the host's private one, and the list must show just the
    // public one.
    const uint64_t open = b.CreateLobby(uint8_t(StoreLobbyType::Public));
    ASSERT_NE(open, 0u);
    PipedProcess list({KELTO_LOBBY_BINARY, "--port", std::to_string(service.port), "--list"}, {},
                      home / "list-errors.txt");
    std::string line;
    ASSERT_TRUE(list.ReadLine(line, 10));
    EXPECT_EQ(line, "lobby " + std::to_string(open) + " public b") << "public lobbies and names, no ports";
    // No second line comes within a second, so the private lobby is left out of the list.
    EXPECT_FALSE(list.ReadLine(line, 1)) << line;
    EXPECT_EQ(list.Wait(10), kLobbyExitOk);
}

TEST(LobbyServiceProcess, OfTwoServicesStartedAtOnceOneServesAndTheOtherEndsWithItsCode) {
    TempDir home;
    const uint16_t port = UnusedTcpPort();
    LobbyServiceRun one(home.path(), 30, port, "one");
    LobbyServiceRun two(home.path(), 30, port, "two");
    int ended = PipedProcess::kStillRunning;
    // The assignments inside the condition keep the exit code of whichever service has ended; the
    // second is not asked once the first is found ended. Which of the two loses the race is left
    // open.
    ASSERT_TRUE(WaitFor([&] { return (ended = one.process.Wait(0)) != PipedProcess::kStillRunning ||
                                     (ended = two.process.Wait(0)) != PipedProcess::kStillRunning; },
                        10));
    EXPECT_EQ(ended, kLobbyExitPortInUse);
    EXPECT_EQ(ReadText(home / "one-errors.txt") + ReadText(home / "two-errors.txt"), "") << "quietly";
    // The test connects by port alone and need not know which process won it.
    RawLobbyClient client(port);
    EXPECT_TRUE(client.LogOn(1, "one")) << "the other serves";
}

namespace {

// UDP ports held on the loopback, and the limit of open files raised to hold
// them, until it goes.
struct HeldUdpPorts {
    // Saves the limit before the test raises it, so that the destructor can put it back. The
    // object must therefore be made before setrlimit is called.
    HeldUdpPorts() { getrlimit(RLIMIT_NOFILE, &saved); }
    ~HeldUdpPorts() {
        for (int fd : fds)
            close(fd);
        setrlimit(RLIMIT_NOFILE, &saved);
    }
    // A port is held for as long as its bound socket stays open, so the descriptor is kept in fds.
    // False means the port could not be had, as when another program holds it; the socket is then
    // closed at once and uses up no descriptor.
    bool Hold(uint16_t port) {
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            fds.push_back(fd);
            return true;
        }
        if (fd >= 0)
            close(fd);
        return false;
    }
    // Also read by the test, which works out the raised limit from it.
    rlimit saved{};
    std::vector<int> fds;
};

}  // namespace

// Asked for any port, the service gets a TCP port from the kernel's range,
// where a game's transport or any other program may hold the same number for
// UDP. With most of the range held so, every start still serves.
TEST(LobbyServiceProcess, AskedForAnyPortItServesOnOneThatIsFreeForUdpToo) {
    // These stay in use when the file cannot be opened, because the reads then leave both
    // variables as they are. They give 60999 - 32768 + 1 = 28232 ports.
    int first = 32768, last = 60999;
    std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> first >> last;
    const int range = last - first + 1;
    ASSERT_GT(range, 0);
    HeldUdpPorts held;
    rlimit raised = held.saved;
    // One descriptor for each port and 512 for everything else the test opens, but no more than
    // the hard limit, which an ordinary process may not raise. With 28232 ports that asks for
    // 28744.
    raised.rlim_cur = std::min<rlim_t>(held.saved.rlim_max, rlim_t(range) + 512);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &raised), 0);
    // Three ports in four, strewn (the kernel picks a listener's port from
    // part of the range, of one parity): a start then finds a free port
    // within its picks nearly always, where taking the kernel's first pick
    // fails three times in four.
    const size_t room = raised.rlim_cur > 512 ? size_t(raised.rlim_cur - 512) : 0;
    int checked = 0;
    // The product wraps at 32 bits, and its bits 16 and 17 give a number from 0 to 3; ports that
    // give 0 stay free. The same ports are chosen on each run. The loop also ends when the
    // descriptors run out, so checked counts the ports looked at and not the whole range.
    for (int port = first; port <= last && held.fds.size() < room; ++port, ++checked)
        if ((uint32_t(port) * 2654435761u >> 16) % 4 != 0)
            held.Hold(uint16_t(port));
    const double share = double(held.fds.size()) / checked;
    // With less held, a service that takes the first port it gets would often pass by luck, and
    // the number of starts worked out below would grow too large.
    ASSERT_GT(share, 0.25) << "too few open files allowed to hold the range";
    // Enough starts that a service taking the kernel's first pick fails one of
    // them 99 times in 100.
    const int starts = std::min(12, int(std::ceil(std::log(0.01) / std::log(1.0 - share))));
    // With three quarters of the ports held, log(0.01) / log(0.25) is about 3.3, which is rounded
    // up to 4 starts. A share of 0.26 would ask for 16 and is kept to 12.
    for (int start = 0; start < starts; ++start) {
        TempDir home;
        // No port is given, so each start picks a new one. The service and its directory go at the
        // end of the round, before the next start.
        LobbyServiceRun service(home.path(), 30);
        ASSERT_TRUE(service.Ready()) << "start " << start << " with " << held.fds.size() << " of " << range
                                     << " UDP ports held";
        RawLobbyClient client(service.port);
        EXPECT_TRUE(client.LogOn(1, "one")) << "start " << start;
    }
}

TEST(LobbyServiceProcess, TheServiceEndsAfterItsIdleTimeWithoutAClientAndAClientPutsThatOff) {
    TempDir home;
    LobbyServiceRun service(home.path(), 1);
    ASSERT_TRUE(service.Ready());
    {
        RawLobbyClient client(service.port);
        ASSERT_TRUE(client.LogOn(1, "one"));
        // Longer than the idle time of one second: had the clock run on while the client was
        // connected, the service would have ended by now.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        EXPECT_EQ(service.process.Wait(0), PipedProcess::kStillRunning) << "a client is connected";
    }
    // The client has gone with its block, and now the idle time runs. Ending this way is a
    // success, not an error.
    EXPECT_EQ(service.process.Wait(10), kLobbyExitOk);
    EXPECT_NE(ReadText(home / "kelto-store/lobby.log").find("no client for 1 seconds: ending"), std::string::npos);
}

TEST(LobbyServiceLog, ALogOverItsLimitIsMovedAsideAndStartedAnew) {
    TempDir home;
    const std::string path = home / "lobby.log";
    const std::string line(100, 'x');
    // A line takes 101 bytes with its line end, so nine of them, 909 bytes, fit under the limit of
    // 1000 and a tenth does not. The two files can hold 18 of the 25 lines at most, so the oldest
    // lines are given up.
    for (int i = 0; i < 25; ++i)
        AppendBoundedLog(path, line, 1000);
    const std::string log = ReadText(path);
    const std::string old = ReadText(path + ".old");
    EXPECT_LE(log.size(), 1000u);
    EXPECT_LE(old.size(), 1000u);
    // A line cut in two or left without its line end would leave a remainder.
    EXPECT_EQ((log.size() + old.size()) % 101, 0u) << "whole lines only";
}

}  // namespace

namespace {

// The service without its sockets: a client that reads nothing while it
// keeps asking is dropped once its queue passes the bound; the others are
// served all along.
TEST(LobbyServiceQueues, AClientThatReadsNothingIsDroppedAloneOnceItsQueueIsFull) {
    std::vector<std::string> log;
    LobbyService service([&log](const std::string& line) { log.push_back(line); });
    const int32_t slow = service.Connect();
    const int32_t other = service.Connect();
    for (const auto& [client, user] : {std::pair{slow, 1}, std::pair{other, 2}})
        LogOnWithoutSockets(service, client, uint64_t(user));
    LobbyMessage query;
    query.kind = LobbyKind::UserQuery;
    query.user = 2;
    std::vector<uint8_t> queries;
    // WriteLobbyMessage appends, so one vector holds 1000 queries and a single Receive brings them
    // all in at once.
    for (int i = 0; i < 1000; ++i)
        WriteLobbyMessage(query, queries);
    size_t rounds = 0;
    // Nothing is marked as Sent for the slow client, so its queue can only grow. Receive still
    // returns true in the round that passes the bound: this kind of drop is reported by
    // TakeDropped. The limit of 10000 rounds ends the loop if no drop ever comes.
    while (service.TakeDropped().empty() && rounds < 10000) {
        ASSERT_TRUE(service.Receive(slow, queries.data(), queries.size()));
        // The queue may pass the bound by the one message that tips it, but not by the answers to
        // the rest of the 1000 queries.
        ASSERT_LE(service.Outgoing(slow)->size(), LobbyService::kMaxQueuedBytes + kLobbyMaxMessage);
        rounds++;
    }
    EXPECT_GT(rounds, 10u) << "a short stop is not dropped";
    EXPECT_LT(rounds, 10000u) << "it was dropped";
    EXPECT_NE(log.back().find("reads too slowly"), std::string::npos);
    // Being reported as dropped does not yet remove the client; the caller does that with
    // Disconnect, and the checks on the name and the count come after it.
    service.Disconnect(slow);
    std::string name;
    EXPECT_FALSE(service.KnownName(1, name)) << "a user dropped leaves the session table";
    EXPECT_EQ(service.LoggedOnCount(), 1u);
    // The first 14 bytes are exactly one query: 4 for the length, 2 for the header and 8 for the
    // user id.
    ASSERT_TRUE(service.Receive(other, queries.data(), 14));
    EXPECT_FALSE(service.Outgoing(other)->empty()) << "the other is answered";
}

// The page's address goes to the asking user alone, with his token, and only
// to a game on this machine; a query out of turn drops its connection.
TEST(LobbyServicePage, APageQueryIsAnsweredWithTheAskersTokenOnThisMachineOnly) {
    std::vector<std::string> log;
    LobbyService service([&log](const std::string& line) { log.push_back(line); });
    // A stand-alone text that contains the user id, so that an address issued for the wrong user
    // shows at once.
    service.SetPageIssuer([](uint64_t user) { return "page of " + std::to_string(user); });
    LobbyMessage query;
    query.kind = LobbyKind::PageQuery;
    const std::vector<uint8_t> bytes = MessageBytes(query);
    // Tells an empty address from no address: "no answer" means that the queue holds no single
    // page answer, while an empty text is an answer without a page. Sent is called after a good
    // answer only, so a queue that fails the test stays as it was.
    const auto answer = [&](int32_t client) {
        LobbyMessage page;
        const std::vector<uint8_t>& out = *service.Outgoing(client);
        if (out.size() <= kLobbyLengthSize ||
            ParseLobbyMessage(out.data() + kLobbyLengthSize, out.size() - kLobbyLengthSize, page) != LobbyFault::Ok ||
            page.kind != LobbyKind::PageAddress)
            return std::string("no answer");
        service.Sent(client, out.size());
        return page.value;
    };
    // The game on the other machine is not dropped for asking: Receive returns true for it as
    // well, and it gets an answer with an empty text.
    const struct {
        uint32_t address;
        uint64_t user;
        const char* page;
    } cases[] = {
        {LobbyService::kLoopbackAddress, 5, "page of 5"},
        {LobbyService::kLoopbackAddress, 6, "page of 6"},
        {0x0A000002u, 7, ""},  // another machine's game
    };
    for (const auto& c : cases) {
        const int32_t client = service.Connect(c.address);
        LogOnWithoutSockets(service, client, c.user);
        ASSERT_TRUE(service.Receive(client, bytes.data(), bytes.size())) << c.user;
        EXPECT_EQ(answer(client), c.page) << c.user;
    }
    // This client has not greeted, so Receive returns false. Its queue can still be looked at,
    // since it has not been disconnected.
    const int32_t early = service.Connect();
    EXPECT_FALSE(service.Receive(early, bytes.data(), bytes.size())) << "a query before the greeting";
    EXPECT_EQ(answer(early), "no answer");
    EXPECT_NE(log.back().find("before the greeting"), std::string::npos) << log.back();
}

}  // namespace

namespace {

TEST(LobbyServiceProcess, BadOptionsEndWithTheUsageCodeAndSayWhy) {
    TempDir home;
    // An option without its value and one with a value out of range get the same text: 70000 is
    // above 65535, the highest port. The last two rows give no option at all and put the bad value
    // into the environment instead.
    const struct {
        std::vector<std::string> options;
        std::map<std::string, std::string> environment;
        const char* said;
    } cases[] = {
        {{"--port", "70000"}, {}, "--port takes a port"},
        {{"--port"}, {}, "--port takes a port"},
        {{"--idle-seconds", "0"}, {}, "--idle-seconds takes"},
        {{"--invite", "b"}, {}, "--invite and --lobby go together"},
        {{"--lobby", "x"}, {}, "--lobby takes a lobby id"},
        {{"--serve"}, {}, "unknown option --serve"},
        {{"--list", "--lobby", "7"}, {}, "--list goes with --port alone"},
        {{}, {{"KELTO_LOBBY_PORT", "port"}}, "KELTO_LOBBY_PORT is not a port"},
        {{}, {{"KELTO_LOBBY_IDLE_SECONDS", "-1"}}, "KELTO_LOBBY_IDLE_SECONDS is not a number"},
    };
    for (const auto& bad : cases) {
        SCOPED_TRACE(bad.said);
        std::vector<std::string> args = {KELTO_LOBBY_BINARY};
        args.insert(args.end(), bad.options.begin(), bad.options.end());
        std::map<std::string, std::string> environment = bad.environment;
        // Points the program's data directory at the temporary one, so that a run which did get as
        // far as writing would not touch the user's own files.
        environment["XDG_DATA_HOME"] = home.path();
        PipedProcess run(args, environment, home / "errors.txt");
        // The program has to end by itself within 10 seconds; one that took the bad option and
        // began to serve would fail here.
        EXPECT_EQ(run.Wait(10), kLobbyExitUsage);
        EXPECT_NE(ReadText(home / "errors.txt").find(bad.said), std::string::npos) << ReadText(home / "errors.txt");
    }
}

}  // namespace
