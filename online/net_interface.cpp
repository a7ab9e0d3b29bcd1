/*
 * Runs the online object's life and its pump. StartupNetwork brings the store up and resets the
 * session; UpdateNetwork pumps the store, then handles answers, queued events and received records
 * in that order, ages the lists and looks for changes; ShutdownNetwork ends game and lobby, waits
 * for open requests and empties the lists. All three hang on onlineState: while it is off, only
 * the start does anything. The pending tasks, the event queue and the data shared with the reader
 * thread each have their own lock.
 */
#include "online/net_interface.h"

#include <cstdio>
#include <cstring>

#include "engine/core/log.h"
#include "engine/core/ptr_array.h"
#include "online/net_event.h"
#include "online/net_task.h"
#include "online/online_game.h"
#include "online/online_text.h"
#include "platform/os/clock.h"
#include "platform/os/sync.h"
#include "platform/os/system.h"

CNetInterface* g_NetInterface = nullptr;

namespace {

// A shutdown waits for answered requests at most this many times 1 ms.
constexpr int32_t kShutdownWaitAttempts = 10000;

}  // namespace

CNetInterface::CNetInterface(IStore* givenStore, OsClock* givenClock, bool readerThread)
    : store(givenStore), clock(givenClock ? givenClock : &OsSystemClock()), readerThreadEnabled(readerThread) {
    if (!store) {
        // ownStore owns the default store and store merely points at it, so a store given by the
        // caller is not deleted with this object.
        ownStore = CreateStore();
        store = ownStore.get();
    }
    // The store's events come to this object from now on.
    store->SetEventListener(this);
    onlineState = kOnlineOff;
    // The three locks belong to this object alone: two online objects (or two
    // game processes) never wait for each other.
    taskMutex = OsCreateMutex("");
    pendingTasks = new NX_CPtrArray(16);
    finishedTasks = new NX_CPtrArray(16);
    eventMutex = OsCreateMutex("");
    eventQueue = new NX_CPtrArray(16);
    p2pMutex = OsCreateMutex("");
    incomingRecords = new NX_CPtrArray(128);
    receivedRecords = new NX_CPtrArray(128);
    readPosition = 0;
    resendList = new NX_CPtrArray(128);
    lobbyList = new NX_CPtrArray(256);
    std::memset(&pendingLobby, 0, sizeof pendingLobby);
    pendingValid = 0;
    leaderboardEntries = new NX_CPtrArray(256);
    checksum = CCrc32();
    downloadingItems = new NX_CPtrArray(256);
    installedItems = new NX_CPtrArray(256);
    personaRequests = new NX_CPtrArray(256);
    chatLines = new NX_CPtrArray(64);

    queriedItem = std::make_unique<NetQueriedItem>();
    std::memset(queriedItem.get(), 0, sizeof(NetQueriedItem));
    for (int32_t i = 0; i < kAchievementCount; ++i) {
        achievements[i].unlocked = 0;
        std::snprintf(achievements[i].title, sizeof achievements[i].title, "Achievement %02d", i);
        std::snprintf(achievements[i].apiName, sizeof achievements[i].apiName, "Achv%02d", i);
    }
}

CNetInterface::~CNetInterface() {
    // Comes first because it still uses the lists, the locks and the store that the lines below
    // take apart.
    ShutdownNetwork(false);
    StopP2PThread();  // a reader started without a connection has no shutdown to stop it
    // A store given from outside can outlive this object and must not be left with a pointer to a
    // destroyed listener.
    store->SetEventListener(nullptr);
    delete pendingTasks;
    delete finishedTasks;
    delete eventQueue;
    delete incomingRecords;
    delete receivedRecords;
    delete resendList;
    delete lobbyList;
    delete leaderboardEntries;
    delete downloadingItems;
    delete installedItems;
    delete personaRequests;
    delete chatLines;
    // The locks are private to this object, so nothing else can hold them now.
    OsCloseMutex(taskMutex);
    OsCloseMutex(eventMutex);
    OsCloseMutex(p2pMutex);
}

void CNetInterface::StartupNetwork(bool restart) {
    if (onlineState != kOnlineOff)
        return;
    readPosition = 0;
    // With restart set, Start() is not called at all: ShutdownNetwork(true) left the store
    // running. When Start() fails, the early return leaves the state off, so a later call may try
    // again.
    if (!restart && !store->Start()) {
        std::fputs("Error\n", stderr);
        const std::string problem = store->StartProblem();
        OsMessageBox("Error", problem.empty() ? std::string(kStoreMissingText) : problem);
        return;
    }
    if (store->IsLoggedOn()) {
        onlineState = kOnlineLoggedOn;
        store->AllowPacketRelay(true);
    } else {
        onlineState = kOnlineStarted;
    }
    localUserId = store->GetLocalUserId();
    std::snprintf(localPersonaName, sizeof localPersonaName, "%s", store->GetLocalUserName().c_str());
    ToAsciiName(localPersonaName, sizeof localPersonaName);
    ResetSession();
    // Must follow ResetSession: it takes the emptied lobby and kLobbyNone as the state to compare
    // with and clears the change flags, so the reset itself is not reported as a change by the
    // next pump.
    DetectChanges(true);
    stallNoted = 0;
    stallCount = 0;
    previousKeep = 0;
    verifyActive = 0;
    workshopDownloadsEnabled = 1;
    workshopCountdown = 0;
    localTeam = 0;
    overlayCounter = -1;
    std::memset(slotCooldowns, 0, sizeof slotCooldowns);
    std::memset(&lastItemResult, 0, sizeof lastItemResult);
    RefreshSubscribedItems();
}

// Clears only this object's own view of the lobby, the peers and the start timers; it makes no
// store call, so leaving a lobby has to happen before it.
void CNetInterface::ResetSession() {
    std::memset(&currentLobby, 0, sizeof currentLobby);
    std::memset(peerIds, 0, sizeof peerIds);
    for (PeerDeparture& departure : departures)
        departure = PeerDeparture{};
    peerRecords.clear();
    {
        // Of the fields reset here, the reader thread shares just the filter ids and the flag, so
        // the lock covers no more than these.
        OsMutexLock lock(p2pMutex);
        std::memset(peerFilterIds, 0, sizeof peerFilterIds);
        threadFlag = kReaderStopped;
    }
    lobbyPhase = kLobbyPhaseWaiting;
    startCountdown = -1;
    reopenTimer = -1;
    lobbyState = kLobbyNone;
}

void CNetInterface::UpdateNetwork(bool keepRecords) {
    if (onlineState == kOnlineOff)
        return;
    // A log-on change restarts the object; the store itself stays up.
    const bool loggedOn = store->IsLoggedOn();
    // Started but now logged on, or logged on but now not: both go through a full shutdown and
    // start, which also drops the lobby and every list. The rest of this pump then runs with the
    // new state.
    if ((onlineState == kOnlineStarted && loggedOn) || (onlineState == kOnlineLoggedOn && !loggedOn)) {
        ShutdownNetwork(true);
        StartupNetwork(true);
    }
    // The store's events and answers come in now; events only queue.
    store->Pump();
    for (std::string line; store->TakeLogLine(line);)
        LogMessage(line.c_str());
    RetryAchievements();
    ProcessNetTasks();
    // Follows Pump, so events queued by it are handled in the same frame.
    DrainEvents();
    CollectReceivedRecords(keepRecords);
    CheckMemberTimeouts();
    UpdateOverlay();
    if (workshopDownloadsEnabled && onlineState == kOnlineLoggedOn && lobbyState == kLobbyNone)
        UpdateWorkshop();
    UpdateLobbyDuties();
    uint32_t levelFrame = 0;
    // GetLevelstateFrame serves as a test here: the list is pruned only when a running game can
    // answer with a frame, and the frame itself is not used.
    if (lobbyState == kLobbyGameRunning && game && game->GetLevelstateFrame(&levelFrame))
        PruneResendList();
    AgeLists();
    // Runs last so that the flags cover what the steps above changed. They hold until the next
    // pass, so a reader has one pump to see them.
    DetectChanges(false);
}

// Clears the flag one pump after the counter reaches 0: from 30, thirty pumps count down and the
// 31st clears it. Without a game object the counter still goes idle.
void CNetInterface::UpdateOverlay() {
    if (overlayCounter == 0) {
        if (game)
            game->SetInputOverlay(0);
        overlayCounter = -1;
    } else if (overlayCounter > 0) {
        overlayCounter--;
    }
}

void CNetInterface::AgeLists() {
    // Walks from the end so that a removal does not disturb the entries still to be visited.
    for (int32_t i = finishedTasks->GetCount() - 1; i >= 0; --i) {
        CNetTask* task = finishedTasks->Get<CNetTask>(i);
        task->age++;
        // A task whose age starts at 0 survives 300 passes and is deleted in the 301st.
        if (task->age > uint32_t(kFinishedTaskFrames)) {
            delete task;
            finishedTasks->RemoveAtUnordered(i);
        }
    }
    for (int32_t i = 0; i < personaRequests->GetCount(); ++i)
        personaRequests->Get<PersonaRequest>(i)->age++;
    for (int32_t i = 0; i < chatLines->GetCount(); ++i)
        chatLines->Get<ChatLine>(i)->age++;
}

// Hashes whole records in list order, so a mere reordering counts as a change too. The checksum
// field is shared with ComputeChatCrc; each restarts it, so the two must not be interleaved.
uint32_t CNetInterface::ComputeLobbyListCrc() {
    checksum = CCrc32();
    for (int32_t i = 0; i < lobbyList->GetCount(); ++i)
        checksum.Update(lobbyList->GetAt(i), sizeof(LobbyInfo));
    return checksum.GetValue();
}

uint32_t CNetInterface::ComputeChatCrc() {
    // Only what a reader sees: the age grows every pump and the text's storage
    // moves, so hashing the whole record would report a change every frame.
    checksum = CCrc32();
    for (int32_t i = 0; i < chatLines->GetCount(); ++i) {
        const ChatLine* line = chatLines->Get<ChatLine>(i);
        const uint32_t length = uint32_t(line->text.size());
        // The length goes in first to mark where the text ends, so bytes shifted between a text
        // and the fields after it give a different stream.
        checksum.Update(&length, sizeof length);
        checksum.Update(line->text.data(), line->text.size());
        checksum.Update(&line->kind, sizeof line->kind);
        checksum.Update(&line->team, sizeof line->team);
    }
    return checksum.GetValue();
}

void CNetInterface::DetectChanges(bool baseline) {
    // A part of the lobby is hashed again only when one of its bytes changed:
    // equal bytes give the CRC kept from the last pass.
    const uint8_t* lobby = reinterpret_cast<const uint8_t*>(&currentLobby);
    uint8_t* hashed = reinterpret_cast<uint8_t*>(&hashedLobby);
    uint32_t header = lobbyHeaderCrc;
    uint32_t members = memberCrc;
    if (baseline || std::memcmp(hashed, lobby, kLobbyHeaderBytes) != 0) {
        header = CCrc32::Compute(lobby, kLobbyHeaderBytes);
        std::memcpy(hashed, lobby, kLobbyHeaderBytes);
    }
    // Bytes 0 to 1055 are the settings and 1056 to 5551 the members and slots, so a changed ready
    // byte touches memberCrc alone.
    if (baseline || std::memcmp(hashed + kLobbyMemberPartOffset, lobby + kLobbyMemberPartOffset,
                                kLobbyMemberPartBytes) != 0) {
        members = CCrc32::Compute(lobby + kLobbyMemberPartOffset, kLobbyMemberPartBytes);
        std::memcpy(hashed + kLobbyMemberPartOffset, lobby + kLobbyMemberPartOffset, kLobbyMemberPartBytes);
    }
    const uint32_t list = ComputeLobbyListCrc();
    const uint32_t chat = ComputeChatCrc();
    // Compares with the previous pass only: a value that changes and returns between two passes
    // raises no flag. The kept values are overwritten after all flags are set, or each would be
    // compared with itself.
    lobbyHeaderChanged = !baseline && header != lobbyHeaderCrc;
    memberChanged = !baseline && members != memberCrc;
    lobbyListChanged = !baseline && list != lobbyListCrc;
    chatChanged = !baseline && chat != chatCrc;
    lobbyStateChanged = !baseline && lobbyState != lastLobbyState;
    lobbyHeaderCrc = header;
    memberCrc = members;
    lobbyListCrc = list;
    chatCrc = chat;
    lastLobbyState = lobbyState;
}

void CNetInterface::ShutdownNetwork(bool keepApi) {
    if (onlineState == kOnlineOff)
        return;
    if (lobbyState == kLobbyGameRunning)
        EndLobbyGame();
    // Reads lobbyState afresh, so a lobby that is back in the joined state after EndLobbyGame is
    // left as well.
    if (lobbyState == kLobbyJoined)
        LeaveLobby();
    // The reader has to stop before the incoming records are deleted below.
    StopP2PThread();
    // Answers arrive only through the pump, so the wait pumps; a request
    // that awaits no call can never end and is not waited for.
    for (int32_t attempt = 0; attempt < kShutdownWaitAttempts; ++attempt) {
        store->Pump();
        bool waiting = false;
        {
            // The lock ends with this block, so it is not held during the sleep. After 10000
            // sleeps of 1 ms, nominally ten seconds, the shutdown goes on and drops what is still
            // unanswered.
            OsMutexLock lock(taskMutex);
            for (int32_t i = 0; i < pendingTasks->GetCount() && !waiting; ++i) {
                const CNetTask* task = pendingTasks->Get<CNetTask>(i);
                if (task->status != kNetTaskPending)
                    continue;
                for (const CNetCallBinding& binding : task->bindings)
                    waiting = waiting || binding.call != 0;
            }
        }
        if (!waiting)
            break;
        clock->SleepMilliseconds(1);
    }
    if (!keepApi)
        store->Shutdown();
    ClearTaskLists();
    {
        OsMutexLock lock(eventMutex);
        DeleteEntries<CNetEvent>(eventQueue);
    }
    {
        OsMutexLock lock(p2pMutex);
        DeleteEntries<CReceivedRecord>(incomingRecords);
    }
    DeleteEntries<CReceivedRecord>(receivedRecords);
    // An index into receivedRecords, so it returns to 0 together with the emptied list.
    readPosition = 0;
    DeleteEntries<CActionRecord>(resendList);
    DeleteEntries<LobbyInfo>(lobbyList);
    ClearLeaderboardEntries();
    DeleteEntries<SubscribedItem>(downloadingItems);
    DeleteEntries<SubscribedItem>(installedItems);
    DeleteEntries<PersonaRequest>(personaRequests);
    ClearChatLines();
    // From here a second call returns at once, which lets the destructor call ShutdownNetwork
    // after an explicit shutdown.
    onlineState = kOnlineOff;
    lobbyState = kLobbyNone;
}

void CNetInterface::ClearTaskLists() {
    {
        OsMutexLock lock(taskMutex);
        DeleteEntries<CNetTask>(pendingTasks);
    }
    DeleteEntries<CNetTask>(finishedTasks);
}

// ---------------------------------------------------------------- accessors

void CNetInterface::GetLocalPersonaName(char* buffer, size_t size) const {
    if (buffer && size > 0)
        std::snprintf(buffer, size, "%s", localPersonaName);
}

// The record is zeroed in place: a pointer taken earlier from GetPendingLobby stays valid but then
// reads zeros.
void CNetInterface::ClearPendingLobby() {
    std::memset(&pendingLobby, 0, sizeof pendingLobby);
    pendingValid = 0;
    pendingInvited = 0;
}

int32_t CNetInterface::StartCountdownSeconds(int32_t phase, int32_t countdown) {
    if (phase != kLobbyPhaseStarting)
        return -1;
    // Any started second counts: 179 gives 2 + 1 = 3, 60 gives 2, 59 gives 1 and 0 gives 0.
    return countdown / 60 + (countdown > 0 ? 1 : 0);
}

void CNetInterface::ClearLeaderboardEntries() { DeleteEntries<LeaderboardEntry>(leaderboardEntries); }

uint32_t CNetInterface::GetNetTaskState(uint32_t taskId) {
    if (onlineState == kOnlineOff)
        return kNetTaskFailed;
    {
        OsMutexLock lock(taskMutex);
        // Being in this list is enough for the pending answer, whatever the task's own status
        // says, until ProcessNetTasks has moved it.
        for (int32_t i = 0; i < pendingTasks->GetCount(); ++i)
            if (pendingTasks->Get<CNetTask>(i)->id == taskId)
                return kNetTaskPending;
    }
    for (int32_t i = 0; i < finishedTasks->GetCount(); ++i) {
        const CNetTask* task = finishedTasks->Get<CNetTask>(i);
        if (task->id == taskId)
            return task->status;
    }
    // Also the answer for a task that AgeLists has already deleted, so a caller must poll before
    // its result ages out.
    return 0;
}
