#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>

#include "platform/store/store.h"

// The one queue of a back-end's events and call results. Back-ends put things
// in as they happen; Pump hands out what was queued before it began, in arrival
// order, on the pumping thread. What a receiver queues while it is called waits
// for the next Pump, so one Pump always ends.
class StoreDispatch {
public:
    void SetListener(IStoreEvents* listener);
    void Watch(StoreCall call, IStoreCallTarget* target);
    void Forget(StoreCall call);
    // A handle never handed out before by this queue (never 0).
    StoreCall NewCall();

    void QueueResult(StoreCall call, const StoreResult& result, bool ioFailure = false);
    // A new call answered with result at the next Pump.
    StoreCall AnswerLater(const StoreResult& result);

    void QueueEvent(const StoreLobbyDataUpdate& event);
    void QueueEvent(const StoreLobbyMembersChange& event);
    void QueueEvent(const StoreUserChange& event);
    void QueueEvent(const StoreSessionRequest& event);
    void QueueEvent(const StoreLobbyChatMessage& event);
    void QueueEvent(const StoreSessionFailure& event);
    void QueueEvent(const StoreLobbyJoinRequest& event);
    void QueueEvent(const StoreOverlayChange& event);
    void QueueItemSubscribed(const StoreItemSubscription& event);
    void QueueItemUnsubscribed(const StoreItemSubscription& event);

    // Chat lines and invitations waiting for a Pump: past these the oldest line
    // gives way (a game shows the newest), and further invitations are dropped.
    static constexpr size_t kMaxQueuedChat = 64;
    static constexpr size_t kMaxQueuedJoinRequests = 4;

    void Pump();
    // Drops everything queued and every watch (a shutdown).
    void Clear();
    size_t QueuedCount();

private:
    void Queue(std::function<void()> delivery);
    void Deliver(StoreCall call, const StoreResult& result, bool ioFailure);
    void Notify(const std::function<void(IStoreEvents&)>& call);

    std::mutex lock;                                    // guards everything below
    std::deque<std::function<void()>> queue;            // deliveries in arrival order
    std::map<StoreCall, IStoreCallTarget*> watches;     // call -> who gets its result
    IStoreEvents* listener = nullptr;                   // null: events are dropped
    StoreCall lastCall = 0;                             // last handle handed out
    std::deque<StoreLobbyChatMessage> chat;             // waiting lines, each with its turn in queue
    size_t queuedJoinRequests = 0;                      // of queue, invitations
};
