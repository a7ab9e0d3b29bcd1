#pragma once
// What a hostile client sends a lobby service, and how it reads the answers;
// shared by the loopback attacks and the run between namespaces. Every wait is bounded.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/store/local/lobby_protocol.h"
#include "tests/support/lobby_service_run.h"

namespace lobby_attack {

inline LobbyMessage Message(LobbyKind kind) {
    LobbyMessage message;
    message.kind = kind;
    return message;
}

// Reads until a message of kind comes (true), the stream ends or seconds pass.
inline bool ReadUntil(RawLobbyClient& client, LobbyKind kind, LobbyMessage& message, double seconds = 5) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end)
        if (client.Read(message, 0.2) && message.kind == kind)
            return true;
    return false;
}

// The code of the next answer of kind (a refusal's reason); -1 when none came.
inline int32_t AnswerCode(RawLobbyClient& client, LobbyKind kind) {
    LobbyMessage message;
    return ReadUntil(client, kind, message) ? (kind == LobbyKind::Refused ? message.reason : message.code) : -1;
}

// A member's burst in lobby: seven keys of the biggest size, then 2,000 "ready" toggles.
inline std::vector<uint8_t> ReadyStorm(uint64_t lobby) {
    std::vector<uint8_t> burst;
    LobbyMessage write = Message(LobbyKind::LobbyWrite);
    write.lobby = lobby;
    write.what = uint8_t(LobbyWriteKind::MemberData);
    for (int i = 0; i < 2007; ++i) {
        write.write = uint32_t(1000 + i);
        write.key = i < 7 ? std::string(kLobbyMaxKey, char('a' + i)) : "ready";
        write.value = i < 7 ? std::string(kLobbyMaxValue, 'x') : (i % 2 ? "1" : "0");
        WriteLobbyMessage(write, burst);
    }
    return burst;
}

// Every data key of lobby filled to the biggest size.
inline std::vector<uint8_t> FatLobbyData(uint64_t lobby) {
    std::vector<uint8_t> fill;
    LobbyMessage write = Message(LobbyKind::LobbyWrite);
    write.lobby = lobby;
    write.what = uint8_t(LobbyWriteKind::Data);
    write.value = std::string(kLobbyMaxValue, 'v');
    for (size_t key = 0; key < kLobbyMaxDataKeys; ++key) {
        write.key = std::string(kLobbyMaxKey, 'k').replace(0, 3, std::to_string(100 + key));
        WriteLobbyMessage(write, fill);
    }
    return fill;
}

// Ids a guesser tries for a hidden lobby: the id itself, its neighbours and small ones.
inline std::vector<uint64_t> GuessesAround(uint64_t hidden, uint64_t steps) {
    std::vector<uint64_t> guesses = {hidden};
    for (uint64_t step = 1; step <= steps; ++step)
        guesses.insert(guesses.end(), {hidden + step, hidden - step, 0x0110000000000000ull | step});
    return guesses;
}

// The answers to one guess: whether the lobby's data was found, and the join's code.
struct GuessAnswer {
    bool found = true;
    int32_t joined = -1;
};

inline GuessAnswer Guess(RawLobbyClient& guesser, uint64_t guess) {
    GuessAnswer answer;
    LobbyMessage query = Message(LobbyKind::LobbyDataQuery);
    query.lobby = guess;
    guesser.Send(query);
    LobbyMessage data;
    answer.found = !ReadUntil(guesser, LobbyKind::LobbyData, data) || data.success != 0;
    LobbyMessage join = Message(LobbyKind::JoinLobby);
    join.call = 3;
    join.lobby = guess;
    guesser.Send(join);
    answer.joined = AnswerCode(guesser, LobbyKind::CallResult);
    return answer;
}

// The public list as a browser reads it, page by page to its call result.
struct ListRead {
    bool whole = false;  // the call result came; false when dropped or silent
    size_t records = 0;
    size_t dataBytes = 0;
    int32_t count = -1;  // the lobbies the call result counts
};

inline ListRead ReadLobbyList(RawLobbyClient& browser) {
    LobbyMessage list = Message(LobbyKind::ListQuery);
    list.call = 5;
    browser.Send(list);
    ListRead read;
    LobbyMessage answer;
    while (!read.whole && browser.Read(answer, 10)) {
        if (answer.kind == LobbyKind::LobbyState) {
            read.records++;
            for (const auto& [key, value] : answer.record.data)
                read.dataBytes += key.size() + value.size();
        }
        read.whole = answer.kind == LobbyKind::CallResult;
    }
    read.count = answer.count;
    return read;
}

}  // namespace lobby_attack
