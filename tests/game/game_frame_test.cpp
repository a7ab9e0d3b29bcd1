/*
 * Checks the order of work that RunGameFrame drives through the IGameFrame interface. A fake frame
 * notes the name of each working call, so a whole frame becomes a list of strings that can be
 * compared at once. Its public fields are set before the run and answer the questions about pause,
 * readiness and a wanted state. Expected lists are joined from a fixed head, an optional script
 * block and a tail.
 */
#include "game/game_frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/state_request.h"

namespace {

// Records every part of the frame by name, in the order called.
class RecordingFrame final : public IGameFrame {
public:
    void ResetShapes() override { calls.push_back("shapes reset"); }
    void PumpOnline() override { calls.push_back("online"); }
    void StepLockstep() override { calls.push_back("lockstep"); }
    void UpdateGui() override { calls.push_back("gui"); }
    void UpdatePlayers() override { calls.push_back("players"); }
    bool IsStatePaused() override { return paused; }
    bool IsFrameReady() override { return ready; }
    void ClearPrints() override { calls.push_back("prints cleared"); }
    void StepScripts() override { calls.push_back("scripts"); }
    void ClearGameEvents() override { calls.push_back("events cleared"); }
    // The request appears only while the state runs. A frame that asked for the wanted state
    // before this call would still read kStateNone and never switch, so the test catches a check
    // made too early.
    void RunState() override {
        calls.push_back("state");
        if (requestDuringState != kStateNone)
            request = requestDuringState;
    }
    void SendInput() override { calls.push_back("send"); }
    void UpdateMusic() override { calls.push_back("music"); }
    void DrawTrails() override { calls.push_back("trails drawn"); }
    void UpdateTrails() override { calls.push_back("trails"); }
    void UpdateParticles() override { calls.push_back("particles"); }
    void UpdateEffects() override { calls.push_back("effects"); }
    void ShowPrints() override { calls.push_back("prints shown"); }
    void DrawSegments() override { calls.push_back("segments"); }
    void FlushShapes() override { calls.push_back("shapes flushed"); }
    void ClearTypedCharacter() override { calls.push_back("character cleared"); }
    // The fake never clears its request, not even in ChangeState. A recorder that has switched
    // would switch again on a second frame, so the tests make a new one for each run.
    int32_t GetRequestedState() override { return request; }
    void ChangeState(int32_t id) override { calls.push_back("change " + std::to_string(id)); }

    bool paused = false;
    bool ready = true;
    int32_t request = kStateNone;
    int32_t requestDuringState = kStateNone;
    std::vector<std::string> calls;
};

using Calls = std::vector<std::string>;

const Calls kHead = {"shapes reset", "online", "lockstep", "gui", "players"};
const Calls kScripts = {"prints cleared", "scripts", "events cleared"};

Calls Join(std::initializer_list<Calls> parts) {
    Calls all;
    for (const Calls& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Trails are drawn in both cases and only their ageing depends on the flag. With false the tail is
// one entry shorter, 10 instead of 11.
Calls Tail(bool trailsUpdate) {
    Calls tail = {"state", "send", "music", "trails drawn"};
    if (trailsUpdate)
        tail.push_back("trails");
    tail.insert(tail.end(), {"particles", "effects", "prints shown", "segments", "shapes flushed", "character cleared"});
    return tail;
}

}  // namespace

TEST(GameFrame, EveryPartRunsInItsOrderAndScriptsOnlyOnFramesThatRun) {
    struct Case {
        const char* what;
        bool ready;
        bool paused;
        Calls expected;
    } cases[] = {
        {"a frame that runs", true, false, Join({kHead, kScripts, Tail(true)})},
        {"a stalled lockstep frame skips the scripts only", false, false, Join({kHead, Tail(true)})},
        {"a paused state skips the scripts and ages no trails", true, true, Join({kHead, Tail(false)})},
        {"stalled and paused", false, true, Join({kHead, Tail(false)})},
    };
    for (const Case& c : cases) {
        RecordingFrame frame;
        frame.ready = c.ready;
        frame.paused = c.paused;
        RunGameFrame(frame);
        EXPECT_EQ(frame.calls, c.expected) << c.what;
    }
}

TEST(GameFrame, AStateRequestTakesEffectOnlyAfterTheFramesShapesAreDrawn) {
    RecordingFrame frame;
    frame.requestDuringState = kStatePlay;
    RunGameFrame(frame);
    // Guards the index below: with fewer than two calls, size() - 2 would wrap round to a huge
    // unsigned number.
    ASSERT_GE(frame.calls.size(), 2u);
    EXPECT_EQ(frame.calls.back(), "change 1");
    EXPECT_EQ(frame.calls[frame.calls.size() - 2], "character cleared");

    RecordingFrame idle;
    RunGameFrame(idle);
    EXPECT_EQ(idle.calls.back(), "character cleared") << "no request, no switch";
}
