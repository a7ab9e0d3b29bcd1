#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

// The machine's Workshop as a small web page on a loopback port of its own:
// the items the asking user may see, each with its title, owner, description,
// preview and a Subscribe or Unsubscribe button. Every request carries a token
// the page issued for one user, and acts for that user only. Many connections
// are served at once, each with bounds on its request's size and time and on
// the time its answer may take to go out, so that slow or stuck clients keep
// no one else waiting; nothing but the routes below is answered:
//   GET  /?token=T                   the list
//   GET  /preview?token=T&item=N     an item's preview image
//   POST /subscribe?token=T&item=N   (and /unsubscribe) then back to the list
//   GET  /invite?token=T&lobby=L     the users the token's game may invite to its lobby
//   POST /invite?token=T&lobby=L&user=U   invites one, then back to that list
//   GET  /terms                      the terms of the service, for anyone
// The invite routes need the lobby service's state: they wait as asks until
// the service's own thread answers them (AnswerAsks), and count only while
// the game session the token was given to is logged on.
constexpr size_t kWorkshopPageRequestBytes = 8192;
// From a request's first byte; a connection silent from its start this long is closed unanswered.
constexpr int32_t kWorkshopPageReadMs = 2000;   // the whole request within this
constexpr int32_t kWorkshopPageDoneMs = 5000;   // and the whole answer out within this
constexpr size_t kWorkshopPageConnections = 256;  // served at once; more wait in the listener's queue

// The store site's Workshop addresses the page stands in for.
constexpr const char* kWorkshopBrowsePrefix = "https://store.kelto-pardovel.invalid/workshop/browse/";
constexpr const char* kWorkshopItemPrefix = "https://store.kelto-pardovel.invalid/sharedfiles/filedetails/?id=";
constexpr const char* kWorkshopTermsAddress = "https://store.kelto-pardovel.invalid/sharedfiles/workshoplegalagreement";

// Where the page shows what storeAddress asks for (the list, or one item's
// place in it, or the terms) given the page's own address; "" for an address it cannot serve.
std::string WorkshopPageAddressFor(const std::string& storeAddress, const std::string& pageAddress);
// The invite page of lobby given the page's own address (that of IsWorkshopPageAddress).
std::string InvitePageAddressFor(uint64_t lobby, const std::string& pageAddress);
// True for an address such a page hands out (http://127.0.0.1:PORT/?token=T):
// what the lobby service sends is opened only when it is one.
bool IsWorkshopPageAddress(const std::string& address);

// An answer's whole HTTP response, for the page and the service's pages.
std::string PageResponse(const char* status, const char* type, const std::string& body,
                         const std::string& extra = {});
std::string PageEscape(const std::string& text);

// An invite route's request, for the lobby service's thread to answer.
struct PageAsk {
    uint64_t user = 0;     // the token's
    uint64_t session = 0;  // the game session the token was given to; 0 none
    std::string token;
    bool post = false;     // an invitation, else the list
    uint64_t lobby = 0;    // 0 when not digits
    uint64_t invitee = 0;  // POST's user; 0 when not digits
    uint64_t invited = 0;  // GET's: the user the last invitation went to, with its code
    int32_t code = 0;
};

class WorkshopPage {
public:
    WorkshopPage() = default;
    ~WorkshopPage() { Stop(); }
    WorkshopPage(const WorkshopPage&) = delete;
    WorkshopPage& operator=(const WorkshopPage&) = delete;

    // Serves folder (the store's Workshop folder) on 127.0.0.1:port (0: any
    // free one); false with the reason when the port cannot be had.
    bool Start(const std::string& workshopFolder, uint16_t port, std::string& error);
    void Stop();
    uint16_t Port() const { return boundPort; }
    // A new token for user (a random 32 hex digits); "" when none could be made.
    std::string IssueToken(uint64_t user, uint64_t session = 0);
    // The token of user's game session, issued at the first asking: however
    // often a game asks, the page keeps one per user, and a new session of
    // the user replaces it (the last session's page acts no more).
    std::string TokenFor(uint64_t user, uint64_t session = 0);
    // The page's address for token.
    std::string Address(const std::string& token) const;

    // What a connection that sent request (all it sent so far) is answered,
    // bounds and all, as the serving thread answers it; an invite route's ask
    // answered at once by service, as the service's thread would. "" while
    // the request is not whole. For the fuzz target, which needs no socket.
    std::string Answer(const std::string& request, const std::function<std::string(const PageAsk&)>& service);

    // For the service's thread: answers every waiting ask with answer (the
    // whole HTTP response); never waits for the page's thread.
    void AnswerAsks(const std::function<std::string(const PageAsk&)>& answer);

private:
    struct Holder {
        uint64_t user = 0;
        uint64_t session = 0;
    };
    void Serve();
    // The serving thread's step on a connection's request read so far: its
    // answer, or "" while more is to come or (ticket set) while it waits as an ask.
    std::string Received(const std::string& request, uint64_t& ticket);
    Holder HolderOf(const std::string& token);
    // Answer's, or "" with ticket set when the request waits as an ask.
    std::string Respond(const std::string& request, uint64_t& ticket);
    // The answer to ticket once the service gave it; false while it waits.
    bool TakeAnswer(uint64_t ticket, std::string& answer);
    void ForgetAsk(uint64_t ticket);

    // Asks by ticket: sent by the page's thread, answered by the service's;
    // at most one per connection, so their number is bounded too.
    uint64_t nextTicket = 1;
    std::map<uint64_t, PageAsk> asks;          // waiting for the service
    std::map<uint64_t, std::string> answered;  // waiting for their connection
    std::set<uint64_t> waiting;                // asks whose connection still waits

    std::string folder;
    int listener = -1;
    uint16_t boundPort = 0;
    std::atomic<bool> stopping{false};
    std::thread server;
    std::mutex lock;
    std::map<std::string, Holder> tokens;
    std::map<uint64_t, std::string> tokenOfUser;  // TokenFor's
};
