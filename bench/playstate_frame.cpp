// One frame of the play state, headless.
//   built-in level: the real program (manual clock) plays the last lesson of
//   "Basics" with the local unit in it; once it has run a while, the play
//   state's own frame is timed (the shape batch reset and the printed texts
//   cleared before each, as the game frame does, and the engine's physics
//   step after), then the whole pass of the program's loop (the game's
//   update and the engine's frame, which draws), running and paused.
//   crowded level: 8 units whose bonus has grown to full swarms of 118
//   drones (score multipliers taken, the level's time paused so it holds),
//   300 elements and 8 players; its frame is the play state's frame and the
//   physics step, and the state hash of each frame as it comes is set
//   against it; the timed frames' hashes folded into one word, equal in
//   two builds whose hash values are. "bench_playstate_frame crowded" runs
//   this alone.
//   its logic: 100 and 1,000 sensors wired as gates, delays and extenders in
//   chains up to 50 deep, each evaluated once per frame: nanoseconds per
//   sensor per frame at both sizes (their ratio shows the growth).
//   its detectors: 100 and 1,000 Player Detectors and Timers, half of the
//   Timers counting while a detector is high: nanoseconds per sensor per frame.
//   its doors: 100 closed doors near the camera with their sparks and beams:
//   microseconds per door per frame and the beams alive per door.
//   its signals: 100 and 500 texts in a long start animation (fading, growing
//   and scrolling, so each rebuilds its label every tick), LEDs fading in and
//   out with a blinking input, and ping emitters looping: microseconds per
//   element per frame over the crowded level's own frame, at both sizes.
//   its bonus items: 100 and 500 items of all four kinds waiting in rows just
//   beyond the pull of the eight units: microseconds per item per frame over
//   the level's own frame, at both sizes.
//   an enemy preset: the full property block of a configurable enemy's
//   preset (every part style, leg set, shoot style and rule in use) written
//   and read back as the level file does: microseconds per preset, and
//   nanoseconds per byte.
//   its balls: 100, 300 and 1,000 balls with five-segment bodies (the head
//   and a trailing leg of four) rolling toward a script's move target, beside
//   four spawners, one of each type, ticking on records they have used up:
//   microseconds per ball per frame over the level's own frame at each size.
// The reference of each is the same level on frames that do not run (paused,
// or held back by the lockstep queue: only the drawing runs), so the ratio is
// the cost of the gameplay part of a frame. Also the state hash of such a
// frame (what KELTO_HASH_LOG adds) and the heap allocations of the timed
// frames and hashes, which must be 0.
#include <algorithm>
#include <bit>
#include <cinttypes>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/thread_clock.h"
#include "bench/bench_size.h"
#include "bench/allocation_count.h"
#include "bench/bench_home.h"
#include "bench/play_frames.h"
#include "elements/ball.h"
#include "elements/chimera.h"
#include "elements/chimera_rule.h"
#include "elements/snake.h"
#include "elements/spawner.h"
#include "elements/element_types.h"
#include "elements/preset.h"
#include "elements/door.h"
#include "elements/enemy.h"
#include "elements/hull.h"
#include "elements/hull_node.h"
#include "elements/detector_sensors.h"
#include "elements/logic_gates.h"
#include "elements/timing_gates.h"
#include "elements/led.h"
#include "elements/level_geometry.h"
#include "elements/ping.h"
#include "elements/text_element.h"
#include "engine/core/byte_reader.h"
#include "engine/core/byte_writer.h"
#include "engine/core/settings.h"
#include "engine/physics/kelto_physics.h"
#include "engine/render/renderer.h"
#include "game/program.h"
#include "game/projectile.h"
#include "game/drone_group.h"
#include "game/game.h"
#include "game/kelto_item.h"
#include "game/kelto_unit.h"
#include "game/level_snapshot.h"
#include "game/player_list.h"
#include "game/playstate.h"
#include "game/state_hash.h"
#include "files/level_header.h"
#include "platform/os/clock.h"
#include "platform/os/system.h"
#include "script/game/script_renderer.h"
#include "tests/support/online_fakes.h"
#include "tests/support/swarm_effects.h"

namespace {

constexpr int32_t kUnits = 8;
constexpr int32_t kFullSwarm = 118;  // a unit's drones once its bonus has grown all the way
constexpr int32_t kMaxMultipliers = 1000;  // about 350 fill a swarm
constexpr int32_t kElements = 300;
const int32_t kFrames = BenchSize(600, 5);
const int32_t kWarmUpFrames = BenchSize(60, 5);
constexpr double kGoalUs = 1000.0;
constexpr const char* kBuiltInLevel = "Basics/Lesson 5";
constexpr uint32_t kBuiltInWarmUpFrames = 120;  // frames of play before the timing
const int32_t kBuiltInFrames = BenchSize(300, 5);
constexpr int32_t kChainLength = 50;
constexpr int32_t kDoors = 100;
const int32_t kDoorFrames = BenchSize(300, 5);
const int32_t kSignalFrames = BenchSize(300, 5);
constexpr uint32_t kSignalIds = 20000;      // element and sensor ids of the signals start here
constexpr int32_t kLongAnimation = 3600;    // longer than the timed frames: the texts animate throughout

constexpr int32_t kLevelShots = 5000;        // the level's projectile list holds no more
constexpr int32_t kSnakeLength = 30;
const int32_t kSnakeGrowthFrames = BenchSize(400, 40);  // a segment every 11 steps or so, 29 to grow

constexpr int32_t kItemColumns = 25;
constexpr float kItemClearance = 90.0f;  // from the units' row: beyond their pull of 60

enum SignalKind { kSignalTexts, kSignalLeds, kSignalPings, kSignalKinds };
constexpr const char* kSignalNames[kSignalKinds] = {"texts", "LEDs", "ping emitters"};

// What a run of one kind of signal cost.
struct SignalFigures {
    double us = 0.0;          // per element per frame, over the level's own frame
    long allocations = 0;     // in the timed frames
    int32_t rings = 0;        // pings fired in them
    long ownAllocations = 0;  // in the paired frames without them: the units' flashes fall on either side
};

using Clock = ThreadClock;

// The thread's own CPU time: on a shared machine a frame of a few
// milliseconds is often cut by another process's turn, which wall time counts.
double ThreadMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e6 + double(now.tv_nsec) * 1e-3;
}

// The machine is shared: runs of the same work are timed in batches and the
// fastest batch's mean is taken, which a neighbour's burst does not inflate.
constexpr int32_t kBatches = 5;

// Microseconds per run of the step, the fastest batch of count / kBatches runs.
template <typename Step>
double FastestBatchUs(int32_t count, Step&& step) {
    const int32_t perBatch = std::max(1, count / kBatches);
    double best = 0.0;
    for (int32_t batch = 0; batch < kBatches; ++batch) {
        const auto start = Clock::now();
        for (int32_t i = 0; i < perBatch; ++i)
            step();
        const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count() / perBatch;
        best = batch == 0 || us < best ? us : best;
    }
    return best;
}

struct FrameAndHash {
    double frameUs = 0.0, hashUs = 0.0;  // fastest batch, per frame
    long frameAllocations = 0, hashAllocations = 0;
    uint64_t folded = 0;  // the timed frames' hashes, each turned by its place and xor'ed
};

// Frames run by the step, each followed by the state hash of the frame it
// made, as the hash log takes it (the entries collected and folded): the
// frame and the hash timed apart, in batches, the fastest batch of each.
template <typename Step>
FrameAndHash TimeFrameThenHash(CPlaystate& play, int32_t frames, Step&& step) {
    CStateHash hash;
    hash.Collect(play);
    FrameAndHash figures;
    const int32_t perBatch = std::max(1, frames / kBatches);
    for (int32_t batch = 0; batch < kBatches; ++batch) {
        Clock::duration frameTime{}, hashTime{};
        for (int32_t i = 0; i < perBatch; ++i) {
            const long before = Allocations();
            const auto start = Clock::now();
            step();
            const auto stepped = Clock::now();
            const long between = Allocations();
            hash.Collect(play);
            figures.folded = std::rotl(figures.folded, 1) ^ hash.GetFrameHash();
            hashTime += Clock::now() - stepped;
            frameTime += stepped - start;
            figures.frameAllocations += between - before;
            figures.hashAllocations += Allocations() - between;
        }
        const double frame = std::chrono::duration<double, std::micro>(frameTime).count() / perBatch;
        const double hashed = std::chrono::duration<double, std::micro>(hashTime).count() / perBatch;
        figures.frameUs = batch == 0 || frame < figures.frameUs ? frame : figures.frameUs;
        figures.hashUs = batch == 0 || hashed < figures.hashUs ? hashed : figures.hashUs;
    }
    return figures;
}

class BenchElement final : public CEnemy {
public:
    BenchElement(uint32_t id, const Vec3& at) : CEnemy(nullptr, id, at, std::string()) { activity[0] = 1; }
    uint32_t DescribeProperty(int32_t, uint32_t, int32_t) override { return 0; }
    uint32_t SetProperty(int32_t, const void*, int32_t) override { return 1; }
    void UpdateClass() override { graphic->position.x += 0.01f; }
};

class PlayScene {
public:
    PlayScene() {
        SetEngineFolders(home.dir.path(), home.dir.path());
        LoadTrigTables();
        engine.objectList = new NX_CPtrArray(8000);
        g_Engine = &engine;
        renderer = new CRenderer(engine);
        engine.renderer = renderer;
        physics = new NX_CKeltoPhysics(engine.objectList);
        engine.physics = physics;
        swarm = std::make_unique<SwarmEffects>(size_t(64) << 20, 1, nullptr);
        players = std::make_unique<CPlayerList>();

        play = std::make_unique<CPlaystate>();
        play->levelHeader.maxPlayers = kUnits;
        play->levelGeometry = new CLevelGeometry(1);
        play->phase = kPhaseStart;
        play->fixedSeed = 1;
        for (int32_t i = 0; i < kUnits; ++i) {
            if (i > 0) {
                auto* record = new CPlayerRecord();
                record->playerId = uint32_t(i);
                players->others.Add(record);
            }
            play->players.Add(new CPlayer(uint32_t(i), "player" + std::to_string(i + 1)));
            auto* unit = new CKeltoUnit(i, Vec3{float(i) * 120.0f - 420.0f, 0.0f, 0.0f}, i, 0, 1, "", 1);
            play->AddUnit(unit, 0);
            // A long-lived unit: score multipliers taken until its bonus has
            // grown to a full swarm, which it fills on the frames that run.
            for (int32_t taken = 0; taken < kMaxMultipliers && unit->GetDroneTarget(0) < kFullSwarm; ++taken)
                unit->ApplyMultiplier(0);
        }
        // The level's script has paused the time, so the bonus holds and the
        // swarms stay full over the timed frames.
        play->hud.timerStopped = 1;
        for (int32_t i = 0; i < kElements; ++i)
            play->AddElement(new BenchElement(uint32_t(i + 1), Vec3{float(i % 30) * 40.0f, float(i / 30) * 40.0f, 0}),
                             0);
    }

    ~PlayScene() {
        play.reset();
        players.reset();
        swarm.reset();
        engine.physics = nullptr;
        delete physics;
        engine.renderer = nullptr;
        delete renderer;
        delete engine.objectList;
        engine.objectList = nullptr;
        g_Engine = nullptr;
        FreeTrigTables();
    }

    void SetFrameReady(bool ready) { ActionSyncProbe::Stalled(lockstep) = ready ? 0 : 1; }

    // Microseconds of a frame the lockstep queue holds back, drawn as the
    // game draws it (the trails, the shapes and the renderer's frame on the
    // null device), over kFrames (fastest batch), after a warm-up.
    double TimeHeldDrawnFrames() {
        SetFrameReady(false);
        const auto drawn = [this] {
            Frame();
            swarm->trails->Draw();
            swarm->shapes->Flush();
            renderer->RenderFrame();
        };
        for (int32_t i = 0; i < kWarmUpFrames; ++i)
            drawn();
        return FastestBatchUs(kFrames, drawn);
    }

    // Microseconds of a running frame and of the state hash of the frame it
    // made, after a warm-up: the hash is taken of each frame as it comes (the
    // hash log's case), never twice of one frame, whose entries a second
    // walk would find in the cache. Both the fastest batch of their own.
    FrameAndHash TimeFramesWithHash(int32_t frames) {
        SetFrameReady(true);
        for (int32_t i = 0; i < kWarmUpFrames; ++i)
            Frame();
        return TimeFrameThenHash(*play, frames, [this] { Frame(); });
    }
    // The level's logic with the circuit of that many sensors: mean
    // nanoseconds per sensor per frame of the logic step.
    // With detectors, Player Detectors and Timers; else gates, delays and extenders.
    double TimeLogic(int32_t sensorCount, long* allocations, bool detectors) {
        if (detectors)
            BuildDetectors(sensorCount);
        else
            BuildCircuit(sensorCount);
        for (int32_t i = 0; i < kWarmUpFrames; ++i)
            play->levelSnapshot->UpdateLogic();
        const long before = Allocations();
        const auto start = Clock::now();
        for (int32_t i = 0; i < kFrames; ++i)
            play->levelSnapshot->UpdateLogic();
        const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
        *allocations = Allocations() - before;
        ClearCircuit();
        return ns / kFrames / sensorCount;
    }

    // Closed doors near the camera, each between two corners 200 units
    // apart of walls 300 high, shut by a gate that is always high: mean
    // microseconds per door per frame of the level geometry's update, and
    // the beams alive per door.
    double TimeDoors(double* beamsPerDoor, long* allocations) {
        swarm->game->gameOption = 1;  // full effects: the heavier case
        BuildDoors();
        CLevelGeometry& geometry = *play->levelGeometry;
        for (int32_t i = 0; i < kWarmUpFrames * 2; ++i)
            DoorFrame(geometry);
        const long before = Allocations();
        double us = 0.0;
        double beams = 0.0;
        for (int32_t i = 0; i < kDoorFrames; ++i) {
            us += DoorFrame(geometry);
            for (int32_t d = 0; d < geometry.doors.GetCount(); ++d)
                beams += geometry.doors.Get<CDoor>(d)->beams.GetCount();
        }
        *allocations = Allocations() - before;
        *beamsPerDoor = beams / kDoorFrames / kDoors;
        return us / kDoorFrames / kDoors;
    }

    const CPlaystate& State() const { return *play; }

    int32_t CountDrones() const {
        int32_t drones = 0;
        for (int32_t i = 0; i < play->units.GetCount(); ++i)
            drones += play->units.Get<CKeltoUnit>(i)->droneGroup->drones.GetCount();
        return drones;
    }

    // That many signals of the kind over the crowded level, read by the
    // sensors "on" (always high) and "blink" (a Timer flipping every 30
    // ticks): the microseconds each adds to the level's frame, the median
    // over pairs of frames, one with them (and the rings they fired) and the
    // next without, so that the level's own cost and its drift cancel.
    SignalFigures TimeSignals(SignalKind kind, int32_t count) {
        SignalFigures figures;
        SetFrameReady(true);
        if (!play->levelSnapshot)
            play->levelSnapshot = new CLevelSnapshot(play.get());
        auto* on = new CSeLogNot(nullptr, int32_t(kSignalIds), Vec3{}, "on", 0);
        auto* blink = new CSeTime(nullptr, int32_t(kSignalIds) + 1, Vec3{}, "blink", 30, 0);
        blink->alwaysOn = 1;
        blink->loop = 1;
        play->levelSnapshot->AddSensor(on);
        play->levelSnapshot->AddSensor(blink);
        const int32_t elementsBefore = play->elements.GetCount();
        for (int32_t i = 0; i < count; ++i) {
            const uint32_t id = kSignalIds + uint32_t(i);
            const Vec3 at{float(i % 25) * 40.0f - 500.0f, float(i / 25) * 30.0f - 300.0f, 0.0f};
            CEnemy* element = nullptr;
            if (kind == kSignalTexts) {
                auto* text = new CEnText(nullptr, id, at, std::string());
                std::snprintf(text->text, sizeof text->text, "Signal %d: keep off the charged wall", int(i));
                text->startFlags[kTextUseFade] = text->startFlags[kTextUseScale] = text->startFlags[kTextUseScroll] = 1;
                text->startDuration = kLongAnimation;
                element = text;
            } else if (kind == kSignalLeds) {
                auto* led = new CEnLED(nullptr, id, at, std::string());
                led->offStyle = i % 3;  // invisible, greyed and the alternative colour
                element = led;
            } else {
                auto* emitter = new CEnPingElement(nullptr, id, at, std::string());
                emitter->interval = kPingLoopInterval;
                emitter->counter = i % kPingLoopInterval;  // not all on one frame
                element = emitter;
            }
            element->SetInputId(kind == kSignalLeds ? blink->id : on->id);
            play->AddElement(element, 0);
        }
        TimeAddedElements(elementsBefore, count, figures, [&figures](CEnemy* element) {
            if (const auto* ring = dynamic_cast<const CEnPing*>(element))
                figures.rings += ring->age == 1 ? 1 : 0;
        });
        ClearCircuit();
        return figures;
    }

    // That many configurable enemies with bodies and four rules each ("Always"
    // -> "Target" "Player", "Player in Area", "Ticks Passed", "Distance
    // Moved"), or with presetScan "Preset Elements in Area" in place of the
    // second: microseconds per enemy per frame over the level's own frame,
    // paired as for the signals. The enemies are kept out of contacts, so
    // that none dies or kills during the measurement.
    SignalFigures TimeEnemies(int32_t count, bool presetScan) {
        SignalFigures figures;
        SetFrameReady(true);
        auto* preset = new CPreset(play->NewPresetId(), kElementEnemy, "Crowd", 0);
        play->AddPreset(preset, 0);
        const int32_t elementsBefore = play->elements.GetCount();
        for (int32_t i = 0; i < count; ++i) {
            const Vec3 at{float(i % 40) * 30.0f - 600.0f, float(i / 40) * 25.0f - 400.0f, 0.0f};
            auto* enemy = new CEnChimera(nullptr, kSignalIds + uint32_t(i), at, std::string(), nullptr, 1);
            enemy->graphic->collisionMode = 0;
            enemy->presetId = uint32_t(preset->id);
            BodyLegSet& leg = enemy->bodyDescription->legSets[0];
            enemy->bodyDescription->partStyles[0].used = 1;
            leg.used = 1;
            leg.count = 3;
            const int32_t conditions[] = {kConditionAlways,
                                          presetScan ? kConditionPresetElementsInArea : kConditionPlayerInArea,
                                          kConditionTicksPassed, kConditionDistanceMoved};
            for (int32_t r = 0; r < 4; ++r) {
                auto* rule = new CChimeraRule(enemy);
                rule->SetCondition(conditions[r]);
                rule->SetAction(kActionTarget);
                rule->actionData.target.kind = kTargetPlayer;
                rule->actionData.target.priority = r;
                enemy->rules[r] = rule;
            }
            enemy->rules[1]->conditionData.area.radius = 250.0f;
            if (presetScan) {
                std::strcpy(enemy->rules[1]->conditionData.presetCount.preset, "Crowd");
                enemy->rules[1]->conditionData.presetCount.op = kOperatorMoreThan;
                enemy->rules[1]->conditionData.presetCount.radius = 250.0f;
            }
            enemy->rules[2]->conditionData.ticksPassed = {60, 30, 1, 30};
            enemy->rules[3]->conditionData.distance.distance = 50.0f;
            enemy->RebuildBody(0);
            play->AddElement(enemy, 0);
        }
        TimeAddedElements(elementsBefore, count, figures, [](CEnemy*) {});
        play->RemovePreset(preset);
        return figures;
    }

    // A configurable enemy's preset with every group in use, written and read
    // back as the level file does, repeatedly: microseconds per write and per
    // read, its size in bytes, and the heap allocations of one write and one
    // read (a read builds the holder, its body and its rules).
    struct PresetFigures {
        double writeUs = 0.0;
        double readUs = 0.0;
        size_t bytes = 0;
        long writeAllocations = 0;
        long readAllocations = 0;
    };
    PresetFigures TimePreset() {
        PresetFigures figures;
        CPreset preset(play->NewPresetId(), kElementEnemy, "Everything", 0);
        auto& holder = *static_cast<CEnChimera*>(preset.holder);
        for (BodyPartStyle& style : holder.bodyDescription->partStyles)
            style.used = 1;
        for (BodyLegSet& leg : holder.bodyDescription->legSets) {
            leg.used = 1;
            leg.count = 3;
            std::memcpy(leg.partSequence, "ABCDEFGH", 9);
        }
        for (CShootStyle* style : holder.shootStyles)
            style->kind = kShotKindProjectile;
        for (int32_t k = 0; k < kRuleCount; ++k) {
            auto* rule = new CChimeraRule(&holder);
            rule->SetCondition(kConditionTicksPassed);
            rule->SetAction(kActionTarget);
            holder.rules[k] = rule;
        }
        ByteWriter first;
        preset.Write(first);
        figures.bytes = first.GetBytes().size();

        const int32_t rounds = BenchSize(2000, 5);
        long allocationsBefore = Allocations();
        auto start = Clock::now();
        for (int32_t i = 0; i < rounds; ++i) {
            ByteWriter writer;
            preset.Write(writer);
        }
        figures.writeUs = std::chrono::duration<double, std::micro>(Clock::now() - start).count() / rounds;
        figures.writeAllocations = (Allocations() - allocationsBefore) / rounds;

        allocationsBefore = Allocations();
        start = Clock::now();
        for (int32_t i = 0; i < rounds; ++i) {
            ByteReader reader(first.GetBytes());
            delete CPreset::Read(reader, kLevelFileVersion);
        }
        figures.readUs = std::chrono::duration<double, std::micro>(Clock::now() - start).count() / rounds;
        figures.readAllocations = (Allocations() - allocationsBefore) / rounds;
        return figures;
    }

    // That many balls with a head and a leg of four segments, each with a
    // move target, beside four spawners of the four types whose records are
    // used up (they tick and find nothing to release, so the count holds):
    // microseconds per ball per frame over the level's own frame, paired as
    // for the signals. The balls are kept out of contacts, so none dies.
    SignalFigures TimeBalls(int32_t count) {
        SignalFigures figures;
        SetFrameReady(true);
        const int32_t elementsBefore = play->elements.GetCount();
        for (int32_t type = 0; type < 4; ++type) {
            auto* spawner = new CEnSpawner(nullptr, kSignalIds + 5000u + uint32_t(type), Vec3{}, std::string());
            spawner->type = type;
            spawner->AddSpawnEntry(kSignalIds + 6000u + uint32_t(type), 1);
            play->AddElement(spawner, 0);
        }
        for (int32_t i = 0; i < count; ++i) {
            const Vec3 at{float(i % 40) * 30.0f - 600.0f, float(i / 40) * 25.0f - 400.0f, 0.0f};
            auto* ball = new CEnBall(nullptr, kSignalIds + uint32_t(i), at, std::string(), nullptr, 1);
            ball->graphic->collisionMode = 0;
            ball->ownBodyDescription = MakeDefaultBodyDescription(ball->colourIndex);
            ball->bodyDescription = ball->ownBodyDescription.get();
            ball->bodyDescription->partStyles[0].used = 1;
            BodyLegSet& leg = ball->bodyDescription->legSets[0];
            leg.used = 1;
            std::memcpy(leg.partSequence, "AAAA", 5);
            ball->RebuildBody(0);
            ball->SetMoveTarget(Vec3{-at.x, -at.y, 0.0f});
            play->AddElement(ball, 0);
        }
        TimeAddedElements(elementsBefore, count, figures, [](CEnemy*) {});
        return figures;
    }

    // That many turrets far below the units, each firing a full circle of
    // five slow, unending shots every frame ("Always" -> "Shoot" style A with
    // no delay), so that the level's projectile list soon holds its 5,000
    // shots and every further shot is made, refused and deleted: microseconds
    // per turret per frame, paired as for the signals (the shots stay on both
    // sides). Then, the turrets gone, microseconds per shot per frame: the
    // frames with the 5,000 shots against frames with them set aside.
    SignalFigures TimeTurrets(int32_t count, SignalFigures* shots) {
        SignalFigures figures;
        SetFrameReady(true);
        CShootStyle style = DefaultShootStyle();
        style.count = 5;
        style.lifetime = 0;           // unending: the list stays full
        style.acceleration = 1.0f;    // slowest: the shots never reach the units
        const int32_t elementsBefore = play->elements.GetCount();
        for (int32_t i = 0; i < count; ++i) {
            const Vec3 at{float(i % 40) * 30.0f - 600.0f, float(i / 40) * 25.0f - 3000.0f, 0.0f};
            auto* turret = new CEnChimera(nullptr, kSignalIds + uint32_t(i), at, std::string(), nullptr, 1);
            turret->graphic->collisionMode = 0;
            turret->shootStyles[0] = &style;  // shared, as with a preset's holder: not the turret's own
            turret->spawned = 2;
            auto* rule = new CChimeraRule(turret);
            rule->SetCondition(kConditionAlways);
            rule->SetAction(kActionShoot);
            rule->actionData.shoot.styles[0] = 0;
            rule->actionData.shoot.repeats[0] = 1;
            turret->rules[0] = rule;
            play->AddElement(turret, 0);
        }
        while (play->projectiles.GetCount() < kLevelShots)
            Frame();
        TimeAddedElements(elementsBefore, count, figures, [](CEnemy*) {});
        // The turrets are deleted: their shots fly on without a shooter.
        for (int32_t i = 0; i < play->projectiles.GetCount(); ++i)
            play->projectiles.Get<CProjectile>(i)->owner = nullptr;
        SignalFigures own;
        std::vector<CProjectile*> aside;
        aside.reserve(size_t(kLevelShots));
        const int32_t held = play->projectiles.GetCount();
        TimePairs(held, own,
                  [&] {
                      for (int32_t i = play->projectiles.GetCount() - 1; i >= 0; --i) {
                          aside.push_back(play->projectiles.Get<CProjectile>(i));
                          play->projectiles.RemoveAt(i);
                      }
                  },
                  [&] {
                      for (auto it = aside.rbegin(); it != aside.rend(); ++it)
                          play->projectiles.Add(*it);
                      aside.clear();
                  });
        for (int32_t i = play->projectiles.GetCount() - 1; i >= 0; --i) {
            delete play->projectiles.Get<CProjectile>(i);
            play->projectiles.RemoveAt(i);
        }
        *shots = own;
        return figures;
    }

    // That many snakes of length 30 far below the units, grown to their
    // length before the timing: microseconds per segment per frame, paired as
    // for the signals; segments answers how many there were.
    SignalFigures TimeSnakes(int32_t count, int32_t* segments) {
        SignalFigures figures;
        SetFrameReady(true);
        const int32_t elementsBefore = play->elements.GetCount();
        for (int32_t i = 0; i < count; ++i) {
            const Vec3 at{float(i % 10) * 150.0f - 700.0f, float(i / 10) * 150.0f - 3000.0f, 0.0f};
            auto* head = new CEnSnake(nullptr, kSignalIds + uint32_t(i), at, std::string(), nullptr, 0,
                                      kSnakeLength - 1, nullptr);
            head->graphic->collisionMode = 0;
            play->AddElement(head, 0);
        }
        for (int32_t frame = 0; frame < kSnakeGrowthFrames; ++frame)
            Frame();
        *segments = play->elements.GetCount() - elementsBefore;
        TimeAddedElements(elementsBefore, *segments, figures, [](CEnemy*) {});
        return figures;
    }

    // That many bonus items waiting in rows above and below the units, just
    // out of their pull (each item still measures its distance to every
    // unit): microseconds per item per frame over the level's own frame,
    // paired as for the signals; taken counts those a unit took all the same.
    SignalFigures TimeItems(int32_t count, int32_t* taken) {
        SignalFigures figures;
        SetFrameReady(true);
        std::vector<CKeltoItem*> items;
        for (int32_t i = 0; i < count; ++i) {
            const int32_t row = i / kItemColumns;
            const float y = (row % 2 ? -1.0f : 1.0f) * (kItemClearance + float(row / 2) * 30.0f);
            const Vec3 at{float(i % kItemColumns) * 40.0f - 480.0f, y, 0.0f};
            items.push_back(new CKeltoItem(nullptr, uint32_t(i % 4), &at));
        }
        const int32_t before = play->powerUps.GetCount();
        for (CKeltoItem* item : items)
            play->powerUps.Add(item);
        for (int32_t i = 0; i < kWarmUpFrames + kItemAppearFrames; ++i)
            Frame();
        std::vector<double> added(kSignalFrames);
        for (double& us : added) {
            const long allocationsBefore = Allocations();
            auto start = Clock::now();
            Frame();
            us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
            figures.allocations += Allocations() - allocationsBefore;
            for (int32_t i = play->powerUps.GetCount() - 1; i >= before; --i)
                play->powerUps.RemoveAt(i);
            const long ownBefore = Allocations();
            start = Clock::now();
            Frame();
            us -= std::chrono::duration<double, std::micro>(Clock::now() - start).count();
            figures.ownAllocations += Allocations() - ownBefore;
            for (CKeltoItem* item : items)
                play->powerUps.Add(item);
        }
        std::nth_element(added.begin(), added.begin() + kSignalFrames / 2, added.end());
        figures.us = added[size_t(kSignalFrames / 2)] / count;
        *taken = 0;
        for (int32_t i = play->powerUps.GetCount() - 1; i >= before; --i)
            play->powerUps.RemoveAt(i);
        for (CKeltoItem* item : items) {
            *taken += item->taken ? 1 : 0;
            delete item;
        }
        return figures;
    }

private:
    // Warms up, then times kSignalFrames pairs of frames: with the elements
    // added since elementsBefore, and without them (set aside, then put back).
    // Into figures: the median difference per element and the allocations of
    // either side; inspect sees each added element of the frames with them.
    // The added elements are deleted afterwards.
    template <typename Inspect>
    void TimeAddedElements(int32_t elementsBefore, int32_t count, SignalFigures& figures, Inspect inspect) {
        std::vector<CEnemy*> aside;
        aside.reserve(size_t(count) * 4);  // pings add a ring each
        TimePairs(count, figures,
                  [&] {
                      for (int32_t e = play->elements.GetCount() - 1; e >= elementsBefore; --e) {
                          CEnemy* element = play->elements.Get<CEnemy>(e);
                          inspect(element);
                          aside.push_back(element);
                          play->elements.RemoveAt(e);
                      }
                  },
                  [&] {
                      for (auto it = aside.rbegin(); it != aside.rend(); ++it)
                          play->elements.Add(*it);
                      aside.clear();
                  });
        for (int32_t i = play->elements.GetCount() - 1; i >= elementsBefore; --i) {
            delete play->elements.Get<CEnemy>(i);
            play->elements.RemoveAt(i);
        }
    }

    // Warms up, then times kSignalFrames pairs of frames in the thread's CPU
    // time: as the scene stands, then with what setAside takes out (putBack
    // returns it). Into figures: the median difference per one of count
    // objects and the allocations of either side.
    template <typename SetAside, typename PutBack>
    void TimePairs(int32_t count, SignalFigures& figures, SetAside setAside, PutBack putBack) {
        for (int32_t i = 0; i < kWarmUpFrames; ++i)
            Frame();
        std::vector<double> added(kSignalFrames);
        for (double& us : added) {
            const long before = Allocations();
            double start = ThreadMicroseconds();
            Frame();
            us = ThreadMicroseconds() - start;
            figures.allocations += Allocations() - before;
            setAside();
            const long without = Allocations();
            start = ThreadMicroseconds();
            Frame();
            us -= ThreadMicroseconds() - start;
            figures.ownAllocations += Allocations() - without;
            putBack();
        }
        std::nth_element(added.begin(), added.begin() + kSignalFrames / 2, added.end());
        figures.us = added[size_t(kSignalFrames / 2)] / count;
    }

    // As the game's loop runs the play state: the shape batch reset, the
    // state's frame, then the engine's physics step, which moves the bodies.
    void Frame() {
        swarm->shapes->Reset();
        play->RunFrame();
        physics->Step();
    }



    // Chains of up to kChainLength sensors: each starts with a Not that
    // reads the chain's last sensor, so that with the delays in it the
    // chain oscillates; then gates of every kind, each reading the one
    // before (two-input gates also the one before that).
    void BuildCircuit(int32_t sensorCount) {
        play->levelSnapshot = new CLevelSnapshot(play.get());
        for (int32_t first = 1; first <= sensorCount; first += kChainLength) {
            const int32_t length = std::min(kChainLength, sensorCount - first + 1);
            const int32_t last = first + length - 1;
            for (int32_t id = first; id <= last; ++id) {
                const int32_t previous = id == first ? last : id - 1;
                const int32_t before = id - 2 >= first ? id - 2 : previous;
                const Vec3 at{float(id % 40) * 30.0f, float(id / 40) * 30.0f, 0.0f};
                const std::string name = "gate" + std::to_string(id);
                CSensor* sensor = nullptr;
                switch (id == first ? -1 : (id - first) % 7) {
                case 0: sensor = new CSeLogAnd(nullptr, id, at, name, previous, before); break;
                case 1: sensor = new CSeLogOr(nullptr, id, at, name, previous, before); break;
                case 2: sensor = new CSeLogSwitch(nullptr, id, at, name, 0, before, previous); break;
                case 3: sensor = new CSeLogChangeDetector(nullptr, id, at, name, kFlankBoth, previous); break;
                case 4: {
                    auto* delay = new CSeLogDelay(nullptr, id, at, name, previous);
                    delay->delay = 7;
                    sensor = delay;
                    break;
                }
                case 5: {
                    auto* extender = new CSeLogExtender(nullptr, id, at, name, previous);
                    extender->duration = 3;
                    sensor = extender;
                    break;
                }
                default: sensor = new CSeLogNot(nullptr, id, at, name, previous); break;
                }
                play->levelSnapshot->AddSensor(sensor);
            }
        }
    }

    // Player Detectors over the crowded level, each followed by a Timer;
    // every other Timer counts only while the detector before it is high.
    void BuildDetectors(int32_t sensorCount) {
        play->levelSnapshot = new CLevelSnapshot(play.get());
        for (int32_t id = 1; id <= sensorCount; ++id) {
            const Vec3 at{float(id % 40) * 30.0f - 600.0f, float(id / 40) * 30.0f - 400.0f, 0.0f};
            const std::string name = "sensor" + std::to_string(id);
            if (id % 2 == 1) {
                auto* area = new CSeArea(nullptr, id, at, name);
                area->halfWidth = 60.0f;
                area->halfHeight = 60.0f;
                play->levelSnapshot->AddSensor(area);
                continue;
            }
            const bool linked = id % 4 == 0;
            auto* timer = new CSeTime(nullptr, id, at, name, 30, linked ? id - 1 : 0);
            timer->alwaysOn = linked ? 0 : 1;
            timer->loop = 1;
            play->levelSnapshot->AddSensor(timer);
        }
    }

    void ClearCircuit() {
        play->levelSnapshot->Clear();
        delete play->levelSnapshot;
        play->levelSnapshot = nullptr;
    }

    void BuildDoors() {
        if (!play->levelSnapshot)
            play->levelSnapshot = new CLevelSnapshot(play.get());
        play->levelSnapshot->AddSensor(new CSeLogNot(nullptr, 1, Vec3{}, "shut", 0));
        uint32_t nodeId = 1;
        for (int32_t d = 0; d < kDoors; ++d) {
            // Two walls' facing corners, a grid of doors around the camera.
            const float x = float(d % 10) * 100.0f - 450.0f;
            const float y = float(d / 10) * 100.0f - 450.0f;
            CHull* wall = new CHull(uint32_t(1000 + d));
            for (const float cornerX : {x - 100.0f, x + 100.0f}) {
                CHullNode* corner = wall->AddNode(cornerX, y);
                corner->id = nodeId++;
                for (float z = 0.0f; z >= -300.0f; z -= 100.0f)
                    corner->profilePoints.push_back({cornerX, y, z});
            }
            wall->groupEnds[0] = 0;
            wall->groupEnds[1] = 3;
            play->levelGeometry->AddHull(wall);
            auto* door = new CDoor(nodeId - 2, nodeId - 1, 1);
            door->id = uint32_t(d + 1);
            play->levelGeometry->AddDoor(door);
        }
    }

    // One frame of the doors, with the effects manager that takes their
    // sparks (outside the timing); answers the doors' microseconds.
    double DoorFrame(CLevelGeometry& geometry) {
        const auto start = Clock::now();
        geometry.Update();
        const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        swarm->effects->Update();
        return us;
    }

    BenchHome home;
    OsManualClock clock;
    CEngine engine{clock};
    CRenderer* renderer = nullptr;
    NX_CKeltoPhysics* physics = nullptr;
    std::unique_ptr<SwarmEffects> swarm;
    std::unique_ptr<CPlayerList> players;
    // The lockstep queue, stalled for the held frames.
    FakeOnlineGame lockstepGame;
    CNetInterface lockstepNet{nullptr, &clock, false};
    CActionSync lockstep{lockstepNet, lockstepGame, clock};
    std::unique_ptr<CPlaystate> play;
};


// The figures of the built-in level, taken from inside the running program.
struct BuiltInFigures {
    bool measured = false;
    double running = 0.0;    // us per play-state frame
    double held = 0.0;       // us per whole pass on a paused frame: what the game draws
    double gameFrame = 0.0;  // us per whole pass of the program's loop, running
    double hash = 0.0;       // us per state hash
    long allocations = 0;    // in the timed running frames
    long hashAllocations = 0;
    int32_t units = 0, elements = 0, sensors = 0;
};
BuiltInFigures g_builtIn;

// After each pass of the program's main loop: once the level has run its
// warm-up frames, everything is measured and the program is asked to quit.
void MeasureBuiltInLevel(uint32_t, uint32_t) {
    CPlaystate* play = g_Playstate;
    if (g_builtIn.measured || !play || play->phase != kPhaseRunning) {
        if (g_Engine && !g_builtIn.measured && play && play->phase > kPhaseRunning && play->phase != kPhaseReset)
            g_Engine->quit = 1;  // the level ended before it could be measured
        return;
    }
    // Without input the player's style choice would wait for ever: the unit comes at once.
    if (!play->FindUnitByPlayer(0))
        play->RequestUnitSpawn(0, 1, 0, 1, nullptr, 0, 0);
    if (play->frameNumber < kBuiltInWarmUpFrames)
        return;
    g_builtIn.measured = true;
    g_builtIn.units = play->units.GetCount();
    g_builtIn.elements = play->elements.GetCount();
    g_builtIn.sensors = play->levelSnapshot ? play->levelSnapshot->sensors.GetCount() : 0;
    TimePlayFrames(*play, kWarmUpFrames, nullptr);
    g_builtIn.running = TimePlayFrames(*play, kBuiltInFrames, &g_builtIn.allocations);
    play->Pause();
    g_builtIn.held = TimeGamePasses(kBuiltInFrames);
    play->Resume();

    // The hash of each frame as it comes, never twice of one frame.
    const FrameAndHash hashed = TimeFrameThenHash(*play, kBuiltInFrames, [play] { TimePlayFrames(*play, 1, nullptr); });
    g_builtIn.hash = hashed.hashUs;
    g_builtIn.hashAllocations = hashed.hashAllocations;

    g_builtIn.gameFrame = TimeGamePasses(kBuiltInFrames);
    g_Engine->quit = 1;
}

// The real program on the data set beside the build (the benchmark lives one
// folder below it), in the temporary home.
bool RunBuiltInLevel() {
    BenchHome home;
    ScopedEnv level("KELTO_PLAY_LEVEL", kBuiltInLevel);
    ScopedEnv profile("KELTO_STORE_PROFILE", "bench");
    ScopedEnv hashLog("KELTO_HASH_LOG", "");
    // Ends the run should the level never reach its running phase.
    ScopedEnv quitAfter("KELTO_QUIT_AFTER_FRAMES", "20000");
    return RunBenchProgram(MeasureBuiltInLevel) == 0 && g_builtIn.measured;
}
// The built-in level's figures, played by the real program.
void ReportBuiltInLevel() {
    if (RunBuiltInLevel()) {
        const BuiltInFigures& f = g_builtIn;
        std::printf("play-state frame of the built-in level %s (%d units, %d elements, %d sensors), the state's frame "
                    "and the engine's physics step: %.1f us (goal < %.0f us)\n",
                    kBuiltInLevel, f.units, f.elements, f.sensors, f.running, kGoalUs);
        std::printf("  reference, what the game draws (its whole pass on a paused frame, the renderer's frame on the "
                    "null device included): %.1f us; ratio %.2f\n",
                    f.held, f.held > 0.0 ? f.running / f.held : 0.0);
        std::printf("  whole pass of the program's loop around it, running (scripts, effects, drawing, physics): "
                    "%.1f us\n", f.gameFrame);
        std::printf("  state hash of a frame: %.1f us (%.2f of a frame); heap allocations: %ld in %d hashes\n",
                    f.hash, f.running > 0.0 ? f.hash / f.running : 0.0, f.hashAllocations, kBuiltInFrames);
        std::printf("  heap allocations in %d running frames: %ld\n", kBuiltInFrames, f.allocations);
    } else {
        std::printf("built-in level %s: the program could not play it (is kelto.rcf built?)\n", kBuiltInLevel);
    }
}
}  // namespace

int main(int argc, char** argv) {
    // "crowded": only the crowded level's frame and its hash, for repeated
    // rounds beside another build and for profiles of the hash.
    const bool crowdedOnly = argc == 2 && std::strcmp(argv[1], "crowded") == 0;
    if (argc > 1 && !crowdedOnly) {
        std::fprintf(stderr, "usage: %s [crowded]\n", argv[0]);
        return 2;
    }
    if (!crowdedOnly)
        ReportBuiltInLevel();

    PlayScene scene;
    const FrameAndHash full = scene.TimeFramesWithHash(kFrames);
    const double waiting = scene.TimeHeldDrawnFrames();
    const int32_t drones = scene.CountDrones();
    std::printf("crowded level: %d units with %d drones (%d at most each), %d elements, %d players\n",
                scene.State().units.GetCount(), drones, kFullSwarm, scene.State().elements.GetCount(),
                scene.State().players.GetCount());
    std::printf("  play-state frame (the state's frame and the engine's physics step): %.1f us (goal < %.0f us)\n",
                full.frameUs, kGoalUs);
    std::printf("  reference, a frame the lockstep queue holds back, drawn (trails, shapes, the renderer's frame): "
                "%.1f us; ratio %.2f\n", waiting,
                waiting > 0.0 ? full.frameUs / waiting : 0.0);
    std::printf("  state hash of each frame as it comes: %.1f us, %.3f of the frame (goal at most 0.10)\n", full.hashUs,
                full.frameUs > 0.0 ? full.hashUs / full.frameUs : 0.0);
    // The swarms fill in the first frames, so no frame that changes holds
    // smaller ones for long: the whole hash over the drones is the bound.
    std::printf("  the hash over the drones: at most %.1f ns a drone (the units and elements included)\n",
                drones > 0 ? full.hashUs * 1000.0 / drones : 0.0);
    std::printf("  heap allocations: %ld in %d running frames, %ld in their hashes\n", full.frameAllocations, kFrames,
                full.hashAllocations);
    // Equal between two builds whose play and hash values are.
    std::printf("  the timed frames' hashes folded: %016" PRIx64 "\n", full.folded);
    if (crowdedOnly)
        return 0;

    long smallAllocations = 0, largeAllocations = 0;
    const double small = scene.TimeLogic(100, &smallAllocations, false);
    const double large = scene.TimeLogic(1000, &largeAllocations, false);
    std::printf("logic of the crowded level, gates, delays and extenders in chains of %d:\n", kChainLength);
    std::printf("  100 sensors: %.1f ns per sensor per frame; 1,000 sensors: %.1f ns (ratio %.2f, 1.00 is linear)\n",
                small, large, small > 0.0 ? large / small : 0.0);
    std::printf("  heap allocations in %d frames: %ld and %ld\n", kFrames, smallAllocations, largeAllocations);

    const double fewDetectors = scene.TimeLogic(100, &smallAllocations, true);
    const double manyDetectors = scene.TimeLogic(1000, &largeAllocations, true);
    std::printf("logic of the crowded level, Player Detectors and Timers (half of the Timers linked):\n");
    std::printf("  100 sensors: %.1f ns per sensor per frame; 1,000 sensors: %.1f ns (ratio %.2f, 1.00 is linear)\n",
                fewDetectors, manyDetectors, fewDetectors > 0.0 ? manyDetectors / fewDetectors : 0.0);
    std::printf("  heap allocations in %d frames: %ld and %ld\n", kFrames, smallAllocations, largeAllocations);

    std::printf("signals over the crowded level, per element per frame over the level's own frame:\n");
    for (int32_t kind = 0; kind < kSignalKinds; ++kind) {
        const SignalFigures few = scene.TimeSignals(SignalKind(kind), 100);
        const SignalFigures many = scene.TimeSignals(SignalKind(kind), 500);
        std::printf("  %s: 100: %.2f us; 500: %.2f us (ratio %.2f, 1.00 is linear)\n", kSignalNames[kind], few.us,
                    many.us, few.us > 0.0 ? many.us / few.us : 0.0);
        std::printf("    heap allocations in %d frames: %ld and %ld", kSignalFrames, few.allocations, many.allocations);
        if (kind == kSignalPings)
            std::printf(" for %d and %d rings fired (each ring is an element of its own)", few.rings, many.rings);
        std::printf("\n");
    }

    std::printf("configurable enemies over the crowded level, per enemy per frame over the level's own frame:\n");
    for (const bool presetScan : {false, true}) {
        const SignalFigures few = scene.TimeEnemies(100, presetScan);
        const SignalFigures many = scene.TimeEnemies(1000, presetScan);
        std::printf("  %s: 100: %.2f us; 1,000: %.2f us (ratio %.2f, 1.00 is linear)\n",
                    presetScan ? "with \"Preset Elements in Area\" (within 250)" : "four rules",
                    few.us, many.us, few.us > 0.0 ? many.us / few.us : 0.0);
        std::printf("    heap allocations in %d frames: %ld and %ld\n", kSignalFrames, few.allocations,
                    many.allocations);
    }

    const PlayScene::PresetFigures preset = scene.TimePreset();
    std::printf("an enemy preset with every group in use (%zu bytes): written in %.2f us, read in %.2f us "
                "(%.1f and %.1f ns per byte)\n",
                preset.bytes, preset.writeUs, preset.readUs, preset.bytes ? preset.writeUs * 1000.0 / preset.bytes : 0.0,
                preset.bytes ? preset.readUs * 1000.0 / preset.bytes : 0.0);
    std::printf("  heap allocations of one write: %ld, of one read (the holder, its body and rules): %ld\n",
                preset.writeAllocations, preset.readAllocations);

    std::printf("balls with five-segment bodies beside four spawners, per ball per frame over the level's own frame:\n");
    double fewestBalls = 0.0;
    for (const int32_t count : {100, 300, 1000}) {
        const SignalFigures balls = scene.TimeBalls(count);
        if (count == 100)
            fewestBalls = balls.us;
        std::printf("  %d: %.2f us (ratio to 100: %.2f, 1.00 is linear); heap allocations in %d frames: %ld, in the "
                    "paired frames without them: %ld\n",
                    count, balls.us, fewestBalls > 0.0 ? balls.us / fewestBalls : 0.0, kSignalFrames,
                    balls.allocations, balls.ownAllocations);
    }

    std::printf("turrets far from the units firing five unending shots a frame until the level holds %d, per "
                "turret per frame over the level's own frame:\n", kLevelShots);
    double fewestTurrets = 0.0;
    for (const int32_t count : {100, 300}) {
        SignalFigures shots;
        const SignalFigures turrets = scene.TimeTurrets(count, &shots);
        if (count == 100)
            fewestTurrets = turrets.us;
        std::printf("  %d: %.2f us (ratio to 100: %.2f, 1.00 is linear); heap allocations in %d frames: %ld (%d "
                    "shots made and refused a frame), in the paired frames without them: %ld\n",
                    count, turrets.us, fewestTurrets > 0.0 ? turrets.us / fewestTurrets : 0.0, kSignalFrames,
                    turrets.allocations, count * 5, turrets.ownAllocations);
        std::printf("    the %d shots: %.3f us per shot per frame; heap allocations in %d frames: %ld\n", kLevelShots,
                    shots.us, kSignalFrames, shots.allocations);
    }
    int32_t segments = 0;
    const SignalFigures snakes = scene.TimeSnakes(20, &segments);
    std::printf("20 snakes of length %d far from the units (%d segments): %.2f us per segment per frame; heap "
                "allocations in %d frames: %ld, in the paired frames without them: %ld\n",
                kSnakeLength, segments, snakes.us, kSignalFrames, snakes.allocations, snakes.ownAllocations);

    std::printf("bonus items waiting near the %d units, per item per frame over the level's own frame:\n", kUnits);
    int32_t fewTaken = 0, manyTaken = 0;
    const SignalFigures fewItems = scene.TimeItems(100, &fewTaken);
    const SignalFigures manyItems = scene.TimeItems(500, &manyTaken);
    std::printf("  100: %.2f us; 500: %.2f us (ratio %.2f, 1.00 is linear); taken: %d and %d\n", fewItems.us,
                manyItems.us, fewItems.us > 0.0 ? manyItems.us / fewItems.us : 0.0, fewTaken, manyTaken);
    std::printf("    heap allocations in %d frames: %ld and %ld; in the paired frames without them: %ld and %ld\n",
                kSignalFrames, fewItems.allocations, manyItems.allocations, fewItems.ownAllocations,
                manyItems.ownAllocations);

    double beams = 0.0;
    long doorAllocations = 0;
    const double door = scene.TimeDoors(&beams, &doorAllocations);
    std::printf("%d closed doors near the camera: %.2f us per door per frame; %.1f beams alive per door\n", kDoors,
                door, beams);
    std::printf("  heap allocations in %d frames: %ld\n", kDoorFrames, doorAllocations);
    return 0;
}
