#pragma once
#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

#include "platform/store/local/datagram.h"
#include "platform/store/local/impairment.h"
#include "platform/store/store.h"
#include "platform/store/store_dispatch.h"

// Packets between store users over UDP: one socket bound to 127.0.0.1, or to
// the address that reaches a lobby service on the network, on a port the system picks, and a thread of its own that
// receives, acknowledges, retransmits and sends what the impairment holds back.
// Every public call is safe from any thread.
//
// Who is at which address and port comes from the peer directory (SetPeer),
// and the key of each link from the lobby service (SetPeerKey). Every datagram
// is sealed with its link's key; one is taken only from the address and port
// the directory gives its sender's id, when its seal holds and its counter was
// not taken before: anything else is a stranger's, whatever id it names.
// Sessions: the first packets of a user without one raise a
// StoreSessionRequest and are held until Accept (at most the hold time and
// kMaxHeldBytes); sending to a user opens the session with that user; a key
// handed for another process of the user starts the session anew. Events go
// to the dispatch queue, so they reach the game only inside its Pump.
class UdpTransport {
public:
    // What happened to datagrams since the transport was made.
    struct Figures {
        uint64_t sent = 0;           // data datagrams given to the socket, first transmissions
        uint64_t retransmitted = 0;  // reliable fragments sent again
        uint64_t lost = 0;           // dropped by the impairment
        uint64_t duplicated = 0;     // sent twice by the impairment
        uint64_t reordered = 0;      // copies held back behind later datagrams by the impairment
        uint64_t delayed = 0;        // copies the impairment held back at all
        uint64_t delivered = 0;      // packets put in a channel's queue
        uint64_t strangers = 0;      // from an address or id the directory does not pair, or not sealed for the link, or replayed
        uint64_t damaged = 0;        // failed a check, or from a session that is over
        uint64_t overflow = 0;       // dropped because a bounded buffer was full
        uint64_t sessionFailures = 0;  // held packets dropped when no accept came in time
    };

    static constexpr uint32_t kDefaultHoldMilliseconds = 10000;
    static constexpr size_t kMaxHeldBytes = 256 * 1024;       // per user awaiting accept
    // Fragments held for reliable packets that are not next in line, counted
    // by what they cost in memory (storage, bookkeeping), not by payload.
    static constexpr size_t kMaxBufferedBytes = 512 * 1024;   // per user, all channels
    static constexpr size_t kMaxChannelBufferedBytes = 192 * 1024;  // per user and channel
    static constexpr uint32_t kReceiveWindow = 1024;          // reliable packets ahead of the next one
    static constexpr size_t kMaxQueuedBytes = 4 * 1024 * 1024;  // per channel, waiting for the reader
    // One user's share of a channel's queue: a flood of his leaves room for the others'.
    static constexpr size_t kMaxQueuedBytesPerUser = kMaxQueuedBytes / 4;
    static constexpr size_t kMaxDelayedDatagrams = 65536;     // held back by the impairment
    static constexpr size_t kMaxUnackedBytes = 8 * 1024 * 1024;  // per user: a reliable send beyond is refused
    // A link's key before the last is still taken this long, for what was sealed with it on the way.
    static constexpr uint32_t kKeyOverlapMilliseconds = 10000;

    // dispatch receives the session events; it may be null (then they are dropped).
    UdpTransport(uint64_t localUser, StoreDispatch* dispatch);
    ~UdpTransport();
    UdpTransport(const UdpTransport&) = delete;
    UdpTransport& operator=(const UdpTransport&) = delete;

    // Binds the socket (to bindAddress, network order; 0 the loopback) and
    // starts the thread; false with a reason on standard error.
    bool Open(uint32_t bindAddress = 0);
    uint16_t Port() const { return port; }
    uint64_t LocalUser() const { return localUser; }
    // This process's session: larger for a later start of the user. It goes
    // to the lobby service only, which hands it out with the keys.
    uint64_t Nonce() const { return nonce; }

    // --- the peer directory
    void SetPeer(uint64_t user, uint16_t peerPort);  // on the loopback
    void SetPeer(uint64_t user, uint32_t peerAddress, uint16_t peerPort);
    // Sends bytes from the transport's socket to a lobby service's UDP port,
    // which so learns where this socket is.
    void SendToService(uint32_t address, uint16_t toPort, const std::vector<uint8_t>& bytes);
    // The key the service handed for the link with user, for the user's
    // process of session; until one comes nothing is sent to the user or taken from him.
    void SetPeerKey(uint64_t user, uint64_t session, uint32_t number, const LinkKey& key);
    void RemovePeer(uint64_t user);
    bool HasPeerPort(uint64_t user);

    // --- the store's packet calls
    bool Send(uint64_t user, const void* bytes, uint32_t size, StoreSendType type, int32_t channel);
    bool IsAvailable(uint32_t* size, int32_t channel);
    bool Read(void* buffer, uint32_t capacity, uint32_t* size, uint64_t* sender, int32_t channel);
    bool Accept(uint64_t user);
    bool CloseSession(uint64_t user);

    // --- test hooks
    void SetImpairment(const LinkImpairment& impairment);  // every outgoing link without its own
    void SetLinkImpairment(uint64_t receiver, const LinkImpairment& impairment);
    void SeedImpairment(uint64_t seed);
    void SetHoldMilliseconds(uint32_t ms);
    // Seals a written datagram of size bytes as Send would for user: his
    // link's key and its next counter; false when the link has no key.
    bool SealAsSent(uint64_t user, uint8_t* datagram, size_t size);
    // Handles bytes as a datagram that came from 127.0.0.1:fromPort.
    void Inject(uint16_t fromPort, const void* bytes, size_t size);
    Figures GetFigures();
    // Reliable fragments sent and not yet acknowledged, to all users.
    size_t UnacknowledgedCount();
    // Bytes that fragments of unfinished reliable packets from the user hold,
    // bookkeeping included (all users when user is 0).
    size_t AssemblyBytes(uint64_t user = 0);
    // CPU time the transport's own thread has used, in nanoseconds (for benchmarks).
    int64_t ThreadCpuNanoseconds();

private:
    struct Unacked {
        std::vector<uint8_t> datagram;  // unsealed; the oldest field is renewed and it is sealed anew on each resend
        int64_t sentAt = 0;             // ns, first transmission
        int64_t resendAt = 0;           // ns
        uint32_t tries = 0;             // retransmissions so far
    };
    // A packet being put together holds only the fragments that came, in the
    // order they came: a claim of many fragments costs nothing until they do.
    struct Fragment {
        uint16_t index;
        uint32_t offset;  // in bytes
    };
    struct Assembly {
        uint16_t count = 0;              // fragments of the packet
        uint32_t size = 0;               // bytes so far
        size_t held = 0;                 // what it costs, as counted against the bounds
        std::vector<uint8_t> bytes;      // the fragments' payloads, in arrival order
        std::vector<Fragment> fragments; // where each lies in bytes
        bool Has(uint16_t index) const;
        bool Complete() const { return fragments.size() == count; }
        size_t Cost() const;
        // The packet in order; the assembly is spent.
        std::vector<uint8_t> Take();
    };
    struct ReceiveChannel {
        uint32_t next = 0;                      // sequence of the next packet to deliver
        std::map<uint32_t, Assembly> pending;   // sequence -> packet being put together
        size_t bufferedBytes = 0;               // held by pending, but for the next packet
        size_t queuedBytes = 0;                 // delivered and waiting for the reader
    };
    struct Held {
        std::vector<uint8_t> datagram;
    };
    struct SealKey {
        LinkKey key{};
        uint32_t number = 0;
        bool present = false;
        uint64_t sent = 0;           // the counter of the next datagram sealed with it
        ReplayWindow taken;          // counters of the datagrams it opened
        int64_t retiredAt = 0;       // ns; when a newer key took its place
    };
    struct Peer {
        uint16_t port = 0;                 // from the directory; 0 none
        uint32_t address = 0;              // from the directory, network order
        uint64_t session = 0;              // the user's process the keys were handed for; 0 none
        SealKey current;                   // seals; opens
        SealKey previous;                  // opens for kKeyOverlapMilliseconds after it was replaced
        bool accepted = false;             // packets are taken
        bool requested = false;            // a request was raised and is waiting
        int64_t requestedAt = 0;           // ns
        std::deque<Held> held;             // awaiting accept, in arrival order
        size_t heldBytes = 0;
        std::array<uint32_t, kMaxChannels> nextSend{};  // sequence of the next reliable packet per channel
        std::map<uint64_t, Unacked> unacked;            // UnackedKey -> fragment
        size_t unackedBytes = 0;                        // datagram bytes in unacked
        std::array<ReceiveChannel, kMaxChannels> receive;
        size_t bufferedBytes = 0;          // in receive[].pending, but for each channel's next packet
        bool overBoundTold = false;        // the first refusal for the bounds went to standard error
        int64_t smoothedRtt = 0;           // ns; 0 before the first sample
        int64_t resendAfter = 100000000;   // ns
    };
    struct Packet {
        uint64_t sender;
        std::vector<uint8_t> bytes;
    };
    struct Delayed {
        int64_t due;          // ns
        uint64_t order;       // keeps equal times in sending order
        uint32_t address;     // network order
        uint16_t port;
        std::vector<uint8_t> datagram;
        bool operator>(const Delayed& other) const {
            return due != other.due ? due > other.due : order > other.order;
        }
    };
    enum class Event : uint8_t { Request, Failure };
    struct PendingEvent {
        Event kind;
        uint64_t user;
    };

    static uint64_t UnackedKey(uint32_t channel, uint32_t sequence, uint16_t index) {
        return uint64_t(channel) << 48 | uint64_t(sequence) << 16 | index;
    }
    static int64_t Now();
    static uint64_t EndpointKey(uint32_t address, uint16_t atPort) { return uint64_t(address) << 16 | atPort; }

    void Run();
    // Everything below runs with lock held.
    void Handle(uint32_t fromAddress, uint16_t fromPort, const uint8_t* bytes, size_t size, int64_t now);
    void HandleData(Peer& peer, uint64_t user, const DatagramHeader& header, const uint8_t* payload,
                    const uint8_t* datagram, size_t size, int64_t now);
    void HandleReliable(Peer& peer, uint64_t user, const DatagramHeader& header, const uint8_t* payload);
    void HandleAck(Peer& peer, const DatagramHeader& header, int64_t now);
    void DeliverReady(Peer& peer, uint64_t user, uint32_t channel);
    void AdvanceTo(Peer& peer, ReceiveChannel& channel, uint32_t next);
    // Room for grow more bytes held out of order on the channel; refusals are counted and told once.
    bool RoomToBuffer(Peer& peer, uint64_t user, const ReceiveChannel& channel, size_t grow);
    void Deliver(Peer& peer, uint64_t user, uint32_t channel, std::vector<uint8_t> bytes);
    bool QueueFull(const Peer& peer, uint32_t channel) const {
        return queuedBytes[channel] >= kMaxQueuedBytes || peer.receive[channel].queuedBytes >= kMaxQueuedBytesPerUser;
    }
    void OpenSession(Peer& peer, uint64_t user, int64_t now);
    void ResetStreams(Peer& peer);
    void DropHeld(Peer& peer);
    void SendAck(Peer& peer, uint64_t user, const DatagramHeader& data);
    // Seals a written datagram for the link; false when the link has no key.
    bool Seal(Peer& peer, uint64_t user, uint8_t* datagram, size_t size);
    // The key a datagram names, when the link may still open with it; null otherwise.
    SealKey* OpeningKey(Peer& peer, uint32_t number, int64_t now);
    // Sends now, or later through the delay queue as the impairment says.
    void SendImpaired(uint64_t user, const Peer& peer, const uint8_t* datagram, size_t size, bool reliable, int64_t now);
    void SendRaw(uint32_t toAddress, uint16_t toPort, const uint8_t* bytes, size_t size);
    void RunTimers(int64_t now);
    int64_t NextWake(int64_t now);
    void Wake();
    void RaiseEvents();
    Peer* FindPeer(uint64_t user);

    const uint64_t localUser;
    StoreDispatch* const dispatch;
    uint64_t nonce = 0;         // this process's session: larger for a later start
    int socketFd = -1;
    int wakeFd = -1;            // an eventfd the callers write to wake the thread early
    uint16_t port = 0;
    std::thread thread;

    std::mutex lock;            // guards everything below
    bool stopping = false;
    std::map<uint64_t, Peer> peers;              // user -> link state
    std::map<uint64_t, uint64_t> userAtPort;     // the directory, by EndpointKey
    std::array<std::deque<Packet>, kMaxChannels> queues;  // per channel, all senders, in arrival order
    std::array<size_t, kMaxChannels> queuedBytes{};
    std::priority_queue<Delayed, std::vector<Delayed>, std::greater<Delayed>> delayed;
    uint64_t delayedOrder = 0;
    LinkImpairment impairment;                    // every outgoing link
    std::map<uint64_t, LinkImpairment> linkImpairments;  // receiver -> its own
    ImpairmentRandom random;
    int64_t holdTime = int64_t(kDefaultHoldMilliseconds) * 1000000;
    int64_t plannedWake = 0;                      // ns; when the thread will look at its timers next
    int64_t nextResend = INT64_MAX;               // ns; the earliest retransmission due
    std::vector<PendingEvent> events;             // raised outside the lock
    Figures figures;
};
