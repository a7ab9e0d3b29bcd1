// Workshop items: the lists of subscribed items still downloading and already
// installed, their periodic check, and the answers of the publishing requests.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/core/log.h"
#include "online/net_interface.h"
#include "online/net_task.h"
#include "online/online_text.h"

namespace {

bool FindItem(const NX_CPtrArray* items, uint64_t itemId) {
    for (int32_t i = 0; i < items->GetCount(); ++i)
        if (items->Get<SubscribedItem>(i)->itemId == itemId)
            return true;
    return false;
}

}  // namespace

// Rebuilds both lists from the store's present answer instead of patching them. With no
// subscriptions both end up empty. Entries are deleted and made anew, so a SubscribedItem pointer
// taken earlier is invalid after this call.
void CNetInterface::RefreshSubscribedItems() {
    std::vector<uint64_t> updating;  // installed items whose update was already known
    // The ids must be copied before the lists are deleted, as they are compared with the new state
    // further down.
    for (int32_t i = 0; i < downloadingItems->GetCount(); ++i)
        updating.push_back(downloadingItems->Get<SubscribedItem>(i)->itemId);
    DeleteEntries<SubscribedItem>(downloadingItems);
    DeleteEntries<SubscribedItem>(installedItems);
    const uint32_t wanted = store->GetSubscribedItemCount();
    uint64_t* ids = wanted ? static_cast<uint64_t*>(std::malloc(size_t(wanted) * sizeof(uint64_t))) : nullptr;
    if (wanted && !ids)
        return;
    const uint32_t count = ids ? store->GetSubscribedItems(ids, wanted) : 0;
    // Bounded by both numbers: the subscriptions can change between the two store calls, and the
    // array has room for wanted ids only.
    for (uint32_t i = 0; i < count && i < wanted; ++i) {
        SubscribedItem* item = new SubscribedItem{};
        item->itemId = ids[i];
        const uint32_t state = store->GetItemState(item->itemId);
        // The item may have been unsubscribed since the ids were read; it then belongs to neither
        // list.
        if (!(state & kStoreItemSubscribed)) {
            delete item;
        } else if (!(state & kStoreItemInstalled)) {
            downloadingItems->Add(item);
        } else {
            // An update downloads beside the installed content, which stays listed meanwhile.
            if (state & kStoreItemNeedsUpdate) {
                // The downloading list gets a copy of its own, because each list deletes its
                // entries. Sharing one pointer would delete it twice.
                downloadingItems->Add(new SubscribedItem{*item});
                // A pending update is counted when it is first seen, not at every refresh. If item
                // 7 needs an update in two refreshes running, the first adds 1 and the second
                // finds 7 in updating and adds nothing.
                if (std::find(updating.begin(), updating.end(), item->itemId) == updating.end())
                    installedUpdates++;
            }
            installedItems->Add(item);
        }
    }
    std::free(ids);
    // An update known before that has landed since.
    for (uint64_t id : updating)
        if (FindItem(installedItems, id) && !FindItem(downloadingItems, id))
            installedUpdates++;
    RefreshInstallInfo();
}

// Asks again for the folder of every installed item. The size and the time stamp are received only
// because the call returns them, and are dropped.
void CNetInterface::RefreshInstallInfo() {
    for (int32_t i = 0; i < installedItems->GetCount(); ++i) {
        SubscribedItem* item = installedItems->Get<SubscribedItem>(i);
        uint64_t sizeOnDisk = 0;
        uint32_t timeStamp = 0;
        store->GetItemInstallInfo(item->itemId, &sizeOnDisk, item->installFolder, sizeof item->installFolder,
                                  &timeStamp);
        // Ends the text inside the array even if the store filled all 1024 bytes.
        item->installFolder[sizeof item->installFolder - 1] = 0;
    }
}

// Counts calls, not time: a countdown of 3 goes to 2, 1 and 0, and the fourth call refreshes. The
// downloading list is checked on every call, so a finished download is noticed before the next
// refresh.
void CNetInterface::UpdateWorkshop() {
    if (workshopCountdown <= 0) {
        RefreshSubscribedItems();
        for (int32_t i = 0; i < downloadingItems->GetCount(); ++i)
            store->DownloadItem(downloadingItems->Get<SubscribedItem>(i)->itemId, false);
        workshopCountdown = kWorkshopRefreshFrames;
    } else {
        workshopCountdown--;
    }
    bool moved = false;
    // Runs downwards because RemoveAtUnordered may fill the gap with the last entry, which has
    // been checked by then.
    for (int32_t i = downloadingItems->GetCount() - 1; i >= 0; --i) {
        SubscribedItem* item = downloadingItems->Get<SubscribedItem>(i);
        const uint32_t state = store->GetItemState(item->itemId);
        if (!(state & kStoreItemSubscribed)) {
            downloadingItems->RemoveAtUnordered(i);
            delete item;
            moved = true;
        } else if ((state & kStoreItemInstalled) && !(state & kStoreItemNeedsUpdate)) {
            downloadingItems->RemoveAtUnordered(i);
            // An item already in the installed list was an update, so the downloading copy is
            // deleted and the update counted. Otherwise the entry itself moves over, and the
            // installed list owns it from then on.
            if (FindItem(installedItems, item->itemId)) {
                delete item;
                installedUpdates++;
            } else {
                installedItems->Add(item);
            }
            moved = true;
        }
    }
    // An entry that has just moved over has no folder yet, so the install info is read again.
    if (moved)
        RefreshInstallInfo();
}

bool CNetInterface::IsDownloadListEmpty() const { return downloadingItems->GetCount() == 0; }

// Answers 0 for ready, 1 for downloading and 2 for an item in neither list. An updating item is in
// both lists, so the order of the two tests decides its answer.
int32_t CNetInterface::GetWorkshopItemState(uint64_t itemId) const {
    // An item whose update downloads is not ready for a game with peers who have the new one.
    if (FindItem(downloadingItems, itemId))
        return 1;
    if (FindItem(installedItems, itemId))
        return 0;
    return 2;
}

// Either value also brings the next refresh forward to the next UpdateWorkshop call.
void CNetInterface::SetWorkshopDownloadsEnabled(uint8_t enabled) {
    workshopDownloadsEnabled = enabled;
    workshopCountdown = 0;
}

void CNetInterface::RequestWorkshopSubscribe(uint64_t itemId) { store->SubscribeItem(itemId); }

// Asks the store directly, so the answer does not depend on when the lists were last refreshed.
uint32_t CNetInterface::IsSubscribed(uint64_t itemId) const {
    return (store->GetItemState(itemId) & kStoreItemSubscribed) ? 1 : 0;
}

void CNetInterface::ShowStorePage(const std::string& address) {
    LogMessagef("Store page: %s", address.c_str());
    store->OpenOverlayPage(address);
}

void CNetInterface::ShowInviteDialog(uint64_t lobbyId) { store->OpenOverlayInviteDialog(lobbyId); }

void CNetInterface::RequestWorkshopUnsubscribe(uint64_t itemId) { store->UnsubscribeItem(itemId); }

// Keeps the answers of finished publishing tasks for later reading. The store's code is copied
// last and for failed tasks too, as long as they have a result, so an error replaces the code of
// an earlier success.
void CNetInterface::FollowUpWorkshop(CNetTask& task) {
    const bool done = task.status == kNetTaskDone;
    if (task.kind == kNetTaskCreateItem && done) {
        if (const NetItemResult* created = task.ResultAs<NetItemResult>())
            lastItemResult = *created;
    } else if (task.kind == kNetTaskSubmitItem && done) {
        const NetItemUpdate* update = task.ParameterAs<NetItemUpdate>();
        const NetSubmitResult* submitted = task.ResultAs<NetSubmitResult>();
        // The submit result carries no item id, so it is taken from the request's own parameter.
        if (update)
            lastItemResult.itemId = update->itemId;
        if (submitted)
            lastItemResult.termsPending = submitted->termsPending;
    } else if (task.kind == kNetTaskQueryItem && done) {
        if (const NetQueryResult* queried = task.ResultAs<NetQueryResult>()) {
            queriedItem->details = queried->details;
            queriedItem->metadataNumber = queried->metadataNumber;
            ConvertToAscii(queriedItem->details.title, sizeof queriedItem->details.title);
        }
    }
    // Every answer but a lost one carries the store's code in its first word.
    if (task.result && task.resultSize >= sizeof(int32_t))
        std::memcpy(&lastItemResult.result, task.result, sizeof(int32_t));
}
