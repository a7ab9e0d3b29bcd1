/*
 * Each event or call result becomes a closure on one mutex-guarded deque, and Pump runs the
 * closures later on its caller's thread. Results go through Deliver and events through Notify,
 * which look up their receiver only when the closure runs. Both copy the pointer under the lock
 * and call out after releasing it, so a receiver may queue, watch or forget from inside its
 * callback. The closures hold this, so the dispatch must outlive a running Pump.
 */
#include "platform/store/store_dispatch.h"

#include <utility>

void StoreDispatch::SetListener(IStoreEvents* newListener) {
    std::lock_guard<std::mutex> guard(lock);
    listener = newListener;
}

void StoreDispatch::Watch(StoreCall call, IStoreCallTarget* target) {
    // 0 stands for a call that was not issued, and NewCall starts at 1, so a watch on 0 would
    // never be used up.
    if (call == 0)
        return;
    std::lock_guard<std::mutex> guard(lock);
    watches[call] = target;
}

void StoreDispatch::Forget(StoreCall call) {
    // A result already queued stays there; Deliver finds no watch for it and drops it.
    std::lock_guard<std::mutex> guard(lock);
    watches.erase(call);
}

StoreCall StoreDispatch::NewCall() {
    std::lock_guard<std::mutex> guard(lock);
    return ++lastCall;
}

void StoreDispatch::Queue(std::function<void()> delivery) {
    std::lock_guard<std::mutex> guard(lock);
    queue.push_back(std::move(delivery));
}

void StoreDispatch::QueueResult(StoreCall call, const StoreResult& result, bool ioFailure) {
    // The result is captured by value, so the caller's copy may go out of scope before the Pump.
    Queue([this, call, result, ioFailure] { Deliver(call, result, ioFailure); });
}

StoreCall StoreDispatch::AnswerLater(const StoreResult& result) {
    // The caller has to Watch the returned handle before the Pump that reaches the result, or the
    // result is dropped.
    const StoreCall call = NewCall();
    QueueResult(call, result);
    return call;
}

void StoreDispatch::Deliver(StoreCall call, const StoreResult& result, bool ioFailure) {
    IStoreCallTarget* target = nullptr;
    {
        std::lock_guard<std::mutex> guard(lock);
        auto found = watches.find(call);
        if (found == watches.end())
            return;
        target = found->second;
        // A call has one answer; the target may watch a new call from inside.
        watches.erase(found);
    }
    target->OnStoreResult(call, result, ioFailure);
}

void StoreDispatch::Notify(const std::function<void(IStoreEvents&)>& call) {
    IStoreEvents* receiver;
    {
        std::lock_guard<std::mutex> guard(lock);
        receiver = listener;
    }
    if (receiver)
        call(*receiver);
}

void StoreDispatch::QueueEvent(const StoreLobbyDataUpdate& event) {
    Queue([this, event] { Notify([&](IStoreEvents& l) { l.OnLobbyDataUpdate(event); }); });
}
void StoreDispatch::QueueEvent(const StoreLobbyMembersChange& event) {
    Queue([this, event] { Notify([&](IStoreEvents& l) { l.OnLobbyMembersChange(event); }); });
}
void StoreDispatch::QueueEvent(const StoreUserChange& event) {
    Queue([this, event] { Notify([&](IStoreEvents& l) { l.OnUserChange(event); }); });
}
void StoreDispatch::QueueEvent(const StoreSessionRequest& event) {
    Queue([this, event] { Notify([&](IStoreEvents& l) { l.OnSessionRequest(event); }); });
}
void StoreDispatch::QueueEvent(const StoreLobbyChatMessage& event) {
    std::lock_guard<std::mutex> guard(lock);
    // The newest lines are kept: past the bound the oldest waiting one gives way.
    chat.push_back(event);
    // There is one turn in the queue per waiting line. With 64 waiting, a new line makes 65, the
    // front one goes, and the 64 turns already queued still match the 64 lines left.
    if (chat.size() > kMaxQueuedChat) {
        chat.pop_front();
        return;  // its turn in the queue is the next line's
    }
    // Pushed directly, because Queue would take the non-recursive mutex again. The turn reads the
    // front of chat when it runs instead of capturing the event, since that line may have been
    // dropped by then.
    queue.push_back([this] {
        StoreLobbyChatMessage next;
        {
            std::lock_guard<std::mutex> taken(lock);
            // A receiver that calls Clear empties chat while later turns are already in Pump's
            // batch.
            if (chat.empty())
                return;
            next = chat.front();
            chat.pop_front();
        }
        Notify([&](IStoreEvents& l) { l.OnLobbyChatMessage(next); });
    });
}
void StoreDispatch::QueueEvent(const StoreSessionFailure& event) {
    Queue([this, event] { Notify([&](IStoreEvents& l) { l.OnSessionFailure(event); }); });
}
void StoreDispatch::QueueEvent(const StoreLobbyJoinRequest& event) {
    std::lock_guard<std::mutex> guard(lock);
    // Check, count and push share one hold of the lock, so two threads cannot both take the last
    // place.
    if (queuedJoinRequests >= kMaxQueuedJoinRequests)
        return;
    queuedJoinRequests++;
    queue.push_back([this, event] {
        {
            std::lock_guard<std::mutex> counted(lock);
            queuedJoinRequests--;
        }
        Notify([&](IStoreEvents& l) { l.OnLobbyJoinRequest(event); });
    });
}
void StoreDispatch::QueueEvent(const StoreOverlayChange& event) {
    Queue([this, event] { Notify([&](IStoreEvents& l) { l.OnOverlayChange(event); }); });
}
void StoreDispatch::QueueItemSubscribed(const StoreItemSubscription& event) {
    Queue([this, event] { Notify([&](IStoreEvents& l) { l.OnItemSubscribed(event); }); });
}
void StoreDispatch::QueueItemUnsubscribed(const StoreItemSubscription& event) {
    Queue([this, event] { Notify([&](IStoreEvents& l) { l.OnItemUnsubscribed(event); }); });
}

void StoreDispatch::Pump() {
    {
        std::lock_guard<std::mutex> guard(lock);
        if (queue.empty())
            return;
    }
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard<std::mutex> guard(lock);
        // The batch runs with the lock released, because Deliver and Notify take it themselves.
        batch.swap(queue);
    }
    for (auto& delivery : batch)
        delivery();
}

void StoreDispatch::Clear() {
    // lastCall is kept, so a handle from before the Clear never matches a new call.
    std::lock_guard<std::mutex> guard(lock);
    queue.clear();
    watches.clear();
    chat.clear();
    queuedJoinRequests = 0;
}

size_t StoreDispatch::QueuedCount() {
    std::lock_guard<std::mutex> guard(lock);
    return queue.size();
}
