#include "online/action_sync.h"

#include <algorithm>
#include <bit>
#include <iterator>
#include <new>

#include "engine/core/log.h"
#include "online/net_interface.h"
#include "online/online_game.h"
#include "platform/os/clock.h"

CActionSync* g_ActionSync = nullptr;

namespace {

constexpr int32_t kMaxLag = 100;
constexpr int32_t kRaiseCooldownExtra = 2;
constexpr int32_t kLowerCooldownExtra = 62;
constexpr float kLowerAverage = -2.0f;
constexpr double kFrameMilliseconds = 17.0;
constexpr uint32_t kResendStallPasses = 30;

// The order in which entries of one frame are handed out in multiplayer play:
// by player, then by what they are. Records arrive in a different order on
// every machine; the game logic must not.
bool ComesBefore(const CQueuedAction* a, const CQueuedAction* b) {
    if (a->player != b->player)
        return a->player < b->player;
    if (a->kind != b->kind)
        return a->kind < b->kind;
    if (a->subKind != b->subKind)
        return a->subKind < b->subKind;
    return a->value < b->value;
}

// The button bits of a record and the entries they stand for, in the order of unpacking.
struct ButtonBit {
    uint8_t bit;
    uint32_t code;
    int32_t value;  // only the command button has values
};
constexpr ButtonBit kButtonBits[] = {
    {kRecordButtonShoot, kButtonShoot, 0},
    {kRecordButtonDash, kButtonDash, 0},
    {kRecordButtonSpeedUpText, kButtonSpeedUpText, 0},
    {kRecordButtonCommandOff, kButtonCommand, 0},
    {kRecordButtonCommandOn, kButtonCommand, 1},
    {kRecordButtonSkip, kButtonSkip, 0},
};

int32_t AxisThousandths(int8_t axis) { return int32_t(double(axis) / 127.0 * 1000.0); }

int8_t AxisByte(float sum) {
    sum = std::clamp(sum, -1000.0f, 1000.0f);
    return int8_t(sum / 1000.0f * 127.0f);
}

}  // namespace

CActionSync::CActionSync(CNetInterface& netInterface, IOnlineGame& onlineGame, OsClock& time)
    : net(netInterface), game(onlineGame), clock(time) {
    g_ActionSync = this;
}

CActionSync::~CActionSync() {
    if (g_ActionSync == this)
        g_ActionSync = nullptr;
    DeleteAll(frameList);
    DeleteAll(pendingList);
    DeleteAll(receivedList);
    DeleteAll(spareList);
}

void CActionSync::DeleteAll(NX_CPtrArray& list) {
    for (int32_t i = 0; i < list.GetCount(); ++i)
        delete list.Get<CQueuedAction>(i);
    list.RemoveAll();
}

CQueuedAction* CActionSync::TakeEntry(const CQueuedAction& from) {
    const int32_t spares = spareList.GetCount();
    if (spares == 0)
        return new (std::nothrow) CQueuedAction(from);
    CQueuedAction* entry = spareList.Get<CQueuedAction>(spares - 1);
    spareList.RemoveAt(spares - 1);
    *entry = from;
    return entry;
}

bool CActionSync::Append(NX_CPtrArray& list, CQueuedAction* entry) {
    if (!entry)
        return false;
    if (list.Add(entry))
        return true;
    GiveBack(entry);
    return false;
}

void CActionSync::GiveBack(CQueuedAction* entry) {
    if (spareList.GetCount() >= kMaxSpareEntries || !spareList.Add(entry))
        delete entry;
}

void CActionSync::GiveBackAll(NX_CPtrArray& list) {
    for (int32_t i = 0; i < list.GetCount(); ++i)
        GiveBack(list.Get<CQueuedAction>(i));
    list.RemoveAll();
}

bool CActionSync::IsSinglePlayer() const { return !game.IsMultiplayer(); }

void CActionSync::ResetActionSync() {
    frameLead = kStartFrameLead;
    waiting = 0;
    lag = 0;
    leadChange = 0;
    cooldown = 0;
    historyCount = 0;
    std::fill(std::begin(history), std::end(history), 0);
    // Records and inputs of the last level belong to its frame numbers, and a
    // stall of a game that was left must not hold the next level.
    GiveBackAll(receivedList);
    GiveBackAll(pendingList);
    stalled = 0;
    heldSteps = 0;
    // The next level counts its frames from 0 again.
    std::fill(std::begin(ownHashes), std::end(ownHashes), FrameHash{});
    for (FrameHash (&player)[kKeptFrameHashes] : peerHashes)
        std::fill(std::begin(player), std::end(player), FrameHash{});
    hashToSend = 0;
    hashMismatch = 0;
}

bool CActionSync::QueueAction(const CQueuedAction& action) {
    uint32_t frame = 0;
    if (!game.GetPlaystateFrame(&frame) || frame == 0 || stalled)
        return false;
    CQueuedAction stamped = action;
    if (IsSinglePlayer()) {
        // The step that empties the frame list has run: this frame's consumers see it.
        stamped.frame = frame;
        return Append(frameList, TakeEntry(stamped));
    }
    // A lowered lead drops the frame: frame + new lead went out two frames ago.
    if ((frame & 1) == 0 || leadChange == -1)
        return false;
    stamped.lagStamp = lag;
    stamped.frame = frame + frameLead;
    if (leadChange == 1) {
        // Fills the frame that the raised lead would leave without a record.
        CQueuedAction filler = stamped;
        filler.frame = frame + frameLead - 2;
        Append(pendingList, TakeEntry(filler));
    }
    return Append(pendingList, TakeEntry(stamped));
}

CQueuedAction* CActionSync::NextAction() {
    if (readPosition >= frameList.GetCount())
        return nullptr;
    return frameList.Get<CQueuedAction>(readPosition++);
}

void CActionSync::Step() {
    game.SetPhysicsRun(1);
    GiveBackAll(frameList);
    readPosition = 0;
    CheckFrame();
}

void CActionSync::CheckFrame() {
    // Cleared on every frame, so no frame inherits a stall it cannot end.
    leadChange = 0;
    stalled = 0;
    uint32_t frame = 0;
    const bool playing = game.GetPlaystateFrame(&frame);
    if (playing && heldSteps > 0) {
        heldSteps--;
        stalled = 1;
        game.SetPhysicsRun(0);
        return;
    }
    if (playing && IsSinglePlayer())
        return;
    UnpackReceivedRecords();
    if (!playing) {
        GiveBackAll(receivedList);
        return;
    }
    if (frame <= frameLead || net.GetLobbyState() != kLobbyGameRunning)
        return;
    // Which players must have a record: those of the player list still in the game.
    uint32_t required = 0;
    uint64_t storeIds[kMaxPlayerSlots] = {};
    bool exists[kMaxPlayerSlots] = {};
    // A departed player's input ends on the frame the survivors agreed on;
    // until they have, it goes no further than what this machine told them.
    uint32_t lastInput[kMaxPlayerSlots];
    uint32_t holdAfter[kMaxPlayerSlots];
    for (uint32_t slot = 0; slot < kMaxPlayerSlots; ++slot) {
        exists[slot] = game.FindPlayerStoreId(slot, &storeIds[slot]);
        if (exists[slot] && net.IsLobbyMember(storeIds[slot]))
            required |= 1u << slot;
        lastInput[slot] = UINT32_MAX;
        holdAfter[slot] = UINT32_MAX;
        if (exists[slot])
            net.GetDepartureHold(storeIds[slot], &holdAfter[slot]);
        if (exists[slot] && net.GetDepartureFrame(storeIds[slot], &lastInput[slot]))
            DropEntriesAfter(slot, lastInput[slot]);
        // Dropped: his last agreed frame lies behind, so nothing of his that
        // serves this frame or a later one counts, however it came.
        else if (exists[slot] && !net.IsLobbyMember(storeIds[slot]) && frame >= 3)
            DropEntriesAfter(slot, frame - 3);
    }
    const int32_t sessionPlayers = net.GetSessionPlayerCount();
    int64_t lastComplete = int64_t(frame) - 2;
    for (uint32_t f = frame;; ++f) {
        uint32_t gone = 0, held = 0;
        for (uint32_t slot = 0; slot < kMaxPlayerSlots; ++slot) {
            if ((required & (1u << slot)) && lastInput[slot] != UINT32_MAX && f > lastInput[slot] + 1)
                gone |= 1u << slot;
            if ((required & (1u << slot)) && holdAfter[slot] != UINT32_MAX && f > holdAfter[slot] + 1)
                held |= 1u << slot;
        }
        uint32_t marked = 0;
        for (int32_t i = 0; i < receivedList.GetCount(); ++i) {
            const CQueuedAction* entry = receivedList.Get<CQueuedAction>(i);
            if (entry->frame == f && entry->player < kMaxPlayerSlots)
                marked |= 1u << entry->player;
        }
        // A frame held for an agreement is charged too: the stall count is
        // what finds a survivor who goes meanwhile.
        if (f == frame)
            for (uint32_t slot = 0; slot < kMaxPlayerSlots; ++slot)
                if (((!(marked & (1u << slot)) && !(gone & (1u << slot))) || (held & (1u << slot))) && exists[slot])
                    net.NoteLateMember(storeIds[slot]);
        // A count alone could be reached while a player is missing.
        const bool complete = std::popcount(marked) >= sessionPlayers - std::popcount(gone) &&
                              (marked & (required & ~gone)) == (required & ~gone) && held == 0;
        if (complete) {
            lastComplete = f;
            continue;
        }
        if (f & 1)
            break;
    }
    if (lastComplete < int64_t(frame)) {
        if (!waiting) {
            stallStart = clock.Milliseconds();
            waiting = 1;
            stalledPasses = 0;
        }
        // Again now and then: the first batch may have reached a peer that
        // was still loading, and only this machine holds its own records.
        if (stalledPasses++ % kResendStallPasses == 0)
            net.FlushInputRecords();
        stalled = 1;
        game.SetPhysicsRun(0);
        return;
    }
    int64_t measured;
    if (waiting)
        measured = int64_t(double(uint32_t(clock.Milliseconds() - stallStart)) / kFrameMilliseconds + 0.5);
    else
        measured = int64_t(frame) - lastComplete;
    lag = int32_t(std::clamp<int64_t>(measured, -kMaxLag, kMaxLag));
    waiting = 0;
    if (frame & 1)
        AdaptLead(frame);
    Consume(frame);
}

void CActionSync::AdaptLead(uint32_t frame) {
    int32_t top = -999;
    for (int32_t i = 0; i < receivedList.GetCount(); ++i) {
        const CQueuedAction* entry = receivedList.Get<CQueuedAction>(i);
        if (entry->frame == frame)
            top = std::max(top, entry->lagStamp);
    }
    if (historyCount < kLagHistoryLength) {
        history[historyCount++] = top;
    } else {
        std::copy(history + 1, history + kLagHistoryLength, history);
        history[kLagHistoryLength - 1] = top;
    }
    float sum = 0.0f;
    for (int32_t i = 0; i < historyCount; ++i)
        sum += float(history[i]);
    const float average = sum / float(historyCount);
    if (cooldown > 0) {
        cooldown--;
        return;
    }
    if (top > 0 && frameLead < kMaxFrameLead) {
        frameLead += 2;
        leadChange = 1;
        cooldown = int32_t(frameLead) + kRaiseCooldownExtra;
    } else if (average <= kLowerAverage && frameLead > kMinFrameLead) {
        // Only one change per step: a rise undone at once would leave the
        // frame of the old lead without any record, and every peer would wait.
        frameLead -= 2;
        leadChange = -1;
        cooldown = int32_t(frameLead) + kLowerCooldownExtra;
    }
}

void CActionSync::Consume(uint32_t frame) {
    const bool odd = frame & 1;
    for (int32_t i = receivedList.GetCount() - 1; i >= 0; --i) {
        CQueuedAction* entry = receivedList.Get<CQueuedAction>(i);
        if (entry->frame == frame) {
            if (odd) {
                // Each record serves its odd frame and the even frame after it.
                Append(frameList, TakeEntry(*entry));
                entry->frame = frame + 1;
            } else {
                receivedList.RemoveAtUnordered(i);
                Append(frameList, entry);
            }
        } else if (entry->frame < frame) {
            LogMessage("Action missed");
            GiveBack(entry);
            receivedList.RemoveAtUnordered(i);
        }
    }
    // Insertion sort: a frame holds a few dozen entries.
    for (int32_t i = 1; i < frameList.GetCount(); ++i)
        for (int32_t j = i; j > 0 && ComesBefore(frameList.Get<CQueuedAction>(j), frameList.Get<CQueuedAction>(j - 1));
             --j)
            frameList.Swap(j, j - 1);
}

void CActionSync::DropEntriesAfter(uint32_t slot, uint32_t lastFrame) {
    // The last record also serves the even frame after it.
    for (int32_t i = receivedList.GetCount() - 1; i >= 0; --i) {
        CQueuedAction* entry = receivedList.Get<CQueuedAction>(i);
        if (entry->player == slot && int64_t(entry->frame) > int64_t(lastFrame) + 1) {
            GiveBack(entry);
            receivedList.RemoveAtUnordered(i);
        }
    }
}

void CActionSync::UnpackReceivedRecords() {
    uint32_t levelFrame = 0;
    const bool level = game.GetLevelstateFrame(&levelFrame);
    net.ResetReceivedRecords();
    uint64_t sender = 0;
    while (const CActionRecord* record = net.NextReceivedRecord(&sender)) {
        const uint32_t slot = record->Slot();
        const uint32_t frame = record->Frame();
        if (slot == kFrameHashSlot) {
            if (level)
                ReadFrameHash(sender, *record, levelFrame);
            continue;
        }
        if (level) {
            // Records are stamped on odd frames with an even lead: an even frame
            // or one beyond any lead comes from no peer of this game.
            if (frame < levelFrame || frame > levelFrame + kMaxRecordFramesAhead || (frame & 1u) == 0)
                continue;
            // A record speaks only for its sender's own player, or for one
            // who departed, passed on by a survivor.
            uint64_t owner = 0;
            if (!game.FindPlayerStoreId(slot, &owner) || (owner != sender && !net.IsDeparting(owner)))
                continue;
            uint32_t lastInputFrame = 0;
            if (net.GetDepartureFrame(owner, &lastInputFrame) && frame > lastInputFrame)
                continue;
            bool duplicate = false;
            for (int32_t i = 0; i < receivedList.GetCount() && !duplicate; ++i) {
                const CQueuedAction* entry = receivedList.Get<CQueuedAction>(i);
                duplicate = entry->frame == frame && entry->player == slot;
            }
            if (duplicate)
                continue;
        }
        // Past the bound a stamp would weigh more than any lag can.
        const int32_t stamp = std::clamp<int32_t>(record->LagStamp(), -kMaxLag, kMaxLag);
        auto add = [&](uint32_t kind, uint32_t subKind, int32_t value) {
            Append(receivedList, TakeEntry({kind, subKind, value, slot, frame, stamp}));
        };
        add(kActionAxis, record->Vertical() > 0 ? kAxisVerticalAbove : kAxisVerticalBelow,
            AxisThousandths(record->Vertical()));
        add(kActionAxis, record->Horizontal() > 0 ? kAxisHorizontalAbove : kAxisHorizontalBelow,
            AxisThousandths(record->Horizontal()));
        for (const ButtonBit& button : kButtonBits)
            if (record->Buttons() & button.bit)
                add(kActionButton, button.code, button.value);
        add(kActionParameter, record->Parameter(), 0);
    }
}

void CActionSync::NoteFrameHash(uint32_t frame, uint64_t hash) {
    if (!IsHashFrame(frame) || IsSinglePlayer())
        return;
    const uint32_t index = frame / kFrameHashInterval % kKeptFrameHashes;
    // A difference still waiting for hashes is decided with what came by now.
    if (hashMismatch == 1 && frame > mismatchFrame)
        DecideHashMismatch(true);
    ownHashes[index] = FrameHash{frame, 3, hash};
    hashToSend = 1;
    hashSendIndex = index;
    for (uint32_t player = 0; player < kMaxPlayerSlots; ++player)
        CompareFrameHash(player, index);
}

void CActionSync::ReadFrameHash(uint64_t sender, const CActionRecord& record, uint32_t levelFrame) {
    const uint32_t frame = record.Frame();
    const uint32_t part = record.bytes[1];
    // Only a hash a peer of this game could have made by now, and kept here.
    if (sender == net.GetLocalUserId() || part > 1 || !IsHashFrame(frame) ||
        frame > levelFrame + kMaxRecordFramesAhead ||
        int64_t(frame) + int64_t(kFrameHashInterval) * (kKeptFrameHashes - 1) < int64_t(levelFrame))
        return;
    uint32_t player = kMaxPlayerSlots;
    for (uint32_t slot = 0; slot < kMaxPlayerSlots && player == kMaxPlayerSlots; ++slot) {
        uint64_t id = 0;
        if (game.FindPlayerStoreId(slot, &id) && id == sender)
            player = slot;
    }
    if (player == kMaxPlayerSlots)
        return;
    const uint32_t index = frame / kFrameHashInterval % kKeptFrameHashes;
    FrameHash& kept = peerHashes[player][index];
    if (kept.frame != frame)
        kept = FrameHash{frame, 0, 0};
    const uint64_t half = ReadLittleU32(record.bytes + 4);
    kept.hash = part == 0 ? (kept.hash & ~0xFFFFFFFFull) | half : (kept.hash & 0xFFFFFFFFull) | half << 32;
    kept.parts |= 1u << part;
    CompareFrameHash(player, index);
}

void CActionSync::CompareFrameHash(uint32_t player, uint32_t index) {
    const FrameHash& own = ownHashes[index];
    const FrameHash& peer = peerHashes[player][index];
    if (own.parts != 3 || peer.parts != 3 || own.frame != peer.frame)
        return;
    // An equal hash may be the last vote a found difference waits for.
    if (own.hash != peer.hash && (hashMismatch == 0 || (hashMismatch == 1 && own.frame < mismatchFrame))) {
        hashMismatch = 1;
        mismatchFrame = own.frame;
        mismatchPlayer = player;
    }
    DecideHashMismatch(false);
}

void CActionSync::DecideHashMismatch(bool force) {
    if (hashMismatch != 1)
        return;
    const uint32_t index = mismatchFrame / kFrameHashInterval % kKeptFrameHashes;
    const FrameHash& own = ownHashes[index];
    // Every other player's hash of the frame, or what came by the next exchange.
    uint32_t agree = 1, missing = 0;
    uint64_t others[kMaxPlayerSlots] = {};
    uint32_t counts[kMaxPlayerSlots] = {};
    uint32_t distinct = 0;
    for (uint32_t slot = 0; slot < kMaxPlayerSlots; ++slot) {
        const FrameHash& peer = peerHashes[slot][index];
        uint64_t id = 0;
        if (peer.frame != mismatchFrame || peer.parts != 3) {
            // Waited for only from a player still in the game.
            missing += game.FindPlayerStoreId(slot, &id) && id != net.GetLocalUserId() && net.IsLobbyMember(id) &&
                               !net.IsDeparting(id)
                           ? 1
                           : 0;
        } else if (peer.hash == own.hash) {
            agree++;
        } else {
            uint32_t at = 0;
            while (at < distinct && others[at] != peer.hash)
                at++;
            others[at] = peer.hash;
            distinct = std::max(distinct, at + 1);
            counts[at]++;
        }
    }
    if (missing > 0 && !force)
        return;
    uint32_t most = 0;
    for (uint32_t i = 0; i < distinct; ++i)
        most = std::max(most, counts[i]);
    // As with the sync check, the majority plays on; a tie parts everyone.
    mismatchOutvoted = agree <= most ? 1 : 0;
    hashMismatch = 2;
}

bool CActionSync::TakeHashMismatch(uint32_t* frame, uint32_t* player, bool* outvoted) {
    if (hashMismatch != 2)
        return false;
    hashMismatch = 3;
    if (frame)
        *frame = mismatchFrame;
    if (player)
        *player = mismatchPlayer;
    if (outvoted)
        *outvoted = mismatchOutvoted != 0;
    return true;
}

void CActionSync::SendLocalInput() {
    uint32_t frame = 0;
    if (game.GetPlaystateFrame(&frame) && IsSinglePlayer())
        return;
    if (hashToSend) {
        // In two parts: a record has room for one half beside its frame.
        hashToSend = 0;
        const FrameHash& own = ownHashes[hashSendIndex];
        for (uint8_t part = 0; part < 2; ++part) {
            CActionRecord record{};
            record.bytes[0] = kFrameHashSlot;
            record.bytes[1] = part;
            WriteLittleU32(record.bytes + 4, uint32_t(own.hash >> (32 * part)));
            record.SetFrame(own.frame);
            net.SendInputRecord(record);
        }
    }
    for (;;) {
        CActionRecord record{};
        bool grouped = false;
        uint32_t player = 0, groupFrame = 0;
        float vertical = 0.0f, horizontal = 0.0f;
        // Backward, so the oldest parameter entry of a group is written last.
        for (int32_t i = pendingList.GetCount() - 1; i >= 0; --i) {
            CQueuedAction* entry = pendingList.Get<CQueuedAction>(i);
            if (!grouped) {
                grouped = true;
                player = entry->player;
                groupFrame = entry->frame;
                record.bytes[0] = uint8_t(player);
                record.SetFrame(groupFrame);
                record.bytes[5] = uint8_t(int8_t(entry->lagStamp));
            }
            if (entry->player != player || entry->frame != groupFrame)
                continue;
            if (entry->kind == kActionAxis) {
                if (entry->subKind == kAxisVerticalAbove || entry->subKind == kAxisVerticalBelow)
                    vertical += float(entry->value);
                else
                    horizontal += float(entry->value);
            } else if (entry->kind == kActionButton) {
                // A command value other than 0 or 1 sets nothing.
                for (const ButtonBit& button : kButtonBits)
                    if (button.code == entry->subKind &&
                        (button.code != kButtonCommand || button.value == entry->value))
                        record.bytes[3] |= button.bit;
            } else if (entry->kind == kActionParameter) {
                record.SetParameter(entry->subKind);
            }
            pendingList.RemoveAt(i);
            GiveBack(entry);
        }
        if (!grouped)
            return;
        record.bytes[1] = uint8_t(AxisByte(horizontal));
        record.bytes[2] = uint8_t(AxisByte(vertical));
        net.SendInputRecord(record);
    }
}
