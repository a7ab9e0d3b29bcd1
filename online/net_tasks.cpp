// Asynchronous store requests: each is a CNetTask whose id the caller polls.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "online/net_interface.h"
#include "online/net_task.h"
#include "online/online_text.h"
#include "platform/os/sync.h"

namespace {

// More lobbies than a list page can show are not mirrored.
constexpr int32_t kMaxListedLobbies = 256;

// What the lobby list accepts as a lobby id: a store id whose top byte is 1 to
// 4 and whose kind (the next four bits) is 1 to 10, with the account and
// instance rules of kinds 1, 3 and 7.
bool IsValidLobbyId(uint64_t id) {
    // From the top, the id holds 8 bits of universe, 4 of kind, 20 of instance and 32 of account.
    // For example, 0x0110000100000001 splits into 1, 1, 1 and 1 and passes the kind 1 rule below.
    const uint32_t universe = uint32_t(id >> 56);
    const uint32_t kind = uint32_t(id >> 52) & 0xF;
    const uint32_t instance = uint32_t(id >> 32) & 0xFFFFF;
    const uint32_t account = uint32_t(id);
    if (universe < 1 || universe > 4 || kind < 1 || kind > 10)
        return false;
    if (kind == 1)
        return account != 0 && instance <= 4;
    if (kind == 7)
        return account != 0 && instance == 0;
    if (kind == 3)
        return account != 0;
    // The remaining kinds pass on the range checks alone: 0x0180000000000000 is kind 8 with
    // account 0 and is accepted.
    return true;
}

}  // namespace

// Queues the task, then issues its store call. The id is returned even when the request fails at
// once, so the caller learns of a failure by polling and not from the return value.
uint32_t CNetInterface::StartNetTask(uint32_t kind, const void* parameter, uint32_t size) {
    CNetTask* task = new CNetTask(store, taskMutex, ++lastTaskId, kind, parameter, size);
    {
        OsMutexLock lock(taskMutex);
        pendingTasks->Add(task);
    }
    IssueStoreCall(*task);
    // A call that could not be issued has no answer to wait for: the request
    // fails now, so that the screen polling it learns of it. Kind 4 never
    // calls and stays pending.
    if (task->kind >= kNetTaskCreateLobby && task->kind <= kNetTaskQueryItem && task->kind != kNetTaskNone &&
        task->call == 0) {
        // Just the status is written, so a result block that IssueStoreCall left with an error
        // code survives.
        OsMutexLock lock(taskMutex);
        task->status = kNetTaskFailed;
    }
    return task->id;
}

void CNetInterface::IssueStoreCall(CNetTask& task) {
    // A parameter block too short for its kind fails the request at once
    // rather than being read past its end.
    auto refuse = [&] {
        OsMutexLock lock(taskMutex);
        task.status = kNetTaskFailed;
    };
    switch (task.kind) {
    case kNetTaskCreateLobby: {
        const LobbyInfo* settings = task.ParameterAs<LobbyInfo>();
        if (!settings)
            return refuse();
        lobbySnapshot = *settings;
        std::memset(&currentLobby, 0, sizeof currentLobby);
        verifyPhase = 1;
        verifyTimer = 0;
        // After the memset both indices would be 0, an ordinary index. These values are negative
        // and differ from each other, so the two do not compare equal before they are filled in.
        currentLobby.localIndex = -1;
        currentLobby.ownerIndex = -2;
        task.call = store->CreateLobby(StoreLobbyType::Private, settings->memberLimit);
        task.Bind(kBindLobbyCreated, task.call);
        return;
    }
    case kNetTaskListLobbies:
        task.call = store->RequestLobbyList();
        task.Bind(kBindLobbyList, task.call);
        return;
    case kNetTaskJoinLobby: {
        const uint64_t* lobby = task.ParameterAs<uint64_t>();
        if (!lobby)
            return refuse();
        std::memset(&currentLobby, 0, sizeof currentLobby);
        // Creating a lobby copies the caller's settings into the snapshot; a join brings just an
        // id, so the snapshot is cleared of the previous lobby's values.
        std::memset(&lobbySnapshot, 0, sizeof lobbySnapshot);
        verifyPhase = 1;
        verifyTimer = 0;
        currentLobby.localIndex = -1;
        currentLobby.ownerIndex = -2;
        task.call = store->JoinLobby(*lobby);
        task.Bind(kBindLobbyEntered, task.call);
        return;
    }
    case kNetTaskFindBoard: {
        const NetBoardFind* find = task.ParameterAs<NetBoardFind>();
        if (!find)
            return refuse();
        // The FieldText temporary lives until the end of this full expression, so the name pointer
        // is valid only during the call.
        task.call = store->FindOrCreateLeaderboard(
            FieldText(find->name, sizeof find->name).c_str(),
            find->ascending ? StoreLeaderboardSort::Ascending : StoreLeaderboardSort::Descending,
            find->milliseconds ? StoreLeaderboardDisplay::Milliseconds : StoreLeaderboardDisplay::Numeric);
        task.Bind(kBindBoardFound, task.call);
        return;
    }
    case kNetTaskDownloadEntries:
    case kNetTaskUploadScore: {
        // Both begin with the board name.
        const bool download = task.kind == kNetTaskDownloadEntries;
        // The size is checked against the full structure of the kind, which also covers the 256
        // name bytes read below. That read relies on the name staying the first field of both
        // structures.
        if (download ? !task.ParameterAs<NetBoardDownload>() : !task.ParameterAs<NetBoardUpload>())
            return refuse();
        const char* name = reinterpret_cast<const char*>(task.parameter);
        task.call = store->FindLeaderboard(FieldText(name, 256).c_str());
        // This answer ends just the first step. The task is marked done, and the follow-up has to
        // set it back to pending when it makes the second call.
        task.Bind(kBindBoardFoundForEntries, task.call);
        return;
    }
    case kNetTaskCreateItem:
        // No parameter is read for this kind, so there is nothing to refuse.
        task.call = store->CreateItem(kStoreAppId, 0);
        task.Bind(kBindItemCreated, task.call);
        return;
    case kNetTaskSubmitItem: {
        const NetItemUpdate* update = task.ParameterAs<NetItemUpdate>();
        if (!update)
            return refuse();
        // Opens the update that the setters below fill in; SubmitItemUpdate then sends them
        // together under the same handle.
        const uint64_t handle = store->StartItemUpdate(kStoreAppId, update->itemId);
        if (handle == 0) {
            // No update of an unknown or foreign item: nothing is set or submitted.
            const NetSubmitResult failed{kStoreFailed, 0, {}};
            OsMutexLock lock(taskMutex);
            task.SetResult(&failed, sizeof failed);
            task.status = kNetTaskFailed;
            return;
        }
        // Every setter runs here, never later: the tag texts belong to the
        // caller and live only while the request starts.
        store->SetItemContent(handle, FieldText(update->contentFolder, sizeof update->contentFolder).c_str());
        char metadata[64];
        // The number travels as decimal text, and OnItemQueried turns it back with ParseDecimal.
        // The longest 32-bit value, -2147483648, needs 12 bytes with its terminator.
        std::snprintf(metadata, sizeof metadata, "%d", update->metadata);
        store->SetItemMetadata(handle, metadata);
        // Content and metadata go out with every update; the fields from here on are sent only if
        // their bit is set in changes.
        if (update->changes & kItemChangeTitle)
            store->SetItemTitle(handle, FieldText(update->title, sizeof update->title).c_str());
        if (update->changes & kItemChangeDescription)
            store->SetItemDescription(handle, FieldText(update->description, sizeof update->description).c_str());
        if (update->changes & kItemChangeVisibility) {
            static constexpr uint32_t kStoreVisibility[3] = {kStoreVisibilityPrivate, kStoreVisibilityFriends,
                                                             kStoreVisibilityPublic};
            // The value indexes the table above, so 0, 1 and 2 mean private, friends and public.
            // For any other value the setter is not called.
            if (update->visibility >= 0 && update->visibility <= 2)
                store->SetItemVisibility(handle, kStoreVisibility[update->visibility]);
        }
        // A null list or a negative count is passed on as 0 tags, so the setter still runs when
        // the bit is set.
        if (update->changes & kItemChangeTags)
            store->SetItemTags(handle, update->tags, update->tags ? std::max(update->tagCount, 0) : 0);
        if (update->changes & kItemChangePreview)
            store->SetItemPreview(handle, FieldText(update->previewPath, sizeof update->previewPath).c_str());
        task.call = store->SubmitItemUpdate(handle, FieldText(update->changeNote, sizeof update->changeNote).c_str());
        task.Bind(kBindItemSubmitted, task.call);
        return;
    }
    case kNetTaskSubscribeItem: {
        const uint64_t* item = task.ParameterAs<uint64_t>();
        if (!item)
            return refuse();
        task.call = store->SubscribeItem(*item);
        task.Bind(kBindItemSubscribed, task.call);
        return;
    }
    case kNetTaskQueryItem: {
        const uint64_t* item = task.ParameterAs<uint64_t>();
        if (!item)
            return refuse();
        const uint64_t query = store->CreateItemDetailsQuery(item, 1);
        if (query == 0) {
            // Same two-int form that OnItemQueried leaves when the store reports an error, so both
            // failures read alike.
            const int32_t failed[2] = {kStoreFailed, 0};
            OsMutexLock lock(taskMutex);
            task.SetResult(failed, sizeof failed);
            task.status = kNetTaskFailed;
            return;
        }
        // Has to be set before the query is sent, because OnItemQueried reads the metadata from
        // the answer.
        store->SetQueryReturnMetadata(query, true);
        task.call = store->SendItemQuery(query);
        // Released once the request ends, however it ends.
        task.itemQuery = query;
        // Nothing will be answered, so the query is released here. Zeroing itemQuery makes
        // FollowUpTask skip its own release when the failed task gets there.
        if (task.call == 0) {
            store->ReleaseItemQuery(query);
            task.itemQuery = 0;
            return;
        }
        task.Bind(kBindItemQueried, task.call);
        return;
    }
    default:
        // Kind 4 and unknown kinds wait for nothing and stay pending.
        return;
    }
}

// Moves answered tasks out of the pending list in two passes. The first collects them under the
// lock; the second runs their follow-ups without it, so handlers and StartNetTask are not blocked
// meanwhile. Failed and refused requests take the same path as successful ones.
void CNetInterface::ProcessNetTasks() {
    NX_CPtrArray answered(16);
    {
        OsMutexLock lock(taskMutex);
        // Walks backwards because a removal may move a later entry into the gap, and later entries
        // have already been examined. With tasks 1 and 2 of 0 to 2 answered, 2 is followed up
        // before 1.
        for (int32_t i = pendingTasks->GetCount() - 1; i >= 0; --i) {
            CNetTask* task = pendingTasks->Get<CNetTask>(i);
            if (task->status != kNetTaskPending) {
                answered.Add(task);
                pendingTasks->RemoveAtUnordered(i);
            }
        }
    }
    for (int32_t i = 0; i < answered.GetCount(); ++i) {
        CNetTask* task = answered.Get<CNetTask>(i);
        FollowUpTask(*task);
        // A follow-up that started a second call has set the status back to pending, so the task
        // waits for another answer instead of being finished.
        if (task->status == kNetTaskPending) {
            OsMutexLock lock(taskMutex);
            pendingTasks->Add(task);
        } else {
            finishedTasks->Add(task);
        }
    }
}

// Applies the outcome of a task to the online object. Kinds 1 and 3 change nothing here on
// failure, so lobbyState keeps its value while currentLobby stays as IssueStoreCall reset it.
void CNetInterface::FollowUpTask(CNetTask& task) {
    const bool done = task.status == kNetTaskDone;
    switch (task.kind) {
    case kNetTaskCreateLobby:
        if (done) {
            // OnLobbyCreated stored the new id as the result. It must be in currentLobby before
            // the member data below is written to that lobby.
            if (const uint64_t* lobby = task.ResultAs<uint64_t>())
                currentLobby.lobbyId = *lobby;
            lobbyState = kLobbyJoined;
            removedFromLobby = 0;
            startCountdown = -1;
            reopenTimer = -1;
            verifyActive = 1;
            std::memset(slotCooldowns, 0, sizeof slotCooldowns);
            store->SetLobbyMemberData(currentLobby.lobbyId, "ready", "0");
            PublishLocalTeam();
        }
        break;
    case kNetTaskListLobbies:
        // Runs on failure as well, so a failed request leaves an empty list and not the previous
        // one.
        DeleteEntries<LobbyInfo>(lobbyList);
        if (done) {
            const uint32_t* found = task.ResultAs<uint32_t>();
            // A reported 300 lobbies is cut to 256, and a missing result counts as 0.
            const int32_t count = found ? int32_t(std::min<uint32_t>(*found, kMaxListedLobbies)) : 0;
            for (int32_t i = 0; i < count; ++i) {
                const uint64_t id = store->GetLobbyByIndex(i);
                // Skipped ids leave no gap, so positions in lobbyList need not match the store's
                // indices.
                if (!IsValidLobbyId(id))
                    continue;
                LobbyInfo* record = new LobbyInfo{};
                record->lobbyId = id;
                // The record carries just its id so far, and it is in the list before OnLobbyData
                // is called with that id.
                lobbyList->Add(record);
                OnLobbyData(id);
            }
        }
        break;
    case kNetTaskJoinLobby:
        if (done) {
            // The answer to a join stores no result block, so the id comes from the parameter the
            // request was started with.
            const uint64_t* lobby = task.ParameterAs<uint64_t>();
            currentLobby.lobbyId = lobby ? *lobby : 0;
            OnLobbyData(currentLobby.lobbyId);
            startCountdown = -1;
            reopenTimer = -1;
            std::memset(slotCooldowns, 0, sizeof slotCooldowns);
            lobbyState = kLobbyJoined;
            removedFromLobby = 0;
            // A joined lobby switches verification off, while a created one switches it on.
            verifyActive = 0;
            store->SetLobbyMemberData(currentLobby.lobbyId, "ready", "0");
            PublishLocalTeam();
        }
        break;
    case kNetTaskDownloadEntries:
    case kNetTaskUploadScore:
        FollowUpLeaderboard(task);
        break;
    case kNetTaskQueryItem:
        if (task.itemQuery != 0) {
            store->ReleaseItemQuery(task.itemQuery);
            task.itemQuery = 0;
        }
        FollowUpWorkshop(task);
        break;
    case kNetTaskCreateItem:
    case kNetTaskSubmitItem:
        FollowUpWorkshop(task);
        break;
    // Kinds 5 and 10 need nothing more: their status is the whole outcome, and they go straight to
    // the finished list.
    default:
        break;
    }
}
