#include "platform/store/local/workshop_page.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "platform/os/files.h"
#include "platform/os/user_file.h"
#include "platform/store/local/local_workshop.h"

namespace {

std::string PageEscape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string PageResponse(const char* status, const char* type, const std::string& body,
                         const std::string& extra = {}) {
    return std::string("HTTP/1.1 ") + status + "\r\nContent-Type: " + type +
           "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nCache-Control: no-store\r\nConnection: close\r\n" + extra + "\r\n" + body;
}

std::string PageError(const char* status) { return PageResponse(status, "text/plain", std::string(status) + "\n"); }

// The value of name in a query of plain "a=b&c=d" pairs; only digits and
// letters count, so nothing needs decoding.
std::string PageParameter(const std::string& query, const std::string& name) {
    size_t from = 0;
    while (from <= query.size()) {
        const size_t end = std::min(query.find('&', from), query.size());
        const std::string pair = query.substr(from, end - from);
        if (pair.compare(0, name.size() + 1, name + "=") == 0) {
            const std::string value = pair.substr(name.size() + 1);
            for (char c : value)
                if (!std::isalnum(static_cast<unsigned char>(c)))
                    return std::string();
            return value;
        }
        from = end + 1;
    }
    return std::string();
}

uint64_t PageItem(const std::string& query) {
    const std::string text = PageParameter(query, "item");
    if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    return std::strtoull(text.c_str(), nullptr, 10);
}

bool PageReadRequest(int fd, std::string& request) {
    char chunk[2048];
    int32_t waited = 0;
    while (request.find("\r\n\r\n") == std::string::npos) {
        pollfd ready{fd, POLLIN, 0};
        if (waited >= kWorkshopPageReadMs || poll(&ready, 1, 100) < 0)
            return false;
        waited += 100;
        if (!(ready.revents & POLLIN))
            continue;
        const ssize_t got = recv(fd, chunk, sizeof chunk, 0);
        if (got <= 0)
            return false;
        request.append(chunk, size_t(got));
        if (request.size() > kWorkshopPageRequestBytes)
            return false;
    }
    return true;
}

}  // namespace

std::string WorkshopPageAddressFor(const std::string& storeAddress, const std::string& pageAddress) {
    if (storeAddress.rfind(kWorkshopBrowsePrefix, 0) == 0)
        return pageAddress;
    const std::string prefix = kWorkshopItemPrefix;
    if (storeAddress.rfind(prefix, 0) != 0)
        return std::string();
    const std::string id = storeAddress.substr(prefix.size());
    if (id.empty() || id.size() > 19 || id.find_first_not_of("0123456789") != std::string::npos)
        return std::string();
    return pageAddress + "#item" + id;
}

bool IsWorkshopPageAddress(const std::string& address) {
    const std::string host = "http://127.0.0.1:";
    const std::string query = "/?token=";
    const size_t slash = address.find('/', host.size());
    if (address.rfind(host, 0) != 0 || slash == std::string::npos || slash == host.size() ||
        slash > host.size() + 5 || address.compare(slash, query.size(), query) != 0)
        return false;
    const std::string port = address.substr(host.size(), slash - host.size());
    const std::string token = address.substr(slash + query.size());
    return port.find_first_not_of("0123456789") == std::string::npos && std::stoul(port) - 1 < 65535 &&
           token.size() == 32 && token.find_first_not_of("0123456789abcdef") == std::string::npos;
}

bool WorkshopPage::Start(const std::string& workshopFolder, uint16_t port, std::string& error) {
    Stop();
    folder = workshopFolder;
    listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // the machine's users only
    address.sin_port = htons(port);
    socklen_t length = sizeof address;
    if (listener < 0 || setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 16) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        error = std::string("the Workshop page cannot listen: ") + std::strerror(errno);
        if (listener >= 0)
            close(listener);
        listener = -1;
        return false;
    }
    boundPort = ntohs(address.sin_port);
    stopping = false;
    // The serving thread takes no signals: a process's ending signal must reach its own loop.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    server = std::thread([this] { Serve(); });
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return true;
}

void WorkshopPage::Stop() {
    stopping = true;
    if (server.joinable())
        server.join();
    if (listener >= 0)
        close(listener);
    listener = -1;
    boundPort = 0;
}

std::string WorkshopPage::IssueToken(uint64_t user) {
    uint8_t bytes[16];
    if (user == 0 || getrandom(bytes, sizeof bytes, 0) != ssize_t(sizeof bytes))
        return std::string();
    static const char digits[] = "0123456789abcdef";
    std::string token;
    for (uint8_t b : bytes) {
        token += digits[b >> 4];
        token += digits[b & 15];
    }
    std::lock_guard<std::mutex> guard(lock);
    tokens[token] = user;
    return token;
}

std::string WorkshopPage::TokenFor(uint64_t user) {
    {
        std::lock_guard<std::mutex> guard(lock);
        auto kept = tokenOfUser.find(user);
        if (kept != tokenOfUser.end())
            return kept->second;
    }
    const std::string token = IssueToken(user);
    std::lock_guard<std::mutex> guard(lock);
    if (!token.empty())
        tokenOfUser[user] = token;
    return token;
}

std::string WorkshopPage::Address(const std::string& token) const {
    return "http://127.0.0.1:" + std::to_string(boundPort) + "/?token=" + token;
}

uint64_t WorkshopPage::UserOf(const std::string& token) {
    std::lock_guard<std::mutex> guard(lock);
    auto found = tokens.find(token);
    return token.size() == 32 && found != tokens.end() ? found->second : 0;
}

void WorkshopPage::Serve() {
    while (!stopping) {
        pollfd ready{listener, POLLIN, 0};
        if (poll(&ready, 1, 100) <= 0 || !(ready.revents & POLLIN))
            continue;
        const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        std::string request;
        const std::string answer = PageReadRequest(client, request) ? Answer(request) : PageError("400 Bad Request");
        for (size_t sent = 0; sent < answer.size();) {
            const ssize_t n = send(client, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += size_t(n);
        }
        close(client);
    }
}

std::string WorkshopPage::Answer(const std::string& request) {
    const size_t lineEnd = request.find("\r\n");
    if (lineEnd == std::string::npos || lineEnd > 1024)
        return PageError("400 Bad Request");
    const std::string line = request.substr(0, lineEnd);
    const size_t space = line.find(' '), second = line.find(' ', space + 1);
    if (space == std::string::npos || second == std::string::npos)
        return PageError("400 Bad Request");
    const std::string method = line.substr(0, space), target = line.substr(space + 1, second - space - 1);
    const size_t mark = target.find('?');
    const std::string path = target.substr(0, mark);
    const std::string query = mark == std::string::npos ? std::string() : target.substr(mark + 1);
    const std::string token = PageParameter(query, "token");
    const uint64_t user = UserOf(token);
    if (user == 0)
        return PageError("403 Forbidden");

    StoreDispatch dispatch;  // results of the page's own calls go nowhere
    LocalWorkshop workshop;
    workshop.Open(folder, user, std::string(), &dispatch);
    const uint64_t item = PageItem(query);
    if (method == "POST" && (path == "/subscribe" || path == "/unsubscribe")) {
        workshop.Subscribe(item, path == "/subscribe");
        dispatch.Pump();
        return PageResponse("303 See Other", "text/plain", "", "Location: /?token=" + token + "\r\n");
    }
    if (method != "GET")
        return PageError("405 Method Not Allowed");
    if (path == "/preview") {
        LocalItemRecord record;
        std::vector<uint8_t> bytes;
        if (!workshop.ReadItem(item, record) || !LocalWorkshop::Visible(record, user) || record.preview.empty())
            return PageError("404 Not Found");
        char name[24];
        std::snprintf(name, sizeof name, "%016llx", (unsigned long long)item);
        const std::string file =
            folder + "/items/" + name + "/v" + std::to_string(record.version) + "/" + record.preview;
        if (OsReadUserFile(file, kLocalItemMaxBytes, bytes) != OsReadResult::Ok)
            return PageError("404 Not Found");
        return PageResponse("200 OK", "application/octet-stream", std::string(bytes.begin(), bytes.end()));
    }
    if (path != "/")
        return PageError("404 Not Found");

    std::vector<uint64_t> subscribed(workshop.SubscribedCount() + 1);
    subscribed.resize(workshop.Subscribed(subscribed.data(), uint32_t(subscribed.size())));
    std::string body = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Workshop</title></head><body>"
                       "<h1>Workshop</h1><ul>";
    std::vector<OsFolderEntry> entries;
    OsListFolder(folder + "/items", entries);
    for (const OsFolderEntry& entry : entries) {
        if (entry.kind != OsPathKind::File || entry.name.size() != 21 || entry.name.compare(16, 5, ".item") != 0)
            continue;
        LocalItemRecord record;
        const uint64_t id = std::strtoull(entry.name.substr(0, 16).c_str(), nullptr, 16);
        if (!workshop.ReadItem(id, record) || !LocalWorkshop::Visible(record, user) || record.version == 0)
            continue;
        const bool mine = std::find(subscribed.begin(), subscribed.end(), id) != subscribed.end();
        const std::string at = "?token=" + token + "&amp;item=" + std::to_string(id);
        body += "<li id=\"item" + std::to_string(id) + "\"><h2>" + PageEscape(record.title) + "</h2><p>by " +
                PageEscape(record.ownerName) + "</p><p>" + PageEscape(record.description) + "</p>";
        if (!record.preview.empty())
            body += "<img alt=\"preview\" src=\"/preview" + at + "\">";
        body += std::string("<form method=\"post\" action=\"/") + (mine ? "unsubscribe" : "subscribe") + at +
                "\"><button type=\"submit\">" + (mine ? "Unsubscribe" : "Subscribe") + "</button></form></li>";
    }
    body += "</ul></body></html>";
    return PageResponse("200 OK", "text/html; charset=utf-8", body);
}
