#pragma once
#include <cstdint>

#include "engine/core/ptr_array.h"

class CNetInterface;
struct CActionRecord;
class IOnlineGame;
class OsClock;

// Kinds of queued actions.
constexpr uint32_t kActionPresence = 0;  // no effect: makes a record exist for its player and frame
constexpr uint32_t kActionAxis = 1;
constexpr uint32_t kActionButton = 3;
constexpr uint32_t kActionParameter = 4;

// Sub-kinds of kActionAxis.
constexpr uint32_t kAxisVerticalAbove = 0;    // vertical axis, value above 0
constexpr uint32_t kAxisHorizontalBelow = 1;  // horizontal axis, value 0 or below
constexpr uint32_t kAxisVerticalBelow = 2;    // vertical axis, value 0 or below
constexpr uint32_t kAxisHorizontalAbove = 3;  // horizontal axis, value above 0

// Button codes of kActionButton.
constexpr uint32_t kButtonShoot = 4;
constexpr uint32_t kButtonDash = 5;
constexpr uint32_t kButtonSpeedUpText = 6;
constexpr uint32_t kButtonCommand = 7;  // value 0 or 1
constexpr uint32_t kButtonSkip = 8;

constexpr uint32_t kMaxPlayerSlots = 8;
constexpr uint32_t kStartFrameLead = 4;
constexpr uint32_t kMinFrameLead = 2;
constexpr uint32_t kMaxFrameLead = 6;
constexpr int32_t kLagHistoryLength = 60;
// A received record for a frame further ahead than this cannot come from a
// peer playing the same game: a peer runs at most one lead ahead, and stamps
// its records one lead further.
constexpr uint32_t kMaxRecordFramesAhead = 2 * kMaxFrameLead + 2;
// Spare entries the queue keeps: more than eight players' records of every
// frame it may hold, so play never frees one; a flood of records beyond
// that gives its surplus back to the heap.
constexpr int32_t kMaxSpareEntries = 1024;
// Every so many frames each machine tells the others the full hash of its
// state after the frame, beside its input records: a desync in anything the
// state holds shows within that many frames, not once it moves a unit.
constexpr uint32_t kFrameHashInterval = 30;
// Hashes kept per player: a peer runs at most a lead ahead or behind.
constexpr uint32_t kKeptFrameHashes = 4;

// One input of one player for one frame.
struct CQueuedAction {
    uint32_t kind;     // kAction*
    uint32_t subKind;  // axis: kAxis*; button: its code; parameter: the value (its low 24 bits travel)
    int32_t value;     // axis: thousandths -1000..1000 (sign kept); command button: 0 or 1
    uint32_t player;   // player slot 0..7
    uint32_t frame;    // frame on which it applies
    int32_t lagStamp;  // the sender's lag when it was queued, -100..100
};
static_assert(sizeof(CQueuedAction) == 24);

// The one queue through which every player input of a level reaches the game
// logic. In single-player play it is the list of this frame's inputs. In
// multiplayer play local inputs are stamped some frames ahead (the frame lead),
// folded into one 12-byte record per player and frame, sent to every peer and
// looped back, and every machine applies the same records on the same frame; a
// frame whose records are not all there stalls and is tried again on the next
// pass. The lead adapts to the lag the players report in their records.
//
// Main thread only. The queue keeps its entries in storage of its own: an
// entry it is done with waits among its spares for the next one, so a frame
// of play allocates none once the lists have held as many as they will.
class CActionSync {
public:
    CActionSync(CNetInterface& net, IOnlineGame& game, OsClock& clock);
    ~CActionSync();
    CActionSync(const CActionSync&) = delete;
    CActionSync& operator=(const CActionSync&) = delete;

    // At every level load: lead 4, no lag, no cooldown, an empty history, and
    // nothing left over from the last level (received, pending, stalled).
    void ResetActionSync();
    // Queues a copy of the entry; its frame and lag stamp are the queue's to
    // set. False when the frame takes no input (none in play, a stall, an
    // even or lead-lowering multiplayer frame) or no storage was left.
    bool QueueAction(const CQueuedAction& action);
    void ResetIteration() { readPosition = 0; }
    // The next entry of this frame, or null at the end; valid for this frame only.
    CQueuedAction* NextAction();
    bool IsFrameReady() const { return stalled == 0; }
    // The next steps of a level in play stall as late records would, however
    // many peers there are: a harness holds a single-player run's queue so.
    // A level load lets go.
    void HoldSteps(uint32_t steps) { heldSteps = steps; }
    // Right after the online pump: this frame's entries, or a stall.
    void Step();
    // After the state's frame: folds and sends the local entries.
    void SendLocalInput();

    static bool IsHashFrame(uint32_t frame) { return frame != 0 && frame % kFrameHashInterval == 0; }
    // After a frame the exchange takes (IsHashFrame) ran: this machine's
    // state hash of it, sent with the next records.
    void NoteFrameHash(uint32_t frame, uint64_t hash);
    // The earliest frame whose hash some peer's differed from this machine's
    // on, and that peer's player slot; told once, when every other player's
    // hash of it came or the next exchange did. outvoted: no more players
    // agree with this machine than with some other hash.
    bool TakeHashMismatch(uint32_t* frame, uint32_t* player, bool* outvoted = nullptr);

    uint32_t GetFrameLead() const { return frameLead; }
    int32_t GetLag() const { return lag; }
    int32_t GetLeadChange() const { return leadChange; }
    int32_t GetCooldown() const { return cooldown; }
    int32_t GetHistoryCount() const { return historyCount; }
    bool IsWaiting() const { return waiting != 0; }
    int32_t GetFrameCount() const { return frameList.GetCount(); }
    int32_t GetPendingCount() const { return pendingList.GetCount(); }
    int32_t GetReceivedCount() const { return receivedList.GetCount(); }
    int32_t GetSpareCount() const { return spareList.GetCount(); }

private:
    friend struct ActionSyncProbe;  // tests set the history and the cooldown through it

    void CheckFrame();
    void UnpackReceivedRecords();
    void ReadFrameHash(uint64_t sender, const CActionRecord& record, uint32_t levelFrame);
    // Compares a peer's hash of a frame with ours once both are whole.
    void CompareFrameHash(uint32_t player, uint32_t index);
    // A found difference decided once the hashes are in (or forced).
    void DecideHashMismatch(bool force);
    void AdaptLead(uint32_t frame);
    void Consume(uint32_t frame);
    // Forgets a departed player's entries past his last input.
    void DropEntriesAfter(uint32_t slot, uint32_t lastFrame);
    bool IsSinglePlayer() const;
    // A copy of the entry in the queue's storage; null when none can be had.
    CQueuedAction* TakeEntry(const CQueuedAction& from);
    // Appends an entry of the queue's; one the list cannot hold goes back (false).
    bool Append(NX_CPtrArray& list, CQueuedAction* entry);
    void GiveBack(CQueuedAction* entry);
    void GiveBackAll(NX_CPtrArray& list);
    static void DeleteAll(NX_CPtrArray& list);

    NX_CPtrArray frameList{16};     // CQueuedAction of the current frame
    NX_CPtrArray pendingList{16};   // local CQueuedAction waiting to be sent
    NX_CPtrArray receivedList{16};  // CQueuedAction unpacked from records, this frame and later
    NX_CPtrArray spareList{16};     // CQueuedAction free for reuse, at most kMaxSpareEntries
    int32_t readPosition = 0;       // next index of the frame list
    uint32_t stalled = 0;           // 1 while the current frame lacks records
    uint32_t frameLead = kStartFrameLead;  // 2, 4 or 6
    uint32_t waiting = 0;           // 1 while a stall is being timed
    uint32_t stallStart = 0;        // millisecond clock at the first stalled frame
    uint32_t stalledPasses = 0;     // passes of the current stall
    uint32_t heldSteps = 0;         // steps still to stall by HoldSteps
    int32_t lag = 0;                // the local lag measure, -100..100
    int32_t leadChange = 0;         // +1 raised this step, -1 lowered, else 0
    int32_t cooldown = 0;           // odd frames before the lead may change again
    int32_t historyCount = 0;       // 0..60
    int32_t history[kLagHistoryLength] = {};  // the highest lag stamp of each of the last odd frames

    struct FrameHash {
        uint32_t frame = 0;
        uint32_t parts = 0;  // bit 0 the low half came, bit 1 the high half
        uint64_t hash = 0;
    };
    // By frame / kFrameHashInterval % kKeptFrameHashes.
    FrameHash ownHashes[kKeptFrameHashes];
    FrameHash peerHashes[kMaxPlayerSlots][kKeptFrameHashes];
    uint32_t hashToSend = 0;        // 1 while the last noted hash waits for the next records
    uint32_t hashSendIndex = 0;     // its place in ownHashes
    uint32_t hashMismatch = 0;      // 1 a hash differed, 2 decided, 3 told
    uint32_t mismatchFrame = 0;
    uint32_t mismatchPlayer = 0;
    uint32_t mismatchOutvoted = 0;

    CNetInterface& net;
    IOnlineGame& game;
    OsClock& clock;
};

// The queue of the game object; null while none exists.
extern CActionSync* g_ActionSync;

// The queue holds every input record of this frame; a game without one never waits.
inline bool IsLockstepFrameReady() { return !g_ActionSync || g_ActionSync->IsFrameReady(); }
