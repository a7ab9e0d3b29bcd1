// The store's events: each handler only queues a copy under the event mutex;
// the pump handles the queue later, in arrival order, after the answers of the
// requests.
#include "engine/core/log.h"
#include "online/net_event.h"
#include "online/net_interface.h"
#include "online/online_game.h"
#include "platform/os/sync.h"

// Runs in the store's callbacks, so it touches nothing but the queue and its chat counter, both
// under eventMutex. The payload goes into a new CNetEvent that the queue owns until DrainEvents
// deletes it.
void CNetInterface::QueueEvent(uint32_t kind, const void* data, uint32_t size) {
    OsMutexLock lock(eventMutex);
    // A flood of chat between two drains keeps its newest lines, as the list does.
    if (kind == kNetEventChatMessage && queuedChatEvents >= kMaxQueuedChatEvents) {
        // The scan starts at the front, so the first chat event it meets is the oldest one. Events
        // of other kinds are stepped over and never dropped to make room. After the break the
        // counter is one below the limit, and the new line brings it back up to it.
        for (int32_t i = 0; i < eventQueue->GetCount(); ++i) {
            CNetEvent* queued = eventQueue->Get<CNetEvent>(i);
            if (queued->kind == kNetEventChatMessage) {
                delete queued;
                eventQueue->RemoveAt(i);
                queuedChatEvents--;
                break;
            }
        }
    }
    queuedChatEvents += kind == kNetEventChatMessage ? 1 : 0;
    eventQueue->Add(new CNetEvent(kind, data, size));
}

void CNetInterface::OnLobbyDataUpdate(const StoreLobbyDataUpdate& event) {
    // A failed update is dropped here, so the drain only sees lobby data that did arrive.
    if (event.success != 0)
        QueueEvent(kNetEventLobbyData, &event, sizeof event);
}

void CNetInterface::OnLobbyMembersChange(const StoreLobbyMembersChange& event) {
    QueueEvent(kNetEventLobbyMembers, &event, sizeof event);
}

void CNetInterface::OnUserChange(const StoreUserChange& event) {
    QueueEvent(kNetEventUserChanged, &event, sizeof event);
}

void CNetInterface::OnSessionRequest(const StoreSessionRequest& event) {
    QueueEvent(kNetEventSessionRequest, &event, sizeof event);
}

void CNetInterface::OnLobbyChatMessage(const StoreLobbyChatMessage& event) {
    QueueEvent(kNetEventChatMessage, &event, sizeof event);
}

void CNetInterface::OnSessionFailure(const StoreSessionFailure&) {}

void CNetInterface::OnItemSubscribed(const StoreItemSubscription& event) {
    // Subscriptions of other applications are ignored. The event needs no payload, because the
    // drain's answer to it is a new reading of the whole subscription list.
    if (event.appId == kStoreAppId)
        QueueEvent(kNetEventWorkshopChanged, nullptr, 0);
}

void CNetInterface::OnItemUnsubscribed(const StoreItemSubscription& event) {
    if (event.appId == kStoreAppId)
        QueueEvent(kNetEventWorkshopChanged, nullptr, 0);
}

void CNetInterface::OnLobbyJoinRequest(const StoreLobbyJoinRequest& event) {
    QueueEvent(kNetEventJoinRequested, &event, sizeof event);
}

void CNetInterface::OnOverlayChange(const StoreOverlayChange& event) {
    QueueEvent(kNetEventOverlay, &event, sizeof event);
}

// Keeps the mutex for the whole pass, so an event from another thread waits until the list is
// emptied and stays queued for the next drain. Without that, the final DeleteEntries could throw
// away an event that was never handled. A null from As skips the event.
void CNetInterface::DrainEvents() {
    OsMutexLock lock(eventMutex);
    for (int32_t i = 0; i < eventQueue->GetCount(); ++i) {
        const CNetEvent* event = eventQueue->Get<CNetEvent>(i);
        switch (event->kind) {
        case kNetEventLobbyData:
            if (const auto* data = event->As<StoreLobbyDataUpdate>())
                OnLobbyData(data->lobbyId);
            break;
        case kNetEventLobbyMembers:
            if (const auto* change = event->As<StoreLobbyMembersChange>()) {
                // All four conditions matter: a notice about another lobby, about another player,
                // or one that arrives when no lobby is held must not make this player leave.
                if (change->lobbyId == currentLobby.lobbyId && lobbyState != kLobbyNone &&
                    change->changedUser == localUserId && change->change == kStoreMemberRemoved) {
                    // The others dropped this player: his game cannot go on without them.
                    LogMessage("The lobby's owner removed this player from the lobby: "
                               "the others no longer wait for him.");
                    removedFromLobby = 1;
                    LeaveLobby();
                    // Leaves the switch, so the members of the lobby just left are not read again.
                    break;
                }
                // Any other change among the members of the current lobby calls off a start under
                // way. The member list is read afterwards for whichever lobby the event names.
                if (change->lobbyId == currentLobby.lobbyId)
                    CancelLobbyStart();
                ReadLobbyMembers(change->lobbyId);
            }
            break;
        case kNetEventUserChanged:
            if (const auto* change = event->As<StoreUserChange>()) {
                // The next name request asks again.
                for (int32_t r = personaRequests->GetCount() - 1; r >= 0; --r) {
                    PersonaRequest* request = personaRequests->Get<PersonaRequest>(r);
                    if (request->userId == change->userId) {
                        // The loop runs from the end down, so removing entry r does not make it
                        // skip one, and several requests for the same user all go.
                        delete request;
                        personaRequests->RemoveAt(r);
                    }
                }
                ReadLobbyMembers(currentLobby.lobbyId);
            }
            break;
        case kNetEventSessionRequest:
            if (const auto* request = event->As<StoreSessionRequest>()) {
                bool peer = false;
                for (uint64_t id : peerIds)
                    peer = peer || (id != 0 && id == request->remoteUser);
                // A session is accepted only from a user who is both in peerIds and still a member
                // of the current lobby. Zero entries in peerIds are empty slots and match nobody.
                // Other requests get no answer here.
                if (peer && FindMember(currentLobby, request->remoteUser))
                    store->AcceptSession(request->remoteUser);
            }
            break;
        case kNetEventWorkshopChanged:
            // Makes the next UpdateWorkshop refresh at once. Five changes in one drain still cost
            // a single refresh.
            workshopCountdown = 0;
            break;
        case kNetEventChatMessage:
            if (const auto* message = event->As<StoreLobbyChatMessage>())
                ReceiveChatMessage(*message);
            break;
        case kNetEventJoinRequested:
            if (const auto* request = event->As<StoreLobbyJoinRequest>()) {
                RequestJoinLobby(request->lobbyId);
                pendingInvited = 1;
            }
            break;
        case kNetEventOverlay:
            if (const auto* overlay = event->As<StoreOverlayChange>()) {
                // Closing only starts the hold counter and does not give the input back here.
                // Opening sets the counter to -1, which ends a hold still running, and tells the
                // game at once.
                if (overlay->active == 0) {
                    overlayCounter = kOverlayHoldFrames;
                } else {
                    overlayCounter = -1;
                    if (game)
                        game->SetInputOverlay(1);
                }
            }
            break;
        default:
            break;
        }
    }
    DeleteEntries<CNetEvent>(eventQueue);
    // Must be cleared together with the queue, under the same lock. A count left over would make
    // QueueEvent drop chat lines while there is still room.
    queuedChatEvents = 0;
}
