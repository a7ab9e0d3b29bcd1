/*
 * Carries packets between users over one UDP socket: unreliable ones as single datagrams, reliable
 * ones in fragments that are acknowledged one by one, resent until then and delivered in order per
 * channel. Send normally writes to the socket on the caller's thread; a socket thread receives and
 * runs the timers, and Read empties the queues of delivered packets. A peer needs an address from
 * SetPeer and a key from SetPeerKey, and its packets are delivered once Accept or a first Send
 * opens the session. One mutex guards the shared state; events gathered under it are raised after
 * its release.
 */
#include "platform/store/local/udp_transport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>

#include "platform/store/local/socket_thread.h"

namespace {

constexpr int64_t kMillisecond = 1000000;  // ns
// The bounds on the wait for an acknowledgement: HandleAck clamps its estimate to both, and
// RunTimers caps the growing waits at the upper one.
constexpr int64_t kMinResend = 20 * kMillisecond;
constexpr int64_t kMaxResend = 1000 * kMillisecond;
// The thread looks at its timers at least this often.
constexpr int64_t kMaxSleep = 50 * kMillisecond;
// What a map entry costs beside its value: the tree node's links and key.
constexpr size_t kAssemblyNodeCost = 48;

// Storage that doubles when it must grow, so a packet of many fragments is
// copied a few times only; its cost is known before it is taken.
size_t GrownCapacity(size_t capacity, size_t needed) {
    // With room for 1000, needing 1200 gives 2000 and needing 2500 gives 2500; needing 900 keeps
    // 1000.
    return needed <= capacity ? capacity : std::max(needed, 2 * capacity);
}

// Datagrams read per pass before the timers get their turn.
constexpr int kReadsPerPass = 256;

// Writes oldest, low byte first, over bytes 28 to 31 of a stored datagram, so 0x01020304 goes in
// as 04 03 02 01. The place must match where WriteDatagram puts the field, and the patch comes
// before the datagram is sealed.
void PatchOldest(std::vector<uint8_t>& datagram, uint32_t oldest) {
    for (int i = 0; i < 4; ++i)
        datagram[28 + i] = uint8_t(oldest >> (8 * i));
}

}  // namespace

UdpTransport::UdpTransport(uint64_t localUser, StoreDispatch* dispatch) : localUser(localUser), dispatch(dispatch) {
    // A later start of the same user has a larger nonce: the service tells
    // its processes apart by it, and the peers with the keys it hands out.
    const uint64_t micros = uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(
                                         std::chrono::system_clock::now().time_since_epoch())
                                         .count());
    std::random_device entropy;
    // The low 12 bits are random and the clock sits above them: a start one microsecond later adds
    // 4096, more than the random part's 4095 can undo, so the order follows the clock.
    nonce = (micros << 12) | (entropy() & 0xFFF);
    if (nonce == 0)
        nonce = 1;
}

// The thread works on the members, so it is joined before they are destroyed.
UdpTransport::~UdpTransport() { StopSocketThread(lock, stopping, thread, socketFd, wakeFd); }

// Steady time for the timers, so setting the system's clock neither hurries nor stalls a resend.
// The nonce takes the wall clock instead, because it is compared across processes.
int64_t UdpTransport::Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// True at once when already open. Port 0 lets the system choose a free one, which getsockname
// reads back. On failure both descriptors go back to -1, so Open can be tried again and Send keeps
// refusing.
bool UdpTransport::Open(uint32_t bindAddress) {
    if (socketFd >= 0)
        return true;
    socketFd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    wakeFd = OpenWakeEvent();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = bindAddress != 0 ? bindAddress : htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (socketFd < 0 || wakeFd < 0 || bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(socketFd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::fprintf(stderr, "store: no UDP socket: %s\n", std::strerror(errno));
        if (socketFd >= 0)
            close(socketFd);
        if (wakeFd >= 0)
            close(wakeFd);
        socketFd = wakeFd = -1;
        return false;
    }
    // Bursts of fragments from several peers must not overflow a small default buffer.
    const int buffer = 4 * 1024 * 1024;
    // The results are not checked: a smaller buffer only means more dropped datagrams, which
    // reliable traffic makes good by resending.
    setsockopt(socketFd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    setsockopt(socketFd, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    port = ntohs(address.sin_port);
    // Started last, since Run reads both descriptors without the lock.
    thread = std::thread([this] { Run(); });
    return true;
}

// ---------------------------------------------------------------- directory

void UdpTransport::SetPeer(uint64_t user, uint16_t peerPort) {
    SetPeer(user, htonl(INADDR_LOOPBACK), peerPort);
}

// Keeps peers and userAtPort in step, with one user for each address and port. If user 1's port is
// now given to user 2, user 1's port becomes 0, which FindPeer treats as unknown, while its key
// and streams stay for a later address. The 0 also keeps user 1's next SetPeer from erasing the
// entry that is now user 2's.
void UdpTransport::SetPeer(uint64_t user, uint32_t peerAddress, uint16_t peerPort) {
    if (user == 0 || user == localUser || peerPort == 0 || peerAddress == 0)
        return;
    std::lock_guard<std::mutex> guard(lock);
    Peer& peer = peers[user];
    if (peer.port != 0)
        userAtPort.erase(EndpointKey(peer.address, peer.port));
    auto taken = userAtPort.find(EndpointKey(peerAddress, peerPort));
    if (taken != userAtPort.end() && taken->second != user)
        peers[taken->second].port = 0;
    peer.address = peerAddress;
    peer.port = peerPort;
    userAtPort[EndpointKey(peerAddress, peerPort)] = user;
}

// Goes out unsealed, but from the same socket as the peers' traffic, so the service sees the port
// that peers reach.
void UdpTransport::SendToService(uint32_t address, uint16_t toPort, const std::vector<uint8_t>& bytes) {
    std::lock_guard<std::mutex> guard(lock);
    if (socketFd >= 0)
        SendRaw(address, toPort, bytes.data(), bytes.size());
}

bool UdpTransport::HasPeerPort(uint64_t user) {
    std::lock_guard<std::mutex> guard(lock);
    auto found = peers.find(user);
    return found != peers.end() && found->second.port != 0;
}

// May run before SetPeer, as it makes the entry itself. The same key told again changes nothing;
// otherwise it would be retired and its counter would start over. A new key within the session
// keeps the streams and lets the old key open late datagrams for a while; a new session drops
// both.
void UdpTransport::SetPeerKey(uint64_t user, uint64_t session, uint32_t number, const LinkKey& key) {
    if (user == 0 || user == localUser)
        return;
    std::lock_guard<std::mutex> guard(lock);
    Peer& peer = peers[user];
    if (peer.current.present && peer.current.number == number && peer.current.key == key &&
        peer.session == session)
        return;
    if (peer.session != 0 && peer.session != session) {
        // Another process of the user: its streams start anew and it is asked for again.
        ResetStreams(peer);
        DropHeld(peer);
        peer.accepted = false;
        peer.requested = false;
        peer.previous = SealKey();
    } else if (peer.current.present) {
        peer.previous = peer.current;
        peer.previous.retiredAt = Now();
    }
    peer.session = session;
    peer.current = SealKey();
    peer.current.key = key;
    peer.current.number = number;
    peer.current.present = true;
}

// False without a current key. Each call uses up one counter, so a datagram is sealed anew for
// each sending. Both ends work out the direction flag alike: from user 3 to user 9 it is 3 < 9,
// true, here and in Handle, and false the other way, which tells the two directions of one key
// apart.
bool UdpTransport::Seal(Peer& peer, uint64_t user, uint8_t* datagram, size_t size) {
    if (!peer.current.present)
        return false;
    SealDatagram(peer.current.key, peer.current.number, peer.current.sent++, localUser < user, datagram, size);
    return true;
}

// Picks the key by the number in the header. After a change, datagrams sealed with the old key may
// still be under way, so previous opens them until kKeyOverlapMilliseconds after it was retired;
// sealing uses current alone.
UdpTransport::SealKey* UdpTransport::OpeningKey(Peer& peer, uint32_t number, int64_t now) {
    if (peer.current.present && peer.current.number == number)
        return &peer.current;
    if (peer.previous.present && peer.previous.number == number &&
        now - peer.previous.retiredAt < int64_t(kKeyOverlapMilliseconds) * kMillisecond)
        return &peer.previous;
    return nullptr;
}

// Packets already queued stay readable, and Read copes with their sender being gone.
void UdpTransport::RemovePeer(uint64_t user) {
    std::lock_guard<std::mutex> guard(lock);
    auto found = peers.find(user);
    if (found == peers.end())
        return;
    if (found->second.port != 0)
        userAtPort.erase(EndpointKey(found->second.address, found->second.port));
    peers.erase(found);
}

// Call it with the lock held and use the pointer no longer than that. A peer without a port counts
// as unknown.
UdpTransport::Peer* UdpTransport::FindPeer(uint64_t user) {
    auto found = peers.find(user);
    return found == peers.end() || found->second.port == 0 ? nullptr : &found->second;
}

// ---------------------------------------------------------------- sending

bool UdpTransport::Send(uint64_t user, const void* bytes, uint32_t size, StoreSendType type, int32_t channel) {
    const bool reliable = type == StoreSendType::Reliable;
    // An unreliable packet must fit one fragment, since only reliable ones are split and put
    // together again.
    if (!bytes || size == 0 || channel < 0 || uint32_t(channel) >= kMaxChannels ||
        size > (reliable ? kMaxReliablePacket : kMaxFragmentPayload))
        return false;
    {
        std::lock_guard<std::mutex> guard(lock);
        Peer* peer = FindPeer(user);
        if (socketFd < 0 || !peer || !peer->current.present)
            return false;
        // A peer that acknowledges nothing (gone, or stuck) must not make the
        // sender keep ever more: the caller hears of it and the online layer
        // drops that player in time.
        if (reliable && peer->unackedBytes + size > kMaxUnackedBytes) {
            figures.overflow++;
            return false;
        }
        const int64_t now = Now();
        // Sending to a user also accepts that user: what was held is handled now, before the new
        // packet goes out.
        OpenSession(*peer, user, now);
        DatagramHeader header;
        header.kind = reliable ? DatagramKind::Reliable : DatagramKind::Unreliable;
        header.sender = localUser;
        header.channel = uint32_t(channel);
        const uint8_t* data = static_cast<const uint8_t*>(bytes);
        if (reliable) {
            header.sequence = peer->nextSend[channel]++;
            // The new packet is not in unacked yet. lower_bound may land on a later channel, hence
            // the check of the top bits. With 5 and 7 unacknowledged, packet 8 carries oldest 5;
            // with nothing waiting it carries 8. The receiver stops waiting for packets below
            // oldest.
            auto oldest = peer->unacked.lower_bound(UnackedKey(uint32_t(channel), 0, 0));
            header.oldest = oldest != peer->unacked.end() && oldest->first >> 48 == uint64_t(channel)
                                ? uint32_t(oldest->first >> 16)
                                : header.sequence;
            // Rounded up: exactly kMaxFragmentPayload bytes make one fragment, and one byte more
            // makes two, the second holding just that byte.
            header.fragmentCount = uint16_t((size + kMaxFragmentPayload - 1) / kMaxFragmentPayload);
        }
        for (uint16_t index = 0; index < header.fragmentCount; ++index) {
            const size_t at = size_t(index) * kMaxFragmentPayload;
            header.fragmentIndex = index;
            header.payloadLength = uint16_t(std::min<size_t>(kMaxFragmentPayload, size - at));
            // On the stack: an unimpaired unreliable packet costs no allocation.
            uint8_t datagram[kMaxDatagramSize];
            const size_t length = WriteDatagram(header, data + at, datagram);
            if (reliable) {
                // Kept unsealed, because RunTimers patches its oldest field and seals it with the
                // key and counter current at the resend. unackedBytes grows by the datagram's
                // size, the same amount HandleAck takes off.
                Unacked& entry = peer->unacked[UnackedKey(header.channel, header.sequence, index)];
                entry.datagram.assign(datagram, datagram + length);
                peer->unackedBytes += length;
                entry.sentAt = now;
                entry.resendAt = now + peer->resendAfter;
                // The thread is not woken for this: it looks again within kMaxSleep and then sees
                // the new time.
                nextResend = std::min(nextResend, entry.resendAt);
            }
            figures.sent++;
            Seal(*peer, user, datagram, length);
            SendImpaired(user, *peer, datagram, length, reliable, now);
        }
    }
    // Placed after the block because RaiseEvents takes the lock itself.
    RaiseEvents();
    return true;
}

// Called with the lock held. An impairment set for this receiver replaces the general one
// entirely. firstLoss applies to first sendings only, as resends do not pass through here. Each
// copy of a duplicated datagram draws its own delay, so the two can arrive apart.
void UdpTransport::SendImpaired(uint64_t user, const Peer& peer, const uint8_t* datagram, size_t size, bool reliable,
                                int64_t now) {
    auto own = linkImpairments.find(user);
    const LinkImpairment& link = own != linkImpairments.end() ? own->second : impairment;
    if (!link.Any()) {
        SendRaw(peer.address, peer.port, datagram, size);
        return;
    }
    if (random.Percent(link.loss) || (reliable && random.Percent(link.firstLoss))) {
        figures.lost++;
        return;
    }
    const int copies = random.Percent(link.duplicate) ? 2 : 1;
    if (copies == 2)
        figures.duplicated++;
    for (int copy = 0; copy < copies; ++copy) {
        int64_t wait = int64_t(link.delay + random.UpTo(link.jitter)) * kMillisecond;
        // Held back long enough for the datagrams sent after it to pass it.
        if (random.Percent(link.reorder)) {
            // With a jitter of 30 this adds 60 ms and a draw of UpTo(10); with no jitter it still
            // adds 10 ms and the draw.
            wait += int64_t(std::max<uint32_t>(10, 2 * link.jitter) + random.UpTo(10)) * kMillisecond;
            figures.reordered++;
        }
        if (wait == 0) {
            SendRaw(peer.address, peer.port, datagram, size);
            continue;
        }
        if (delayed.size() >= kMaxDelayedDatagrams) {
            figures.overflow++;
            continue;
        }
        figures.delayed++;
        const int64_t due = now + wait;
        delayed.push({due, delayedOrder++, peer.address, peer.port, std::vector<uint8_t>(datagram, datagram + size)});
        // The sleeping thread planned its wake without this datagram. One due later than that wake
        // is found when the thread plans again.
        if (due < plannedWake)
            Wake();
    }
}

void UdpTransport::SendRaw(uint32_t toAddress, uint16_t toPort, const uint8_t* bytes, size_t size) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = toAddress;
    address.sin_port = htons(toPort);
    // A full socket buffer drops the datagram like the network would: reliable
    // data comes again, unreliable data was allowed to get lost.
    sendto(socketFd, bytes, size, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&address), sizeof address);
}

// Acknowledges one fragment by echoing its channel, sequence and index, which make up the key
// HandleAck looks for. An acknowledgement is not kept or resent: if it gets lost, the fragment
// comes again and is answered again.
void UdpTransport::SendAck(Peer& peer, uint64_t user, const DatagramHeader& data) {
    DatagramHeader ack;
    ack.kind = DatagramKind::Ack;
    ack.sender = localUser;
    ack.channel = data.channel;
    ack.sequence = data.sequence;
    ack.fragmentIndex = data.fragmentIndex;
    ack.fragmentCount = data.fragmentCount;
    uint8_t datagram[kDatagramHeaderSize + kDatagramTrailerSize];
    const size_t size = WriteDatagram(ack, nullptr, datagram);
    if (Seal(peer, user, datagram, size))
        SendRaw(peer.address, peer.port, datagram, size);
}

// ---------------------------------------------------------------- sessions

void UdpTransport::OpenSession(Peer& peer, uint64_t user, int64_t now) {
    if (peer.accepted)
        return;
    // Set before the replay, or HandleData would hold the datagrams again. They were stored
    // already opened, so they are parsed but not unsealed a second time, and reliable ones are
    // acknowledged only now.
    peer.accepted = true;
    peer.requested = false;
    std::deque<Held> held;
    held.swap(peer.held);
    peer.heldBytes = 0;
    for (const Held& datagram : held) {
        DatagramHeader header;
        if (ParseDatagram(datagram.datagram.data(), datagram.datagram.size(), header) == DatagramFault::Ok)
            HandleData(peer, user, header, datagram.datagram.data() + kDatagramHeaderSize, datagram.datagram.data(),
                       datagram.datagram.size(), now);
    }
}

void UdpTransport::DropHeld(Peer& peer) {
    peer.held.clear();
    peer.heldBytes = 0;
}

// For a user whose process has changed: the new one counts each channel from 0, so both directions
// must as well. CloseSession keeps the numbers instead, because there the same process goes on
// counting. Packets already queued for Read stay.
void UdpTransport::ResetStreams(Peer& peer) {
    peer.nextSend.fill(0);
    peer.unacked.clear();
    peer.unackedBytes = 0;
    for (ReceiveChannel& channel : peer.receive) {
        channel.next = 0;
        channel.pending.clear();
        channel.bufferedBytes = 0;
    }
    peer.bufferedBytes = 0;
}

// False while the peer has no known port, since acknowledgements would have nowhere to go.
bool UdpTransport::Accept(uint64_t user) {
    {
        std::lock_guard<std::mutex> guard(lock);
        Peer* peer = FindPeer(user);
        if (!peer)
            return false;
        OpenSession(*peer, user, Now());
    }
    RaiseEvents();
    return true;
}

// Forgets the user's data in both directions but keeps nextSend and each channel's next, so the
// numbering goes on if the session opens again. With 5 and 6 given up, the next packet is 7 with
// oldest 7, and the receiver skips from 5 to 7. A later datagram from this user is held and asks
// for acceptance anew.
bool UdpTransport::CloseSession(uint64_t user) {
    std::lock_guard<std::mutex> guard(lock);
    auto found = peers.find(user);
    if (found == peers.end())
        return false;
    Peer& peer = found->second;
    peer.accepted = false;
    peer.requested = false;
    DropHeld(peer);
    // Nothing more is retransmitted; the oldest field of later packets tells
    // the other side not to wait for what was given up.
    peer.unacked.clear();
    peer.unackedBytes = 0;
    for (ReceiveChannel& channel : peer.receive) {
        channel.pending.clear();
        channel.bufferedBytes = 0;
        channel.queuedBytes = 0;
    }
    peer.bufferedBytes = 0;
    for (uint32_t channel = 0; channel < kMaxChannels; ++channel) {
        auto& queue = queues[channel];
        for (auto it = queue.begin(); it != queue.end();) {
            if (it->sender == user) {
                // queuedBytes is the sum over the channel's queue, so each erased packet is taken
                // off.
                queuedBytes[channel] -= it->bytes.size();
                it = queue.erase(it);
            } else {
                ++it;
            }
        }
    }
    return true;
}

// ---------------------------------------------------------------- receiving

void UdpTransport::Inject(uint16_t fromPort, const void* bytes, size_t size) {
    {
        std::lock_guard<std::mutex> guard(lock);
        // From here on it is treated like a datagram read from the socket, as if sent from that
        // loopback port.
        Handle(htonl(INADDR_LOOPBACK), fromPort, static_cast<const uint8_t*>(bytes), size, Now());
    }
    RaiseEvents();
}

// Runs under the lock. The checks go from form to address, then key and counter, and last the
// seal. A malformed datagram counts as damaged and the other refusals as strangers; a refused one
// gets no answer.
void UdpTransport::Handle(uint32_t fromAddress, uint16_t fromPort, const uint8_t* bytes, size_t size, int64_t now) {
    DatagramHeader header;
    if (ParseDatagram(bytes, size, header) != DatagramFault::Ok) {
        figures.damaged++;
        return;
    }
    auto at = userAtPort.find(EndpointKey(fromAddress, fromPort));
    if (at == userAtPort.end() || at->second != header.sender) {
        figures.strangers++;
        return;
    }
    Peer& peer = peers[header.sender];
    // Nothing beyond the header is read before the seal holds. A key of an
    // earlier process of either side is gone, so its datagrams end here too.
    SealKey* key = OpeningKey(peer, header.key, now);
    if (!key || !key->taken.Fresh(header.counter)) {
        figures.strangers++;
        return;
    }
    uint8_t opened[kMaxDatagramSize];
    // Opening works in place, and the received bytes are const.
    std::memcpy(opened, bytes, size);
    if (!OpenDatagram(key->key, header.sender < localUser, opened, size)) {
        figures.strangers++;
        return;
    }
    // Only after the seal has held: a datagram that fails to open must not use up a counter that a
    // real one still needs.
    key->taken.Take(header.counter);
    if (header.kind == DatagramKind::Ack) {
        HandleAck(peer, header, now);
        return;
    }
    HandleData(peer, header.sender, header, opened + kDatagramHeaderSize, opened, size, now);
}

void UdpTransport::HandleData(Peer& peer, uint64_t user, const DatagramHeader& header, const uint8_t* payload,
                              const uint8_t* datagram, size_t size, int64_t now) {
    // Before acceptance nothing is acknowledged, so the sender keeps resending. Datagrams wait in
    // held up to kMaxHeldBytes, and the first raises a single request. requestedAt starts the hold
    // time after which RunTimers drops them and reports a failure.
    if (!peer.accepted) {
        if (header.kind == DatagramKind::Reliable)
            for (const Held& held : peer.held)
                if (held.datagram.size() == size && std::equal(datagram, datagram + size, held.datagram.begin()))
                    return;  // a retransmission of what waits already
        if (peer.heldBytes + size > kMaxHeldBytes) {
            figures.overflow++;
            return;
        }
        peer.held.push_back({std::vector<uint8_t>(datagram, datagram + size)});
        peer.heldBytes += size;
        if (!peer.requested) {
            peer.requested = true;
            peer.requestedAt = now;
            events.push_back({Event::Request, user});
        }
        return;
    }
    // Unreliable packets skip ordering and acknowledgement. When the reader is behind, the new
    // packet is dropped and the queued ones stay.
    if (header.kind == DatagramKind::Unreliable) {
        if (QueueFull(peer, header.channel)) {
            figures.overflow++;
            return;
        }
        Deliver(peer, user, header.channel, std::vector<uint8_t>(payload, payload + header.payloadLength));
        return;
    }
    HandleReliable(peer, user, header, payload);
}

// The bufferedBytes of channel and peer sum held over the pending packets, except for the one at
// next. That one is exempt from the bound, so a full buffer cannot keep out the very packet that
// would empty it.
void UdpTransport::HandleReliable(Peer& peer, uint64_t user, const DatagramHeader& header, const uint8_t* payload) {
    ReceiveChannel& channel = peer.receive[header.channel];
    if (header.oldest > channel.next) {
        // The sender gave up what lies before oldest (its session was closed).
        for (auto it = channel.pending.begin(); it != channel.pending.end() && it->first < header.oldest;) {
            // The packet at next is not in the totals, so nothing is taken off for it.
            if (it->first != channel.next) {
                channel.bufferedBytes -= std::min(channel.bufferedBytes, it->second.held);
                peer.bufferedBytes -= std::min(peer.bufferedBytes, it->second.held);
            }
            it = channel.pending.erase(it);
        }
        AdvanceTo(peer, channel, header.oldest);
        DeliverReady(peer, user, header.channel);
    }
    if (header.sequence < channel.next) {
        SendAck(peer, user, header);  // our acknowledgement was lost
        return;
    }
    // Sequences below next have returned above, so the unsigned difference cannot wrap. With next
    // at 10, sequence 10 + kReceiveWindow is the first one refused.
    if (header.sequence - channel.next >= kReceiveWindow || QueueFull(peer, header.channel)) {
        // Not acknowledged: the sender tries again once there is room.
        figures.overflow++;
        return;
    }
    const bool next = header.sequence == channel.next;
    auto found = channel.pending.find(header.sequence);
    // Fragments of one packet must agree on how many there are.
    if (found != channel.pending.end() && found->second.count != header.fragmentCount) {
        figures.damaged++;
        return;
    }
    if (found != channel.pending.end() && found->second.Has(header.fragmentIndex)) {
        SendAck(peer, user, header);
        return;
    }
    // What holding the fragment would cost, before anything is taken: a
    // refused fragment is not acknowledged, so its sender brings it again.
    Assembly fresh;
    // A packet's first fragment is measured against an empty assembly, which enters the map only
    // if the fragment is taken.
    const Assembly& before = found != channel.pending.end() ? found->second : fresh;
    const size_t bytesCapacity = GrownCapacity(before.bytes.capacity(), before.bytes.size() + header.payloadLength);
    const size_t fragmentsCapacity = GrownCapacity(before.fragments.capacity(), before.fragments.size() + 1);
    const size_t cost = sizeof(Assembly) + kAssemblyNodeCost + bytesCapacity + fragmentsCapacity * sizeof(Fragment);
    // Only the growth is asked for, as before.held is in the totals already.
    if (!next && !RoomToBuffer(peer, user, channel, cost - before.held))
        return;
    if (found == channel.pending.end()) {
        fresh.count = header.fragmentCount;
        found = channel.pending.emplace(header.sequence, std::move(fresh)).first;
    }
    Assembly& assembly = found->second;
    // Reserved to the capacities just priced, so the two appends below do not grow the storage
    // further.
    assembly.bytes.reserve(bytesCapacity);
    assembly.fragments.reserve(fragmentsCapacity);
    // The offset is the size before the bytes are appended. Take finds each length from the next
    // offset, so this must come before the insert.
    assembly.fragments.push_back({header.fragmentIndex, uint32_t(assembly.bytes.size())});
    assembly.bytes.insert(assembly.bytes.end(), payload, payload + header.payloadLength);
    assembly.size += header.payloadLength;
    // Measured from the real capacities, since reserve may give more than was asked.
    const size_t held = assembly.Cost();
    if (!next) {
        channel.bufferedBytes += held - assembly.held;
        peer.bufferedBytes += held - assembly.held;
    }
    assembly.held = held;
    // Acknowledged only once stored, because the sender then lets go of its copy.
    SendAck(peer, user, header);
    if (next)
        DeliverReady(peer, user, header.channel);
}

// The overflow is counted at each refusal, while overBoundTold keeps the message from being
// repeated for the peer.
bool UdpTransport::RoomToBuffer(Peer& peer, uint64_t user, const ReceiveChannel& channel, size_t grow) {
    if (peer.bufferedBytes + grow <= kMaxBufferedBytes && channel.bufferedBytes + grow <= kMaxChannelBufferedBytes)
        return true;
    figures.overflow++;
    if (!peer.overBoundTold) {
        peer.overBoundTold = true;
        std::fprintf(stderr, "store: user %llu sends more out-of-order fragments than are held; the rest wait\n",
                     (unsigned long long)user);
    }
    return false;
}

bool UdpTransport::Assembly::Has(uint16_t index) const {
    for (const Fragment& fragment : fragments)
        if (fragment.index == index)
            return true;
    return false;
}

size_t UdpTransport::Assembly::Cost() const {
    return sizeof(Assembly) + kAssemblyNodeCost + bytes.capacity() + fragments.capacity() * sizeof(Fragment);
}

// Puts the packet together; needs each index present exactly once. Fragments lie in arrival order,
// and if that was 0, 1, 2 the buffer is handed over without a copy. For arrival 0, 2, 1, fragment
// 2's length is fragment 1's offset minus its own, and its bytes go to 2 * kMaxFragmentPayload.
// The assembly is spent afterwards.
std::vector<uint8_t> UdpTransport::Assembly::Take() {
    bool inOrder = true;
    for (size_t i = 0; i < fragments.size(); ++i)
        inOrder = inOrder && fragments[i].index == i;
    if (inOrder)
        return std::move(bytes);
    std::vector<uint8_t> packet(size);
    for (size_t i = 0; i < fragments.size(); ++i) {
        const size_t length = (i + 1 < fragments.size() ? fragments[i + 1].offset : bytes.size()) - fragments[i].offset;
        std::memcpy(packet.data() + size_t(fragments[i].index) * kMaxFragmentPayload,
                    bytes.data() + fragments[i].offset, length);
    }
    return packet;
}

// Delivers the run of complete packets starting at next: with 5 and 6 complete and 7 partial, 5
// and 6 go out and next becomes 7. The queue's bound is not checked here, because these packets
// are acknowledged and their sender no longer has them.
void UdpTransport::DeliverReady(Peer& peer, uint64_t user, uint32_t channelIndex) {
    ReceiveChannel& channel = peer.receive[channelIndex];
    for (;;) {
        auto found = channel.pending.find(channel.next);
        if (found == channel.pending.end() || !found->second.Complete())
            return;
        std::vector<uint8_t> bytes = found->second.Take();
        channel.pending.erase(found);
        AdvanceTo(peer, channel, channel.next + 1);
        Deliver(peer, user, channelIndex, std::move(bytes));
    }
}

// Outside a reset, next must change through here, or the packet that becomes next would stay in
// the buffered totals.
void UdpTransport::AdvanceTo(Peer& peer, ReceiveChannel& channel, uint32_t next) {
    channel.next = next;
    // The next packet's bytes no longer count against the out-of-order bound.
    auto found = channel.pending.find(next);
    if (found != channel.pending.end()) {
        channel.bufferedBytes -= std::min(channel.bufferedBytes, found->second.held);
        peer.bufferedBytes -= std::min(peer.bufferedBytes, found->second.held);
    }
}

// The bytes count twice, for the channel as a whole and for this peer's share of it; Read takes
// both off.
void UdpTransport::Deliver(Peer& peer, uint64_t user, uint32_t channel, std::vector<uint8_t> bytes) {
    queuedBytes[channel] += bytes.size();
    peer.receive[channel].queuedBytes += bytes.size();
    queues[channel].push_back({user, std::move(bytes)});
    figures.delivered++;
}

void UdpTransport::HandleAck(Peer& peer, const DatagramHeader& header, int64_t now) {
    // Finding nothing is normal: the acknowledgement is a repeat, or its data was given up by
    // CloseSession.
    auto found = peer.unacked.find(UnackedKey(header.channel, header.sequence, header.fragmentIndex));
    if (found == peer.unacked.end())
        return;
    // After a resend it is unclear which sending was acknowledged, so only first tries are timed.
    // A first sample of 40 ms gives a resend wait of 2 * 40 + 10 = 90 ms; a second of 80 ms
    // smooths to (280 + 80) / 8 = 45 and gives 100 ms. A round trip of 1 ms would give 12, raised
    // to kMinResend.
    if (found->second.tries == 0) {
        const int64_t sample = now - found->second.sentAt;
        peer.smoothedRtt = peer.smoothedRtt == 0 ? sample : (7 * peer.smoothedRtt + sample) / 8;
        peer.resendAfter = std::clamp(2 * peer.smoothedRtt + 10 * kMillisecond, kMinResend, kMaxResend);
    }
    peer.unackedBytes -= std::min(peer.unackedBytes, found->second.datagram.size());
    peer.unacked.erase(found);
}

// ---------------------------------------------------------------- reading

bool UdpTransport::IsAvailable(uint32_t* size, int32_t channel) {
    if (size)
        *size = 0;
    if (channel < 0 || uint32_t(channel) >= kMaxChannels)
        return false;
    std::lock_guard<std::mutex> guard(lock);
    const auto& queue = queues[channel];
    if (queue.empty())
        return false;
    if (size)
        *size = uint32_t(queue.front().bytes.size());
    return true;
}

bool UdpTransport::Read(void* buffer, uint32_t capacity, uint32_t* size, uint64_t* sender, int32_t channel) {
    if (size)
        *size = 0;
    if (sender)
        *sender = 0;
    if (channel < 0 || uint32_t(channel) >= kMaxChannels)
        return false;
    std::lock_guard<std::mutex> guard(lock);
    auto& queue = queues[channel];
    if (queue.empty())
        return false;
    const Packet& packet = queue.front();
    // The packet is removed however much fits: with a capacity of 64, a packet of 100 bytes gives
    // its first 64, size says 64 and the rest is gone. IsAvailable tells the full size beforehand.
    // A null buffer copies nothing.
    const uint32_t n = std::min<uint32_t>(buffer ? capacity : 0, uint32_t(packet.bytes.size()));
    if (n > 0)
        std::memcpy(buffer, packet.bytes.data(), n);
    if (size)
        *size = n;
    if (sender)
        *sender = packet.sender;
    queuedBytes[channel] -= packet.bytes.size();
    // The sender may have been removed since, or removed and added again with a new count, so the
    // subtraction stops at 0.
    auto from = peers.find(packet.sender);
    if (from != peers.end()) {
        size_t& own = from->second.receive[channel].queuedBytes;
        own -= std::min(own, packet.bytes.size());
    }
    queue.pop_front();
    return true;
}

// ---------------------------------------------------------------- the thread

void UdpTransport::Wake() { WakeSocketThread(wakeFd); }

// Call it without the lock. The list is swapped out whole, so when callers and the socket thread
// meet here no event is raised twice. Without a dispatch the events are dropped.
void UdpTransport::RaiseEvents() {
    std::vector<PendingEvent> raised;
    {
        std::lock_guard<std::mutex> guard(lock);
        raised.swap(events);
    }
    if (!dispatch)
        return;
    // Outside the lock: a listener that accepts inside Pump takes it again.
    for (const PendingEvent& event : raised) {
        if (event.kind == Event::Request)
            dispatch->QueueEvent(StoreSessionRequest{event.user});
        else
            dispatch->QueueEvent(StoreSessionFailure{event.user, 1});
    }
}

// Runs under the lock: sends delayed datagrams that are due, fails requests not accepted within
// holdTime, then resends. The last step walks all unacknowledged data, so nextResend skips it
// until something can be due.
void UdpTransport::RunTimers(int64_t now) {
    while (!delayed.empty() && delayed.top().due <= now) {
        const Delayed& due = delayed.top();
        SendRaw(due.address, due.port, due.datagram.data(), due.datagram.size());
        delayed.pop();
    }
    for (auto& [user, peer] : peers) {
        if (peer.requested && now - peer.requestedAt >= holdTime) {
            DropHeld(peer);
            peer.requested = false;
            figures.sessionFailures++;
            events.push_back({Event::Failure, user});
        }
    }
    if (now < nextResend)
        return;
    // Worked out anew from the entries below. It can be too early, as HandleAck leaves it alone
    // when the earliest entry goes; such a pass resends nothing and only corrects it.
    nextResend = INT64_MAX;
    for (auto& [user, peer] : peers) {
        uint32_t oldestChannel = kMaxChannels;
        uint32_t oldest = 0;
        for (auto& [key, entry] : peer.unacked) {
            const uint32_t channel = uint32_t(key >> 48);
            // The key orders entries by channel, then sequence, so the first one seen of a channel
            // holds its oldest. kMaxChannels is no valid channel, which makes the very first entry
            // count as a change.
            if (channel != oldestChannel) {
                oldestChannel = channel;
                oldest = uint32_t(key >> 16);
            }
            if (entry.resendAt <= now) {
                // Never impaired, so reliable traffic gets through whatever the hooks do.
                PatchOldest(entry.datagram, oldest);
                uint8_t datagram[kMaxDatagramSize];
                // Sealed in a copy, so the stored datagram stays unsealed for the next resend.
                std::memcpy(datagram, entry.datagram.data(), entry.datagram.size());
                Seal(peer, user, datagram, entry.datagram.size());
                SendRaw(peer.address, peer.port, datagram, entry.datagram.size());
                figures.retransmitted++;
                entry.tries++;
                // tries has been raised already, so the first resend is followed by twice
                // resendAfter: from 20 ms the waits are 40, 80, 160, 320 and then 640 each time.
                entry.resendAt = now + std::min(kMaxResend, peer.resendAfter << std::min<uint32_t>(entry.tries, 5));
            }
            nextResend = std::min(nextResend, entry.resendAt);
        }
    }
}

// The earliest of the times RunTimers acts on, at most kMaxSleep away. It may lie in the past,
// which Run turns into no wait.
int64_t UdpTransport::NextWake(int64_t now) {
    int64_t wake = std::min(now + kMaxSleep, nextResend);
    if (!delayed.empty())
        wake = std::min(wake, delayed.top().due);
    for (const auto& [user, peer] : peers)
        if (peer.requested)
            wake = std::min(wake, peer.requestedAt + holdTime);
    return wake;
}

// The lock is held for planning and for each single datagram but not during poll, so callers get
// their turn in between. StopSocketThread ends the loop by setting stopping and waking the poll.
void UdpTransport::Run() {
    // Larger than a UDP payload over IPv4 can be, so recvfrom cuts nothing short and ParseDatagram
    // gets the true size.
    std::vector<uint8_t> buffer(65536);
    for (;;) {
        int64_t wait = 0;
        {
            std::lock_guard<std::mutex> guard(lock);
            if (stopping)
                return;
            const int64_t now = Now();
            RunTimers(now);
            plannedWake = NextWake(now);
            wait = std::max<int64_t>(0, plannedWake - now);
        }
        RaiseEvents();
        // In the poll's whole milliseconds, a wait of 1.2 ms becomes 2 and 0 stays 0.
        pollfd fds[2] = {{socketFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        // Rounded up, so the thread does not spin before a timer is due.
        poll(fds, 2, int((wait + kMillisecond - 1) / kMillisecond));
        if (fds[1].revents & POLLIN) {
            // Reading sets the eventfd back to zero; left unread, it would make each later poll
            // return at once.
            uint64_t count = 0;
            [[maybe_unused]] const ssize_t got = read(wakeFd, &count, sizeof count);
        }
        // Datagrams left after a full pass make the next poll return at once, so they wait only
        // for the timers.
        for (int i = 0; i < kReadsPerPass; ++i) {
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const ssize_t got = recvfrom(socketFd, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                         reinterpret_cast<sockaddr*>(&from), &length);
            if (got < 0)
                break;
            std::lock_guard<std::mutex> guard(lock);
            // The directory pairs each user with one address and port; any other sender is a stranger there.
            if (from.sin_family != AF_INET) {
                figures.strangers++;
                continue;
            }
            Handle(from.sin_addr.s_addr, ntohs(from.sin_port), buffer.data(), size_t(got), Now());
        }
        RaiseEvents();
    }
}

// ---------------------------------------------------------------- test hooks

bool UdpTransport::SealAsSent(uint64_t user, uint8_t* datagram, size_t size) {
    // Takes its counter from the same key as Send does, so mixing it with real traffic repeats
    // none. A size too short for header and trailer is refused.
    std::lock_guard<std::mutex> guard(lock);
    auto found = peers.find(user);
    return found != peers.end() && size >= kDatagramHeaderSize + kDatagramTrailerSize &&
           Seal(found->second, user, datagram, size);
}

void UdpTransport::SetImpairment(const LinkImpairment& value) {
    std::lock_guard<std::mutex> guard(lock);
    impairment = value;
}

void UdpTransport::SetLinkImpairment(uint64_t receiver, const LinkImpairment& value) {
    std::lock_guard<std::mutex> guard(lock);
    // An entry without any impairment counts too: it shields this receiver from the general one.
    linkImpairments[receiver] = value;
}

void UdpTransport::SeedImpairment(uint64_t seed) {
    std::lock_guard<std::mutex> guard(lock);
    random.Seed(seed);
}

void UdpTransport::SetHoldMilliseconds(uint32_t ms) {
    {
        std::lock_guard<std::mutex> guard(lock);
        holdTime = int64_t(ms) * kMillisecond;
    }
    // Woken so that the thread plans with the new hold time now and not at its next regular wake.
    Wake();
}

UdpTransport::Figures UdpTransport::GetFigures() {
    std::lock_guard<std::mutex> guard(lock);
    return figures;
}

// User 0 sums over the whole directory. The packet at next is included, which bufferedBytes leaves
// out, so the result can exceed the bounds on that.
size_t UdpTransport::AssemblyBytes(uint64_t user) {
    std::lock_guard<std::mutex> guard(lock);
    size_t bytes = 0;
    for (const auto& [id, peer] : peers)
        for (const ReceiveChannel& channel : peer.receive)
            for (const auto& [sequence, assembly] : channel.pending)
                bytes += user == 0 || user == id ? assembly.Cost() : 0;
    return bytes;
}

// Counts fragments and not packets: a packet of three fragments counts three until they are
// acknowledged.
size_t UdpTransport::UnacknowledgedCount() {
    std::lock_guard<std::mutex> guard(lock);
    size_t count = 0;
    for (const auto& [user, peer] : peers)
        count += peer.unacked.size();
    return count;
}

// 0 also stands for a thread that is not running or a clock that cannot be read.
int64_t UdpTransport::ThreadCpuNanoseconds() {
    clockid_t clock = 0;
    timespec used{};
    if (!thread.joinable() || pthread_getcpuclockid(thread.native_handle(), &clock) != 0 ||
        clock_gettime(clock, &used) != 0)
        return 0;
    return int64_t(used.tv_sec) * 1000000000 + used.tv_nsec;
}
