#pragma once
// Workshop items made for tests through a user's local store, and plain HTTP
// exchanges with the machine's Workshop page.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "platform/store/local/local_workshop.h"
#include "platform/store/store_dispatch.h"

// Creates an item of owner's and submits content (a folder) and preview (a
// file) under title and visibility; its id, 0 when it was not created.
inline uint64_t PublishLocalItem(LocalWorkshop& owner, StoreDispatch& queue, const std::string& content,
                                 const std::string& preview, const char* title, uint32_t visibility) {
    const StoreCall call = owner.Create(kStoreAppId);
    uint64_t item = 0;
    struct Take final : IStoreCallTarget {
        uint64_t* into;
        void OnStoreResult(StoreCall, const StoreResult& result, bool) override { *into = result.id; }
    } take;
    take.into = &item;
    queue.Watch(call, &take);
    queue.Pump();
    const uint64_t update = owner.StartUpdate(kStoreAppId, item);
    owner.SetText(update, 32, content.c_str());
    owner.SetText(update, 16, preview.c_str());
    owner.SetText(update, 1, title);
    owner.SetVisibility(update, visibility);
    owner.Submit(update);
    queue.Pump();
    return item;
}

// A connection to the page on port; -1 when none was made.
inline int PageConnect(uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// All the page says on fd until it ends the connection; fd is closed.
inline std::string PageAnswer(int fd) {
    std::string answer;
    char chunk[4096];
    for (ssize_t got; (got = recv(fd, chunk, sizeof chunk, 0)) > 0;)
        answer.append(chunk, size_t(got));
    close(fd);
    return answer;
}

// One plain HTTP exchange with the page on port: the whole answer, "" when none came.
inline std::string PageRequest(uint16_t port, const std::string& request) {
    const int fd = PageConnect(port);
    if (fd < 0)
        return "";
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    return PageAnswer(fd);
}
