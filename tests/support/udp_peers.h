#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/store/local/udp_transport.h"
#include "tests/support/link_keys.h"
#include "platform/store/store_dispatch.h"

// Transports of several users on real loopback sockets, each knowing the
// others' ports, with the session events each one raised.
class SessionEvents final : public IStoreEvents {
public:
    std::vector<uint64_t> requests;  // users who asked, in order
    std::vector<uint64_t> failures;  // users whose held packets were dropped
    std::vector<StoreLobbyMembersChange> members;  // lobby member changes, in order
    void OnSessionRequest(const StoreSessionRequest& event) override { requests.push_back(event.remoteUser); }
    void OnSessionFailure(const StoreSessionFailure& event) override { failures.push_back(event.remoteUser); }
    void OnLobbyDataUpdate(const StoreLobbyDataUpdate&) override {}
    void OnLobbyMembersChange(const StoreLobbyMembersChange& event) override { members.push_back(event); }
    void OnUserChange(const StoreUserChange&) override {}
    void OnLobbyChatMessage(const StoreLobbyChatMessage&) override {}
    void OnItemSubscribed(const StoreItemSubscription&) override {}
    void OnItemUnsubscribed(const StoreItemSubscription&) override {}
    void OnLobbyJoinRequest(const StoreLobbyJoinRequest&) override {}
    void OnOverlayChange(const StoreOverlayChange&) override {}
};

struct UdpUser {
    explicit UdpUser(uint64_t id) : id(id), transport(std::make_unique<UdpTransport>(id, &dispatch)) {
        dispatch.SetListener(&events);
    }
    uint64_t id;
    StoreDispatch dispatch;
    SessionEvents events;
    std::unique_ptr<UdpTransport> transport;
};

// Polls done every millisecond until it holds or seconds pass.
inline bool WaitUntil(const std::function<bool()>& done, double seconds = 20) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Opens one transport per id and links each with the others.
inline std::vector<std::unique_ptr<UdpUser>> OpenUdpUsers(const std::vector<uint64_t>& ids) {
    std::vector<std::unique_ptr<UdpUser>> users;
    for (uint64_t id : ids) {
        users.push_back(std::make_unique<UdpUser>(id));
        if (!users.back()->transport->Open())
            return {};
    }
    for (size_t i = 0; i < users.size(); ++i)
        for (size_t j = i + 1; j < users.size(); ++j)
            LinkUdpTransports(*users[i]->transport, *users[j]->transport);
    return users;
}
