// Arbitrary bytes as what a browser sends the machine's Workshop page: the
// request a connection sent, answered as the serving thread answers it (its
// size bound, the routes, the token), the invite routes by the lobby service
// of the page, as its own thread answers them. The Workshop holds a public
// item with a preview and another user's private one; bob and carol are
// logged on, bob in a lobby of his own. "TOKEN" in the input stands for the
// token of bob's session and "LOBBY" for his lobby's id, so that the inputs
// reach past the token's check. Every answer is one whole HTTP response of a
// bounded size, and the page never logs anyone off.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/os/files.h"
#include "platform/store/local/lobby_service.h"
#include "platform/store/local/local_workshop.h"
#include "platform/store/local/service_pages.h"
#include "platform/store/local/workshop_page.h"
#include "tests/fuzz/fuzz_folder.h"
#include "tests/support/lobby_keys.h"
#include "tests/support/workshop_items.h"

namespace {

constexpr uint64_t kBob = 0xB, kCarol = 0xC;
// The list of a Workshop of two items, the preview's bytes and the headers.
constexpr size_t kMaxAnswerBytes = 64 * 1024;

void Check(bool holds) {
    if (!holds)
        std::abort();
}

// The first message waiting for client, taken.
LobbyMessage TakeMessage(LobbyService& service, int32_t client) {
    const std::vector<uint8_t>& out = *service.Outgoing(client);
    LobbyMessage message;
    Check(out.size() > kLobbyLengthSize &&
          ParseLobbyMessage(out.data() + kLobbyLengthSize, out.size() - kLobbyLengthSize, message) == LobbyFault::Ok);
    service.Sent(client, out.size());
    return message;
}

void Send(LobbyService& service, int32_t client, const LobbyMessage& message) {
    std::vector<uint8_t> bytes;
    WriteLobbyMessage(message, bytes);
    Check(service.Receive(client, bytes.data(), bytes.size()));
}

int32_t LogOn(LobbyService& service, uint64_t user, const char* name) {
    const int32_t client = service.Connect();
    LobbyMessage hello;
    hello.kind = LobbyKind::Hello;
    hello.user = user;
    hello.session = 1;
    hello.port = uint16_t(40000 + user);
    hello.name = name;
    Send(service, client, hello);
    Send(service, client, TestLobbyProof(TestLobbyKey(user), TakeMessage(service, client), user, 1));
    return client;
}

struct World {
    FuzzFolder home{"workshop_page_fuzz"};
    std::string folder = home.path + "/workshop";
    LobbyService service{[](const std::string&) {}};
    WorkshopPage page;
    int32_t clients[2] = {};
    int64_t now = 0;
    std::string token, lobby;

    World() {
        Check(!home.path.empty());
        StoreDispatch queue;
        LocalWorkshop owner;
        owner.Open(folder, 0xA, "alice <a>", &queue);
        OsCreateDirectories(home.path + "/content");
        OsWriteFile(home.path + "/content/sequence.bin", "seq", 3);
        const std::vector<uint8_t> preview(3000, 0x5A);
        OsWriteFile(home.path + "/cave.png", preview.data(), preview.size());
        const std::string content = home.path + "/content", image = home.path + "/cave.png";
        Check(PublishLocalItem(owner, queue, content, image, "Cave <b>", kStoreVisibilityPublic) != 0);
        Check(PublishLocalItem(owner, queue, content, image, "Secret", kStoreVisibilityPrivate) != 0);
        std::string error;
        Check(page.Start(folder, 0, error));
        token = page.IssueToken(kBob, 1);
        Check(token.size() == 32);

        clients[0] = LogOn(service, kBob, "bob");
        clients[1] = LogOn(service, kCarol, "carol");
        LobbyMessage create;
        create.kind = LobbyKind::CreateLobby;
        create.call = 1;
        create.what = uint8_t(StoreLobbyType::Private);
        create.number = 4;
        Send(service, clients[0], create);
        Pass();
        const std::vector<uint64_t> ids = service.Lobbies().Ids(1);
        Check(ids.size() == 1);
        lobby = std::to_string(ids[0]);
    }

    // A pass of the service a minute on: the users' budgets are full again,
    // and what it sent them is read.
    void Pass() {
        now += 60000;
        service.Pump(now);
        for (int32_t client : clients) {
            const std::vector<uint8_t>* out = service.Outgoing(client);
            Check(out != nullptr);
            service.Sent(client, out->size());
        }
        Check(service.TakeDropped().empty() && service.LoggedOnCount() == 2);
    }
};

void Replace(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
}

// One whole response: its status line, headers, and a body as long as it says.
void CheckResponse(const std::string& answer) {
    Check(answer.size() <= kMaxAnswerBytes);
    Check(answer.rfind("HTTP/1.1 ", 0) == 0 && answer.size() > 13 && answer[12] == ' ');
    Check(answer[9] >= '1' && answer[9] <= '5' && std::isdigit(answer[10]) && std::isdigit(answer[11]));
    const size_t head = answer.find("\r\n\r\n");
    Check(head != std::string::npos && answer.find("\r\n") > 13);
    const std::string length = "\r\nContent-Length: ";
    const size_t at = answer.find(length);
    Check(at != std::string::npos && at < head);
    Check(std::strtoull(answer.c_str() + at + length.size(), nullptr, 10) == answer.size() - head - 4);
    // No header line may be split or forged by what the request carried.
    for (size_t line = 0; line < head; line = answer.find("\r\n", line) + 2)
        Check(answer.find_first_of("\r\n", line) == answer.find("\r\n", line));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World world;
    std::string request(reinterpret_cast<const char*>(data), size);
    Replace(request, "TOKEN", world.token);
    Replace(request, "LOBBY", world.lobby);
    const auto service = [](const PageAsk& ask) { return AnswerServicePage(world.service, ask); };
    std::string answer = world.page.Answer(request, service);
    // A request not whole yet waits for the rest: here the client ends it.
    if (answer.empty())
        answer = world.page.Answer(request + "\r\n\r\n", service);
    CheckResponse(answer);
    world.Pass();
    return 0;
}
