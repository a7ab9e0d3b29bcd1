// Who a user is: log-on against a real service with keys right and wrong,
// the registry of keys across restarts and damage, and serving on an address.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>

#include "platform/os/files.h"
#include "platform/store/local/lobby_service.h"
#include "platform/store/local/user_registry.h"
#include "platform/store/store.h"
#include "tests/support/lobby_keys.h"
#include "tests/support/lobby_service_run.h"
#include "tests/support/piped_process.h"
#include "tests/support/temp_dir.h"

namespace {

// The file is read anew at every call, so a WaitFor around this sees lines the service writes in
// the meantime.
std::string ServiceLog(const TempDir& home) {
    return ReadText(home / "kelto-store/lobby.log");
}

// Ends the service as its signal does, so that what it keeps is saved.
void EndService(LobbyServiceRun& service) {
    // These assertions leave just this helper when they fail: the test that called it records the
    // failure and carries on.
    service.process.Signal(SIGTERM);
    ASSERT_EQ(service.process.Wait(10), kLobbyExitOk);
}

// One connection per row greets the service and answers its challenge, while the owner stays
// logged on beside them and is asked after every row whether its own entry still stands.
TEST(LobbyLogOn, EachGreetingIsAnsweredAsItsKeyAndSignatureDeserve) {
    TempDir home;
    LobbyServiceRun service(home.path(), 30);
    ASSERT_TRUE(service.Ready());
    RawLobbyClient owner(service.port);
    ASSERT_TRUE(owner.LogOn(40, "owner", 40000, 1));
    // The rows share one service and build on each other, so their order matters. The refused
    // fourth row must not register user 41 with key variant 0, or the fifth could not register
    // variant 3. The sixth then meets the fifth's open connection, and the seventh finds variant 0
    // to be the wrong key. The reason in the Welcome row is a filler that is not compared.
    const struct {
        const char* name;
        uint64_t user;
        uint64_t session;
        uint8_t keyVariant;      // 0: the user's own test key
        bool otherChallenge;     // signs a challenge the service did not send
        LobbyKind answer;
        LobbyRefusal reason;     // when refused
        const char* logged;
    } cases[] = {
        {"another key for a registered user", 40, 2, 1, false, LobbyKind::Refused, LobbyRefusal::NotTheUser,
         "not signed with the key registered"},
        {"the owner's id and session with another key", 40, 1, 1, false, LobbyKind::Refused, LobbyRefusal::NotTheUser,
         "not signed with the key registered"},
        {"the owner's key over another challenge", 40, 1, 0, true, LobbyKind::Refused, LobbyRefusal::NotTheUser,
         "not signed with the key registered"},
        {"a new user's proof over another challenge", 41, 1, 0, true, LobbyKind::Refused, LobbyRefusal::NotTheUser,
         "not signed with the key it gave"},
        {"a new user's first log-on registers it", 41, 1, 3, false, LobbyKind::Welcome, LobbyRefusal::Version,
         "registered the key of user 41"},
        {"the key it registered with, from a later session", 41, 9, 3, false, LobbyKind::Refused,
         LobbyRefusal::AlreadyConnected, "another process of it is logged on"},
        {"its first key again after another registered", 41, 1, 0, false, LobbyKind::Refused, LobbyRefusal::NotTheUser,
         "not signed with the key registered"},
    };
    // Destroying the fifth row's client would end its log-on, and the sixth row would no longer be
    // refused as already connected.
    std::vector<std::unique_ptr<RawLobbyClient>> kept;  // the welcomed stay logged on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = std::make_unique<RawLobbyClient>(service.port);
        LobbyMessage hello;
        hello.kind = LobbyKind::Hello;
        hello.user = c.user;
        hello.session = c.session;
        hello.name = "who";
        // Unlike the owner's port, so an attempt that overwrote the owner's entry would show in
        // the query at the end of the row.
        hello.port = 45000;
        client->Send(hello);
        LobbyMessage challenge;
        ASSERT_TRUE(client->Read(challenge));
        ASSERT_EQ(challenge.kind, LobbyKind::Challenge);
        // Flipping one bit is enough: the proof is then made with the key of the row, but over a
        // nonce that differs from the one the service sent.
        if (c.otherChallenge)
            challenge.nonce[0] ^= 1;
        // The signature is bound to the challenge, the user and the session together, so the same
        // values must go in here as went into the greeting.
        client->Send(TestLobbyProof(TestLobbyKey(c.user, c.keyVariant), challenge, c.user, c.session));
        LobbyMessage answer;
        ASSERT_TRUE(client->Read(answer));
        EXPECT_EQ(answer.kind, c.answer);
        if (c.answer == LobbyKind::Refused) {
            EXPECT_EQ(answer.reason, uint8_t(c.reason));
            EXPECT_TRUE(client->ClosedByService());
        } else {
            kept.push_back(std::move(client));
        }
        // The log is written by another process and may lag behind the answer on the socket, hence
        // the wait instead of a single look.
        EXPECT_TRUE(WaitFor([&] { return ServiceLog(home).find(c.logged) != std::string::npos; }, 5))
            << ServiceLog(home);
        LobbyMessage info;
        // The owner asks about itself on its old connection. The second row uses its very id and
        // session, so this shows that a greeting without the right key does not displace the one
        // logged on.
        ASSERT_TRUE(owner.Query(40, info)) << "the owner keeps its connection";
        EXPECT_EQ(info.online, 1);
        EXPECT_EQ(info.port, owner.UdpPort()) << "and its own port";
    }
}

// Three services run one after another on the same home directory, so each one starts from the
// registry file that the run before it, or the test, left there.
TEST(LobbyRegistry, KeysOutliveTheServiceAndADamagedRegistryIsKeptAside) {
    TempDir home;
    const std::string registry = home / "kelto-store/lobby-users";
    {
        LobbyServiceRun first(home.path(), 30, 0, "first");
        ASSERT_TRUE(first.Ready());
        RawLobbyClient client(first.port);
        ASSERT_TRUE(client.LogOn(50, "fifty"));
        // The client leaves before the service is stopped, so the key has to come from the file in
        // the second run, not from a connection still open.
        client.Close();
        EndService(first);
    }
    // The newline before the id ties the match to the start of a line: \"50 \" alone would also be
    // found in a record of user 150.
    EXPECT_NE(ReadText(registry).find("\n50 "), std::string::npos) << ReadText(registry);
    {
        LobbyServiceRun second(home.path(), 30, 0, "second");
        ASSERT_TRUE(second.Ready());
        RawLobbyClient squatter(second.port);
        LobbyMessage answer;
        // Variant 1 is a valid key, but not the one user 50 registered with in the first run.
        const LobbySecretKey otherKey = TestLobbyKey(50, 1);
        // Greet being true means that an answer came, not that it was a welcome; the kind and the
        // reason are checked apart.
        ASSERT_TRUE(squatter.Greet(answer, 50, "fifty", 40000, 2, &otherKey));
        EXPECT_EQ(answer.kind, LobbyKind::Refused) << "the restarted service still knows the key";
        EXPECT_EQ(answer.reason, uint8_t(LobbyRefusal::NotTheUser));
        // The registered key is still good after the refused attempt, so a wrong proof has not
        // replaced it in the registry.
        RawLobbyClient owner(second.port);
        EXPECT_TRUE(owner.LogOn(50, "fifty"));
        // The service must be gone before the file is replaced below, since it saves its registry
        // when it ends and could write over the garbage.
        EndService(second);
    }

    // The head is well formed and just the one record is not, which is enough for the whole file
    // to count as damaged.
    const std::string garbage = "kelto-users 1\n50 not-a-key\n";
    std::ofstream(registry, std::ios::binary | std::ios::trunc) << garbage;
    LobbyServiceRun third(home.path(), 30, 0, "third");
    ASSERT_TRUE(third.Ready());
    EXPECT_EQ(ReadText(registry + ".bad"), garbage) << "the damaged file is kept";
    EXPECT_NE(ServiceLog(home).find("kept aside, starting with no users"), std::string::npos) << ServiceLog(home);
    RawLobbyClient fresh(third.port);
    EXPECT_TRUE(fresh.LogOn(60, "sixty")) << "the service serves with an empty registry";
    EndService(third);
    EXPECT_NE(ReadText(registry).find("\n60 "), std::string::npos) << "and saves anew beside the kept file";
    // Compared a second time after the service has registered user 60 and saved, to show that
    // saving leaves the kept copy alone.
    EXPECT_EQ(ReadText(registry + ".bad"), garbage);
}

// Every registration is on disk at once, a kill loses none; an id not seen
// for 180 days is forgotten at the next start and may be taken anew, while
// one seen lately keeps its key; the log tells the count.
TEST(LobbyRegistry, RegistrationsSurviveAKillAndIdsNotSeenForHalfAYearAreForgotten) {
    TempDir home;
    const std::string registry = home / "kelto-store/lobby-users";
    // Builds one record as the file with head 2 holds it: the id, the public key in hex and the
    // day last seen, parted by single spaces and ended by a newline.
    const auto line = [](uint64_t user, int64_t day) {
        const LobbyPublicKey key = LobbyPublicKeyOf(TestLobbyKey(user));
        return std::to_string(user) + " " + LobbyHex(key.data(), key.size()) + " " + std::to_string(day) + "\n";
    };
    // The same day count the registry uses, so the records below can be placed on either side of
    // the limit. Were today 20000, with the limit of 180 days, user 5 would be last seen on day
    // 19819 (181 days ago) and user 6 on day 19821 (179 days ago).
    const int64_t today = UserRegistry::Today();
    // No service has run in this home yet, so the directory for the prepared file has to be made
    // first.
    ASSERT_TRUE(OsCreateDirectories(home / "kelto-store"));
    std::ofstream(registry, std::ios::binary) << "kelto-users 2\n"
                                              << line(5, today - UserRegistry::kExpiryDays - 1)
                                              << line(6, today - UserRegistry::kExpiryDays + 1);
    {
        LobbyServiceRun first(home.path(), 30, 0, "first");
        ASSERT_TRUE(first.Ready());
        // Of the two records in the file, user 6 is the one counted as read; user 5 is counted as
        // forgotten.
        EXPECT_TRUE(WaitFor([&] { return ServiceLog(home).find("1 users read") != std::string::npos; }, 5));
        EXPECT_NE(ServiceLog(home).find("1 not seen for 180 days forgotten"), std::string::npos) << ServiceLog(home);
        RawLobbyClient taker(first.port);
        LobbyMessage answer;
        // This key differs from the ones written into the file for users 5 and 6, so the same key
        // tells both cases apart: welcome for the id that is free, refused for the one still held.
        const LobbySecretKey otherKey = TestLobbyKey(5, 1);
        ASSERT_TRUE(taker.Greet(answer, 5, "five", 40000, 2, &otherKey));
        EXPECT_EQ(answer.kind, LobbyKind::Welcome) << "the forgotten id is free again";
        RawLobbyClient squatter(first.port);
        ASSERT_TRUE(squatter.Greet(answer, 6, "six", 40000, 2, &otherKey));
        EXPECT_EQ(answer.kind, LobbyKind::Refused) << "one seen lately keeps its key";
        RawLobbyClient fresh(first.port);
        ASSERT_TRUE(fresh.LogOn(70, "seventy"));
        // Looked for while the service is still running, and for a short time only, so a save that
        // waited for the service's end would fail here.
        EXPECT_TRUE(WaitFor([&] { return ReadText(registry).find("\n70 ") != std::string::npos; }, 1))
            << "on disk at once";
        // SIGKILL cannot be caught, so the service gets no chance to save on its way out. What the
        // second run knows was written before this.
        first.process.Signal(SIGKILL);
        // The outcome is not compared, as a killed process has no exit code of its own; the wait
        // makes sure it is gone before the next service uses the same home.
        first.process.Wait(10);
    }
    LobbyServiceRun second(home.path(), 30, 0, "second");
    ASSERT_TRUE(second.Ready());
    RawLobbyClient squatter(second.port);
    LobbyMessage answer;
    const LobbySecretKey otherKey = TestLobbyKey(70, 1);
    // A service that had lost user 70 would register this other key and send a welcome, so the
    // refusal is the proof that the record was read back.
    ASSERT_TRUE(squatter.Greet(answer, 70, "seventy", 40000, 2, &otherKey));
    EXPECT_EQ(answer.kind, LobbyKind::Refused) << "the registration outlived the kill";
    EXPECT_EQ(answer.reason, uint8_t(LobbyRefusal::NotTheUser));
    EXPECT_NE(ReadText(registry).find("\n5 "), std::string::npos) << "its new owner's";
}

// What the registry file may hold; anything else is damage, kept aside
// whole, and a file that cannot be kept aside is never written over.
TEST(LobbyRegistry, OnlyAWellFormedFileIsReadAndDamageIsNeverWrittenOver) {
    TempDir home;
    const std::string path = home / "users";
    // 64 lower-case hex digits are well formed as a key, so the other part of a row is what
    // decides whether it is damaged.
    const std::string key(64, 'a');
    // Head 1 goes with records of id and key, head 2 with a day added. 18446744073709551615 is the
    // largest 64-bit id and is read, while one more must be damage and not wrap round to 0. Zero
    // users differs from -1: the record from day 20000 is well formed and merely expired, so
    // nothing is kept aside.
    const struct {
        const char* name;
        std::string text;
        int users;  // -1: damaged
    } cases[] = {
        {"two users", "kelto-users 1\n5 " + key + "\n18446744073709551615 " + key + "\n", 2},
        {"no users", "kelto-users 1\n", 0},
        {"the days' head without a day", "kelto-users 2\n5 " + key + "\n", -1},
        {"with days", "kelto-users 2\n5 " + key + " " + std::to_string(UserRegistry::Today()) + "\n", 1},
        {"long unseen", "kelto-users 2\n5 " + key + " 20000\n", 0},
        {"a day to come", "kelto-users 2\n5 " + key + " 99999999\n", -1},
        {"another head", "kelto-users 3\n5 " + key + " 20000\n", -1},
        {"a user twice", "kelto-users 1\n5 " + key + "\n5 " + key + "\n", -1},
        {"user 0", "kelto-users 1\n0 " + key + "\n", -1},
        {"an id over 64 bits", "kelto-users 1\n18446744073709551616 " + key + "\n", -1},
        {"a short key", "kelto-users 1\n5 " + key.substr(2) + "\n", -1},
        {"upper-case hex", "kelto-users 1\n5 " + std::string(64, 'A') + "\n", -1},
        {"no key", "kelto-users 1\n5\n", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.text;
        std::vector<std::string> log;
        // A new registry for every row, so users read from one text cannot add to the count of the
        // next.
        UserRegistry registry([&log](const std::string& line) { log.push_back(line); });
        std::string keptReason;
        // Load calls this back when it finds damage, and the result tells it whether the file was
        // moved out of the way. The registry may write to the path again only after true.
        registry.Load(path, [&](const std::string& file, const std::string& reason) {
            keptReason = reason;
            // On POSIX, rename replaces an existing target, so the .bad file of an earlier row
            // gives way to this row's.
            return std::rename(file.c_str(), (file + ".bad").c_str()) == 0;
        });
        // For a well-formed file the callback must not run at all, which the reason still being
        // empty shows.
        if (c.users >= 0) {
            EXPECT_EQ(registry.Count(), size_t(c.users));
            EXPECT_EQ(keptReason, "");
            continue;
        }
        EXPECT_EQ(registry.Count(), 0u);
        EXPECT_EQ(keptReason, "damaged");
        EXPECT_EQ(ReadText(path + ".bad"), c.text);
        // A user is added so that the save has a record to write, which makes the new file differ
        // from the damaged one.
        ASSERT_TRUE(registry.Register(9, LobbyPublicKey{}));
        EXPECT_TRUE(registry.Save());
        // Finding the text at position 0 means the file starts with it. A save writes head 2 with
        // a day per record, even where the damaged file had head 1.
        EXPECT_EQ(ReadText(path).rfind("kelto-users 2\n9 ", 0), 0u) << "saved anew beside the kept file";
    }

    const std::string damaged = "kelto-users 1\nnot a line\n";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << damaged;
    std::vector<std::string> log;
    UserRegistry stuck([&log](const std::string& line) { log.push_back(line); });
    // Answering false stands for a move that failed: the damaged file is still at the path, and
    // the registry must remember that when it is asked to save.
    stuck.Load(path, [](const std::string&, const std::string&) { return false; });
    ASSERT_TRUE(stuck.Register(9, LobbyPublicKey{}));
    // The return value is left unchecked; what counts is that the file's bytes are the same
    // afterwards.
    stuck.Save();
    EXPECT_EQ(ReadText(path), damaged) << "what could not be kept aside is left as it is";
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.back().find("could not be kept aside"), std::string::npos) << log.back();
}

TEST(LobbyServiceListen, TheServiceServesOnTheAddressItIsGivenOnly) {
    TempDir home;
    LobbyServiceRun service(home.path(), 30, 0, "service", "127.0.0.2");
    ASSERT_TRUE(service.Ready());
    RawLobbyClient there(service.port, "127.0.0.2");
    EXPECT_TRUE(there.LogOn(1, "there"));
    // Same port, other address: a service listening on every address would accept this connection
    // too.
    RawLobbyClient loopback(service.port, "127.0.0.1");
    EXPECT_FALSE(loopback.Connected()) << "nothing serves the loopback's first address";
    EXPECT_NE(ServiceLog(home).find("serving on 127.0.0.2"), std::string::npos) << ServiceLog(home);
}

// The next message of kind from client, passing over others; false when none came.
bool ReadKind(RawLobbyClient& client, LobbyKind kind, LobbyMessage& message) {
    // The limit keeps a service that goes on sending other messages from holding the test here:
    // after 64 of them the answer is false.
    for (int i = 0; i < 64; ++i)
        if (!client.Read(message) || message.kind == kind)
            return message.kind == kind;
    return false;
}

// A member's UDP port in a lobby's record is the one its datagrams came from:
// a game that declares another's port, or shows a token not its own, never
// takes that member's place in its peers' directories.
TEST(LobbyUdpEndpoints, MembersSeeTheAddressEachGamesDatagramsCameFromNeverADeclaredOne) {
    TempDir home;
    LobbyServiceRun service(home.path(), 30);
    ASSERT_TRUE(service.Ready());
    RawLobbyClient host(service.port);
    ASSERT_TRUE(host.LogOn(70, "host"));
    // The port of the host's own socket, which the two joiners below declare as theirs in their
    // greetings.
    const uint16_t hostPort = host.UdpPort();
    LobbyMessage create;
    create.kind = LobbyKind::CreateLobby;
    create.call = 1;
    create.what = uint8_t(StoreLobbyType::Public);
    create.number = 8;
    host.Send(create);
    LobbyMessage created;
    ASSERT_TRUE(ReadKind(host, LobbyKind::CallResult, created));
    ASSERT_EQ(created.code, kStoreOk);

    // Declares the host's port and shows no token of its own.
    RawLobbyClient squatter(service.port);
    LobbyMessage answer;
    ASSERT_TRUE(squatter.Greet(answer, 71, "squatter", hostPort));
    ASSERT_EQ(answer.kind, LobbyKind::Welcome);
    // Shows a made-up token, then the host's port from a socket of its own.
    LobbyNonce guessed{};
    guessed[0] = 1;
    EXPECT_FALSE(squatter.ShowToken(guessed)) << "a token the service never issued is not seen";
    RawLobbyClient shown(service.port);
    // This client greets with the host's port as well, but its token goes out from its own socket,
    // and that socket's port is what the record must show.
    ASSERT_TRUE(shown.LogOn(72, "shown", hostPort));
    // Both enter the host's lobby, so the host receives a record in which three members claim or
    // own the same port.
    for (RawLobbyClient* joiner : {&squatter, &shown}) {
        LobbyMessage join;
        join.kind = LobbyKind::JoinLobby;
        join.call = 2;
        join.lobby = created.lobby;
        joiner->Send(join);
        LobbyMessage entered;
        ASSERT_TRUE(ReadKind(*joiner, LobbyKind::CallResult, entered));
        ASSERT_EQ(entered.code, kStoreOk);
    }
    LobbyMessage state;
    // A state with fewer than three members may arrive first, so states are read until one holds
    // them all. A failed read leaves the test through the assertion, so the loop does not spin.
    do
        ASSERT_TRUE(ReadKind(host, LobbyKind::LobbyState, state));
    while (state.record.members.size() < 3);
    // Keyed by user, so the checks do not depend on the order of members in the record.
    std::map<uint64_t, LobbyRecordMember> members;
    for (const LobbyRecordMember& member : state.record.members)
        members[member.user] = member;
    EXPECT_EQ(members[70].port, hostPort);
    // Addresses in the record are in network byte order, hence htonl on the host-order constant
    // for 127.0.0.1.
    EXPECT_EQ(members[70].address, htonl(INADDR_LOOPBACK));
    EXPECT_EQ(members[71].port, 0) << "never seen: no port at all";
    EXPECT_EQ(members[72].port, shown.UdpPort()) << "its own socket's port, not the one it declared";
    // This user is logged on but has joined no lobby, so the query answers without the port that
    // the host's fellow members were given.
    RawLobbyClient asker(service.port);
    ASSERT_TRUE(asker.LogOn(73, "asker"));
    LobbyMessage info;
    ASSERT_TRUE(asker.Query(70, info));
    EXPECT_EQ(info.port, 0) << "where the host is goes only to those in a lobby with him";
}

// Port 0 is accepted only where the caller allows it, as the two rows with the same text show.
// 65536 is one more than 16 bits hold, and 000047610 is refused for its length although its value
// would fit. The whole text must be used up, so 4x is not read as 4.
TEST(LobbyServiceListen, AddressesAreReadWhole) {
    const struct {
        const char* text;
        bool zeroPort;
        bool ok;
        const char* host;
        uint16_t port;
    } cases[] = {
        {"192.0.2.1:47610", false, true, "192.0.2.1", 47610},
        {"lobby.example:1", false, true, "lobby.example", 1},
        {"192.0.2.1:0", true, true, "192.0.2.1", 0},
        {"192.0.2.1:0", false, false, "", 0},
        {"192.0.2.1:65536", false, false, "", 0},
        {"192.0.2.1:", false, false, "", 0},
        {":47610", false, false, "", 0},
        {"192.0.2.1", false, false, "", 0},
        {"192.0.2.1:4x", false, false, "", 0},
        {"192.0.2.1:000047610", false, false, "", 0},
    };
    for (const auto& c : cases) {
        // Fresh for every row, so a host or an error left by the row before cannot satisfy a
        // check.
        std::string host, error;
        uint16_t port = 0;
        EXPECT_EQ(ParseLobbyAddress(c.text, c.zeroPort, host, port, error), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(host, c.host) << c.text;
            EXPECT_EQ(port, c.port) << c.text;
        } else {
            EXPECT_FALSE(error.empty()) << c.text;
        }
    }
}

// kelto_lobby --invite speaks for a member only with his key file, and leaves his game's session as it was.
class LobbyCommandLogOn : public testing::Test {
protected:
    // When an assertion fails in here, googletest skips the body of the test, so the tests may
    // rely on a ready service, a logged-on owner and a lobby that is not 0.
    void SetUp() override {
        ASSERT_TRUE(service.Ready());
        ownerLink = std::make_unique<RawLobbyClient>(service.port);
        ASSERT_TRUE(owner().LogOn(40, "owner", 40000, 1));
        lobby = owner().CreateLobby(uint8_t(StoreLobbyType::Private));
        ASSERT_NE(lobby, 0u);
    }
    // A command's log-on as user with his test key; the service's answer to its proof.
    LobbyKind CommandLogOn(RawLobbyClient& command, uint64_t user) {
        LobbyMessage hello;
        hello.kind = LobbyKind::Hello;
        hello.flags = kLobbyHelloCommand;
        hello.user = user;
        // Not the session 1 of the owner's game, so the command comes as another process of the
        // same user.
        hello.session = 5;
        command.Send(hello);
        LobbyMessage answer;
        // Hello stands for a log-on that got no challenge, or below no answer to its proof. The
        // tests expect Refused or Welcome, so either case fails them.
        if (!command.Read(answer) || answer.kind != LobbyKind::Challenge)
            return LobbyKind::Hello;
        command.Send(TestLobbyProof(TestLobbyKey(user), answer, user, hello.session));
        if (!command.Read(answer))
            return LobbyKind::Hello;
        // Taken over from a welcome too, so it means something only after Refused.
        refusal = answer.reason;
        return answer.kind;
    }
    // The order of these members matters: the service is started with the path of home, so home is
    // made first. Destruction runs the other way, closing the owner's link, then the service, then
    // removing the directory's owner.
    TempDir home;
    LobbyServiceRun service{home.path(), 30};
    // Made in SetUp and not with the fixture, as the port to connect to is taken from the service
    // once it is ready.
    std::unique_ptr<RawLobbyClient> ownerLink;
    RawLobbyClient& owner() { return *ownerLink; }
    uint64_t lobby = 0;
    uint8_t refusal = 0;
};

TEST_F(LobbyCommandLogOn, AnInvitationGoesThroughOnlyWithTheInvitersOwnKeyFile) {
    RawLobbyClient guest(service.port);
    // The invited user has to be online, since the test listens on this connection for the
    // invitation or for its absence.
    ASSERT_TRUE(guest.LogOn(41, "guest", 40001, 1));
    RawLobbyClient outsider(service.port);
    // Logging on registers user 42, so the later refusal with his own key is about not being in
    // the lobby and not about an unknown key.
    ASSERT_TRUE(outsider.LogOn(42, "outsider", 40002, 1));
    auto keyFile = [this](const std::string& name, const std::string& text) {
        std::ofstream(home / name, std::ios::binary | std::ios::trunc) << text;
        return home / name;
    };
    const std::string ownKey = keyFile("own", LobbySecretKeyText(TestLobbyKey(40)));
    const std::string otherKey = keyFile("other", LobbySecretKeyText(TestLobbyKey(42)));
    // The second line has a length but no hex digits in it, so the file can be read and fails on
    // its content.
    const std::string damaged = keyFile("damaged", "kelto-key 1\n" + std::string(128, 'z') + "\n");
    // The file begins with the member's right key, followed by 1 << 20 = 1048576 zeros. A reader
    // that stopped after the key would accept it, so the error shows that the size counts.
    const std::string huge = keyFile("huge", LobbySecretKeyText(TestLobbyKey(40)) + std::string(1 << 20, '0'));
    // The successful row comes last, so any invitation the guest hears before it is one that
    // should not have gone out. The exit code tells a refusal, by the service or for missing
    // arguments, from a key file that could not be used.
    const struct {
        const char* name;
        const char* from;     // "" none
        std::string key;      // "" none
        int exit;
        const char* said;
    } cases[] = {
        {"no key file", "", "", kLobbyExitRefused, "--from ID --key FILE"},
        {"another user's key for the member", "40", otherKey, kLobbyExitRefused, "not the key registered"},
        {"a registered outsider's own key", "42", otherKey, kLobbyExitRefused, "invitation refused"},
        {"a damaged key file", "40", damaged, kLobbyExitError, "is damaged"},
        {"a key file past any key's size", "40", huge, kLobbyExitError, "cannot be read"},
        {"a key file that is not there", "40", home / "none", kLobbyExitError, "cannot be read"},
        {"the member's own key", "40", ownKey, kLobbyExitOk, "invited user 41"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {KELTO_LOBBY_BINARY, "--port", std::to_string(service.port), "--invite",
                                         "41",               "--lobby", std::to_string(lobby)};
        // An empty id leaves out both options together, which is the case of a command that names
        // no inviter.
        if (*c.from)
            args.insert(args.end(), {"--from", c.from, "--key", c.key});
        PipedProcess invite(args, {}, home / "invite.txt");
        std::string said;
        EXPECT_TRUE(invite.ReadLine(said, 10));
        EXPECT_EQ(invite.Wait(10), c.exit);
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        LobbyMessage heard;
        const bool asked = c.exit == kLobbyExitOk;
        // Silence can be shown only by waiting, so a refused row listens briefly (0.3) and a row
        // that should deliver gets longer (5). The two sides are compared as booleans, which
        // covers both outcomes in one line.
        EXPECT_EQ(guest.Read(heard, asked ? 5 : 0.3) && heard.kind == LobbyKind::JoinRequest, asked);
        if (asked) {
            EXPECT_EQ(heard.inviter, 40u) << "the invitation is the member's";
        }
        // The command logged on under the same id 40 while the game was connected; the game's
        // entry must still have its own port afterwards.
        LobbyMessage info;
        ASSERT_TRUE(owner().Query(40, info)) << "the member's game keeps its connection";
        EXPECT_EQ(info.online, 1);
        EXPECT_EQ(info.port, owner().UdpPort()) << "and its endpoint";
    }
    // Inviting needs membership, as the outsider's row shows, so success here means the owner was
    // not taken out of the lobby.
    EXPECT_EQ(owner().Invite(42, lobby), kStoreOk) << "and its place in the lobby";
    EXPECT_EQ(ServiceLog(home).find("log-off"), std::string::npos) << ServiceLog(home);
}

// Each row logs on as a command with the member's right key and then sends something other than an
// invitation; the service must close that connection and leave the member's game alone.
TEST_F(LobbyCommandLogOn, ACommandConnectionDoesNothingButItsOneInvitation) {
    {
        RawLobbyClient stranger(service.port);
        // User 77 has no registered key. An ordinary greeting from a new id registers it, as in
        // the first test, but with the command flag the answer has to be a refusal.
        EXPECT_EQ(CommandLogOn(stranger, 77), LobbyKind::Refused) << "a command registers no one";
        EXPECT_EQ(refusal, uint8_t(LobbyRefusal::NotTheUser));
    }
    LobbyMessage create;
    create.kind = LobbyKind::CreateLobby;
    create.call = 1;
    create.number = 8;
    create.what = uint8_t(StoreLobbyType::Public);
    LobbyMessage list;
    list.kind = LobbyKind::UserList;
    LobbyMessage query;
    query.kind = LobbyKind::UserQuery;
    query.user = 40;
    // Names the lobby the member is in, so a service that acted on it would take him out; the
    // invitation after the loop would then be answered differently.
    LobbyMessage leave;
    leave.kind = LobbyKind::LeaveLobby;
    leave.lobby = lobby;
    LobbyMessage chat;
    chat.kind = LobbyKind::ChatSend;
    chat.lobby = lobby;
    chat.chat = {1, 0, 'h', 'i', 0};
    // A further greeting on a connection that is already logged on, with session 6 where the
    // log-on used 5.
    LobbyMessage hello;
    hello.kind = LobbyKind::Hello;
    hello.flags = kLobbyHelloCommand;
    hello.user = 40;
    hello.session = 6;
    const struct {
        const char* name;
        LobbyMessage asked;
    } cases[] = {{"a lobby of its own", create}, {"the list", list},     {"a user's details", query},
                 {"leaving the lobby", leave},   {"a chat line", chat}, {"a second greeting", hello}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new connection for every row, because the service has closed the one before.
        RawLobbyClient command(service.port);
        ASSERT_EQ(CommandLogOn(command, 40), LobbyKind::Welcome);
        command.Send(c.asked);
        EXPECT_TRUE(command.ClosedByService());
        LobbyMessage info;
        ASSERT_TRUE(owner().Query(40, info)) << "the member's game keeps its connection";
        EXPECT_EQ(info.online, 1);
    }
    // The owner invites himself: the code for an existing member can come back only while he is
    // still in the lobby, so the leave request from the command had no effect.
    EXPECT_EQ(owner().Invite(40, lobby), kLobbyCodeAlreadyMember) << "the member is still in the lobby";
    EXPECT_EQ(ServiceLog(home).find("log-off"), std::string::npos) << ServiceLog(home);
}

}  // namespace
