#pragma once
// The lobby service without sockets, for tests: each user is a logged-on
// connection whose outgoing bytes are read back as messages; each Take ends a
// pass of the service at clock.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/store/local/lobby_service.h"
#include "platform/store/store.h"
#include "tests/support/lobby_keys.h"

class LobbyRoom {
public:
    LobbyService service{[this](const std::string& line) { log.push_back(line); }};
    std::vector<std::string> log;
    std::map<uint64_t, int32_t> clients;
    int64_t clock = 0;

    static LobbyMessage Hello(uint64_t user) {
        LobbyMessage hello;
        hello.kind = LobbyKind::Hello;
        hello.user = user;
        hello.session = 1;
        hello.port = uint16_t(40000 + user);
        hello.name = "u" + std::to_string(user);
        return hello;
    }
    void LogOn(uint64_t user) {
        // An address of its own, so that the caps per address stay out of the way.
        clients[user] = service.Connect(0x0A000000u + uint32_t(user));
        const LobbyMessage hello = Hello(user);
        Send(user, hello);
        const std::vector<LobbyMessage> challenge = Take(user);
        ASSERT_EQ(challenge.size(), 1u);
        Send(user, TestLobbyProof(TestLobbyKey(user), challenge[0], user, hello.session));
        Take(user);
    }
    // Users 1 to members logged on, in a public lobby of user 1's; its id.
    uint64_t Gather(uint64_t members) {
        for (uint64_t user = 1; user <= members; ++user)
            LogOn(user);
        const uint64_t lobby = Create(1);
        for (uint64_t user = 2; user <= members; ++user)
            EXPECT_EQ(Join(user, lobby), kStoreOk);
        TakeAll();
        return lobby;
    }
    void Send(uint64_t user, const LobbyMessage& message) {
        std::vector<uint8_t> bytes;
        WriteLobbyMessage(message, bytes);
        ASSERT_TRUE(service.Receive(clients.at(user), bytes.data(), bytes.size()));
    }
    // Everything sent to user since the last Take.
    std::vector<LobbyMessage> Take(uint64_t user) {
        service.Pump(clock);  // the end of a pass of the service
        std::vector<LobbyMessage> messages;
        const std::vector<uint8_t>* out = service.Outgoing(clients.at(user));
        LobbyStreamReader reader;
        size_t taken = 0;
        for (;;) {
            taken += reader.Feed(out->data() + taken, out->size() - taken);
            LobbyMessage message;
            LobbyFault fault;
            const LobbyStreamReader::Step step = reader.Next(message, fault);
            EXPECT_NE(step, LobbyStreamReader::Step::Fault) << LobbyFaultText(fault);
            if (step != LobbyStreamReader::Step::Message)
                break;
            messages.push_back(message);
        }
        service.Sent(clients.at(user), out->size());
        return messages;
    }
    void TakeAll() {
        for (const auto& [user, client] : clients)
            Take(user);
    }
    // The kinds of user's messages, in order, with the lobby events' members; no keys.
    std::string Heard(uint64_t user) {
        std::string heard;
        for (const LobbyMessage& m : Take(user)) {
            if (m.kind == LobbyKind::LinkKey)
                continue;  // the keys of the members' links have tests of their own
            if (!heard.empty())
                heard += " ";
            switch (m.kind) {
            case LobbyKind::LobbyState: heard += "state"; break;
            case LobbyKind::LobbyData: heard += "data:" + std::to_string(m.member == m.lobby ? 0 : m.member); break;
            case LobbyKind::MembersChange:
                heard += "members:" + std::to_string(m.member) + "/" + std::to_string(m.change);
                break;
            case LobbyKind::CallResult: heard += "result:" + std::to_string(m.code); break;
            case LobbyKind::ChatEntry: heard += "chat:" + std::to_string(m.chatId); break;
            case LobbyKind::WriteDone: heard += "done"; break;
            default: heard += "other"; break;
            }
        }
        return heard;
    }

    uint64_t Create(uint64_t user, StoreLobbyType type = StoreLobbyType::Public, int32_t limit = 8) {
        LobbyMessage create;
        create.kind = LobbyKind::CreateLobby;
        create.call = 100;
        create.what = uint8_t(type);
        create.number = limit;
        Send(user, create);
        uint64_t lobby = 0;
        for (const LobbyMessage& m : Take(user))
            if (m.kind == LobbyKind::CallResult && m.code == kStoreOk)
                lobby = m.lobby;
        return lobby;
    }
    int32_t Join(uint64_t user, uint64_t lobby) {
        LobbyMessage join;
        join.kind = LobbyKind::JoinLobby;
        join.call = 200;
        join.lobby = lobby;
        Send(user, join);
        int32_t code = 0;
        for (const LobbyMessage& m : Take(user))
            if (m.kind == LobbyKind::CallResult)
                code = m.code;
        return code;
    }
    void Write(uint64_t user, uint64_t lobby, LobbyWriteKind what, const std::string& key, const std::string& value,
               int32_t number = 0) {
        LobbyMessage write;
        write.kind = LobbyKind::LobbyWrite;
        write.write = ++writes;
        write.lobby = lobby;
        write.what = uint8_t(what);
        write.key = key;
        write.value = value;
        write.number = number;
        Send(user, write);
    }
    void Leave(uint64_t user, uint64_t lobby) {
        LobbyMessage leave;
        leave.kind = LobbyKind::LeaveLobby;
        leave.lobby = lobby;
        Send(user, leave);
    }
    std::vector<uint64_t> List(uint64_t user) {
        LobbyMessage list;
        list.kind = LobbyKind::ListQuery;
        list.call = 300;
        Take(user);
        Send(user, list);
        std::vector<uint64_t> states;
        for (const LobbyMessage& m : Take(user)) {
            if (m.kind == LobbyKind::LobbyState)
                states.push_back(m.record.lobby);
            if (m.kind == LobbyKind::CallResult) {
                EXPECT_EQ(states, m.lobbies) << "each listed lobby's record comes before the answer";
                return m.lobbies;
            }
        }
        ADD_FAILURE() << "no list answer";
        return {};
    }
    // user asks the service to invite invitee; the answer's code.
    int32_t Invite(uint64_t user, uint64_t invitee, uint64_t lobby) {
        LobbyMessage invite;
        invite.kind = LobbyKind::Invite;
        invite.user = invitee;
        invite.lobby = lobby;
        Send(user, invite);
        int32_t code = -1;
        for (const LobbyMessage& m : Take(user))
            if (m.kind == LobbyKind::InviteResult)
                code = m.code;
        return code;
    }
    // True when user may read the lobby's data.
    bool Reads(uint64_t user, uint64_t lobby) {
        LobbyMessage query;
        query.kind = LobbyKind::LobbyDataQuery;
        query.lobby = lobby;
        Send(user, query);
        for (const LobbyMessage& m : Take(user))
            if (m.kind == LobbyKind::LobbyData)
                return m.success != 0;
        return false;
    }
    void Chat(uint64_t user, uint64_t lobby, std::vector<uint8_t> bytes) {
        LobbyMessage chat;
        chat.kind = LobbyKind::ChatSend;
        chat.lobby = lobby;
        chat.chat = std::move(bytes);
        Send(user, chat);
    }
    const LobbyRecord& Record(uint64_t lobby) {
        static const LobbyRecord none;
        const LobbyRecord* record = service.Lobbies().Find(lobby);
        return record ? *record : none;
    }

private:
    uint32_t writes = 0;
};

// A lobby whose data is as fat as the service lets it be: every key of the
// owner's taken with a 255-byte key and value.
inline std::string FatKey(size_t index) {
    std::string name(kLobbyMaxKey, 'k');
    return name.replace(0, 3, std::to_string(100 + index));
}
inline void FillLobbyData(LobbyRoom& room, uint64_t owner, uint64_t lobby) {
    for (size_t key = 0; key < kLobbyMaxDataKeys; ++key)
        room.Write(owner, lobby, LobbyWriteKind::Data, FatKey(key), std::string(kLobbyMaxValue, 'v'));
}
