// Lobbies: the mirror of the joined lobby, the host's settings and slot
// assignment, the synchronised start countdown, the game's start and end, and
// joining by id.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "engine/core/log.h"
#include "online/net_interface.h"
#include "online/online_text.h"
#include "platform/os/clock.h"
#include "platform/os/sync.h"

namespace {

// Mirrors the joined lobby from the store's key/value data and, on the owner's machine, writes
// slots and state back. Most writes go to the store alone and reach currentLobby and lobbyPhase
// when OnLobbyData reads them back, so slotCooldowns holds off further work on a slot until its
// write has had time to return. UpdateLobbyDuties, run once per pump, drives verification, slot
// assignment and the start countdown. The countdown leads through PrepareGameStart to StartP2P,
// and EndLobbyGame and ReopenLobby lead back to waiting.
constexpr int32_t kSlotWriteCooldown = 120;  // pumps after the owner writes a slot
// Exactly 60 is not "busy" in UpdateLobbyDuties, which tests for more than 60, yet it still blocks
// a start, which needs 0. A write at 120 therefore stops slot assignment for about 60 pumps and a
// start for 120.
constexpr int32_t kSlotReadCooldown = 60;    // at least this after a slot change is read
constexpr int32_t kReadyWaitMs = 500;        // the start hand-shake's pause before "running"

int32_t PhaseOf(const std::string& state) {
    if (state == "starting")
        return kLobbyPhaseStarting;
    if (state == "running")
        return kLobbyPhaseRunning;
    if (state == "ended")
        return kLobbyPhaseEnded;
    return kLobbyPhaseWaiting;  // "waiting" and anything unknown
}

// A value longer than 255 characters is cut; the field is terminated either way.
void ReadText(char (&field)[256], const std::string& value) {
    std::snprintf(field, sizeof field, "%s", value.c_str());
}

std::string SlotKey(int32_t slot) { return "slot" + std::to_string(slot); }

}  // namespace

// Writes the key only. lobbyPhase follows when OnLobbyData reads the state back, on the owner's
// machine too.
void CNetInterface::SetLobbyState(const char* state) { store->SetLobbyData(currentLobby.lobbyId, "state", state); }

void CNetInterface::MakeLobbyPublicUnlessPrivate(const LobbyInfo& settings) {
    if (settings.isPrivate == 0)
        store->SetLobbyType(currentLobby.lobbyId, StoreLobbyType::Public);
}

// Texts are overwritten even by an empty value, while numbers and the type keep their old value
// when the key is missing. memberCount is left to the caller.
void CNetInterface::FillLobbyRecord(LobbyInfo& record, uint64_t lobbyId) {
    ReadText(record.lobbyName, store->GetLobbyData(lobbyId, "lobbyName"));
    ReadText(record.levelName, store->GetLobbyData(lobbyId, "levelName"));
    ReadText(record.levelId, store->GetLobbyData(lobbyId, "levelID"));
    ReadText(record.tag, store->GetLobbyData(lobbyId, "tag"));
    record.memberLimit = store->GetLobbyMemberLimit(lobbyId);
    const std::pair<const char*, int32_t*> numbers[] = {{"teamCount", &record.teamCount},
                                                         {"teamCustom", &record.teamCustom},
                                                         {"limitTime", &record.timeLimit},
                                                         {"limitPoints", &record.pointLimit}};
    for (const auto& [key, field] : numbers) {
        const std::string value = store->GetLobbyData(lobbyId, key);
        if (!value.empty())
            *field = ParseDecimal(value.c_str());
    }
    // Any other text, an empty one included, leaves isPrivate as it was.
    const std::string type = store->GetLobbyData(lobbyId, "type");
    if (type == "public")
        record.isPrivate = 0;
    else if (type == "private")
        record.isPrivate = 1;
}

// One event can update two records: the joined lobby first, then a list or pending record with the
// same id.
void CNetInterface::OnLobbyData(uint64_t lobbyId) {
    if (lobbyId == 0)
        return;
    // The joined lobby.
    if (lobbyId == currentLobby.lobbyId) {
        LobbyInfo& lobby = currentLobby;
        FillLobbyRecord(lobby, lobbyId);
        lobbyPhase = PhaseOf(store->GetLobbyData(lobbyId, "state"));
        // lobbySnapshot holds the settings the lobby ought to have. Slots and members are not
        // compared, since they change while the settings stay.
        const LobbyInfo& wanted = lobbySnapshot;
        const bool same = LobbyText(lobby.lobbyName) == LobbyText(wanted.lobbyName) &&
                          LobbyText(lobby.levelName) == LobbyText(wanted.levelName) &&
                          LobbyText(lobby.levelId) == LobbyText(wanted.levelId) &&
                          LobbyText(lobby.tag) == LobbyText(wanted.tag) && lobby.memberLimit == wanted.memberLimit &&
                          lobby.teamCount == wanted.teamCount && lobby.teamCustom == wanted.teamCustom &&
                          lobby.timeLimit == wanted.timeLimit && lobby.pointLimit == wanted.pointLimit;
        ReadLobbyMembers(lobbyId);
        if (verifyActive) {
            // A mismatch writes everything again and leaves verifyPhase alone. The first match in
            // phase 1 starts the timer of phase 2; a further match, or the timer running out in
            // UpdateLobbyDuties, ends the check, and only then is the lobby made public.
            if (!same) {
                RewriteLobbyData();
            } else if (verifyPhase == 1) {
                verifyPhase = 2;
                verifyTimer = kVerifyFrames;
            } else {
                verifyPhase = 0;
                MakeLobbyPublicUnlessPrivate(lobbySnapshot);
                verifyActive = 0;
            }
        }
    }
    // The lobby list's record of it, else the pending lobby.
    LobbyInfo* record = nullptr;
    for (int32_t i = 0; i < lobbyList->GetCount() && !record; ++i)
        if (lobbyList->Get<LobbyInfo>(i)->lobbyId == lobbyId)
            record = lobbyList->Get<LobbyInfo>(i);
    if (!record && pendingLobby.lobbyId == lobbyId)
        record = &pendingLobby;
    if (!record)
        return;
    FillLobbyRecord(*record, lobbyId);
    record->memberCount = store->GetLobbyMemberCount(lobbyId);
    // The list's record is preferred above, so when the pending lobby is the same one it takes a
    // copy of it. pendingValid tells that the data asked for by RequestJoinLobby has come.
    if (pendingLobby.lobbyId == lobbyId) {
        if (record != &pendingLobby)
            pendingLobby = *record;
        pendingValid = 1;
    }
}

void CNetInterface::ReadLobbyMembers(uint64_t lobbyId) {
    if ((lobbyState != kLobbyJoined && lobbyState != kLobbyGameRunning) || lobbyId == 0 ||
        lobbyId != currentLobby.lobbyId)
        return;
    // The old slots are kept to tell below which ones changed with this read.
    uint64_t savedSlots[kLobbySlotCount];
    std::memcpy(savedSlots, currentLobby.slots, sizeof savedSlots);
    // The stall counts outlive the re-read: zeroed by every lobby event, a
    // silent player who stays in the lobby would never reach the drop.
    std::pair<uint64_t, int32_t> savedStalls[kLobbyMemberCount];
    for (int32_t i = 0; i < kLobbyMemberCount; ++i)
        savedStalls[i] = {currentLobby.members[i].userId, currentLobby.members[i].stallCount};
    // Members can move to other indices when someone leaves, so each entry is built from zero and
    // keeps no name or flag of its former holder.
    std::memset(reinterpret_cast<uint8_t*>(&currentLobby) + kLobbyMemberPartOffset, 0, kLobbyMemberPartBytes);
    // The record holds 16 members; a larger lobby shows its first 16.
    currentLobby.memberCount = std::clamp(store->GetLobbyMemberCount(lobbyId), 0, kLobbyMemberCount);
    const uint64_t owner = store->GetLobbyOwner(lobbyId);
    const uint64_t local = store->GetLocalUserId();
    // Two different "not found" values: with neither index found, localIndex == ownerIndex must
    // not come out true and make this machine act as owner.
    currentLobby.ownerIndex = -1;
    currentLobby.localIndex = -2;
    for (int32_t i = 0; i < currentLobby.memberCount; ++i) {
        LobbyMember& member = currentLobby.members[i];
        member.userId = store->GetLobbyMemberByIndex(lobbyId, i);
        if (member.userId == owner)
            currentLobby.ownerIndex = i;
        if (member.userId == local)
            currentLobby.localIndex = i;
        // True means the name is still being fetched; the member's name then stays empty until a
        // later read.
        if (!store->RequestUserInformation(member.userId, true))
            CopyStoredName(member.userId, member.name, sizeof member.name);
        const std::string ready = store->GetLobbyMemberData(lobbyId, member.userId, "ready");
        // Only a value starting with '0' means not ready; a member without the key counts as
        // ready.
        member.ready = ready.empty() || ready[0] != '0' ? 1 : 0;
        // Matched by user id, not by index, because a departure shifts the members after it.
        for (const auto& [user, stalls] : savedStalls)
            if (user != 0 && user == member.userId)
                member.stallCount = stalls;
    }
    const bool owning = currentLobby.localIndex == currentLobby.ownerIndex;
    for (int32_t slot = 0; slot < kLobbySlotCount; ++slot) {
        const std::string value = store->GetLobbyData(lobbyId, SlotKey(slot).c_str());
        // A value that is no decimal number counts as an empty slot.
        currentLobby.slots[slot] = ParseUserId(value.c_str());
        // Raises the cooldown to 60 but never shortens one: a slot just written at 120 and read
        // back at 115 stays at 115.
        if (owning && currentLobby.slots[slot] != savedSlots[slot] && slotCooldowns[slot] < kSlotReadCooldown)
            slotCooldowns[slot] = kSlotReadCooldown;
    }
}

void CNetInterface::RewriteLobbyData() {
    LogMessage("Reinitializing lobby data...");
    WriteLobbySettings(*store, currentLobby.lobbyId, lobbySnapshot);
}

// The order matters: cooldowns are counted down first, then slots are settled, and the countdown
// runs last, so it sees this pump's slot writes.
void CNetInterface::UpdateLobbyDuties() {
    const bool owning = currentLobby.localIndex == currentLobby.ownerIndex;
    // Only the owner writes slots, so elsewhere no cooldown remains to hold anything up or to
    // cancel a start.
    if (!owning)
        std::memset(slotCooldowns, 0, sizeof slotCooldowns);
    bool busy = false;
    for (int32_t& cooldown : slotCooldowns) {
        if (cooldown > 0)
            cooldown--;
        busy = busy || cooldown > kSlotReadCooldown;
    }
    if (lobbyState != kLobbyJoined)
        verifyActive = 0;
    if (lobbyState == kLobbyJoined) {
        if (!busy) {
            // The timer counts only on pumps without a recent slot write.
            if (verifyActive && verifyPhase == 2 && --verifyTimer <= 0) {
                verifyPhase = 0;
                MakeLobbyPublicUnlessPrivate(lobbySnapshot);
                verifyActive = 0;
            }
            // Slots are dealt out only when no verification is under way.
            if (owning && verifyPhase == 0) {
                AssignSlots();
                RemoveDuplicateSlots();
            }
        }
        if (lobbyPhase == kLobbyPhaseStarting) {
            bool cooling = false;
            for (int32_t cooldown : slotCooldowns)
                cooling = cooling || cooldown > 0;
            // A slot changed after the start was declared, so the players may not yet agree on the
            // slots. The cancel sets lobbyPhase to waiting, and the next test then resets the
            // countdown in this same pump.
            if (cooling)
                CancelLobbyStart();
        }
        if (lobbyPhase == kLobbyPhaseStarting)
            RunStartCountdown();
        else
            startCountdown = -1;
    }
    // -1 means no timer. ReopenLobby sets it as a second try: if the state still reads running or
    // ended when it reaches 0, the owner writes "waiting" again. A new game drops it.
    if (reopenTimer != -1) {
        if (lobbyState == kLobbyGameRunning) {
            reopenTimer = -1;
        } else if (lobbyState == kLobbyJoined) {
            if (reopenTimer > 0)
                reopenTimer--;
            if (reopenTimer == 0) {
                if ((lobbyPhase == kLobbyPhaseRunning || lobbyPhase == kLobbyPhaseEnded) && owning) {
                    SetLobbyState("waiting");
                    store->SetLobbyJoinable(currentLobby.lobbyId, true);
                    MakeLobbyPublicUnlessPrivate(currentLobby);
                }
                reopenTimer = -1;
            }
        }
    }
}

// Gives each member without a slot the first free one. The write goes to the store only;
// currentLobby.slots shows the new holder after the next read.
void CNetInterface::AssignSlots() {
    for (int32_t m = 0; m < currentLobby.memberCount; ++m) {
        const uint64_t user = currentLobby.members[m].userId;
        bool placed = false;
        for (uint64_t slot : currentLobby.slots)
            placed = placed || slot == user;
        if (placed || user == 0)
            continue;
        int32_t target = 0;
        for (int32_t slot = 0; slot < kLobbySlotCount; ++slot) {
            const uint64_t holder = currentLobby.slots[slot];
            // A slot held by someone who is no longer a member counts as free, which is how
            // departed players' slots are reused.
            if (holder == 0 || !FindMember(currentLobby, holder)) {
                target = slot;
                break;
            }
        }
        // The largest 64-bit id has 20 digits, so 24 bytes hold it with its terminator.
        char id[24];
        std::snprintf(id, sizeof id, "%" PRIu64, user);
        store->SetLobbyData(currentLobby.lobbyId, SlotKey(target).c_str(), id);
        slotCooldowns[target] = kSlotWriteCooldown;
    }
}

// The lowest slot keeps the user. Each slot clears at most one duplicate per pass: with one user
// in slots 1, 3 and 5, this pass clears 3 and a later one, after the cooldown, clears 5.
void CNetInterface::RemoveDuplicateSlots() {
    for (int32_t i = 0; i < kLobbySlotCount; ++i) {
        if (currentLobby.slots[i] == 0)
            continue;
        for (int32_t j = i + 1; j < kLobbySlotCount; ++j) {
            if (currentLobby.slots[j] != currentLobby.slots[i])
                continue;
            // Cleared here as well as in the store, so the outer loop skips this slot when it gets
            // there.
            currentLobby.slots[j] = 0;
            store->SetLobbyData(currentLobby.lobbyId, SlotKey(j).c_str(), "0");
            slotCooldowns[j] = kSlotWriteCooldown;
            break;
        }
    }
}

// Each machine counts for itself once it reads "starting". The first call only sets the full count
// and later calls take one off. At 0 lobbyState changes, so UpdateLobbyDuties stops calling and
// the start happens once.
void CNetInterface::RunStartCountdown() {
    if (startCountdown == -1)
        startCountdown = kStartCountdownFrames;
    else if (startCountdown > 0)
        startCountdown--;
    // Tested for equality, so kGameStartPrepareFrame must lie within the count; otherwise StartP2P
    // would run with the last game's peers.
    if (startCountdown == kGameStartPrepareFrame)
        PrepareGameStart();
    if (startCountdown == 0) {
        if (currentLobby.localIndex == currentLobby.ownerIndex)
            store->SetLobbyType(currentLobby.lobbyId, StoreLobbyType::Private);
        lobbyState = kLobbyGameRunning;
        StartP2P();
    }
}

void CNetInterface::PrepareGameStart() {
    markerCount = 0;
    markerSenders.clear();
    earlyDepartureWords.clear();
    std::memset(departureWordsRefused, 0, sizeof departureWordsRefused);
    // The peer tables, the departures and the resend list are reset under one lock, so no holder
    // of p2pMutex sees them half filled.
    OsMutexLock lock(p2pMutex);
    std::memset(peerIds, 0, sizeof peerIds);
    std::memset(peerFilterIds, 0, sizeof peerFilterIds);
    std::memset(peerHeard, 0, sizeof peerHeard);
    for (PeerDeparture& departure : departures)
        departure = PeerDeparture{};
    peerRecords.clear();
    // Eight players at most: members past the eighth are no peers of the game.
    for (int32_t i = 0; i < currentLobby.memberCount && i < kMaxPeers; ++i) {
        if (i == currentLobby.localIndex)
            continue;
        // Indexed by member, not packed: with four members and localIndex 2, entries 0, 1 and 3
        // are set and 2 stays 0.
        peerIds[i] = currentLobby.members[i].userId;
        peerFilterIds[i] = currentLobby.members[i].userId;
    }
    // The snapshot now keeps the members and slots as they stood at the start, whoever leaves
    // later.
    lobbySnapshot = currentLobby;
    DeleteEntries<CActionRecord>(resendList);
}

// checkOnly answers whether a start is possible without starting. A real start only writes the
// state; the countdown begins when "starting" is read back.
bool CNetInterface::StartLobbyGame(bool checkOnly) {
    if (lobbyState != kLobbyJoined || currentLobby.localIndex != currentLobby.ownerIndex)
        return false;
    for (int32_t cooldown : slotCooldowns)
        if (cooldown > 0)
            return false;
    if (!checkOnly) {
        store->SetLobbyJoinable(currentLobby.lobbyId, false);
        SetLobbyState("starting");
    }
    return true;
}

void CNetInterface::CancelLobbyStart() {
    if (lobbyState != kLobbyJoined)
        return;
    if (lobbyPhase == kLobbyPhaseStarting) {
        store->SetLobbyJoinable(currentLobby.lobbyId, true);
        SetLobbyState("waiting");
    }
    // Set at once rather than on the read-back, so the countdown cannot go on in the meantime.
    lobbyPhase = kLobbyPhaseWaiting;
}

// Meant to be asked repeatedly. With four members it needs three markers, one from each other
// player, before it declares this machine ready; then every member's flag must be set.
bool CNetInterface::CheckAllReady() {
    if (markerCount < currentLobby.memberCount - 1)
        return false;
    DeclareReady();
    for (int32_t i = 0; i < currentLobby.memberCount; ++i)
        if (!currentLobby.members[i].ready)
            return false;
    return true;
}

void CNetInterface::DeclareReady() {
    const int32_t local = currentLobby.localIndex;
    if (lobbyState != kLobbyGameRunning || local < 0 || local >= kLobbyMemberCount || currentLobby.members[local].ready)
        return;
    // The local flag is set before the pause, so a repeated call returns at once instead of
    // sleeping again.
    currentLobby.members[local].ready = 1;
    store->SetLobbyMemberData(currentLobby.lobbyId, "ready", "1");
    // Blocks the calling thread for half a second, between this machine's "ready" and the owner's
    // "running".
    clock->SleepMilliseconds(kReadyWaitMs);
    if (local == currentLobby.ownerIndex)
        SetLobbyState("running");
}

void CNetInterface::EndLobbyGame() {
    StopP2PThread();
    lobbyState = kLobbyJoined;
    if (currentLobby.localIndex == currentLobby.ownerIndex)
        SetLobbyState("ended");
    // Left at 0, a phase still reading "starting" would launch the next game at once, with neither
    // countdown nor preparation.
    startCountdown = -1;
}

void CNetInterface::ReopenLobby() {
    if (currentLobby.localIndex == currentLobby.ownerIndex) {
        SetLobbyState("waiting");
        store->SetLobbyJoinable(currentLobby.lobbyId, true);
        MakeLobbyPublicUnlessPrivate(currentLobby);
    }
    reopenTimer = kReopenFrames;
    startCountdown = -1;
    verifyActive = 0;
    // Done by every member, not just the owner, since each writes its own ready flag.
    store->SetLobbyMemberData(currentLobby.lobbyId, "ready", "0");
    std::memset(slotCooldowns, 0, sizeof slotCooldowns);
    // One slot at 60 is enough to make StartLobbyGame refuse for the next 60 pumps, without
    // stopping slot assignment.
    slotCooldowns[0] = kSlotReadCooldown;
    for (LobbyMember& member : currentLobby.members) {
        member.ready = 0;
        member.stallCount = 0;
    }
}

// The flag in currentLobby.members changes only with the next read of the members.
void CNetInterface::ClearReady() { store->SetLobbyMemberData(currentLobby.lobbyId, "ready", "0"); }

void CNetInterface::SwapSlots(int32_t slotA, int32_t slotB) {
    if (lobbyState != kLobbyJoined || slotA < 0 || slotA >= kLobbySlotCount || slotB < 0 ||
        slotB >= kLobbySlotCount)
        return;
    // Above 60 a slot was written recently and currentLobby.slots may still hold its old user; a
    // swap would then write that old user back.
    if (slotCooldowns[slotA] > kSlotReadCooldown || slotCooldowns[slotB] > kSlotReadCooldown)
        return;
    slotCooldowns[slotA] = kSlotWriteCooldown;
    slotCooldowns[slotB] = kSlotWriteCooldown;
    char id[24];
    // Both writes take their ids from currentLobby.slots, which stays unchanged here, so no
    // temporary is needed. Swapping a user in slot 1 with empty slot 4 writes "0" to slot 1 and
    // the id to slot 4.
    std::snprintf(id, sizeof id, "%" PRIu64, currentLobby.slots[slotB]);
    store->SetLobbyData(currentLobby.lobbyId, SlotKey(slotA).c_str(), id);
    std::snprintf(id, sizeof id, "%" PRIu64, currentLobby.slots[slotA]);
    store->SetLobbyData(currentLobby.lobbyId, SlotKey(slotB).c_str(), id);
}

void CNetInterface::LeaveLobby() {
    if (lobbyState == kLobbyNone)
        return;
    // The thread is stopped before the record is wiped, and the lobby is left while its id is
    // still known.
    StopP2PThread();
    store->LeaveLobby(currentLobby.lobbyId);
    std::memset(&currentLobby, 0, sizeof currentLobby);
    lobbyState = kLobbyNone;
}

// The request is counted even for the lobby already joined, but only another lobby becomes pending
// and has its data fetched.
void CNetInterface::RequestJoinLobby(uint64_t lobbyId) {
    requestedLobby = lobbyId;
    joinRequests++;
    ClearPendingLobby();
    if (lobbyId == currentLobby.lobbyId)
        return;
    // Set before the request, since OnLobbyData recognises the answer by this id.
    pendingLobby.lobbyId = lobbyId;
    store->RequestLobbyData(lobbyId);
}

// False means the name is not there yet and the caller should ask again later. A request younger
// than kPersonaRequestFrames answers false without asking the store; an older one is dropped and
// the store asked afresh.
bool CNetInterface::GetPersonaName(uint64_t userId, char* buffer, size_t size) {
    for (int32_t i = personaRequests->GetCount() - 1; i >= 0; --i) {
        PersonaRequest* request = personaRequests->Get<PersonaRequest>(i);
        if (request->userId != userId)
            continue;
        if (request->age < kPersonaRequestFrames)
            return false;
        delete request;
        personaRequests->RemoveAt(i);
    }
    if (store->RequestUserInformation(userId, true)) {
        personaRequests->Add(new PersonaRequest{userId, 0});
        return false;
    }
    // Without a buffer the call only tells whether the name is available.
    if (!buffer || size == 0)
        return true;
    CopyStoredName(userId, buffer, size);
    return true;
}

// The nickname the local user gave this player comes before the player's own name. The text is cut
// to fit the buffer, then reduced to ASCII.
void CNetInterface::CopyStoredName(uint64_t userId, char* buffer, size_t size) {
    std::string name = store->GetUserNickname(userId);
    if (name.empty())
        name = store->GetUserName(userId);
    std::snprintf(buffer, size, "%s", name.c_str());
    ToAsciiName(buffer, size);
}
