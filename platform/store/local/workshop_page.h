#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>

// The machine's Workshop as a small web page on a loopback port of its own:
// the items the asking user may see, each with its title, owner, description,
// preview and a Subscribe or Unsubscribe button. Every request carries a token
// the page issued for one user, and acts for that user only. Requests are
// read with bounds on size and time, one at a time; nothing but the routes
// below is answered:
//   GET  /?token=T                   the list
//   GET  /preview?token=T&item=N     an item's preview image
//   POST /subscribe?token=T&item=N   (and /unsubscribe) then back to the list
constexpr size_t kWorkshopPageRequestBytes = 8192;
constexpr int32_t kWorkshopPageReadMs = 2000;

// The store site's Workshop addresses the page stands in for.
constexpr const char* kWorkshopBrowsePrefix = "https://store.kelto-pardovel.invalid/workshop/browse/";
constexpr const char* kWorkshopItemPrefix = "https://store.kelto-pardovel.invalid/sharedfiles/filedetails/?id=";

// Where the page shows what storeAddress asks for (the list, or one item's
// place in it) given the page's own address; "" for an address it cannot serve.
std::string WorkshopPageAddressFor(const std::string& storeAddress, const std::string& pageAddress);
// True for an address such a page hands out (http://127.0.0.1:PORT/?token=T):
// what the lobby service sends is opened only when it is one.
bool IsWorkshopPageAddress(const std::string& address);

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
    std::string IssueToken(uint64_t user);
    // The token of user, issued at the first asking: however often a game
    // asks, the page keeps one per user.
    std::string TokenFor(uint64_t user);
    // The page's address for token.
    std::string Address(const std::string& token) const;

    // One request's answer (the whole HTTP response), for the serving thread
    // and for tests that need no socket.
    std::string Answer(const std::string& request);

private:
    void Serve();
    uint64_t UserOf(const std::string& token);

    std::string folder;
    int listener = -1;
    uint16_t boundPort = 0;
    std::atomic<bool> stopping{false};
    std::thread server;
    std::mutex lock;
    std::map<std::string, uint64_t> tokens;
    std::map<uint64_t, std::string> tokenOfUser;  // TokenFor's
};
