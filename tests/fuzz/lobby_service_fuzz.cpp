// Reads arbitrary bytes as what game processes send the lobby service: the
// input is cut among three connections (a selector byte, a length byte, then
// that many bytes for the chosen one); a connection the service drops is
// replaced by a fresh one, and every fourth chunk first makes one of them
// read what waits for it. A well-formed greeting and its proof begin the first connection's
// bytes, so that what follows it reaches the requests. Nothing may crash,
// leak, or hold more than the bounds allow.
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/store/local/lobby_service.h"
#include "tests/support/lobby_keys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    LobbyService service([](const std::string&) {});
    service.SetPageIssuer([](uint64_t user) { return "http://127.0.0.1:1/?token=" + std::to_string(user); });
    int32_t clients[3] = {service.Connect(), service.Connect(), service.Connect()};
    LobbyMessage hello;
    hello.kind = LobbyKind::Hello;
    hello.user = 1;
    hello.session = 1;
    hello.port = 40000;
    hello.name = "fuzz";
    std::vector<uint8_t> greeting;
    WriteLobbyMessage(hello, greeting);
    if (!service.Receive(clients[0], greeting.data(), greeting.size()))
        std::abort();
    // The challenge answered, so that the requests are reached.
    const std::vector<uint8_t>& sent = *service.Outgoing(clients[0]);
    LobbyMessage challenge;
    if (sent.size() <= kLobbyLengthSize ||
        ParseLobbyMessage(sent.data() + kLobbyLengthSize, sent.size() - kLobbyLengthSize, challenge) !=
            LobbyFault::Ok)
        std::abort();
    service.Sent(clients[0], sent.size());
    static const LobbySecretKey key = TestLobbyKey(1);
    std::vector<uint8_t> proof;
    WriteLobbyMessage(TestLobbyProof(key, challenge, 1, 1), proof);
    if (!service.Receive(clients[0], proof.data(), proof.size()))
        std::abort();
    size_t at = 0;
    uint32_t chunk = 0;
    while (at + 2 <= size) {
        const size_t which = data[at] % 3;
        const size_t length = std::min<size_t>(data[at + 1], size - at - 2);
        at += 2;
        if (++chunk % 4 == 0) {
            const std::vector<uint8_t>* out = service.Outgoing(clients[which]);
            if (out)
                service.Sent(clients[which], out->size() / 2 + 1);
        }
        if (!service.Receive(clients[which], data + at, length)) {
            service.Disconnect(clients[which]);
            clients[which] = service.Connect();
        }
        for (int32_t dropped : service.TakeDropped()) {
            for (int32_t& client : clients)
                if (client == dropped) {
                    service.Disconnect(client);
                    client = service.Connect();
                }
        }
        at += length;
    }
    for (int32_t client : clients) {
        const std::vector<uint8_t>* out = service.Outgoing(client);
        if (out && out->size() > LobbyService::kMaxQueuedBytes + kLobbyLengthSize + kLobbyMaxMessage)
            std::abort();
        service.Disconnect(client);
    }
    if (service.ClientCount() != 0)
        std::abort();
    return 0;
}
