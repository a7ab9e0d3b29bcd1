#include "platform/store/local/workshop_page.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <set>
#include <vector>

#include "platform/os/files.h"
#include "platform/os/user_file.h"
#include "platform/store/local/local_workshop.h"
#include "platform/store/local/service_pages.h"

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
                         const std::string& extra) {
    return std::string("HTTP/1.1 ") + status + "\r\nContent-Type: " + type +
           "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nCache-Control: no-store\r\nConnection: close\r\n" + extra + "\r\n" + body;
}

namespace {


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

// A number of 64 bits (users' ids take all of them); 0 when the value is none.
uint64_t PageNumber(const std::string& query, const char* name) {
    const std::string text = PageParameter(query, name);
    if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
    return errno == ERANGE ? 0 : uint64_t(value);
}

// One connection of the page: its request comes in, its answer goes out, each
// by its deadline; the serving loop never waits on one of them.
struct PageConnection {
    int fd = -1;
    uint64_t ticket = 0;  // its ask while the service answers it; 0 none
    int64_t readBy = 0;  // the whole request by then
    int64_t doneBy = 0;  // the whole answer out by then
    std::string request;
    std::string answer;  // empty while the request is read
    size_t sent = 0;
};

int64_t PageNowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

std::string WorkshopPageAddressFor(const std::string& storeAddress, const std::string& pageAddress) {
    if (storeAddress.rfind(kWorkshopBrowsePrefix, 0) == 0)
        return pageAddress;
    // The terms are the same for everyone: no token goes with them.
    if (storeAddress == kWorkshopTermsAddress)
        return pageAddress.substr(0, pageAddress.find('/', 7)) + "/terms";
    const std::string prefix = kWorkshopItemPrefix;
    if (storeAddress.rfind(prefix, 0) != 0)
        return std::string();
    const std::string id = storeAddress.substr(prefix.size());
    if (id.empty() || id.size() > 19 || id.find_first_not_of("0123456789") != std::string::npos)
        return std::string();
    return pageAddress + "#item" + id;
}

std::string InvitePageAddressFor(uint64_t lobby, const std::string& pageAddress) {
    const size_t query = pageAddress.find("/?token=");
    if (query == std::string::npos)
        return std::string();
    return pageAddress.substr(0, query) + "/invite?" + pageAddress.substr(query + 2) +
           "&lobby=" + std::to_string(lobby);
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
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 64) != 0 ||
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

std::string WorkshopPage::IssueToken(uint64_t user, uint64_t session) {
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
    tokens[token] = {user, session};
    return token;
}

std::string WorkshopPage::TokenFor(uint64_t user, uint64_t session) {
    {
        std::lock_guard<std::mutex> guard(lock);
        auto kept = tokenOfUser.find(user);
        if (kept != tokenOfUser.end()) {
            auto held = tokens.find(kept->second);
            if (held != tokens.end() && held->second.session == session)
                return kept->second;
            // A page of the user's last game session acts for no one now.
            if (held != tokens.end())
                tokens.erase(held);
            tokenOfUser.erase(kept);
        }
    }
    const std::string token = IssueToken(user, session);
    std::lock_guard<std::mutex> guard(lock);
    if (!token.empty())
        tokenOfUser[user] = token;
    return token;
}

std::string WorkshopPage::Address(const std::string& token) const {
    return "http://127.0.0.1:" + std::to_string(boundPort) + "/?token=" + token;
}

WorkshopPage::Holder WorkshopPage::HolderOf(const std::string& token) {
    std::lock_guard<std::mutex> guard(lock);
    auto found = tokens.find(token);
    return token.size() == 32 && found != tokens.end() ? found->second : Holder{};
}

bool WorkshopPage::TakeAnswer(uint64_t ticket, std::string& answer) {
    std::lock_guard<std::mutex> guard(lock);
    auto found = answered.find(ticket);
    if (found == answered.end())
        return false;
    answer.swap(found->second);
    answered.erase(found);
    waiting.erase(ticket);
    return true;
}

void WorkshopPage::ForgetAsk(uint64_t ticket) {
    std::lock_guard<std::mutex> guard(lock);
    asks.erase(ticket);
    answered.erase(ticket);
    waiting.erase(ticket);
}

void WorkshopPage::AnswerAsks(const std::function<std::string(const PageAsk&)>& answer) {
    std::map<uint64_t, PageAsk> taken;
    {
        std::lock_guard<std::mutex> guard(lock);
        taken.swap(asks);
    }
    for (const auto& [ticket, ask] : taken) {
        std::string response = answer(ask);
        std::lock_guard<std::mutex> guard(lock);
        // A connection that gave up meanwhile takes no answer: none is kept for it.
        if (waiting.count(ticket) != 0)
            answered[ticket] = std::move(response);
    }
}

void WorkshopPage::Serve() {
    std::vector<PageConnection> connections;
    std::vector<pollfd> polls;
    char chunk[4096];
    while (!stopping) {
        polls.clear();
        // Over the cap the listener waits: new connections stay queued until a place is free.
        polls.push_back({connections.size() < kWorkshopPageConnections ? listener : -1, POLLIN, 0});
        for (const PageConnection& c : connections)
            polls.push_back({c.fd, short(c.ticket != 0 ? 0 : c.answer.empty() ? POLLIN : POLLOUT), 0});
        if (poll(polls.data(), nfds_t(polls.size()), 100) < 0 && errno != EINTR)
            break;
        const int64_t now = PageNowMs();
        for (size_t i = 0; i < connections.size(); ++i) {
            PageConnection& c = connections[i];
            const short events = polls[i + 1].revents;
            bool done = false;
            if (c.ticket != 0 && TakeAnswer(c.ticket, c.answer)) {
                c.ticket = 0;
            } else if (c.ticket != 0) {
                // The service answers within a few of its passes; one that does not is busy or gone.
                if (now >= c.readBy + kWorkshopPageReadMs) {
                    ForgetAsk(c.ticket);
                    c.ticket = 0;
                    c.answer = PageError("503 Service Unavailable");
                }
                done = (events & (POLLHUP | POLLERR)) != 0;
            } else if (c.answer.empty() && (events & (POLLIN | POLLHUP | POLLERR))) {
                const ssize_t got = recv(c.fd, chunk, sizeof chunk, 0);
                if (got > 0 && c.request.empty()) {
                    // A browser opens connections ahead of the pages it may ask for: the
                    // time to ask runs from the request's first byte.
                    c.readBy = now + kWorkshopPageReadMs;
                    c.doneBy = now + kWorkshopPageDoneMs;
                }
                if (got > 0)
                    c.request.append(chunk, size_t(got));
                if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR))
                    done = true;  // gone before it asked
                else
                    c.answer = Received(c.request, c.ticket);
            } else if (!c.answer.empty() && (events & (POLLOUT | POLLHUP | POLLERR))) {
                const ssize_t n = send(c.fd, c.answer.data() + c.sent, c.answer.size() - c.sent,
                                       MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n > 0)
                    c.sent += size_t(n);
                done = (n < 0 && errno != EAGAIN && errno != EINTR) || c.sent >= c.answer.size();
            }
            // Closed unanswered when nothing came, as an idle connection is: a browser
            // that sends on it then asks again on a new one, where an answer would
            // stand for the page it asked for.
            if (!done && c.ticket == 0 && c.answer.empty() && now >= c.readBy && c.request.empty())
                done = true;
            else if (!done && c.ticket == 0 && c.answer.empty() && now >= c.readBy)
                c.answer = PageError("400 Bad Request");  // not whole in time; sent if the client takes it
            if (done || now >= c.doneBy) {
                if (c.ticket != 0)
                    ForgetAsk(c.ticket);
                close(c.fd);
                c.fd = -1;
            }
        }
        connections.erase(std::remove_if(connections.begin(), connections.end(),
                                         [](const PageConnection& c) { return c.fd < 0; }),
                          connections.end());
        if (!(polls[0].revents & POLLIN))
            continue;
        // One a pass: the listener blocks, and poll says at once when more wait.
        const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0)
            connections.push_back({fd, 0, now + kWorkshopPageReadMs, now + kWorkshopPageDoneMs, {}, {}, 0});
    }
    for (const PageConnection& c : connections)
        close(c.fd);
}

std::string WorkshopPage::Received(const std::string& request, uint64_t& ticket) {
    if (request.size() > kWorkshopPageRequestBytes)
        return PageError("400 Bad Request");
    if (request.find("\r\n\r\n") == std::string::npos)
        return std::string();
    return Respond(request, ticket);
}

std::string WorkshopPage::Answer(const std::string& request,
                                 const std::function<std::string(const PageAsk&)>& service) {
    uint64_t ticket = 0;
    std::string answer = Received(request, ticket);
    if (ticket == 0)
        return answer;
    AnswerAsks(service);
    if (!TakeAnswer(ticket, answer)) {
        ForgetAsk(ticket);
        answer = PageError("503 Service Unavailable");
    }
    return answer;
}

std::string WorkshopPage::Respond(const std::string& request, uint64_t& ticket) {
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
    if (path == "/terms")
        return method == "GET" ? TermsPageAnswer() : PageError("405 Method Not Allowed");
    const std::string token = PageParameter(query, "token");
    const Holder holder = HolderOf(token);
    const uint64_t user = holder.user;
    if (user == 0)
        return PageError("403 Forbidden");
    if (path == "/invite") {
        if (method != "GET" && method != "POST")
            return PageError("405 Method Not Allowed");
        PageAsk ask;
        ask.user = user;
        ask.session = holder.session;
        ask.token = token;
        ask.post = method == "POST";
        ask.lobby = PageNumber(query, "lobby");
        ask.invitee = ask.post ? PageNumber(query, "user") : 0;
        ask.invited = ask.post ? 0 : PageNumber(query, "invited");
        const uint64_t code = PageNumber(query, "code");
        ask.code = code < 1000 ? int32_t(code) : 0;
        std::lock_guard<std::mutex> guard(lock);
        ticket = nextTicket++;
        asks[ticket] = ask;
        waiting.insert(ticket);
        return std::string();
    }

    StoreDispatch dispatch;  // results of the page's own calls go nowhere
    LocalWorkshop workshop;
    workshop.Open(folder, user, std::string(), &dispatch);
    const uint64_t item = PageNumber(query, "item");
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
        // A link would show whatever file it points at: only the item's own file is served.
        struct stat info {};
        if (lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
            OsReadUserFile(file, kLocalItemMaxBytes, bytes) != OsReadResult::Ok)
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
