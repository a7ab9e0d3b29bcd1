/*
 * Turns an answer from the store into the status and result block of the request waiting for it.
 * Bind records a call and watches it; the store later hands the answer to OnStoreResult, which
 * picks the binding and runs its handler. Handlers write under the mutex shared with
 * CNetInterface, which looks for finished tasks and does the follow-up work. The task owns its
 * parameter and result blocks, and the size-checked casts yield null for a missing or short one.
 */
#include "online/net_task.h"

#include <cstdlib>
#include <cstring>

#include "online/leaderboard_records.h"
#include "online/lobby_info.h"
#include "online/online_text.h"
#include "online/workshop_records.h"
#include "platform/os/sync.h"

namespace {

// Which binding waits for which kind of answer.
constexpr StoreResultKind kBindingKinds[kNetTaskBindingCount] = {
    StoreResultKind::LobbyCreated,          StoreResultKind::LobbyList,
    StoreResultKind::LobbyEntered,          StoreResultKind::LeaderboardFound,
    StoreResultKind::LeaderboardDownloaded, StoreResultKind::LeaderboardFound,
    StoreResultKind::LeaderboardUploaded,   StoreResultKind::ItemCreated,
    StoreResultKind::ItemSubmitted,         StoreResultKind::ItemQueried,
    StoreResultKind::ItemSubscribed,
};

}  // namespace

CNetTask::CNetTask(IStore* s, OsMutex* m, uint32_t taskId, uint32_t taskKind, const void* bytes, uint32_t size)
    : store(s), mutex(m), id(taskId), kind(taskKind), parameter(nullptr), parameterSize(0) {
    // A null pointer, a zero size or a failed malloc leaves parameterSize at 0, so ParameterAs
    // yields null and IssueStoreCall refuses the kinds that need a block.
    if (bytes && size > 0) {
        parameter = static_cast<uint8_t*>(std::malloc(size));
        if (parameter) {
            std::memcpy(parameter, bytes, size);
            parameterSize = size;
        }
    }
}

CNetTask::~CNetTask() {
    for (CNetCallBinding& binding : bindings)
        if (binding.call != 0) {
            // The store holds this object as the target of a watched call, so the watch has to end
            // before the memory goes away.
            store->ForgetCall(binding.call);
            binding.call = 0;
        }
    std::free(parameter);
    std::free(result);
}

void CNetTask::Bind(NetTaskBinding binding, StoreCall newCall) {
    CNetCallBinding& b = bindings[binding];
    if (b.call != 0)
        store->ForgetCall(b.call);
    // Set before WatchCall, because OnStoreResult recognises an answer by this value. A call of 0
    // leaves the binding idle.
    b.call = newCall;
    if (newCall != 0)
        store->WatchCall(newCall, this);
}

void CNetTask::OnStoreResult(StoreCall answered, const StoreResult& answer, bool ioFailure) {
    for (int32_t i = 0; i < kNetTaskBindingCount; ++i) {
        // Call and kind must both match. The kind alone is ambiguous, since LeaderboardFound
        // serves two bindings, and an answer for call 0 would match the idle ones.
        if (bindings[i].call != answered || answered == 0 || kBindingKinds[i] != answer.kind)
            continue;
        // Cleared before the handler runs, so neither Bind nor the destructor forgets a call that
        // has already been answered.
        bindings[i].call = 0;
        Handle(NetTaskBinding(i), answer, ioFailure);
        return;
    }
}

void CNetTask::SetResult(const void* bytes, uint32_t size) {
    // The old block goes first, so bytes must not point into it, and pointers from an earlier
    // ResultAs are dead afterwards. No lock is taken here: callers hold the task mutex.
    std::free(result);
    result = nullptr;
    resultSize = 0;
    if (bytes && size > 0) {
        result = static_cast<uint8_t*>(std::malloc(size));
        if (result) {
            std::memcpy(result, bytes, size);
            resultSize = size;
        }
    }
}

void CNetTask::Handle(NetTaskBinding binding, const StoreResult& answer, bool ioFailure) {
    // These two handlers lock the mutex themselves, so they are called before the lock below is
    // taken.
    if (binding == kBindLobbyCreated) {
        OnLobbyCreated(answer, ioFailure);
        return;
    }
    if (binding == kBindItemQueried) {
        OnItemQueried(answer, ioFailure);
        return;
    }
    OsMutexLock lock(mutex);
    if (ioFailure) {
        status = kNetTaskFailed;
        return;
    }
    switch (binding) {
    case kBindLobbyList: {
        // A negative count is stored as 0; cast directly, -1 would become 4294967295.
        const uint32_t count = uint32_t(answer.count > 0 ? answer.count : 0);
        SetResult(&count, sizeof count);
        status = kNetTaskDone;
        break;
    }
    case kBindLobbyEntered:
        status = answer.code == kStoreOk ? kNetTaskDone : kNetTaskFailed;
        break;
    case kBindBoardFoundForEntries:
        if (answer.flag) {
            // Starts zeroed with just the board id; the download answer later fills the entry
            // fields of this same block in place.
            NetBoardResult board{};
            board.board = answer.id;
            SetResult(&board, sizeof board);
            status = kNetTaskDone;
        } else {
            status = kNetTaskFailed;
        }
        break;
    case kBindEntriesDownloaded:
        if (NetBoardResult* board = ResultAs<NetBoardResult>()) {
            board->downloadBoard = answer.id;
            board->entries = answer.handle;
            board->entryCount = answer.count;
        }
        status = kNetTaskDone;
        break;
    case kBindBoardFound:
    case kBindScoreUploaded:
        status = answer.flag ? kNetTaskDone : kNetTaskFailed;
        break;
    case kBindItemCreated: {
        // Written on failure too, so that the store's code can be read; itemId then stays 0.
        NetItemResult created{};
        created.result = answer.code;
        if (answer.code == kStoreOk) {
            created.itemId = answer.id;
            created.termsPending = answer.flag;
        }
        SetResult(&created, sizeof created);
        status = answer.code == kStoreOk ? kNetTaskDone : kNetTaskFailed;
        break;
    }
    case kBindItemSubmitted: {
        NetSubmitResult submitted{};
        submitted.result = answer.code;
        if (answer.code == kStoreOk)
            submitted.termsPending = answer.flag;
        SetResult(&submitted, sizeof submitted);
        status = answer.code == kStoreOk ? kNetTaskDone : kNetTaskFailed;
        break;
    }
    case kBindItemSubscribed:
        status = answer.code == kStoreOk ? kNetTaskDone : kNetTaskFailed;
        break;
    default:
        break;
    }
}

void CNetTask::OnLobbyCreated(const StoreResult& answer, bool ioFailure) {
    OsMutexLock lock(mutex);
    if (ioFailure || answer.code != kStoreOk) {
        status = kNetTaskFailed;
        return;
    }
    const uint64_t lobby = answer.id;
    SetResult(&lobby, sizeof lobby);
    status = kNetTaskDone;
    store->SetLobbyData(lobby, "state", "waiting");
    if (const LobbyInfo* settings = ParameterAs<LobbyInfo>())
        WriteLobbySettings(*store, lobby, *settings);
}

void CNetTask::OnItemQueried(const StoreResult& answer, bool ioFailure) {
    OsMutexLock lock(mutex);
    if (ioFailure) {
        status = kNetTaskFailed;
        return;
    }
    if (answer.code != kStoreOk) {
        // A failed query leaves two ints with the code first, not a full NetQueryResult.
        const int32_t failure[2] = {answer.code, 0};
        SetResult(failure, sizeof failure);
        status = kNetTaskFailed;
        return;
    }
    NetQueryResult* queried = static_cast<NetQueryResult*>(std::calloc(1, sizeof(NetQueryResult)));
    if (!queried) {
        status = kNetTaskFailed;
        return;
    }
    queried->result = answer.code;
    store->GetItemQueryResult(answer.handle, 0, &queried->details);
    char metadata[64];
    store->GetItemQueryMetadata(answer.handle, 0, metadata, sizeof metadata);
    // Guarantees ParseDecimal a terminator within the 64 bytes, even if the store filled them all.
    metadata[sizeof metadata - 1] = 0;
    queried->metadataNumber = ParseDecimal(metadata);
    store->ReleaseItemQuery(answer.handle);
    // The calloc block becomes the result itself instead of being copied through SetResult, so the
    // task now owns it and frees it later.
    std::free(result);
    result = reinterpret_cast<uint8_t*>(queried);
    resultSize = sizeof(NetQueryResult);
    status = kNetTaskDone;
}
