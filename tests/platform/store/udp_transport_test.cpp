// Label: threads (the transport's receiving thread); ThreadSanitizer runs these tests.
#include "platform/store/local/udp_transport.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/udp_peers.h"

namespace {

// One packet as Read returned it, with the user it came from.
struct Received {
    uint64_t sender;
    std::string bytes;
};

// Everything waiting on a channel, in queue order.
std::vector<Received> ReadAll(UdpTransport& transport, int32_t channel) {
    std::vector<Received> all;
    uint32_t size = 0;
    // IsAvailable gives the size of the next packet, so the buffer fits exactly and Read cuts
    // nothing off.
    while (transport.IsAvailable(&size, channel)) {
        std::string bytes(size, '\0');
        uint32_t got = 0;
        uint64_t sender = 0;
        // EXPECT and not ASSERT, because GoogleTest's ASSERT macros cannot be used in a function
        // that returns a value.
        EXPECT_TRUE(transport.Read(bytes.data(), size, &got, &sender, channel));
        EXPECT_EQ(got, size);
        all.push_back({sender, bytes});
    }
    return all;
}

// A payload that shows where it belongs: its number, repeated to its size.
std::string Payload(uint32_t number, size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = char((number * 131 + i * 7) & 0xFF);
    // The byte pattern alone repeats after 256 numbers. The number copied to the front tells such
    // payloads apart; one under four bytes goes without it.
    if (size >= 4)
        std::memcpy(bytes.data(), &number, 4);
    return bytes;
}

// The base the datagram tests start from: it passes every check of ParseDatagram. The small fields
// hold different values, so two that were swapped would show, and the length of 3 fits the default
// payload "abc".
DatagramHeader ValidHeader() {
    DatagramHeader header;
    header.kind = DatagramKind::Reliable;
    header.payloadLength = 3;
    header.sender = 11;
    header.key = 9;
    header.channel = 2;
    header.sequence = 7;
    header.oldest = 6;
    header.fragmentIndex = 0;
    header.fragmentCount = 1;
    header.counter = 0x0102030405060708ull;
    return header;
}

// Returns an unsealed datagram. WriteDatagram is handed no payload size, so what it writes follows
// header.payloadLength; With sets that field from the payload for this reason. The buffer leaves
// room for the trailer, and the returned size trims it.
std::vector<uint8_t> Encode(const DatagramHeader& header, const std::string& payload = "abc") {
    std::vector<uint8_t> bytes(kDatagramHeaderSize + payload.size() + kDatagramTrailerSize);
    bytes.resize(WriteDatagram(header, reinterpret_cast<const uint8_t*>(payload.data()), bytes.data()));
    return bytes;
}

// Written and read back without sealing: ParseDatagram looks at the form only.
TEST(DatagramTest, AWrittenDatagramReadsBackFieldForField) {
    const DatagramHeader written = ValidHeader();
    const std::vector<uint8_t> bytes = Encode(written);
    ASSERT_EQ(bytes.size(), kDatagramHeaderSize + 3 + kDatagramTrailerSize);
    DatagramHeader read;
    ASSERT_EQ(ParseDatagram(bytes.data(), bytes.size(), read), DatagramFault::Ok);
    EXPECT_EQ(read.kind, written.kind);
    EXPECT_EQ(read.payloadLength, 3);
    EXPECT_EQ(read.sender, 11u);
    EXPECT_EQ(read.key, 9u);
    EXPECT_EQ(read.channel, 2u);
    EXPECT_EQ(read.sequence, 7u);
    EXPECT_EQ(read.oldest, 6u);
    EXPECT_EQ(read.counter, 0x0102030405060708ull);
    EXPECT_EQ(std::string(bytes.begin() + kDatagramHeaderSize, bytes.begin() + kDatagramHeaderSize + 3), "abc");
}

// Each case spoils one thing of a valid datagram.
struct Spoiled {
    const char* name;
    // Changes the caller's bytes in place. Cases that use With throw those bytes away and build
    // new ones from ValidHeader, whatever datagram the caller passed in.
    std::function<void(std::vector<uint8_t>&)> spoil;
    DatagramFault fault;
};

// The length is set after the change, so it matches the payload and the changed field alone is at
// fault.
std::vector<uint8_t> With(DatagramHeader header, const std::function<void(DatagramHeader&)>& change,
                          const std::string& payload = "abc") {
    change(header);
    header.payloadLength = uint16_t(payload.size());
    return Encode(header, payload);
}

// Two tests share this list: one asks the parser for the exact fault, the other sends the same
// bytes to a live session. The cases that poke single bytes rely on the layout: magic from byte 0,
// version at 4, kind at 5, payload length from 6.
const std::vector<Spoiled>& SpoiledDatagrams() {
    static const std::vector<Spoiled> cases = {
        {"too short", [](auto& b) { b.resize(20); }, DatagramFault::TooShort},
        {"empty", [](auto& b) { b.clear(); }, DatagramFault::TooShort},
        {"wrong magic", [](auto& b) { b[0] ^= 1; }, DatagramFault::BadMagic},
        {"wrong version", [](auto& b) { b[4] = kDatagramVersion + 1; }, DatagramFault::BadVersion},
        {"unknown kind", [](auto& b) { b[5] = 9; }, DatagramFault::BadKind},
        {"kind zero", [](auto& b) { b[5] = 0; }, DatagramFault::BadKind},
        {"payload length past the end", [](auto& b) { b[6] = 100; }, DatagramFault::LengthMismatch},
        {"bytes after the payload", [](auto& b) { b.push_back(0); }, DatagramFault::LengthMismatch},
        {"payload longer than a fragment",
         [](auto& b) { b = With(ValidHeader(), [](auto&) {}, std::string(kMaxFragmentPayload + 1, 'x')); },
         DatagramFault::PayloadTooLong},
        {"fragment index beyond the count",
         [](auto& b) { b = With(ValidHeader(), [](auto& h) { h.fragmentIndex = 3, h.fragmentCount = 2; }); },
         DatagramFault::BadFragment},
        {"fragment count zero", [](auto& b) { b = With(ValidHeader(), [](auto& h) { h.fragmentCount = 0; }); },
         DatagramFault::BadFragment},
        {"short fragment before the last",
         [](auto& b) { b = With(ValidHeader(), [](auto& h) { h.fragmentIndex = 0, h.fragmentCount = 2; }); },
         DatagramFault::BadFragment},
        {"fragment total above 64 KiB",
         [](auto& b) { b = With(ValidHeader(), [](auto& h) { h.fragmentIndex = 0, h.fragmentCount = 60; }); },
         DatagramFault::TooManyFragments},
        {"last fragment ends past 64 KiB",
         [](auto& b) {
             // Index and count are within their limits here. It is the full payload in the last
             // place that carries the packet past its largest size.
             b = With(
                 ValidHeader(), [](auto& h) { h.fragmentIndex = kMaxFragmentCount - 1, h.fragmentCount = kMaxFragmentCount; },
                 std::string(kMaxFragmentPayload, 'x'));
         },
         DatagramFault::TooManyFragments},
        {"channel out of range", [](auto& b) { b = With(ValidHeader(), [](auto& h) { h.channel = kMaxChannels; }); },
         DatagramFault::BadChannel},
        {"no sender", [](auto& b) { b = With(ValidHeader(), [](auto& h) { h.sender = 0; }); }, DatagramFault::NoSender},
        {"unreliable in pieces",
         [](auto& b) {
             // Index 1 of 2 is the last piece, so its three bytes are a permitted length and only
             // the kind is wrong.
             b = With(ValidHeader(), [](auto& h) {
                 h.kind = DatagramKind::Unreliable, h.fragmentIndex = 1, h.fragmentCount = 2;
             });
         },
         DatagramFault::UnfragmentedKind},
        {"acknowledgement with payload",
         [](auto& b) { b = With(ValidHeader(), [](auto& h) { h.kind = DatagramKind::Ack; }); },
         DatagramFault::UnfragmentedKind},
        {"oldest after its own sequence",
         [](auto& b) { b = With(ValidHeader(), [](auto& h) { h.oldest = h.sequence + 1; }); },
         DatagramFault::BadSequence},
    };
    return cases;
}

TEST(DatagramTest, EveryFieldIsCheckedAgainstTheSizeAndTheLimits) {
    for (const Spoiled& c : SpoiledDatagrams()) {
        // Each case starts from a fresh valid datagram, so faults do not add up.
        std::vector<uint8_t> bytes = Encode(ValidHeader());
        c.spoil(bytes);
        DatagramHeader header;
        EXPECT_EQ(ParseDatagram(bytes.data(), bytes.size(), header), c.fault) << c.name;
    }
    // The largest packet's last fragment is still whole.
    DatagramHeader last = ValidHeader();
    last.fragmentCount = kMaxFragmentCount;
    last.fragmentIndex = kMaxFragmentCount - 1;
    const size_t rest = kMaxReliablePacket - size_t(last.fragmentIndex) * kMaxFragmentPayload;
    const std::vector<uint8_t> bytes = Encode(last, std::string(rest, 'x'));
    DatagramHeader header;
    EXPECT_EQ(ParseDatagram(bytes.data(), bytes.size(), header), DatagramFault::Ok);
}

// Two users on real sockets; a is 11, b is 22.
class UdpTransportTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so a() and b() never index a list
    // that is too short.
    void SetUp() override {
        users = OpenUdpUsers({11, 22});
        ASSERT_EQ(users.size(), 2u);
    }
    // Looked up anew on each call, since some tests replace the users. A reference kept across
    // such a replacement would dangle.
    UdpTransport& a() { return *users[0]->transport; }
    UdpTransport& b() { return *users[1]->transport; }
    UdpUser& userB() { return *users[1]; }

    // Waits until channel holds count packets, then reads them all.
    std::vector<Received> Expect(UdpTransport& transport, int32_t channel, size_t count) {
        std::vector<Received> all;
        // Each round adds what has come so far. On a timeout the shorter list is returned, and a
        // round may bring more than count, so callers check the size themselves.
        WaitUntil([&] {
            for (Received& r : ReadAll(transport, channel))
                all.push_back(std::move(r));
            return all.size() >= count;
        });
        return all;
    }

    // Sends from a to b with both sessions open, and checks it arrives.
    void ExpectDelivery(const std::string& what) {
        // Channel 0 of b must be empty beforehand, because the read takes whatever is queued
        // there. b must also have accepted a, or the packet would wait for that.
        ASSERT_TRUE(a().Send(22, what.data(), uint32_t(what.size()), StoreSendType::Reliable, 0));
        const auto got = Expect(b(), 0, 1);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].bytes, what);
        EXPECT_EQ(got[0].sender, 11u);
    }

    // More unreliable packets from a than b's channel 0 holds, until b says it overflowed.
    void FloodBFromA() {
        const std::string big(kMaxFragmentPayload, 'u');
        // As many full fragments as the byte limit holds, and 200 more to push past it.
        const size_t floods = UdpTransport::kMaxQueuedBytes / big.size() + 200;
        for (size_t i = 0; i < floods; ++i) {
            // The short pause after each 64 packets gives b's receiving thread time to empty its
            // socket. What the kernel drops never reaches the queue and would not count as
            // overflow.
            ASSERT_TRUE(a().Send(22, big.data(), uint32_t(big.size()), StoreSendType::Unreliable, 0));
            if (i % 64 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Works only while nobody reads from b, since reading would make room.
        ASSERT_TRUE(WaitUntil([&] { return b().GetFigures().overflow > 0; }));
    }

    // Index 0 is user 11 and index 1 user 22. The vector owns them, so assigning to an entry ends
    // the old transport.
    std::vector<std::unique_ptr<UdpUser>> users;
};

TEST_F(UdpTransportTest, DamagedAndForeignDatagramsAreDroppedAndCountedWithoutDisturbingTheSession) {
    ASSERT_TRUE(b().Accept(11));
    ExpectDelivery("first");
    // The spoiled datagrams would otherwise be a's next packet.
    DatagramHeader next = ValidHeader();
    // "first" took sequence 0, so sequence 1 on channel 0 is what b is waiting for. A spoiled
    // datagram let through would be taken as real data.
    next.sender = 11;
    next.channel = 0;
    next.sequence = 1;
    next.oldest = 1;
    for (const Spoiled& c : SpoiledDatagrams()) {
        std::vector<uint8_t> bytes = Encode(next);
        c.spoil(bytes);
        const auto before = b().GetFigures();
        // Inject hands b the bytes as if they had come from that port. The figures are read right
        // after it, so the datagram must be dealt with before it returns.
        b().Inject(a().Port(), bytes.data(), bytes.size());
        const auto after = b().GetFigures();
        EXPECT_EQ(after.damaged, before.damaged + 1) << c.name;
    }
    // These are well formed, but id and port do not belong together. They must count as strangers
    // and not as damaged.
    struct Foreign {
        const char* name;
        uint64_t claimedSender;
        uint16_t fromPort;
    };
    const Foreign foreign[] = {
        {"a's id from another port", 11, uint16_t(a().Port() + 1)},
        {"another id from a's port", 33, a().Port()},
        {"b's own id from a's port", 22, a().Port()},
    };
    for (const Foreign& f : foreign) {
        DatagramHeader header = next;
        header.sender = f.claimedSender;
        const std::vector<uint8_t> bytes = Encode(header, "bad");
        const auto before = b().GetFigures();
        b().Inject(f.fromPort, bytes.data(), bytes.size());
        EXPECT_EQ(b().GetFigures().strangers, before.strangers + 1) << f.name;
    }
    EXPECT_TRUE(ReadAll(b(), 0).empty());
    // Channel 2 is looked at as well, because the cases built with With carry ValidHeader's
    // channel and not the one set in next.
    EXPECT_TRUE(ReadAll(b(), 2).empty());
    // Sequence 1 is still free for a's real packet, so nothing refused above has moved the stream
    // on.
    ExpectDelivery("second");
    // The unknown id 33 did not raise a session request either.
    EXPECT_TRUE(userB().events.requests.empty());
}

// What reaches b's link from a: every datagram but the sealed one that was
// not taken before is a stranger's, and nothing of it is delivered.
TEST(UdpSealTest, OnlyDatagramsSealedForTheLinkAndNotTakenBeforeAreDelivered) {
    constexpr int32_t kChannel = 5;
    struct Datagram {
        std::vector<uint8_t> bytes;
        uint16_t fromPort;
    };
    // The tools of a case: a (11), b (22) and c (33), linked with each other.
    struct Link {
        UdpTransport& a;
        UdpTransport& b;
        UdpTransport& c;
        // An unreliable datagram from a to b's channel holding text, unsealed.
        static std::vector<uint8_t> Written(const std::string& text, uint64_t sender = 11) {
            // The other header fields keep their defaults. The bytes still need a seal before b
            // can take them.
            DatagramHeader header;
            header.sender = sender;
            header.channel = kChannel;
            header.payloadLength = uint16_t(text.size());
            return Encode(header, text);
        }
        // Sealed by sealer for his link with receiver, arriving from a's address.
        Datagram SealedBy(UdpTransport& sealer, uint64_t receiver, const std::string& text) {
            std::vector<uint8_t> bytes = Written(text);
            // Seals in place, each call under a counter of its own. The header names user 11
            // whoever seals it, so a wrong sealer shows by the seal alone.
            EXPECT_TRUE(sealer.SealAsSent(receiver, bytes.data(), bytes.size()));
            return {bytes, a.Port()};
        }
        Datagram FromA(const std::string& text) { return SealedBy(a, 22, text); }
    };
    // make builds the datagrams in the order in which they are injected. strangers is how many of
    // them b must refuse.
    struct Case {
        const char* name;
        std::function<std::vector<Datagram>(Link&)> make;
        std::vector<std::string> delivered;  // in order
        uint64_t strangers;
    };
    // Builds a case that flips one bit of a sealed datagram. A position past the end means the
    // last byte, so SIZE_MAX reaches the tag without knowing the total size.
    const auto flipped = [](size_t at) {
        return [at](Link& link) {
            Datagram d = link.FromA("payload");
            d.bytes[at < d.bytes.size() ? at : d.bytes.size() - 1] ^= 0x10;
            return std::vector<Datagram>{d};
        };
    };
    // Between them the cases change each part of a sealed datagram, repeat and reorder whole ones,
    // and seal with a wrong key, for a wrong link or in the wrong direction. Apart from the last
    // case they arrive from a's port, so the address cannot be what gives them away.
    const Case cases[] = {
        {"sealed", [](Link& l) { return std::vector<Datagram>{l.FromA("one")}; }, {"one"}, 0},
        {"a header byte changed (sequence)", flipped(24), {}, 1},
        {"the counter changed", flipped(36), {}, 1},
        {"a payload byte changed", flipped(kDatagramHeaderSize + 2), {}, 1},
        {"a tag byte changed", flipped(SIZE_MAX), {}, 1},
        {"another key number",
         [](Link& l) {
             Datagram d = l.FromA("payload");
             // Only the key number in the header changes; key, payload and tag stay as a made
             // them.
             d.bytes[16] ^= 1;
             return std::vector<Datagram>{d};
         },
         {},
         1},
        {"replayed", [](Link& l) { Datagram d = l.FromA("once"); return std::vector<Datagram>{d, d, d}; }, {"once"}, 2},
        {"reordered inside the window",
         [](Link& l) {
             std::vector<Datagram> sealed;
             for (int i = 0; i < 1000; ++i)
                 sealed.push_back(l.FromA(std::to_string(i)));
             // After 999 the window reaches back past 0, which is 999 behind, so both older ones
             // are still taken, in the order they arrive.
             return std::vector<Datagram>{sealed[999], sealed[500], sealed[0]};
         },
         {"999", "500", "0"},
         0},
        {"reordered outside the window",
         [](Link& l) {
             std::vector<Datagram> sealed;
             // The loop includes kWindow itself and seals 1025 datagrams, numbered 0 to 1024.
             for (uint64_t i = 0; i <= ReplayWindow::kWindow; ++i)
                 sealed.push_back(l.FromA(std::to_string(i)));
             // Once 1024 is taken, number 1 lies 1023 behind and just fits, while number 0 lies
             // 1024 behind and is refused though it was never seen.
             return std::vector<Datagram>{sealed.back(), sealed[1], sealed[0]};
         },
         {"1024", "1"},
         1},
        {"sealed with a key b never had",
         [](Link& l) {
             std::vector<uint8_t> bytes = Link::Written("forged");
             LinkKey key{};
             // A new random key: the datagram is sealed correctly, but not with the key b holds
             // for a.
             EXPECT_TRUE(MakeLinkKey(key));
             SealDatagram(key, 1, 0, true, bytes.data(), bytes.size());
             return std::vector<Datagram>{{bytes, l.a.Port()}};
         },
         {},
         1},
        {"sealed by c for his own link with b, in a's name",
         [](Link& l) { return std::vector<Datagram>{l.SealedBy(l.c, 22, "forged")}; }, {}, 1},
        {"b's own datagram to a sent back to him",
         [](Link& l) { return std::vector<Datagram>{l.SealedBy(l.b, 11, "echo")}; }, {}, 1},
        {"sealed by a, from another address",
         [](Link& l) {
             Datagram d = l.FromA("moved");
             // The seal is right and c's port is one b knows, yet it belongs to another peer than
             // the header names.
             d.fromPort = l.c.Port();
             return std::vector<Datagram>{d};
         },
         {},
         1},
    };
    for (const Case& c : cases) {
        // New users for each case, so counters, windows and queues start over and no case depends
        // on the one before.
        auto users = OpenUdpUsers({11, 22, 33});
        ASSERT_EQ(users.size(), 3u);
        Link link{*users[0]->transport, *users[1]->transport, *users[2]->transport};
        // Both senders are accepted first. Otherwise a datagram could be missing from the channel
        // just because its session was still waiting.
        ASSERT_TRUE(link.b.Accept(11));
        ASSERT_TRUE(link.b.Accept(33));
        const auto before = link.b.GetFigures();
        for (const Datagram& d : c.make(link))
            link.b.Inject(d.fromPort, d.bytes.data(), d.bytes.size());
        const auto after = link.b.GetFigures();
        std::vector<std::string> got;
        for (const Received& r : ReadAll(link.b, kChannel)) {
            EXPECT_EQ(r.sender, 11u) << c.name;
            got.push_back(r.bytes);
        }
        EXPECT_EQ(got, c.delivered) << c.name;
        EXPECT_EQ(after.strangers - before.strangers, c.strangers) << c.name;
        // The changed datagrams keep a valid form, so they have to pass the parser and fail at the
        // seal.
        EXPECT_EQ(after.damaged, before.damaged) << c.name << ": refused by its seal, not its form";
    }
}

// A new key for the same process of the peer keeps the link's streams: what
// was sealed with the last key is still taken for a while, and sending goes
// on under the new one.
TEST(UdpSealTest, ANewKeyForTheSameProcessKeepsTheLinkGoing) {
    auto users = OpenUdpUsers({11, 22});
    ASSERT_EQ(users.size(), 2u);
    UdpTransport& a = *users[0]->transport;
    UdpTransport& b = *users[1]->transport;
    ASSERT_TRUE(b.Accept(11));
    DatagramHeader header;
    header.sender = 11;
    header.payloadLength = 4;
    // Sealed under the first key but kept back, to arrive after the second one has been handed
    // out.
    std::vector<uint8_t> late = Encode(header, "late");
    ASSERT_TRUE(a.SealAsSent(22, late.data(), late.size()));
    HandLinkKey(a, b, 2);
    // Goes out under the new key on channel 1, so it cannot mix with the late datagram on channel
    // 0.
    ASSERT_TRUE(a.Send(22, "reliable", 8, StoreSendType::Reliable, 1));
    b.Inject(a.Port(), late.data(), late.size());
    const std::vector<Received> got = ReadAll(b, 0);
    ASSERT_EQ(got.size(), 1u) << "the last key's datagram on the way is taken";
    EXPECT_EQ(got[0].bytes, "late");
    ASSERT_TRUE(WaitUntil([&] { return b.IsAvailable(nullptr, 1); }));
    EXPECT_EQ(ReadAll(b, 1)[0].bytes, "reliable");
    // An acknowledgement has to travel back and be opened by a, so this shows the new key working
    // in both directions.
    ASSERT_TRUE(WaitUntil([&] { return a.UnacknowledgedCount() == 0; })) << "acknowledged under the new key";
}

// What goes on the wire names its sender and key number only: neither
// process's session nor the payload can be read from it, and it opens with
// the link's key.
TEST(UdpSealTest, NoSessionNorPayloadTravelsInTheClear) {
    UdpUser a(11);
    ASSERT_TRUE(a.transport->Open());
    // A bare socket plays the peer, so the test sees the bytes exactly as they travel.
    const int wire = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(wire, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port is zero in the address, so the system picks a free one, and getsockname then tells
    // which.
    ASSERT_EQ(bind(wire, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(getsockname(wire, reinterpret_cast<sockaddr*>(&address), &length), 0);
    constexpr uint64_t kPeerSession = 0x0123456789ABCDEFull;
    LinkKey key{};
    ASSERT_TRUE(MakeLinkKey(key));
    // Address and key must both be set before the send; without the key Send refuses.
    a.transport->SetPeer(22, ntohs(address.sin_port));
    a.transport->SetPeerKey(22, kPeerSession, 4, key);
    const std::string secret = "the records of frame 1234";
    ASSERT_TRUE(a.transport->Send(22, secret.data(), uint32_t(secret.size()), StoreSendType::Reliable, 0));
    pollfd in{wire, POLLIN, 0};
    // The first datagram is all the test needs. Nobody acknowledges it, so a may send it again,
    // which does no harm here.
    ASSERT_EQ(poll(&in, 1, 5000), 1);
    std::vector<uint8_t> bytes(kMaxDatagramSize);
    const ssize_t got = recv(wire, bytes.data(), bytes.size(), 0);
    close(wire);
    ASSERT_GT(got, 0);
    bytes.resize(size_t(got));
    // Looks for a run of bytes anywhere in the datagram, header and trailer included.
    const auto holds = [&](const void* what, size_t size) {
        const uint8_t* first = static_cast<const uint8_t*>(what);
        return std::search(bytes.begin(), bytes.end(), first, first + size) != bytes.end();
    };
    const uint64_t ownSession = a.transport->Nonce();
    EXPECT_FALSE(holds(&ownSession, 8)) << "the sender's session";
    EXPECT_FALSE(holds(&kPeerSession, 8)) << "the receiver's session";
    // The first eight bytes of the text are enough to look for: long enough that a chance match is
    // very unlikely.
    EXPECT_FALSE(holds(secret.data(), 8)) << "the payload";
    DatagramHeader header;
    // The header can be read before the seal is opened, which is how a receiver learns the sender
    // and which key to use.
    ASSERT_EQ(ParseDatagram(bytes.data(), bytes.size(), header), DatagramFault::Ok);
    EXPECT_EQ(header.sender, 11u);
    EXPECT_EQ(header.key, 4u);
    // Opens the payload in place, so the same buffer holds the plain text afterwards.
    ASSERT_TRUE(OpenDatagram(key, true, bytes.data(), bytes.size()));
    EXPECT_EQ(std::string(bytes.begin() + kDatagramHeaderSize, bytes.begin() + kDatagramHeaderSize + header.payloadLength),
              secret);
}

TEST(UdpSealTest, NothingGoesToAPeerBeforeHisLinkHasAKey) {
    UdpUser a(11), b(22);
    ASSERT_TRUE(a.transport->Open() && b.transport->Open());
    // Both addresses are known before the first send, so the missing key is the only reason left
    // for a refusal.
    a.transport->SetPeer(22, b.transport->Port());
    b.transport->SetPeer(11, a.transport->Port());
    EXPECT_FALSE(a.transport->Send(22, "x", 1, StoreSendType::Unreliable, 0));
    EXPECT_FALSE(a.transport->Send(22, "x", 1, StoreSendType::Reliable, 0));
    // The same unreliable send that failed above now goes through, with nothing changed but the
    // key.
    HandLinkKey(*a.transport, *b.transport);
    EXPECT_TRUE(a.transport->Send(22, "x", 1, StoreSendType::Unreliable, 0));
}

TEST(ReplayWindowTest, EachCounterIsTakenOnceAndOnlyWithinTheWindow) {
    struct Step {
        uint64_t counter;
        bool fresh;
    };
    // After 2000 the window covers 977 to 2000, so 976 is refused and 977 taken. Taking 3024 moves
    // it to 2001 to 3024, which drops 2000 and still admits 2001. The last steps jump to the
    // largest counter, where the arithmetic must not wrap: 1023 behind it is taken, 1024 behind is
    // not.
    const Step steps[] = {
        {5, true},    {5, false},    {4, true},     {4, false},  {2000, true}, {976, false},
        {977, true},  {1999, true},  {1999, false}, {2000, false}, {3024, true}, {2000, false},
        {2001, true}, {UINT64_MAX, true}, {UINT64_MAX - 1023, true}, {UINT64_MAX - 1024, false},
    };
    ReplayWindow window;
    for (const Step& step : steps) {
        // Fresh only asks and Take records. A counter is marked here only when the step expects it
        // to be new, so a refused one leaves the window as it was.
        EXPECT_EQ(window.Fresh(step.counter), step.fresh) << step.counter;
        if (step.fresh)
            window.Take(step.counter);
    }
}

TEST_F(UdpTransportTest, UnreliablePacketsShareOneQueuePerChannelAndShortReadsTakeThemOff) {
    ASSERT_TRUE(b().Accept(11));
    // The size given is larger than the text behind it, so the refusal must come before any byte
    // is read.
    ASSERT_FALSE(a().Send(22, "x", uint32_t(kMaxFragmentPayload + 1), StoreSendType::Unreliable, 0))
        << "an unreliable packet is one datagram";
    // Channels run from 0 to kMaxChannels - 1, so this is the first number outside.
    ASSERT_FALSE(a().Send(22, "x", 1, StoreSendType::Unreliable, int32_t(kMaxChannels)));
    ASSERT_FALSE(a().Send(99, "x", 1, StoreSendType::Unreliable, 0)) << "not in the directory";
    ASSERT_FALSE(a().Send(22, "x", 0, StoreSendType::Unreliable, 0));
    for (const char* text : {"one", "two", "three"})
        ASSERT_TRUE(a().Send(22, text, uint32_t(std::strlen(text)), StoreSendType::UnreliableNoDelay, 0));
    ASSERT_TRUE(a().Send(22, "other", 5, StoreSendType::Unreliable, 3));
    // Three packets on channel 0 and one on channel 3. The refused sends above never left, so they
    // add nothing to the count.
    ASSERT_TRUE(WaitUntil([&] { return b().GetFigures().delivered == 4; }));
    uint32_t size = 0;
    ASSERT_TRUE(b().IsAvailable(&size, 0));
    EXPECT_EQ(size, 3u);
    char small[2] = {};
    uint32_t got = 0;
    uint64_t sender = 0;
    // The buffer holds two of the three bytes. The rest of "one" is lost with the packet, and the
    // next read starts at "two".
    ASSERT_TRUE(b().Read(small, sizeof small, &got, &sender, 0));
    EXPECT_EQ(got, 2u);
    EXPECT_EQ(std::string(small, 2), "on");
    EXPECT_EQ(sender, 11u);
    // Takes "two" off the queue without copying a byte, which leaves "three" alone on the channel.
    ASSERT_TRUE(b().Read(nullptr, 0, &got, &sender, 0)) << "the reader thread's way of throwing one away";
    EXPECT_EQ(got, 0u);
    const auto rest = ReadAll(b(), 0);
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0].bytes, "three");
    const auto other = ReadAll(b(), 3);
    ASSERT_EQ(other.size(), 1u);
    EXPECT_EQ(other[0].bytes, "other");
    // Reading an empty channel fails at once instead of waiting.
    EXPECT_FALSE(b().Read(small, sizeof small, &got, &sender, 0));
}

// A named link setting. The name serves as the suffix of the test's name and in failure messages.
struct Network {
    const char* name;
    LinkImpairment link;
};

// loss, dup, reorder and firstLoss are percentages; delay and jitter are milliseconds. firstLoss
// comes last with a default, since few cases use it.
LinkImpairment Impair(uint32_t loss, uint32_t delay, uint32_t jitter, uint32_t dup, uint32_t reorder,
                      uint32_t firstLoss = 0) {
    LinkImpairment link;
    link.firstLoss = firstLoss;
    link.loss = loss;
    link.delay = delay;
    link.jitter = jitter;
    link.duplicate = dup;
    link.reorder = reorder;
    return link;
}

void PrintTo(const Network& network, std::ostream* out) { *out << network.name; }

// Takes the two linked users from the fixture and adds the link setting as a parameter.
class UdpReliableDelivery : public UdpTransportTest, public ::testing::WithParamInterface<Network> {};

// Both ways at once, on two channels, with packets of one fragment, of many,
// and of the largest size: every packet arrives once, whole and in order per
// sender and channel, whatever the link does to first transmissions.
TEST_P(UdpReliableDelivery, EveryReliablePacketArrivesOnceWholeAndInOrder) {
    const LinkImpairment link = GetParam().link;
    // Each side impairs what it sends itself, so both need the setting for a link that is rough
    // both ways.
    a().SetImpairment(link);
    b().SetImpairment(link);
    // Fixed seeds repeat the same draws from run to run, and different ones keep the two sides
    // from drawing alike.
    a().SeedImpairment(3);
    b().SeedImpairment(4);
    constexpr uint32_t kPackets = 60;
    // Packet 17 has the largest size. Multiples of five take 5000 bytes and up, such as 5185 for
    // packet 5, and the others stay between 12 and 108 bytes.
    auto sizeOf = [](uint32_t i) -> size_t {
        if (i == 17)
            return kMaxReliablePacket;
        return i % 5 == 0 ? 5000 + i * 37 : 12 * (1 + i % 9);
    };
    for (uint32_t i = 0; i < kPackets; ++i) {
        const std::string bytes = Payload(i, sizeOf(i));
        // Even numbers go on channel 0 and odd ones on channel 1, so each channel gets 30 packets
        // per direction.
        ASSERT_TRUE(a().Send(22, bytes.data(), uint32_t(bytes.size()), StoreSendType::Reliable, int32_t(i % 2)));
        ASSERT_TRUE(b().Send(11, bytes.data(), uint32_t(bytes.size()), StoreSendType::Reliable, int32_t(i % 2)));
    }
    for (UdpTransport* receiver : {&b(), &a()}) {
        const uint64_t from = receiver == &b() ? 11 : 22;
        for (int32_t channel = 0; channel < 2; ++channel) {
            const auto got = Expect(*receiver, channel, kPackets / 2);
            ASSERT_EQ(got.size(), kPackets / 2) << "channel " << channel;
            for (uint32_t k = 0; k < got.size(); ++k) {
                // Turns the place on a channel back into the packet's number: the ninth on channel
                // 1 has k = 8 and must be packet 17.
                const uint32_t i = 2 * k + uint32_t(channel);
                EXPECT_EQ(got[k].sender, from);
                // One comparison covers order, completeness and content, since the expected bytes
                // are rebuilt from the number alone.
                ASSERT_EQ(got[k].bytes, Payload(i, sizeOf(i))) << "channel " << channel << " packet " << k;
            }
        }
    }
    // Delivery alone is not enough: the acknowledgements must also have come back on both sides
    // before the wait for late copies begins.
    ASSERT_TRUE(WaitUntil([&] { return a().UnacknowledgedCount() == 0 && b().UnacknowledgedCount() == 0; }));
    // Late copies and retransmissions have had their time: nothing arrives twice.
    std::this_thread::sleep_for(std::chrono::milliseconds(link.delay + link.jitter + 50));
    for (UdpTransport* receiver : {&a(), &b()})
        for (int32_t channel = 0; channel < 2; ++channel)
            EXPECT_TRUE(ReadAll(*receiver, channel).empty());
    const auto figures = a().GetFigures();
    // These counts show that the setting really took part; a link that ignored it would pass the
    // checks above just as well.
    if (link.loss > 0 || link.firstLoss > 0) {
        EXPECT_GT(figures.lost, 0u);
        EXPECT_GT(figures.retransmitted, 0u);
    }
    if (link.duplicate > 0) {
        EXPECT_GT(figures.duplicated, 0u);
    }
    if (link.reorder > 0) {
        EXPECT_GT(figures.reordered, 0u);
    }
    // Every copy a held-back one; none when the link never holds any back.
    EXPECT_EQ(figures.delayed > 0, link.delay > 0 || link.jitter > 0 || link.reorder > 0);
    // A reordered datagram is held back too, so it counts in both figures.
    EXPECT_GE(figures.delayed, figures.reordered);
}

// With loss at 100 each first sending is lost, and the packets still come because retransmissions
// are spared. The names become part of the test names, where GoogleTest takes no spaces, hence the
// joined words.
INSTANTIATE_TEST_SUITE_P(Links, UdpReliableDelivery,
                         ::testing::Values(Network{"clean", Impair(0, 0, 0, 0, 0)},
                                           Network{"lossy", Impair(20, 0, 0, 0, 0)},
                                           Network{"everyFirstLost", Impair(100, 0, 0, 0, 0)},
                                           Network{"slow", Impair(0, 60, 20, 0, 0)},
                                           Network{"duplicating", Impair(0, 0, 0, 30, 0)},
                                           Network{"reordering", Impair(0, 5, 0, 0, 40)},
                                           Network{"rough", Impair(20, 150, 10, 5, 10)},
                                           Network{"firstReliableLost", Impair(0, 0, 0, 0, 0, 30)}),
                         [](const ::testing::TestParamInfo<Network>& info) { return info.param.name; });

TEST_F(UdpTransportTest, ALinkOfItsOwnOverridesTheProcessWideImpairment) {
    auto more = OpenUdpUsers({33});
    ASSERT_EQ(more.size(), 1u);
    UdpTransport& c = *more[0]->transport;
    // c was opened in a call of its own, so a and c still have to be introduced to each other.
    LinkUdpTransports(a(), c);
    ASSERT_TRUE(b().Accept(11));
    ASSERT_TRUE(c.Accept(11));
    // Drops whatever a sends first, on every link without a setting of its own. The next line
    // exempts the link to 33.
    a().SetImpairment(Impair(100, 0, 0, 0, 0));
    a().SetLinkImpairment(33, Impair(0, 0, 0, 0, 0));
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(a().Send(22, "u", 1, StoreSendType::Unreliable, 0));
        ASSERT_TRUE(a().Send(33, "u", 1, StoreSendType::Unreliable, 0));
    }
    EXPECT_EQ(Expect(c, 0, 10).size(), 10u);
    // Exactly the ten for b. Unreliable packets are not sent again, so b's channel stays empty.
    EXPECT_EQ(a().GetFigures().lost, 10u);
    EXPECT_TRUE(ReadAll(b(), 0).empty());
}

// ---------------------------------------------------------------- sessions

TEST_F(UdpTransportTest, HeldPacketsAreReleasedOnAcceptInTheirOrder) {
    // Two kinds on one channel, so the test can see that the release keeps the order of arrival
    // across kinds.
    ASSERT_TRUE(a().Send(22, "r1", 2, StoreSendType::Reliable, 0));
    ASSERT_TRUE(a().Send(22, "u2", 2, StoreSendType::Unreliable, 0));
    ASSERT_TRUE(a().Send(22, "r3", 2, StoreSendType::Reliable, 0));
    // Requests are queued by the transport and handed out by Pump alone, so the wait has to pump
    // in each round.
    ASSERT_TRUE(WaitUntil([&] {
        userB().dispatch.Pump();
        return !userB().events.requests.empty();
    }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // retransmissions come while it waits
    userB().dispatch.Pump();
    EXPECT_EQ(userB().events.requests, std::vector<uint64_t>{11}) << "one request, however many packets";
    EXPECT_TRUE(ReadAll(b(), 0).empty()) << "nothing before the accept";
    ASSERT_TRUE(b().Accept(11));
    const auto got = Expect(b(), 0, 3);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].bytes, "r1");
    EXPECT_EQ(got[1].bytes, "u2");
    EXPECT_EQ(got[2].bytes, "r3");
    // The reliable packets were sent again while they waited. This leaves time for such copies to
    // show up as second deliveries.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(ReadAll(b(), 0).empty());
}

TEST_F(UdpTransportTest, PacketsNotAcceptedInTimeAreDroppedWithAFailureAndLaterOnesAskAgain) {
    // A short hold time, so that the failure comes within the test's wait.
    b().SetHoldMilliseconds(150);
    ASSERT_TRUE(a().Send(22, "lost", 4, StoreSendType::Unreliable, 0));
    ASSERT_TRUE(WaitUntil([&] {
        userB().dispatch.Pump();
        return !userB().events.failures.empty();
    }));
    EXPECT_EQ(userB().events.requests, std::vector<uint64_t>{11});
    EXPECT_EQ(userB().events.failures, std::vector<uint64_t>{11});
    EXPECT_EQ(b().GetFigures().sessionFailures, 1u);
    ASSERT_TRUE(a().Send(22, "again", 5, StoreSendType::Unreliable, 0));
    // The failure ended the first request, so the new packet must raise a second one for the same
    // user.
    ASSERT_TRUE(WaitUntil([&] {
        userB().dispatch.Pump();
        return userB().events.requests.size() == 2;
    }));
    // Follows at once, because "again" has no more than the same 150 ms before it would be dropped
    // too.
    ASSERT_TRUE(b().Accept(11));
    const auto got = Expect(b(), 0, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].bytes, "again") << "what was dropped stays dropped";
}

TEST_F(UdpTransportTest, SendingOpensTheSessionSoAnEarlyStartMarkerArrives) {
    // The first byte is 100 and the other eleven are zero, so the comparison below gives the
    // length explicitly and does not stop at a zero.
    const char marker[12] = {100};
    ASSERT_TRUE(a().Send(22, marker, sizeof marker, StoreSendType::Reliable, 0));
    ASSERT_TRUE(WaitUntil([&] {
        userB().dispatch.Pump();
        return !userB().events.requests.empty();
    }));
    // b's own marker opens b's side.
    ASSERT_TRUE(b().Send(11, marker, sizeof marker, StoreSendType::Reliable, 0));
    const auto got = Expect(b(), 0, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].bytes, std::string(marker, sizeof marker));
    // a had opened its side by sending: b's marker needs no request there.
    EXPECT_EQ(Expect(a(), 0, 1).size(), 1u);
    // Pumped so that a request, had one been queued on a's side, would show up here.
    users[0]->dispatch.Pump();
    EXPECT_TRUE(users[0]->events.requests.empty());
}

TEST_F(UdpTransportTest, ClosingASessionDropsWhatWasQueuedAndALaterPacketAsksAgain) {
    ASSERT_TRUE(b().Accept(11));
    ASSERT_TRUE(a().Send(22, "r", 1, StoreSendType::Reliable, 0));
    ASSERT_TRUE(a().Send(22, "u", 1, StoreSendType::Unreliable, 1));
    // Closing before both have arrived would prove nothing: a packet that came later would open a
    // new request instead of being dropped from a queue.
    ASSERT_TRUE(WaitUntil([&] { return b().GetFigures().delivered == 2; }));
    ASSERT_TRUE(b().CloseSession(11));
    EXPECT_TRUE(ReadAll(b(), 0).empty());
    EXPECT_TRUE(ReadAll(b(), 1).empty());
    EXPECT_FALSE(b().CloseSession(77)) << "no such user";
    // a closes too, giving up what b never acknowledged; b must not wait for it.
    a().SetLinkImpairment(22, Impair(100, 0, 0, 0, 0));
    // Lost on its first sending, and the close that follows comes before a retransmission could
    // deliver it. b is left with a gap that nobody will fill.
    ASSERT_TRUE(a().Send(22, "given up", 8, StoreSendType::Reliable, 0));
    ASSERT_TRUE(a().CloseSession(22));
    a().SetLinkImpairment(22, Impair(0, 0, 0, 0, 0));
    ASSERT_TRUE(a().Send(22, "after", 5, StoreSendType::Reliable, 0));
    // b closed its side earlier, so "after" is held until a new request has been answered.
    ASSERT_TRUE(WaitUntil([&] {
        userB().dispatch.Pump();
        return !userB().events.requests.empty();
    }));
    ASSERT_TRUE(b().Accept(11));
    const auto got = Expect(b(), 0, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].bytes, "after");
}

TEST_F(UdpTransportTest, ARestartedPeerIsANewSession) {
    ASSERT_TRUE(b().Accept(11));
    ExpectDelivery("before");
    // Two packets move b's view of the stream past its start. If b kept it, the new process's
    // first packet would look like an old one and be dropped.
    ExpectDelivery("before 2");
    const uint64_t oldNonce = a().Nonce();
    const uint16_t oldPort = a().Port();
    // What the old process sealed and a copy of it would bring late.
    DatagramHeader old;
    old.kind = DatagramKind::Unreliable;
    old.payloadLength = 3;
    old.sender = 11;
    std::vector<uint8_t> bytes = Encode(old, "old");
    // Sealed while the old process still has its key, and kept for the end of the test.
    ASSERT_TRUE(a().SealAsSent(22, bytes.data(), bytes.size()));
    // The old transport ends here, and a() means the new one from now on.
    users[0] = std::make_unique<UdpUser>(11);
    ASSERT_TRUE(a().Open());
    ASSERT_GT(a().Nonce(), oldNonce) << "a later start has a larger nonce";
    // The service hands the pair a key for the new process.
    LinkUdpTransports(a(), b());
    // The new process starts its reliable stream again at its beginning.
    ASSERT_TRUE(a().Send(22, "new", 3, StoreSendType::Reliable, 0));
    // A new request although 11 had been accepted before: the acceptance belonged to the old
    // process and does not carry over.
    ASSERT_TRUE(WaitUntil([&] {
        userB().dispatch.Pump();
        return !userB().events.requests.empty();
    }));
    EXPECT_EQ(userB().events.requests, std::vector<uint64_t>{11});
    ASSERT_TRUE(b().Accept(11));
    const auto got = Expect(b(), 0, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].bytes, "new");
    // A late datagram of the old process is refused: its key is gone.
    b().SetPeer(11, oldPort);
    const auto before = b().GetFigures();
    b().Inject(oldPort, bytes.data(), bytes.size());
    EXPECT_EQ(b().GetFigures().strangers, before.strangers + 1);
    EXPECT_TRUE(ReadAll(b(), 0).empty());
}

// A member who claims fragments of packets that never come whole: what he
// makes the receiver hold grows with what he sent, not with what he claims,
// and stops at the bound, while his next packet still gets through.
TEST_F(UdpTransportTest, UnfinishedPacketsHoldOnlyWhatArrivedWithinTheirBound) {
    // One way of sending single fragments of packets that stay incomplete.
    struct Flood {
        const char* name;
        uint32_t channels;   // 0 .. channels - 1 each get the flood
        uint32_t sequences;  // per channel, from 2 on: never the next packet
        uint16_t index;      // of 55 fragments claimed
        size_t payload;
    };
    // Two cases claim a packet of 55 fragments and bring just 48 bytes of it, the smallest cost
    // for the largest claim. The middle one sends full fragments, so it reaches the bound by real
    // volume.
    const Flood floods[] = {
        {"the last of 55 fragments first, on sequence after sequence", 1, 3069, 54, 48},
        {"the first fragment of packets never completed", 1, 1000, 0, kMaxFragmentPayload},
        {"the last fragment on every channel", kMaxChannels, 1000, 54, 48},
    };
    for (const Flood& flood : floods) {
        // New users for each flood, so the figures and the stream start over.
        users = OpenUdpUsers({11, 22});
        ASSERT_TRUE(b().Accept(11));
        ExpectDelivery("first");
        DatagramHeader header = ValidHeader();
        // Sequence 0 was "first", and 1 is announced as still to come. b therefore has to keep
        // what follows and cannot pass it on.
        header.oldest = 1;
        header.fragmentCount = 55;
        header.fragmentIndex = flood.index;
        const std::string payload(flood.payload, 'f');
        header.payloadLength = uint16_t(payload.size());
        size_t sent = 0;
        for (uint32_t i = 0; i < flood.sequences; ++i) {
            for (uint32_t channel = 0; channel < flood.channels; ++channel) {
                header.channel = channel;
                header.sequence = 2 + i;
                std::vector<uint8_t> bytes = Encode(header, payload);
                // Sealed by a himself, so b has no ground to refuse it as a stranger's; only the
                // bound can stop it.
                ASSERT_TRUE(a().SealAsSent(22, bytes.data(), bytes.size()));
                b().Inject(a().Port(), bytes.data(), bytes.size());
                sent += bytes.size();
            }
            // Checked after 100 rounds. Setting aside room for 55 whole fragments per datagram
            // would go far beyond four times what was sent.
            if (i == 99) {
                // Well inside the bound: held in proportion to what came.
                EXPECT_LE(b().AssemblyBytes(11), 4 * sent) << flood.name;
            }
        }
        EXPECT_LE(b().AssemblyBytes(11), UdpTransport::kMaxBufferedBytes) << flood.name;
        // Without this the size check would also pass for a flood too small to reach the limit.
        EXPECT_GT(b().GetFigures().overflow, 0u) << flood.name << ": the bound was reached";
        // His next packet is not held back by his own flood.
        ExpectDelivery("second");
    }
}

TEST_F(UdpTransportTest, BuffersStayBoundedAgainstAFlood) {
    // Nothing is read: the queue stops at its bound, and reliable data beyond
    // it waits at the sender instead of being lost.
    ASSERT_TRUE(b().Accept(11));
    // An ASSERT inside the helper leaves only the helper, so the macro is needed to stop the test
    // as well.
    ASSERT_NO_FATAL_FAILURE(FloodBFromA());
    // Its content differs from the flood's, which is all 'u', so copies can be counted by
    // comparing bytes.
    const std::string reliable = Payload(1, 20000);
    ASSERT_TRUE(a().Send(22, reliable.data(), uint32_t(reliable.size()), StoreSendType::Reliable, 0));
    // Gives the packet time to arrive and be turned away while the queue is still full.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Room again: the reliable packet comes, once, with a retransmission.
    size_t bytes = 0;
    int copies = 0;
    ASSERT_TRUE(WaitUntil([&] {
        for (const Received& r : ReadAll(b(), 0)) {
            bytes += r.bytes.size();
            copies += r.bytes == reliable ? 1 : 0;
        }
        return copies > 0;
    }));
    // What was read cannot exceed a full queue, one largest packet beyond it and the reliable
    // packet itself.
    EXPECT_LE(bytes, UdpTransport::kMaxQueuedBytes + kMaxReliablePacket + reliable.size());
    // Another retransmission may still be on its way; if it were delivered, copies would become 2.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (const Received& r : ReadAll(b(), 0))
        copies += r.bytes == reliable ? 1 : 0;
    EXPECT_EQ(copies, 1);
}

// One user's flood fills his share of a channel, not the channel: another
// user's records still get in while nothing is read.
TEST_F(UdpTransportTest, AFloodOfOneUserLeavesRoomForTheOthersRecords) {
    // Replaces the fixture's pair by three users, so a() and b() now mean the new 11 and 22.
    users = OpenUdpUsers({11, 22, 33});
    ASSERT_EQ(users.size(), 3u);
    UdpTransport& c = *users[2]->transport;
    ASSERT_TRUE(b().Accept(11));
    ASSERT_TRUE(b().Accept(33));
    ASSERT_NO_FATAL_FAILURE(FloodBFromA());
    const std::string record(12, 'r');
    // Unreliable, so it gets one chance: were it refused for lack of room, it would not come again
    // and the wait below would time out.
    ASSERT_TRUE(c.Send(22, record.data(), uint32_t(record.size()), StoreSendType::Unreliable, 0));
    // Time for it to arrive while nothing is read, then read until it shows.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    bool fromC = false;
    EXPECT_TRUE(WaitUntil([&] {
        for (const Received& r : ReadAll(b(), 0))
            fromC = fromC || (r.sender == 33 && r.bytes == record);
        return fromC;
    })) << "the other user's record came";
}

TEST_F(UdpTransportTest, ASenderKeepsABoundedAmountForAPeerThatAcknowledgesNothing) {
    // b's session with a is never accepted, so nothing a sends is acknowledged.
    b().SetHoldMilliseconds(1);
    const std::string batch = Payload(2, kMaxReliablePacket);
    size_t accepted = 0;
    // The limit of 1000 ends the loop even if Send never refuses, and the check below then fails.
    while (accepted < 1000 && a().Send(22, batch.data(), uint32_t(batch.size()), StoreSendType::Reliable, 0))
        accepted++;
    EXPECT_LT(accepted, 1000u) << "refused at last";
    // Send must refuse before the limit is passed, not after, so the accepted bytes stay within
    // it.
    EXPECT_LE(accepted * batch.size(), UdpTransport::kMaxUnackedBytes);
    // Nothing is kept for an unreliable packet, so the full store of unacknowledged data does not
    // hold it up.
    EXPECT_TRUE(a().Send(22, "u", 1, StoreSendType::Unreliable, 0)) << "unreliable packets still go";
    // Closing the session gives up what waited: reliable sends go again.
    ASSERT_TRUE(a().CloseSession(22));
    EXPECT_EQ(a().UnacknowledgedCount(), 0u);
    EXPECT_TRUE(a().Send(22, batch.data(), uint32_t(batch.size()), StoreSendType::Reliable, 0));
}

TEST_F(UdpTransportTest, LossOfFirstReliableSendingsSparesUnreliablePackets) {
    ASSERT_TRUE(b().Accept(11));
    // Only the last value is set: each first sending of a reliable packet is lost, and nothing
    // else is.
    a().SetImpairment(Impair(0, 0, 0, 0, 0, 100));
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(a().Send(22, "u", 1, StoreSendType::Unreliable, 0));
    EXPECT_EQ(Expect(b(), 0, 10).size(), 10u);
    ASSERT_TRUE(a().Send(22, "r", 1, StoreSendType::Reliable, 1));
    const auto got = Expect(b(), 1, 1);
    ASSERT_EQ(got.size(), 1u) << "a retransmission brings it";
    EXPECT_EQ(got[0].bytes, "r");
    const auto figures = a().GetFigures();
    // Just the first sending of "r". Ten unreliable packets and the retransmission passed the same
    // link untouched.
    EXPECT_EQ(figures.lost, 1u);
    EXPECT_GE(figures.retransmitted, 1u);
}

// ---------------------------------------------------------------- impairment settings

TEST(ImpairmentTest, TheSettingsTextIsReadWholeOrNotAtAll) {
    struct Case {
        const char* text;
        bool ok;
        // Compared only when ok is true; a refused text is checked against the values set before
        // the call.
        LinkImpairment expected;
    };
    // Settings left out become zero, and an empty text means no impairment. Percentages end at 100
    // and the delay at 10000 ms. A sign, a space, a trailing comma or an unknown name spoils the
    // whole text.
    const Case cases[] = {
        {"loss=20,delay=150,jitter=10,dup=5,reorder=10", true, Impair(20, 150, 10, 5, 10)},
        {"delay=5", true, Impair(0, 5, 0, 0, 0)},
        {"reorder=100,loss=0", true, Impair(0, 0, 0, 0, 100)},
        {"firstloss=10,delay=30", true, Impair(0, 30, 0, 0, 0, 10)},
        {"firstloss=101", false, {}},
        {"", true, Impair(0, 0, 0, 0, 0)},
        {"loss=101", false, {}},
        {"delay=10001", false, {}},
        {"loss=-1", false, {}},
        {"loss=20,", false, {}},
        {"loss", false, {}},
        {"loss=", false, {}},
        {"speed=3", false, {}},
        {"loss=1x", false, {}},
        {"loss=99999999999999999999999", false, {}},
        {" loss=1", false, {}},
    };
    for (const Case& c : cases) {
        // Values that no case expects, so both a field that was not reset and a failed read that
        // wrote something would show.
        LinkImpairment read = Impair(1, 2, 3, 4, 5);
        std::string error;
        EXPECT_EQ(ParseImpairment(c.text, read, error), c.ok) << c.text;
        const LinkImpairment expected = c.ok ? c.expected : Impair(1, 2, 3, 4, 5);
        EXPECT_EQ(read.loss, expected.loss) << c.text;
        EXPECT_EQ(read.delay, expected.delay) << c.text;
        EXPECT_EQ(read.jitter, expected.jitter) << c.text;
        EXPECT_EQ(read.duplicate, expected.duplicate) << c.text;
        EXPECT_EQ(read.reorder, expected.reorder) << c.text;
        EXPECT_EQ(read.firstLoss, expected.firstLoss) << c.text;
        // An error text goes with each refusal and must be absent after a success.
        EXPECT_EQ(error.empty(), c.ok) << c.text;
    }
    std::string error;
    LinkImpairment spare;
    // One character over the permitted length.
    EXPECT_FALSE(ParseImpairment(std::string(kMaxImpairmentText + 1, 'x').c_str(), spare, error));
    uint64_t seed = 0;
    EXPECT_TRUE(ParseImpairmentSeed("18446744", seed, error));
    EXPECT_EQ(seed, 18446744u);
    EXPECT_FALSE(ParseImpairmentSeed("12a", seed, error));
    EXPECT_FALSE(ParseImpairmentSeed("", seed, error));
    // Neither refused text has touched the seed read before them.
    EXPECT_EQ(seed, 18446744u);
    uint64_t user = 7;
    // 18446744073709551616 is 2 to the 64th, one more than fits, and must be refused instead of
    // wrapping to 0. Zero itself is not a user id either.
    for (const char* bad : {"", "0", "-3", "12 ", "18446744073709551616", "99999999999999999999", "x1"})
        EXPECT_FALSE(ParseImpairedUser(bad, user, error)) << bad;
    EXPECT_EQ(user, 7u);
    EXPECT_TRUE(ParseImpairedUser("4242", user, error));
    EXPECT_EQ(user, 4242u);
    // One less than the refused number above, and so the largest id there can be.
    EXPECT_TRUE(ParseImpairedUser("18446744073709551615", user, error)) << "ids take all 64 bits";
    EXPECT_EQ(user, UINT64_MAX);
}

}  // namespace
