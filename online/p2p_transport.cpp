// The peer-to-peer transport of the online object: input records out to every
// peer and back in through the reader thread, the start marker, the per-frame
// hand-over to the lockstep queue, and the accounting of late players.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/log.h"
#include "online/action_sync.h"
#include "online/net_interface.h"
#include "online/online_game.h"
#include "platform/os/clock.h"
#include "platform/os/sync.h"

namespace {

constexpr int32_t kRecordChannel = 0;
// Larger packets are read and thrown away: a batch of the resend list holds
// a few hundred records at most.
constexpr uint32_t kMaxPacketBytes = 8192 * CActionRecord::kSize;
// Records waiting for the main thread; more would only come from a flood.
constexpr int32_t kMaxIncomingRecords = 16384;
// A peer that misses records this many frames in a row is dropped once it has
// also left the lobby; one that stays in the lobby after kMaxMemberStalls
// (ten seconds), whether or not a record of his ever came: the load wait
// before the first frame already gave a slow machine its time.
constexpr int32_t kMaxStallsAfterLeaving = 30;
constexpr int32_t kMaxMemberStalls = 600;
// A survivor gives his word of each round of a departure within five seconds,
// or he departs too: one who keeps sending records but withholds his words
// would hold every other machine waiting.
constexpr int32_t kDepartureWordPumps = 300;
// Survivors' departure words kept until this machine counts the member gone.
constexpr size_t kMaxEarlyDepartureWords = 2 * size_t(kMaxPeers) * kDepartureRounds;
// Peers' records kept to pass on when their player departs: as far back as
// survivors may lag behind one another, and no more than a flood allows.
constexpr int64_t kPeerRecordFrames = 2 * int64_t(kMaxRecordFramesAhead);
constexpr size_t kMaxPeerRecords = 2048;

}  // namespace

// What the reader thread is handed; the thread frees it.
struct P2PThreadParams {
    OsMutex* mutex;              // the P2P mutex
    uint64_t* filterIds;         // the peer filter ids, kMaxPeers of them
    NX_CPtrArray* incoming;      // the incoming record list
    int32_t* flag;               // the thread flag
    IStore* store;               // where the packets come from
};

void CNetInterface::SendInputRecord(const CActionRecord& record) {
    if (onlineState == kOnlineOff || lobbyState == kLobbyNone)
        return;
    const int32_t members = std::min(currentLobby.memberCount, kLobbyMemberCount);
    for (int32_t i = 0; i < members; ++i) {
        if (i == currentLobby.localIndex) {
            // The local records come back like everyone else's.
            OsMutexLock lock(p2pMutex);
            incomingRecords->Add(new CReceivedRecord{record, localUserId});
            continue;
        }
        const uint64_t member = currentLobby.members[i].userId;
        if (member == 0)
            continue;
        for (uint64_t peer : peerIds) {
            if (peer != member)
                continue;
            store->SendPacket(member, record.bytes, CActionRecord::kSize, StoreSendType::UnreliableNoDelay,
                              kRecordChannel);
            resendList->Add(new CActionRecord(record));
        }
    }
}

void CNetInterface::FlushInputRecords() {
    if (resendList->GetCount() == 0)
        return;
    std::vector<uint8_t> batch(size_t(resendList->GetCount()) * CActionRecord::kSize);
    for (int32_t i = 0; i < resendList->GetCount(); ++i)
        std::memcpy(batch.data() + size_t(i) * CActionRecord::kSize, resendList->Get<CActionRecord>(i)->bytes,
                    CActionRecord::kSize);
    const int32_t members = std::min(currentLobby.memberCount, kLobbyMemberCount);
    for (int32_t i = 0; i < members; ++i) {
        const uint64_t member = currentLobby.members[i].userId;
        if (i == currentLobby.localIndex || member == 0)
            continue;
        for (uint64_t peer : peerIds)
            if (peer == member)
                store->SendPacket(member, batch.data(), uint32_t(batch.size()), StoreSendType::Reliable,
                                  kRecordChannel);
    }
    // Kept until they leave the resend window: a peer still loading its level
    // throws away what it gets, and a record it never gets holds every player.
}

void CNetInterface::PruneResendList() {
    uint32_t frame = 0;
    if (!game || !game->GetLevelstateFrame(&frame))
        return;
    const int64_t oldest = int64_t(frame) - kResendWindowFrames;
    for (int32_t i = resendList->GetCount() - 1; i >= 0; --i) {
        CActionRecord* record = resendList->Get<CActionRecord>(i);
        if (int64_t(record->Frame()) < oldest) {
            delete record;
            resendList->RemoveAt(i);
        }
    }
}

void CNetInterface::CollectReceivedRecords(bool keep) {
    if (!keep && !previousKeep)
        DeleteEntries<CReceivedRecord>(receivedRecords);
    previousKeep = keep ? 1 : 0;
    if (!readerThreadEnabled && threadFlag == kReaderRunning) {
        uint64_t filter[kMaxPeers];
        {
            OsMutexLock lock(p2pMutex);
            std::memcpy(filter, peerFilterIds, sizeof filter);
        }
        ReadPackets(*store, filter, pumpStaging, pumpPacket);
        OsMutexLock lock(p2pMutex);
        AppendIncoming(*incomingRecords, pumpStaging);
    }
    {
        OsMutexLock lock(p2pMutex);
        for (int32_t i = 0; i < incomingRecords->GetCount(); ++i) {
            CReceivedRecord* received = incomingRecords->Get<CReceivedRecord>(i);
            if (received->record.Slot() == kStartMarkerSlot) {
                // Once per member: a marker sent again, or by one outside the
                // lobby, must not stand for a member still loading.
                const uint64_t sender = received->sender;
                if (sender != localUserId && FindMember(currentLobby, sender) &&
                    std::find(markerSenders.begin(), markerSenders.end(), sender) == markerSenders.end()) {
                    markerSenders.push_back(sender);
                    markerCount = int32_t(markerSenders.size());
                }
                delete received;
            } else if (received->record.Slot() == kDepartureReportSlot) {
                departureWords.push_back(*received);
                delete received;
            } else {
                if (received->sender != localUserId) {
                    KeepPeerRecord(*received);
                    for (int32_t p = 0; p < kMaxPeers; ++p)
                        peerHeard[p] |= peerIds[p] != 0 && peerIds[p] == received->sender ? 1 : 0;
                }
                receivedRecords->Add(received);
            }
        }
        incomingRecords->RemoveAll();
    }
    // Outside the lock: a word may begin a departure, which sends and may drop.
    for (const CReceivedRecord& word : departureWords)
        ReadDepartureReport(word.sender, word.record);
    departureWords.clear();
    OfferDepartedRecords();
    readPosition = 0;
}

const CActionRecord* CNetInterface::NextReceivedRecord(uint64_t* sender) {
    if (onlineState == kOnlineOff || readPosition >= receivedRecords->GetCount())
        return nullptr;
    const CReceivedRecord* received = receivedRecords->Get<CReceivedRecord>(readPosition++);
    if (sender)
        *sender = received->sender;
    return &received->record;
}

int32_t CNetInterface::GetSessionPlayerCount() const {
    int32_t count = 1;
    for (uint64_t peer : peerIds)
        count += peer != 0 ? 1 : 0;
    return count;
}

void CNetInterface::NoteLateMember(uint64_t userId) {
    if (userId == 0)
        return;
    bool peer = false;
    for (uint64_t id : peerIds)
        peer = peer || id == userId;
    if (!peer)
        return;
    if (!stallNoted) {
        // One member is charged per frame: a frame waits once, however many are late.
        stallCount++;
        for (LobbyMember& member : currentLobby.members)
            if (member.userId == userId)
                member.stallCount++;
    }
    stallNoted = 1;
}

void CNetInterface::CheckMemberTimeouts() {
    if (!stallNoted) {
        stallCount = 0;
        for (LobbyMember& member : currentLobby.members)
            member.stallCount = 0;
    }
    stallNoted = 0;
    if (lobbyState != kLobbyGameRunning)
        return;
    if (stallCount > kMaxStallsAfterLeaving) {
        for (int32_t i = 0; i < kMaxPeers; ++i) {
            const uint64_t peer = peerIds[i];
            if (peer != 0 && !FindMember(currentLobby, peer))
                BeginDeparture(i);
        }
    }
    for (int32_t i = 0; i < kLobbyMemberCount; ++i) {
        const LobbyMember& member = currentLobby.members[i];
        if (member.stallCount <= kMaxMemberStalls || member.userId == 0)
            continue;
        for (int32_t p = 0; p < kMaxPeers; ++p)
            if (peerIds[p] == member.userId)
                BeginDeparture(p);
    }
    SettleDepartures();
}

void CNetInterface::KeepPeerRecord(const CReceivedRecord& received) {
    uint32_t frame = 0;
    if (!game || !game->GetLevelstateFrame(&frame))
        return;
    // Resent batches bring each record many times over: kept once, copies
    // would fill the store and leave no room for the records that count.
    for (const CReceivedRecord& kept : peerRecords)
        if (std::memcmp(kept.record.bytes, received.record.bytes, CActionRecord::kSize) == 0)
            return;
    const int64_t oldest = int64_t(frame) - kPeerRecordFrames;
    if (peerRecords.size() >= kMaxPeerRecords || int64_t(received.record.Frame()) < oldest)
        peerRecords.erase(std::remove_if(peerRecords.begin(), peerRecords.end(),
                                         [&](const CReceivedRecord& kept) { return int64_t(kept.record.Frame()) < oldest; }),
                          peerRecords.end());
    if (peerRecords.size() < kMaxPeerRecords && int64_t(received.record.Frame()) >= oldest)
        peerRecords.push_back(received);
}

uint32_t CNetInterface::HeldThrough(uint32_t slot) const {
    uint32_t frame = 0;
    if (!game || !game->GetLevelstateFrame(&frame))
        return 0;
    // Every frame before this one ran, so with his record: records come for
    // odd frames, and each serves the even frame after it too.
    int64_t through = (frame & 1u) ? int64_t(frame) - 2 : int64_t(frame) - 1;
    // No further than any machine of the game accepts records.
    const int64_t reach = int64_t(frame) + kMaxRecordFramesAhead;
    for (bool found = true; found && through + 2 <= reach;) {
        found = false;
        for (const CReceivedRecord& kept : peerRecords)
            if (kept.record.Slot() == slot && int64_t(kept.record.Frame()) == through + 2) {
                through += 2;
                found = true;
                break;
            }
    }
    return uint32_t(std::max<int64_t>(through, 0));
}

uint32_t CNetInterface::PlayerSlotOf(uint64_t userId) const {
    for (uint32_t s = 0; s < kMaxPlayerSlots && game && userId != 0; ++s) {
        uint64_t id = 0;
        if (game->FindPlayerStoreId(s, &id) && id == userId)
            return s;
    }
    return kMaxPlayerSlots;
}

uint32_t CNetInterface::PlayerSlotMask() const {
    uint32_t mask = 0;
    for (uint32_t s = 0; s < kMaxPlayerSlots && game; ++s) {
        uint64_t id = 0;
        mask |= game->FindPlayerStoreId(s, &id) ? 1u << s : 0u;
    }
    return mask;
}

uint32_t CNetInterface::RemainingSlotMask() const {
    uint32_t mask = 0;
    const uint32_t own = PlayerSlotOf(localUserId);
    mask |= own < kMaxPlayerSlots ? 1u << own : 0u;
    for (int32_t i = 0; i < kMaxPeers; ++i) {
        const uint32_t slot = PlayerSlotOf(peerIds[i]);
        if (peerIds[i] != 0 && departures[i].user != peerIds[i] && slot < kMaxPlayerSlots)
            mask |= 1u << slot;
    }
    return mask;
}

void CNetInterface::BeginDeparture(int32_t peerIndex) {
    PeerDeparture& departure = departures[peerIndex];
    const uint64_t user = peerIds[peerIndex];
    if (user == 0 || departure.user == user)
        return;
    const uint32_t slot = PlayerSlotOf(user);
    if (slot == kMaxPlayerSlots) {
        // No player of his in the game: no input of his to agree on.
        AnnounceMemberLeft(user);
        DropPeer(user);
        return;
    }
    departure = PeerDeparture{};
    departure.user = user;
    departure.slot = slot;
    departure.ownFrame = HeldThrough(slot);
    departure.round = 1;
    const uint32_t own = PlayerSlotOf(localUserId);
    departure.heard[1] = own < kMaxPlayerSlots ? 1u << own : 0u;
    departure.highest[1] = departure.ownFrame;
    SendDepartureWord(peerIndex, 1, false, departure.ownFrame);
    HearEarlyDepartureWords(slot);
}

// His records up to the frame go first, in the same packet: whoever hears a
// frame from us then holds his input up to it, also when it came from a
// survivor who is gone by now.
void CNetInterface::SendDepartureWord(int32_t peerIndex, uint32_t round, bool agreed, uint32_t frame) {
    const PeerDeparture& departure = departures[peerIndex];
    std::vector<uint8_t> packet;
    std::vector<uint32_t> frames;
    for (const CReceivedRecord& kept : peerRecords) {
        if (kept.record.Slot() != departure.slot || kept.record.Frame() > frame ||
            std::find(frames.begin(), frames.end(), kept.record.Frame()) != frames.end())
            continue;
        frames.push_back(kept.record.Frame());
        packet.insert(packet.end(), kept.record.bytes, kept.record.bytes + CActionRecord::kSize);
    }
    CActionRecord word{};
    word.bytes[0] = kDepartureReportSlot;
    word.bytes[1] = uint8_t(departure.slot);
    word.bytes[2] = uint8_t(round);
    word.bytes[3] = agreed ? kDepartureAgreed : 0;
    word.SetFrame(frame);
    packet.insert(packet.end(), word.bytes, word.bytes + CActionRecord::kSize);
    for (int32_t i = 0; i < kMaxPeers; ++i)
        if (peerIds[i] != 0 && i != peerIndex && departures[i].user != peerIds[i])
            store->SendPacket(peerIds[i], packet.data(), uint32_t(packet.size()), StoreSendType::Reliable,
                              kRecordChannel);
}

void CNetInterface::ReadDepartureReport(uint64_t sender, const CActionRecord& report) {
    uint64_t user = 0;
    uint32_t frame = 0;
    const uint32_t round = report.bytes[2];
    if (report.bytes[1] >= kMaxPlayerSlots || round == 0 || round >= kDepartureRounds || !game ||
        !game->FindPlayerStoreId(report.bytes[1], &user) || user == localUserId ||
        !game->GetLevelstateFrame(&frame))
        return;
    // A survivor runs at most a lead and a frame ahead of us and holds his
    // records no further than a queue takes them: a frame beyond would hold
    // every machine waiting for records nobody has.
    if (report.Frame() > frame + kMaxRecordFramesAhead + 2 * kMaxFrameLead)
        return;
    int32_t departed = -1;
    for (int32_t i = 0; i < kMaxPeers; ++i)
        departed = peerIds[i] != 0 && peerIds[i] == user ? i : departed;
    const uint32_t reporter = PlayerSlotOf(sender);
    if (departed < 0 || reporter == kMaxPlayerSlots)
        return;
    if (reporter == report.bytes[1]) {
        // His own word: he goes.
        BeginDeparture(departed);
        return;
    }
    // Only the lobby, his silence here or his own word make a member go: a
    // survivor's word is heard once one of those has, or it could drop an
    // honest player whom every other machine still hears.
    if (departures[departed].user != user && FindMember(currentLobby, user)) {
        KeepEarlyDepartureWord(sender, report);
        return;
    }
    BeginDeparture(departed);
    PeerDeparture& departure = departures[departed];
    if (departure.user != user || departure.agreed)
        return;
    if (report.bytes[3] == kDepartureAgreed) {
        // Taken only from one still counted in: one that left may have
        // agreed on words that never reached us.
        if (RemainingSlotMask() & (1u << reporter))
            AgreeDeparture(departed, report.Frame());
        return;
    }
    departure.heard[round] |= 1u << reporter;
    departure.highest[round] = std::max(departure.highest[round], report.Frame());
}

void CNetInterface::KeepEarlyDepartureWord(uint64_t sender, const CActionRecord& report) {
    for (uint64_t& told : departureWordsRefused) {
        if (told == sender)
            break;
        if (told == 0) {
            told = sender;
            char line[128];
            std::snprintf(line, sizeof line, "A departure word of user %llu for a player still here was not taken.",
                          (unsigned long long)sender);
            LogMessage(line);
            break;
        }
    }
    if (earlyDepartureWords.size() >= kMaxEarlyDepartureWords)
        earlyDepartureWords.erase(earlyDepartureWords.begin());
    earlyDepartureWords.push_back({report, sender});
}

void CNetInterface::HearEarlyDepartureWords(uint32_t slot) {
    uint32_t frame = 0;
    if (!game || !game->GetLevelstateFrame(&frame))
        return;
    std::vector<CReceivedRecord> words;
    for (auto it = earlyDepartureWords.begin(); it != earlyDepartureWords.end();) {
        if (it->record.bytes[1] == slot) {
            // One from long ago spoke of another time: not of this departure.
            if (int64_t(it->record.Frame()) + kPeerRecordFrames >= int64_t(frame))
                words.push_back(*it);
            it = earlyDepartureWords.erase(it);
        } else {
            ++it;
        }
    }
    for (const CReceivedRecord& word : words)
        ReadDepartureReport(word.sender, word.record);
}

void CNetInterface::AdvanceDeparture(int32_t peerIndex) {
    PeerDeparture& departure = departures[peerIndex];
    const uint32_t remaining = RemainingSlotMask();
    const uint32_t own = PlayerSlotOf(localUserId);
    while (!departure.agreed) {
        const uint32_t round = departure.round;
        if ((departure.heard[round] & remaining) != remaining)
            return;
        // Round 1 is measured against every other player of the game.
        const uint32_t before = round == 1 ? PlayerSlotMask() & ~(1u << departure.slot) : departure.heard[round - 1];
        if (departure.heard[round] == before) {
            // Nobody fell silent between two rounds: every survivor now knows
            // every frame that any survivor knows.
            AgreeDeparture(peerIndex, departure.highest[round]);
            return;
        }
        if (round + 1 >= kDepartureRounds)
            return;
        departure.round = round + 1;
        departure.roundPumps = 0;
        departure.heard[round + 1] |= own < kMaxPlayerSlots ? 1u << own : 0u;
        departure.highest[round + 1] = std::max(departure.highest[round + 1], departure.highest[round]);
        SendDepartureWord(peerIndex, round + 1, false, departure.highest[round]);
    }
}

void CNetInterface::AgreeDeparture(int32_t peerIndex, uint32_t lastFrame) {
    PeerDeparture& departure = departures[peerIndex];
    departure.agreed = true;
    departure.lastFrame = lastFrame;
    // Those still in an earlier round take it from us.
    SendDepartureWord(peerIndex, departure.round, true, lastFrame);
}

void CNetInterface::SettleDepartures() {
    uint32_t frame = 0;
    const bool level = game && game->GetLevelstateFrame(&frame);
    for (int32_t i = 0; i < kMaxPeers; ++i) {
        PeerDeparture& departure = departures[i];
        if (departure.user == 0)
            continue;
        if (departure.user != peerIds[i]) {
            departure = PeerDeparture{};
            continue;
        }
        AdvanceDeparture(i);
        if (!departure.agreed && ++departure.roundPumps > kDepartureWordPumps) {
            DepartSilentSurvivors(i);
            AdvanceDeparture(i);
        }
        // Dropped once his last input has been applied here.
        if (departure.agreed && (!level || frame > departure.lastFrame + 1)) {
            const uint64_t user = departure.user;
            departure = PeerDeparture{};
            AnnounceMemberLeft(user);
            DropPeer(user);
        }
    }
}

void CNetInterface::DepartSilentSurvivors(int32_t peerIndex) {
    PeerDeparture& departure = departures[peerIndex];
    departure.roundPumps = 0;
    const uint32_t own = PlayerSlotOf(localUserId);
    const uint32_t silent = RemainingSlotMask() & ~departure.heard[departure.round] &
                            ~(own < kMaxPlayerSlots ? 1u << own : 0u);
    for (int32_t i = 0; i < kMaxPeers; ++i) {
        const uint32_t slot = PlayerSlotOf(peerIds[i]);
        if (peerIds[i] == 0 || i == peerIndex || slot >= kMaxPlayerSlots || !(silent & (1u << slot)))
            continue;
        char line[160];
        std::snprintf(line, sizeof line,
                      "User %llu gave no word on a departure within %d seconds: he is counted as departing too.",
                      (unsigned long long)peerIds[i], kDepartureWordPumps / 60);
        LogMessage(line);
        BeginDeparture(i);
    }
}

void CNetInterface::OfferDepartedRecords() {
    uint32_t frame = 0;
    if (!game || !game->GetLevelstateFrame(&frame))
        return;
    for (int32_t i = 0; i < kMaxPeers; ++i) {
        const PeerDeparture& departure = departures[i];
        if (departure.user == 0 || departure.user != peerIds[i])
            continue;
        const uint32_t last = departure.agreed ? departure.lastFrame : departure.ownFrame;
        for (const CReceivedRecord& kept : peerRecords)
            if (kept.record.Slot() == departure.slot && kept.record.Frame() >= frame && kept.record.Frame() <= last)
                receivedRecords->Add(new CReceivedRecord{kept.record, departure.user});
    }
}

bool CNetInterface::IsDeparting(uint64_t userId) const {
    for (int32_t i = 0; i < kMaxPeers; ++i)
        if (userId != 0 && departures[i].user == userId && peerIds[i] == userId)
            return true;
    return false;
}

bool CNetInterface::GetDepartureFrame(uint64_t userId, uint32_t* lastFrame) const {
    for (int32_t i = 0; i < kMaxPeers; ++i)
        if (userId != 0 && departures[i].user == userId && peerIds[i] == userId && departures[i].agreed) {
            if (lastFrame)
                *lastFrame = departures[i].lastFrame;
            return true;
        }
    return false;
}

bool CNetInterface::GetDepartureHold(uint64_t userId, uint32_t* lastFrame) const {
    for (int32_t i = 0; i < kMaxPeers; ++i)
        if (userId != 0 && departures[i].user == userId && peerIds[i] == userId && !departures[i].agreed) {
            if (lastFrame)
                *lastFrame = departures[i].ownFrame;
            return true;
        }
    return false;
}

const LobbyMember* CNetInterface::FindMember(const LobbyInfo& lobby, uint64_t userId) const {
    if (userId == 0)
        return nullptr;
    for (const LobbyMember& member : lobby.members)
        if (member.userId == userId)
            return &member;
    return nullptr;
}

void CNetInterface::AnnounceMemberLeft(uint64_t userId) {
    const LobbyMember* member = FindMember(lobbySnapshot, userId);
    if (!member)
        return;
    const std::string line = std::string(member->name, strnlen(member->name, sizeof member->name)) + " left.";
    AddChatLine(line.c_str(), kChatPlayerNotice);
    // In "log.txt" too: where a game was left is what a desync report needs first.
    LogMessage(line.c_str());
}

void CNetInterface::DropPeer(uint64_t userId) {
    // Dropped while still in the lobby, so gone silent: the owner takes him
    // out, so that his game learns it and no later start waits for him.
    if (currentLobby.localIndex == currentLobby.ownerIndex && FindMember(currentLobby, userId))
        store->RemoveLobbyMember(currentLobby.lobbyId, userId);
    store->CloseSession(userId);
    OsMutexLock lock(p2pMutex);
    for (int32_t i = 0; i < kMaxPeers; ++i)
        if (peerFilterIds[i] == userId) {
            peerFilterIds[i] = 0;
            peerIds[i] = 0;
            peerHeard[i] = 0;
        }
}

bool CNetInterface::IsLobbyMember(uint64_t userId, int32_t* stalls) const {
    if (userId == 0)
        return false;
    if (userId == localUserId) {
        if (stalls)
            *stalls = 0;
        return true;
    }
    for (uint64_t peer : peerIds) {
        if (peer != userId)
            continue;
        if (stalls) {
            const LobbyMember* member = FindMember(currentLobby, userId);
            *stalls = member ? member->stallCount : 0;
        }
        return true;
    }
    return false;
}

void CNetInterface::StartP2P() {
    StopP2PThread();
    CActionRecord marker{};
    marker.bytes[0] = kStartMarkerSlot;
    const int32_t members = std::min(currentLobby.memberCount, kLobbyMemberCount);
    for (int32_t i = 0; i < members; ++i)
        if (i != currentLobby.localIndex && currentLobby.members[i].userId != 0)
            store->SendPacket(currentLobby.members[i].userId, marker.bytes, CActionRecord::kSize,
                              StoreSendType::Reliable, kRecordChannel);
    {
        OsMutexLock lock(p2pMutex);
        threadFlag = kReaderRunning;
    }
    if (!readerThreadEnabled)
        return;
    P2PThreadParams* params = new P2PThreadParams{p2pMutex, peerFilterIds, incomingRecords, &threadFlag, store};
    thread = new std::thread(ReaderThread, params);
}

void CNetInterface::StopP2PThread() {
    {
        OsMutexLock lock(p2pMutex);
        if (threadFlag != kReaderRunning)
            return;
        threadFlag = kReaderStopped;
    }
    if (thread) {
        for (;;) {
            {
                OsMutexLock lock(p2pMutex);
                if (threadFlag == kReaderFinished)
                    break;
            }
            std::this_thread::yield();
        }
        thread->join();
        delete thread;
        thread = nullptr;
    } else {
        // Without a thread the sessions are closed here, as the thread would.
        uint64_t filter[kMaxPeers];
        {
            OsMutexLock lock(p2pMutex);
            std::memcpy(filter, peerFilterIds, sizeof filter);
        }
        for (uint64_t id : filter)
            if (id != 0)
                store->CloseSession(id);
    }
    OsMutexLock lock(p2pMutex);
    threadFlag = kReaderStopped;
}

void CNetInterface::ReadPackets(IStore& source, const uint64_t (&filterIds)[kMaxPeers], NX_CPtrArray& staging,
                                std::vector<uint8_t>& buffer) {
    uint32_t size = 0;
    while (source.IsPacketAvailable(&size, kRecordChannel)) {
        if (size < CActionRecord::kSize || size % CActionRecord::kSize != 0 || size > kMaxPacketBytes) {
            // A packet that is no run of records is taken off the channel, or it
            // would block every packet behind it.
            uint64_t ignored = 0;
            uint32_t got = 0;
            source.ReadPacket(nullptr, 0, &got, &ignored, kRecordChannel);
            continue;
        }
        buffer.resize(size);
        uint64_t sender = 0;
        uint32_t got = 0;
        if (!source.ReadPacket(buffer.data(), size, &got, &sender, kRecordChannel))
            break;
        bool fromPeer = false;
        for (uint64_t id : filterIds)
            fromPeer = fromPeer || (id != 0 && id == sender);
        if (!fromPeer)
            continue;
        for (uint32_t at = 0; at + CActionRecord::kSize <= got; at += CActionRecord::kSize) {
            CReceivedRecord* received = new CReceivedRecord{};
            std::memcpy(received->record.bytes, buffer.data() + at, CActionRecord::kSize);
            received->sender = sender;
            staging.Add(received);
        }
    }
}

void CNetInterface::AppendIncoming(NX_CPtrArray& incoming, NX_CPtrArray& staging) {
    for (int32_t i = 0; i < staging.GetCount(); ++i) {
        CReceivedRecord* received = staging.Get<CReceivedRecord>(i);
        if (incoming.GetCount() < kMaxIncomingRecords)
            incoming.Add(received);
        else
            delete received;
    }
    staging.RemoveAll();
}

void CNetInterface::ReaderThread(P2PThreadParams* params) {
    NX_CPtrArray staging(256);
    std::vector<uint8_t> buffer;
    uint64_t filter[kMaxPeers] = {};
    OsWaitMutex(params->mutex);
    while (*params->flag == kReaderRunning) {
        std::memcpy(filter, params->filterIds, sizeof filter);
        OsReleaseMutex(params->mutex);
        ReadPackets(*params->store, filter, staging, buffer);
        if (staging.GetCount() == 0) {
            OsSleep(1);
        } else {
            OsMutexLock lock(params->mutex);
            AppendIncoming(*params->incoming, staging);
        }
        OsWaitMutex(params->mutex);
    }
    // The mutex is held here.
    for (uint64_t id : filter)
        if (id != 0)
            params->store->CloseSession(id);
    DeleteEntries<CReceivedRecord>(&staging);
    *params->flag = kReaderFinished;
    OsMutex* mutex = params->mutex;
    delete params;
    OsReleaseMutex(mutex);
}
