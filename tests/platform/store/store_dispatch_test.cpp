/*
 * Checks how queued store events and call results come back out. A Journal stands as both listener
 * and call target and turns what reaches it into lines of text, so a test queues a few things,
 * calls Pump and compares the lines with a list. Deliveries happen inside Pump, so the journal is
 * read after it, and a second Pump shows what the first left for later. The last test queues far
 * more than the limits allow and tells from the numbers in the lines which entries were kept.
 */
#include "platform/store/store_dispatch.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Writes down what arrives, in order.
class Journal final : public IStoreEvents, public IStoreCallTarget {
public:
    std::vector<std::string> lines;
    // Works once: Add clears it after queuing, so a test has to set it again for another round.
    StoreDispatch* queueDuringDelivery = nullptr;  // queues one more event from inside the pump

    void OnLobbyDataUpdate(const StoreLobbyDataUpdate& e) override { Add("data " + std::to_string(e.lobbyId)); }
    void OnLobbyMembersChange(const StoreLobbyMembersChange& e) override {
        Add("members " + std::to_string(e.changedUser));
    }
    void OnUserChange(const StoreUserChange& e) override { Add("user " + std::to_string(e.userId)); }
    void OnSessionRequest(const StoreSessionRequest& e) override { Add("session " + std::to_string(e.remoteUser)); }
    void OnLobbyChatMessage(const StoreLobbyChatMessage& e) override { Add("chat " + std::to_string(e.chatId)); }
    void OnSessionFailure(const StoreSessionFailure&) override { Add("failure"); }
    void OnItemSubscribed(const StoreItemSubscription& e) override { Add("subscribed " + std::to_string(e.itemId)); }
    void OnItemUnsubscribed(const StoreItemSubscription& e) override {
        Add("unsubscribed " + std::to_string(e.itemId));
    }
    void OnLobbyJoinRequest(const StoreLobbyJoinRequest& e) override { Add("join " + std::to_string(e.lobbyId)); }
    void OnOverlayChange(const StoreOverlayChange& e) override { Add("overlay " + std::to_string(e.active)); }
    // The suffix " lost" appears only when ioFailure is set, so a test can tell a failed transfer
    // from a plain error code.
    void OnStoreResult(StoreCall call, const StoreResult& result, bool ioFailure) override {
        Add("result " + std::to_string(call) + " code " + std::to_string(result.code) + (ioFailure ? " lost" : ""));
    }

private:
    void Add(const std::string& line) {
        lines.push_back(line);
        // Without the reset below, the extra event would queue another one on its own delivery,
        // and the queue would never run empty.
        if (queueDuringDelivery) {
            queueDuringDelivery->QueueEvent(StoreOverlayChange{1});
            queueDuringDelivery = nullptr;
        }
    }
};

TEST(StoreDispatch, EventsAndResultsComeOutInsidePumpInArrivalOrder) {
    StoreDispatch dispatch;
    Journal journal;
    dispatch.SetListener(&journal);
    dispatch.QueueEvent(StoreLobbyDataUpdate{7, 7, 1});
    // The code stays at its default, which the expected line shows as 1; kStoreFailed shows as 2.
    StoreResult created{StoreResultKind::LobbyCreated};
    const StoreCall call = dispatch.AnswerLater(created);
    // The answer is already queued here. Watching after that still works, as long as it happens
    // before the pump.
    dispatch.Watch(call, &journal);
    dispatch.QueueItemSubscribed(StoreItemSubscription{1, 42});
    dispatch.QueueItemUnsubscribed(StoreItemSubscription{1, 43});
    StoreResult failed{StoreResultKind::LobbyEntered};
    failed.code = kStoreFailed;
    // NewCall only hands out a number, here 2 because AnswerLater took 1. The answer has to be
    // queued by hand.
    const StoreCall second = dispatch.NewCall();
    dispatch.Watch(second, &journal);
    dispatch.QueueResult(second, failed, true);
    EXPECT_TRUE(journal.lines.empty()) << "nothing is handed out before the pump";

    dispatch.Pump();
    EXPECT_EQ(journal.lines, (std::vector<std::string>{"data 7", "result 1 code 1", "subscribed 42",
                                                       "unsubscribed 43", "result 2 code 2 lost"}));
}

TEST(StoreDispatch, OnlyWatchedCallsAreAnsweredAndOnlyOnce) {
    StoreDispatch dispatch;
    Journal journal;
    StoreResult answer{StoreResultKind::LobbyList};
    const StoreCall unwatched = dispatch.AnswerLater(answer);
    const StoreCall forgotten = dispatch.AnswerLater(answer);
    const StoreCall watched = dispatch.AnswerLater(answer);
    dispatch.Watch(forgotten, &journal);
    dispatch.Forget(forgotten);
    dispatch.Watch(watched, &journal);
    // AnswerLater queued the first answer. Delivering it ends the watch, so this one finds nobody
    // waiting.
    dispatch.QueueResult(watched, answer);  // a second answer to the same call
    dispatch.Pump();
    EXPECT_EQ(journal.lines, (std::vector<std::string>{"result " + std::to_string(watched) + " code 1"}));
    EXPECT_NE(unwatched, 0u);
}

// The first pump delivers "session 5", during which the journal queues the overlay event. That
// event must not show until the second pump.
TEST(StoreDispatch, WhatIsQueuedDuringAPumpWaitsForTheNextOne) {
    StoreDispatch dispatch;
    Journal journal;
    dispatch.SetListener(&journal);
    journal.queueDuringDelivery = &dispatch;
    dispatch.QueueEvent(StoreSessionRequest{5});
    dispatch.Pump();
    EXPECT_EQ(journal.lines, (std::vector<std::string>{"session 5"}));
    dispatch.Pump();
    EXPECT_EQ(journal.lines, (std::vector<std::string>{"session 5", "overlay 1"}));
}

TEST(StoreDispatch, WithoutAListenerEventsAreDropped) {
    StoreDispatch dispatch;
    Journal journal;
    dispatch.QueueEvent(StoreOverlayChange{1});
    // This pump uses the event up, so the listener set afterwards finds nothing.
    dispatch.Pump();
    dispatch.SetListener(&journal);
    dispatch.Pump();
    EXPECT_TRUE(journal.lines.empty());
}

}  // namespace

namespace {

// A flood of chat between two frames leaves the newest lines waiting, and of
// invitations only the first few; the other events all come, the queue bounded.
TEST(StoreDispatch, AFloodOfChatKeepsTheNewestLinesAndOfInvitationsTheFirstFew) {
    StoreDispatch dispatch;
    Journal journal;
    dispatch.SetListener(&journal);
    // Chat ids run from 0 to 999 and lobby ids from 100 to 1099, so each surviving line shows when
    // it was queued.
    for (int32_t i = 0; i < 1000; ++i) {
        dispatch.QueueEvent(StoreLobbyChatMessage{5, 9, 1, i});
        dispatch.QueueEvent(StoreLobbyJoinRequest{uint64_t(100 + i), 9});
    }
    dispatch.QueueEvent(StoreLobbyDataUpdate{7, 7, 1});
    // The extra 1 is the data update, queued after both limits were reached.
    EXPECT_LE(dispatch.QueuedCount(), StoreDispatch::kMaxQueuedChat + StoreDispatch::kMaxQueuedJoinRequests + 1);
    dispatch.Pump();
    std::vector<std::string> chat, joins;
    // rfind with position 0 tests for a prefix. Whatever is not chat lands in joins, which is why
    // "data 7" ends that list.
    for (const std::string& line : journal.lines)
        (line.rfind("chat", 0) == 0 ? chat : joins).push_back(line);
    ASSERT_EQ(chat.size(), StoreDispatch::kMaxQueuedChat);
    // The oldest lines gave way: with a limit of N, ids 1000 - N to 999 remain.
    EXPECT_EQ(chat.front(), "chat " + std::to_string(1000 - StoreDispatch::kMaxQueuedChat));
    EXPECT_EQ(chat.back(), "chat 999");
    EXPECT_EQ(joins, (std::vector<std::string>{"join 100", "join 101", "join 102", "join 103", "data 7"}));
    journal.lines.clear();
    dispatch.QueueEvent(StoreLobbyChatMessage{5, 9, 1, 1000});
    dispatch.QueueEvent(StoreLobbyJoinRequest{2000, 9});
    dispatch.Pump();
    EXPECT_EQ(journal.lines, (std::vector<std::string>{"chat 1000", "join 2000"})) << "room again after a pump";
}

}  // namespace
