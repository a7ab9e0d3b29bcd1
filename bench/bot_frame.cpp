// Five guides with long hair, speaking and moving, on the real engine with
// the null back-ends and the data set's font, per bot per frame:
//   update: the tick (look point, the face's animators, movement);
//   placement: the placement and the speech box (typing, refreshing, placing);
//   hair: the strands' simulation;
//   batch: the hair's batch refilled.
// Mean microseconds per bot per frame of each, the strands a bot wears, and
// the heap allocations of the timed frames (the goal is 0: strands come from
// the block pool, the batch is reused). New lines and new targets are given
// between frames, as scripts give them.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/thread_clock.h"
#include "bench/allocation_count.h"
#include "bench/bench_home.h"
#include "bench/bench_size.h"
#include "elements/bot.h"
#include "engine/gui/menu.h"
#include "engine/core/memory_manager.h"
#include "engine/core/random.h"
#include "engine/render/renderer.h"
#include "engine/render/vertex_batch.h"
#include "game/batch_object.h"
#include "game/game.h"
#include "game/resource_manager.h"
#include "platform/os/clock.h"
#include "platform/os/system.h"

namespace {

constexpr int32_t kBots = 5;
constexpr int32_t kLongHair = 1;
const int32_t kFrames = BenchSize(3000, 5);
const int32_t kWarmUpFrames = BenchSize(1500, 3);  // every line typed once: the labels have their room
const char* const kLines[] = {
    "Hello! I am your guide. (happy)Follow me through the level and stay close to the walls.",
    "(skeptic)Those doors open only when both pads are held. (excited)Let us try it together!",
    "A short one.",
};

using Clock = ThreadClock;

class BotScene {
public:
    BotScene() : started(StartBenchEngine(engine, "bot frame")) {
        if (!started)
            return;
        engine.SetContainerName((OsExecutableFolder() + "/../kelto.rcf").c_str());
        memory = std::make_unique<CMemoryManager>(64, size_t(64) << 20);
        game = new CGame(CGame::Shell{});
        game->gameOption = 1;
        resources = std::make_unique<CResourceManager>();
        SeedRand(1);
        FillRandomTable();
        GenerateHairFiles();
        for (int32_t i = 0; i < kBots; ++i) {
            auto bot = std::make_unique<CBot>(nullptr, "guide" + std::to_string(i), 0.55f, 0.9f, 1.0f, 0.25f,
                                              0.6f, 1.0f);
            bot->SetEmotion("excited");
            bot->hair->SetStyle(kLongHair);
            bot->PlaceAt(Target(i, 0));
            bots.push_back(std::move(bot));
        }
    }
    ~BotScene() {
        bots.clear();
        DeleteHairFiles();
        resources.reset();
        delete game;
        memory.reset();
        if (started)
            StopBenchEngine();
    }

    // Each bot circles through eight points of its own ring.
    static Vec3 Target(int32_t bot, int32_t step) {
        const float angle = float(step) * 0.785398f + float(bot);
        return {float(bot) * 400.0f + std::cos(angle) * 150.0f, std::sin(angle) * 150.0f, -40.0f};
    }

    // What scripts would do between frames: the next line once the last is
    // gone, the next point once arrived.
    void Direct() {
        for (int32_t i = 0; i < kBots; ++i) {
            CBot& bot = *bots[size_t(i)];
            if (!bot.speaking)
                bot.Say(kLines[(lines[size_t(i)]++ + size_t(i)) % 3]);
            if (!bot.moving)
                bot.MoveToWorld(Target(i, ++steps[size_t(i)]));
        }
    }

    BenchHome home;
    OsManualClock clock;
    CEngine engine{clock};
    bool started;
    std::unique_ptr<CMemoryManager> memory;
    CGame* game = nullptr;
    std::unique_ptr<CResourceManager> resources;
    std::vector<std::unique_ptr<CBot>> bots;
    size_t lines[kBots] = {};
    int32_t steps[kBots] = {};
};

// Nanoseconds of each part, summed over the timed frames, and the heap
// allocations made inside them.
struct Part {
    double ns = 0.0;
    long allocations = 0;
};
struct Parts {
    Part update, placement, hair, batch;
    long openingAllocations = 0;  // of the placement, in frames where a speech box opened
    long unbuilt = 0;             // hairs left to a drawing: out of the camera's view
};

void Frame(BotScene& scene, Parts* parts) {
    Parts ignored;
    Parts& into = parts ? *parts : ignored;
    auto timed = [&](Part& part, auto&& step) {
        const long before = Allocations();
        const auto start = Clock::now();
        for (auto& bot : scene.bots)
            step(*bot);
        part.ns += std::chrono::duration<double, std::nano>(Clock::now() - start).count();
        part.allocations += Allocations() - before;
    };
    // The frame's order: the ticks, then each bot's placement with its hair and speech.
    timed(into.update, [](CBot& bot) { bot.Update(); });
    timed(into.placement, [](CBot& bot) { bot.Place(); });
    timed(into.hair, [](CBot& bot) { bot.hair->Simulate(); });
    // The hair's quads are built only for a camera that shows the head: for
    // the refill's own cost, one that takes in all five guides.
    CCamera* camera = GetRenderer() ? GetRenderer()->GetCamera() : nullptr;
    const CCamera kept = camera ? *camera : CCamera{};
    if (camera) {
        camera->eye = {800.0f, 0.0f, -4000.0f};
        camera->lookAt = {800.0f, 0.0f, 0.0f};
        camera->up = {0.0f, 1.0f, 0.0f};
        camera->farPlane = 10000.0f;
    }
    timed(into.batch, [](CBot& bot) { bot.hair->FillBatch(); });
    if (camera)
        *camera = kept;
    for (auto& bot : scene.bots)
        into.unbuilt += bot->hair->batch && bot->hair->batch->batch && bot->hair->batch->batch->HasLateFill();
    int32_t closed = 0;
    for (auto& bot : scene.bots)
        closed += bot->menu->shown ? 0 : 1;
    const long before = into.placement.allocations;
    timed(into.placement, [](CBot& bot) { bot.UpdateSpeech(); });
    int32_t stillClosed = 0;
    for (auto& bot : scene.bots)
        stillClosed += bot->menu->shown ? 0 : 1;
    if (stillClosed < closed)
        into.openingAllocations += into.placement.allocations - before;
}

}  // namespace

int main() {
    BotScene scene;
    if (!scene.started)
        return 1;
    for (int32_t frame = 0; frame < kWarmUpFrames; ++frame) {
        scene.Direct();
        Frame(scene, nullptr);
    }
    Parts parts;
    int32_t speaking = 0, moving = 0;
    for (int32_t frame = 0; frame < kFrames; ++frame) {
        scene.Direct();
        Frame(scene, &parts);
        for (auto& bot : scene.bots) {
            speaking += int32_t(bot->speaking);
            moving += int32_t(bot->moving);
        }
    }
    const double perBotFrame = 1000.0 * double(kBots) * double(kFrames);  // nanoseconds to microseconds too
    std::printf("%d bots with long hair (%d strands each), %d frames; speaking %.0f%%, moving %.0f%% of them\n",
                kBots, scene.bots[0]->hair->active.GetCount(), kFrames,
                100.0 * speaking / (double(kBots) * kFrames), 100.0 * moving / (double(kBots) * kFrames));
    const std::pair<const char*, const Part*> rows[] = {
        {"update", &parts.update}, {"placement", &parts.placement}, {"hair", &parts.hair}, {"batch", &parts.batch}};
    for (const auto& [name, part] : rows)
        std::printf("  %-9s %8.2f us per bot per frame, heap allocations in the timed frames: %ld\n", name,
                    part->ns / perBotFrame, part->allocations);
    std::printf("  of the placement's allocations, %ld in frames where a speech box opened for a new line\n",
                parts.openingAllocations);
    if (parts.unbuilt > 0)
        std::printf("  the batch figure is not a seen hair's: %ld refills left out of view\n", parts.unbuilt);
    return 0;
}
