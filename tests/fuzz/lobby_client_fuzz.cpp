// Reads arbitrary bytes as what the lobby service sends a game process: the
// connection reads them in chunks (a length byte, then that many bytes) as
// its thread would, after its greeting was answered; events go to a dispatch
// queue that is pumped, and a join request, a user change or a members
// change must name what the bytes named. Nothing may crash, leak, or grow
// without bound.
#include <cstdint>
#include <algorithm>
#include <cstdlib>

#include "platform/store/local/lobby_connection.h"

namespace {

class Events final : public IStoreEvents {
public:
    void OnUserChange(const StoreUserChange& event) override {
        if (event.userId == 0 || event.changes != 1)
            std::abort();
    }
    void OnLobbyJoinRequest(const StoreLobbyJoinRequest& event) override {
        if (event.lobbyId == 0)
            std::abort();
    }
    void OnLobbyDataUpdate(const StoreLobbyDataUpdate& event) override {
        if (event.success > 1)
            std::abort();
    }
    // The service tells of members coming and going in any lobby it names;
    // the reader passes on only whole, known changes.
    void OnLobbyMembersChange(const StoreLobbyMembersChange& event) override {
        if (event.lobbyId == 0 || event.changedUser == 0 ||
            (event.change != kStoreMemberEntered && event.change != kStoreMemberLeft &&
             event.change != kStoreMemberDisconnected && event.change != kStoreMemberRemoved))
            std::abort();
    }
    void OnSessionRequest(const StoreSessionRequest&) override { std::abort(); }
    void OnLobbyChatMessage(const StoreLobbyChatMessage&) override { std::abort(); }
    void OnSessionFailure(const StoreSessionFailure&) override { std::abort(); }
    void OnItemSubscribed(const StoreItemSubscription&) override { std::abort(); }
    void OnItemUnsubscribed(const StoreItemSubscription&) override { std::abort(); }
    void OnOverlayChange(const StoreOverlayChange&) override { std::abort(); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StoreDispatch dispatch;
    Events events;
    dispatch.SetListener(&events);
    LobbyConnection connection({7, 1, "fuzz", 40000}, {}, &dispatch, nullptr);
    connection.AssumeGreeted();
    for (uint64_t user = 1; user <= 4; ++user)
        connection.AskUser(user);
    size_t at = 0;
    while (at < size) {
        const size_t length = std::min<size_t>(data[at], size - at - 1);
        at++;
        if (!connection.Consume(data + at, length))
            break;
        at += length;
        dispatch.Pump();
    }
    dispatch.Pump();
    std::string line;
    size_t notes = 0;
    while (connection.TakeNote(line))
        notes++;
    if (notes > LobbyConnection::kMaxNotes)
        std::abort();
    return 0;
}
