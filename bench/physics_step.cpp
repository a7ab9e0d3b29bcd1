// Physics step cost beside Box2D, in one run. Three scenes:
// - the swarm: 8 units, their drones, 200 elements and 300 wall segments in
//   a 2000-unit level, the units sweeping the level, the drones chasing them;
// - the pile-up: 8 units, their drones pressed into a lattice closer than
//   their radii, 100 elements and 80 wall segments in a pit, where most
//   contacts touch and are solved every sub-step;
// - the melee: eight full swarms (944 drones) meeting in a pit, 1,200 frames:
//   the whole fight, through the frames where the swarms have merged;
// the swarm and the pile-up with 400 and with 1,600 drones.
// One NX_CKeltoPhysics::Step (a frame: ten sub-steps) is set against one and
// against ten Box2D steps of the same frame, with the contacts found, the
// touching ones and the contact resolves of both, and the frames in which
// ours reached its 5,000-contact limit (Box2D has none: where ours drops
// contacts the two do not solve the same work); for ours also the pairs
// left touching after its step, as Box2D's touching contacts are counted
// after its step (in an untimed run of its own). Then the scenes run twice
// and must agree frame by frame with their pinned final hashes.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <initializer_list>
#include <string_view>
#include <type_traits>
#include <vector>

#include "bench/thread_clock.h"
#include "bench/bench_home.h"
#include "bench/bench_size.h"
#include "engine/core/folders.h"
#include "tests/engine/physics/physics_scene.h"

#ifdef KELTO_HAVE_BOX2D
#include <box2d/box2d.h>
#endif

namespace {

constexpr double kFrameBudgetUs = 16666.0;
const int32_t kSwarmFrames = BenchSize(3000, 5);
const int32_t kPileUpFrames = BenchSize(1000, 5);
const int32_t kMeleeFrames = BenchSize(1200, 5);
// Final hashes of the 400-drone scenes (the unit tests pin shorter runs).
constexpr uint64_t kSwarmHash3000 = 0x5a982f01f9ed30d1ull;
constexpr uint64_t kPileUpHash600 = 0x67720aaae0b3a1dfull;
constexpr uint64_t kMeleeHash300 = 0x29b747a9259d99e5ull;

using Clock = ThreadClock;

double MicrosecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// Per frame: one step of ours, or one or ten of Box2D's.
struct Figures {
    double meanUs = 0.0;
    double p99Us = 0.0;         // the 99th percentile frame
    double worstUs = 0.0;       // the slowest frame (on a loaded machine often scheduling noise)
    double contacts = 0.0;      // contacts found, per step (ours: per sub-step)
    double touching = 0.0;      // of those, the ones whose bodies overlap: the ones solved
    double resolves = 0.0;      // ours: impulses and position corrections; Box2D: contact solves of its velocity passes
    double droppedFrames = 0.0; // ours: frames with a sub-step that dropped circle contacts at the 5,000 limit
    double droppingSubSteps = 0.0;  // ours: such sub-steps, all frames together
    double leftTouching = 0.0;      // ours: pairs still overlapping after the step (LeftTouching), per frame
    // Ours, the melee: after each frame, pairs of drones of two swarms whose
    // circles still overlap (the step left them touching), and how deep.
    double overlapping = 0.0;     // such pairs, summed over the frames
    double mostOverlapping = 0.0; // in the frame with the most
    double deepest = 0.0;         // world units, the deepest overlap of any frame
    double deepestRadius = 0.0;   // the radius of the drones of that pair
};

// Drones of two swarms (which touch) whose circles overlap: every pair
// tested, outside the timed step.
struct Overlaps {
    int32_t pairs = 0;
    double deepest = 0.0;
    double radius = 0.0;
};

Overlaps DroneOverlaps(const ListLevel& level) {
    Overlaps found;
    const auto& groups = level.droneGroups;
    for (size_t g = 0; g < groups.size(); ++g)
        for (size_t h = g + 1; h < groups.size(); ++h)
            for (const CTransform* a : groups[g].drones)
                for (const CTransform* b : groups[h].drones) {
                    const double dx = double(b->position.x) - a->position.x, dy = double(b->position.y) - a->position.y;
                    const double reach = double(a->radius) + b->radius;
                    const double squared = dx * dx + dy * dy;
                    if (squared >= reach * reach)
                        continue;
                    ++found.pairs;
                    const double depth = reach - std::sqrt(squared);
                    if (depth > found.deepest) {
                        found.deepest = depth;
                        found.radius = std::min(a->radius, b->radius);
                    }
                }
    return found;
}

// Whether the step would keep two circles of the scenes apart: both
// static, report-only, drones of one swarm, a drone and its own unit, or
// two units of one player never touch (as in Box2D's filter below).
bool Touches(const CTransform& a, const CTransform& b) {
    if ((a.isStatic && b.isStatic) || a.collisionMode != 1 || b.collisionMode != 1)
        return false;
    if (a.group >= 1 && a.group == b.group)
        return false;
    const auto ownUnit = [](const CTransform& drone, const CTransform& unit) {
        return drone.typeId < 100 && unit.typeId == 100 + drone.typeId;
    };
    const bool units = a.typeId >= 100 && a.typeId < 200 && b.typeId >= 100 && b.typeId < 200;
    return !ownUnit(a, b) && !ownUnit(b, a) && !(units && a.typeId == b.typeId);
}

// After a step: the pairs that would touch and still overlap, circles and
// circles against walls, counted as Box2D's touching contacts are after its
// step. Circles sorted along x, each met with those within its reach.
int32_t LeftTouching(const PhysicsWorld& world) {
    std::vector<const CTransform*> circles;
    for (const CTransform* unit : world.level.units)
        circles.push_back(unit);
    for (const ListLevel::DroneGroup& group : world.level.droneGroups)
        circles.insert(circles.end(), group.drones.begin(), group.drones.end());
    circles.insert(circles.end(), world.level.elements.begin(), world.level.elements.end());
    std::sort(circles.begin(), circles.end(),
              [](const CTransform* a, const CTransform* b) { return a->position.x < b->position.x; });
    float largest = 0.0f;
    for (const CTransform* circle : circles)
        largest = std::max(largest, circle->radius);
    int32_t touching = 0;
    for (size_t i = 0; i < circles.size(); ++i) {
        const CTransform& a = *circles[i];
        for (size_t j = i + 1; j < circles.size(); ++j) {
            const CTransform& b = *circles[j];
            const float reach = a.radius + b.radius;
            if (b.position.x - a.position.x >= a.radius + largest)
                break;
            const float dx = b.position.x - a.position.x, dy = b.position.y - a.position.y;
            touching += dx * dx + dy * dy < reach * reach && Touches(a, b);
        }
        if (a.isStatic || a.collisionMode != 1)
            continue;
        for (const auto& wall : world.walls) {
            const Vec3 end = wall->End();
            const float ex = end.x - wall->position.x, ey = end.y - wall->position.y;
            const float px = a.position.x - wall->position.x, py = a.position.y - wall->position.y;
            const float length = ex * ex + ey * ey;
            const float t = length > 0.0f ? std::clamp((px * ex + py * ey) / length, 0.0f, 1.0f) : 0.0f;
            const float cx = px - ex * t, cy = py - ey * t;
            touching += cx * cx + cy * cy < a.radius * a.radius;
        }
    }
    return touching;
}

void Summarise(std::vector<double> times, Figures& figures) {
    double total = 0.0;
    for (double t : times)
        total += t;
    figures.meanUs = total / double(times.size());
    std::sort(times.begin(), times.end());
    figures.p99Us = times[times.size() * 99 / 100];
    figures.worstUs = times.back();
}

// countLeft: a run of its own, whose times mean nothing, that counts the
// pairs left touching after each step (counted beside the timed run, the
// walk over every body between the steps would cool the step's caches).
template <typename Scene>
Figures RunKelto(int32_t drones, int32_t frames, bool countLeft = false) {
    Scene scene(drones);
    NX_CKeltoPhysics& physics = scene.world.physics;
    Figures figures;
    std::vector<double> times;
    times.reserve(size_t(frames));
    for (int32_t f = 0; f < frames; ++f) {
        scene.Steer();  // the game's side, outside the timed part
        const auto start = Clock::now();
        physics.Step();
        times.push_back(MicrosecondsSince(start));
        physics.ReportStep();  // its log line, as the engine frame writes it after the step
        figures.contacts += double(physics.frameContacts) / NX_CKeltoPhysics::kSubSteps;
        figures.touching += double(physics.frameTouching) / NX_CKeltoPhysics::kSubSteps;
        figures.resolves += double(physics.frameImpulses + physics.frameCorrections);
        figures.droppedFrames += physics.frameDroppingSubSteps > 0;
        figures.droppingSubSteps += physics.frameDroppingSubSteps;
        if (countLeft)
            figures.leftTouching += LeftTouching(scene.world);
        if constexpr (std::is_same_v<Scene, MeleeScene>) {
            const Overlaps overlaps = DroneOverlaps(scene.world.level);
            figures.overlapping += overlaps.pairs;
            figures.mostOverlapping = std::max(figures.mostOverlapping, double(overlaps.pairs));
            if (overlaps.deepest > figures.deepest) {
                figures.deepest = overlaps.deepest;
                figures.deepestRadius = overlaps.radius;
            }
        }
    }
    Summarise(times, figures);
    figures.contacts /= frames;
    figures.touching /= frames;
    figures.resolves /= frames;
    figures.leftTouching /= frames;
    return figures;
}

#ifdef KELTO_HAVE_BOX2D
// Where a body of the scene is pulled each frame, as the scene's steering does.
struct Pull {
    enum Kind { None, Point, UnitPath, FollowUnit } kind = None;
    Vec3 point;         // Point: the target
    int32_t unit = 0;   // UnitPath: the player; FollowUnit: the unit chased
    float strength = 0.0f;
};

std::vector<Pull> PullsOf(const MixedScene& scene) {
    std::vector<Pull> pulls;
    for (int32_t p = 0; p < MixedScene::kUnits; ++p)
        pulls.push_back({Pull::UnitPath, {}, p, 0.002f});
    for (const ListLevel::DroneGroup& group : scene.world.level.droneGroups) {
        for (size_t i = 0; i < group.drones.size(); ++i)
            pulls.push_back({Pull::FollowUnit, {}, group.playerId, 0.01f});
    }
    pulls.resize(pulls.size() + scene.world.level.elements.size());
    return pulls;
}

std::vector<Pull> PullsOf(const PileUpScene& scene) {
    std::vector<Pull> pulls;
    for (int32_t p = 0; p < PileUpScene::kUnits; ++p)
        pulls.push_back({Pull::Point, {}, 0, 0.002f});
    for (const ListLevel::DroneGroup& group : scene.world.level.droneGroups) {
        for (CTransform* drone : group.drones) {
            const auto target = std::find_if(scene.targets.begin(), scene.targets.end(),
                                             [drone](const auto& entry) { return entry.first == drone; });
            pulls.push_back({Pull::Point, target->second, 0, 0.01f});
        }
    }
    for (CTransform* element : scene.world.level.elements)
        pulls.push_back({element->isStatic ? Pull::None : Pull::Point, {}, 0, 0.004f});
    return pulls;
}

std::vector<Pull> PullsOf(const MeleeScene& scene) {
    std::vector<Pull> pulls;
    for (int32_t p = 0; p < MeleeScene::kUnits; ++p)
        pulls.push_back({Pull::Point, {}, 0, 0.004f});
    for (const ListLevel::DroneGroup& group : scene.world.level.droneGroups) {
        for (size_t i = 0; i < group.drones.size(); ++i)
            pulls.push_back({Pull::FollowUnit, {}, group.playerId, 0.01f});
    }
    return pulls;
}

// The same scene in Box2D: world units scaled by 0.1 (Box2D is tuned for
// bodies of about a metre), velocities per second; the scene's pulls,
// damping and speed limits applied by hand each frame; a player's unit and
// drones share a negative collision group (they never touch, as in ours);
// report-only elements are sensors, static elements static bodies; walls
// are two-sided edges (ours are one-sided).
template <typename Scene>
class Box2DScene {
public:
    static constexpr float kScale = 0.1f;

    Box2DScene(int32_t drones, int32_t stepsPerFrame) : world(b2Vec2(0.0f, 0.0f)), steps(stepsPerFrame) {
        // Ours has no continuous collision; Box2D's costs it most of a frame
        // where bodies press on static ones (the pile-up's static elements).
        world.SetContinuousPhysics(false);
        const Scene source(drones);  // the same start positions and sizes
        b2BodyDef wallDef;
        b2Body* walls = world.CreateBody(&wallDef);
        for (const auto& segment : source.world.walls) {
            b2EdgeShape edge;
            const Vec3 end = segment->End();
            edge.SetTwoSided(b2Vec2(segment->position.x * kScale, segment->position.y * kScale),
                             b2Vec2(end.x * kScale, end.y * kScale));
            walls->CreateFixture(&edge, 0.0f);
        }
        const ListLevel& level = source.world.level;
        for (int32_t p = 0; p < int32_t(level.units.size()); ++p)
            Add(*level.units[size_t(p)], int16_t(-(p + 1)), false);
        for (const ListLevel::DroneGroup& group : level.droneGroups) {
            for (CTransform* drone : group.drones)
                Add(*drone, int16_t(-(group.playerId + 1)), false);
        }
        for (CTransform* element : level.elements)
            Add(*element, 0, element->collisionMode == 2);
        pulls = PullsOf(source);
        units.assign(bodies.begin(), bodies.begin() + int32_t(level.units.size()));
    }

    // One frame: the steering, then the steps, each timed; the contacts are
    // counted between steps, outside the timer. Answers the microseconds.
    double Frame(Figures& figures) {
        ++frame;
        for (size_t i = 0; i < bodies.size(); ++i)
            Steer(i);
        double us = 0.0;
        for (int32_t s = 0; s < steps; ++s) {
            const auto start = Clock::now();
            world.Step(1.0f / 60.0f / float(steps), kVelocityIterations, kPositionIterations);
            us += MicrosecondsSince(start);
            // The velocity passes solve every touching contact once each.
            int32_t listed = 0;
            const int32_t touching = Touching(listed);
            figures.contacts += double(listed) / steps;
            figures.touching += double(touching) / steps;
            figures.resolves += double(touching) * kVelocityIterations;
        }
        return us;
    }

    static constexpr int32_t kVelocityIterations = 8;
    static constexpr int32_t kPositionIterations = 3;

private:
    // The touching contacts; listed gets every contact of the list (boxes
    // that overlap), sensors left out of both.
    int32_t Touching(int32_t& listed) {
        int32_t touching = 0;
        for (const b2Contact* c = world.GetContactList(); c; c = c->GetNext()) {
            if (c->GetFixtureA()->IsSensor() || c->GetFixtureB()->IsSensor())
                continue;
            ++listed;
            touching += c->IsTouching();
        }
        return touching;
    }

    struct Body {
        b2Body* body;
        float damping;   // fraction of the velocity removed per frame
        float maxSpeed;  // world units per frame; 0 or less = none
    };

    void Add(const CTransform& source, int16_t group, bool sensor) {
        b2BodyDef def;
        def.type = source.isStatic ? b2_staticBody : b2_dynamicBody;
        def.position.Set(source.position.x * kScale, source.position.y * kScale);
        def.linearVelocity.Set(source.velocity.x * kScale * 60.0f, source.velocity.y * kScale * 60.0f);
        def.fixedRotation = true;
        b2Body* created = world.CreateBody(&def);
        b2CircleShape circle;
        circle.m_radius = source.radius * kScale;
        b2FixtureDef fixture;
        fixture.shape = &circle;
        fixture.density = source.mass;
        fixture.restitution = 1.0f - source.bounceLoss;
        fixture.friction = 0.0f;
        fixture.isSensor = sensor;
        fixture.filter.groupIndex = group;
        created->CreateFixture(&fixture);
        bodies.push_back({created, source.isStatic ? 0.0f : source.linearDamping, source.maxSpeed});
    }

    // The scene's steering on Box2D's body, in world units per frame.
    void Steer(size_t index) {
        const Body& entry = bodies[index];
        if (entry.body->GetType() == b2_staticBody)
            return;
        const Pull& pull = pulls[index];
        const b2Vec2 p = entry.body->GetPosition();
        const b2Vec2 v = entry.body->GetLinearVelocity();
        float vx = v.x / (kScale * 60.0f), vy = v.y / (kScale * 60.0f);
        Vec3 target = pull.point;
        if (pull.kind == Pull::UnitPath)
            target = MixedScene::UnitTarget(frame, pull.unit);
        if (pull.kind == Pull::FollowUnit) {
            const b2Vec2 unit = units[size_t(pull.unit)].body->GetPosition();
            target = {unit.x / kScale, unit.y / kScale, 0.0f};
        }
        if (pull.kind != Pull::None) {
            vx += (target.x - p.x / kScale) * pull.strength;
            vy += (target.y - p.y / kScale) * pull.strength;
        }
        vx -= vx * entry.damping;
        vy -= vy * entry.damping;
        const float speedSq = vx * vx + vy * vy;
        if (entry.maxSpeed > 0.0f && speedSq > entry.maxSpeed * entry.maxSpeed) {
            const float factor = entry.maxSpeed / std::sqrt(speedSq);
            vx *= factor;
            vy *= factor;
        }
        entry.body->SetLinearVelocity(b2Vec2(vx * kScale * 60.0f, vy * kScale * 60.0f));
    }

    b2World world;
    int32_t steps;
    int32_t frame = 0;
    std::vector<Body> bodies;  // units, drones by group, elements: the scene's order
    std::vector<Body> units;
    std::vector<Pull> pulls;   // one per body
};

template <typename Scene>
Figures RunBox2D(int32_t drones, int32_t frames, int32_t stepsPerFrame) {
    Box2DScene<Scene> scene(drones, stepsPerFrame);
    Figures figures;
    std::vector<double> times;
    times.reserve(size_t(frames));
    for (int32_t f = 0; f < frames; ++f)
        times.push_back(scene.Frame(figures));
    Summarise(times, figures);
    figures.contacts /= frames;
    figures.touching /= frames;
    figures.resolves /= frames;
    return figures;
}
#endif

void Row(const char* engine, const Figures& f) {
    std::printf("  %-28s %8.1f us/frame %6.2f%%  p99 %8.1f us  worst %8.1f us  %6.0f contacts  %6.0f touching"
                "  %8.0f resolves\n",
                engine, f.meanUs, f.meanUs * 100.0 / kFrameBudgetUs, f.p99Us, f.worstUs, f.contacts, f.touching,
                f.resolves);
}

// Set from the command line: ours alone, without Box2D's runs; one drone count alone (0: each).
bool g_oursOnly = false;
int32_t g_onlyDrones = 0;

// Answers our mean frame over Box2D's of one step, for each drone count.
template <typename Scene>
std::vector<double> Compare(const char* title, int32_t frames, std::initializer_list<int32_t> droneCounts) {
    std::vector<double> ratios;
    for (const int32_t drones : droneCounts) {
        if (g_onlyDrones != 0 && drones != g_onlyDrones)
            continue;
        std::printf("\n%s, %d drones, %d frames\n", title, drones, frames);
        const Figures kelto = RunKelto<Scene>(drones, frames);
        Row("ours, 1 step (10 sub-steps)", kelto);
        const double leftTouching = RunKelto<Scene>(drones, frames, true).leftTouching;
        std::printf("  ours left touching after the step: %.0f pairs (circles and walls; Box2D's touching above is\n"
                    "  counted after its step alike)\n",
                    leftTouching);
        // Past the limit ours tests no pair: how many it dropped is not known.
        std::printf("  ours dropped circle contacts at the 5,000 limit in %.0f of %d frames (%.0f sub-steps)%s\n",
                    kelto.droppedFrames, frames, kelto.droppingSubSteps,
                    kelto.droppedFrames > 0 ? ": there Box2D solves contacts that ours drops" : "");
        if (std::string_view(title).starts_with("Melee"))
            std::printf("  after each frame, drones of two swarms still overlapping: %.1f pairs a frame (%.0f in the "
                        "frame with most); the deepest overlap %.2f units (%.0f%% of a drone's radius of %.1f)\n",
                        kelto.overlapping / frames, kelto.mostOverlapping, kelto.deepest,
                        kelto.deepestRadius > 0.0 ? kelto.deepest * 100.0 / kelto.deepestRadius : 0.0,
                        kelto.deepestRadius);
        if (std::string_view(title).starts_with("Melee"))
            std::printf("  goal: mean under 4 ms, 99th percentile under 8 ms; ours %.2f ms, %.2f ms (worst %.2f ms)\n",
                        kelto.meanUs / 1000.0, kelto.p99Us / 1000.0, kelto.worstUs / 1000.0);
#ifdef KELTO_HAVE_BOX2D
        if (g_oursOnly) {
            ratios.push_back(0.0);
            continue;
        }
        const Figures one = RunBox2D<Scene>(drones, frames, 1);
        Row("Box2D, 1 step", one);
        const Figures ten = RunBox2D<Scene>(drones, frames, 10);
        Row("Box2D, 10 steps", ten);
        std::printf("  ours / Box2D: %.2f against 1 step, %.2f against 10 steps\n", kelto.meanUs / one.meanUs,
                    kelto.meanUs / ten.meanUs);
        ratios.push_back(kelto.meanUs / one.meanUs);
#else
        ratios.push_back(0.0);
#endif
    }
    return ratios;
}

// The scene twice; both runs must agree on every frame and end on the pinned hash.
template <typename Scene>
bool Reproduces(const char* title, int32_t drones, int32_t frames, uint64_t pinned) {
    auto run = [drones, frames] {
        Scene scene(drones);
        std::vector<uint64_t> hashes;
        hashes.reserve(size_t(frames));
        for (int32_t f = 0; f < frames; ++f) {
            scene.Frame();
            hashes.push_back(scene.Hash());
        }
        return hashes;
    };
    const std::vector<uint64_t> first = run();
    const std::vector<uint64_t> second = run();
    const auto differ = std::mismatch(first.begin(), first.end(), second.begin());
    if (differ.first != first.end()) {
        std::printf("  %s: the runs differ from frame %d\n", title, int32_t(differ.first - first.begin()) + 1);
        return false;
    }
    const bool same = first.back() == pinned;
    std::printf("  %s, %d drones, %d frames: every frame agrees; final hash 0x%016llx (%s)\n", title, drones, frames,
                static_cast<unsigned long long>(first.back()), same ? "the pinned value" : "NOT the pinned value");
    return same;
}

const char* OurBuild() {
#if defined(__SANITIZE_ADDRESS__)
    return "with AddressSanitizer: figures not representative";
#elif defined(__OPTIMIZE__) && defined(NDEBUG)
    return "optimised, assertions off";
#elif defined(__OPTIMIZE__)
    return "optimised, assertions on";
#else
    return "NOT optimised: figures not representative";
#endif
}

}  // namespace

int main(int argc, char** argv) {
    // Arguments, for repeated rounds of one scene: the scenes to run (swarm,
    // pile-up, melee; all when none is named), --ours to leave Box2D out and
    // 400 or 1600 for that drone count alone. Only a whole run checks the
    // pinned hashes.
    bool swarmOn = false, pileUpOn = false, meleeOn = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        swarmOn |= arg == "swarm";
        pileUpOn |= arg == "pile-up";
        meleeOn |= arg == "melee";
        g_oursOnly |= arg == "--ours";
        if (arg == "400" || arg == "1600")
            g_onlyDrones = arg == "400" ? 400 : 1600;
        else if (arg != "swarm" && arg != "pile-up" && arg != "melee" && arg != "--ours") {
            std::fprintf(stderr, "usage: %s [swarm] [pile-up] [melee] [--ours] [400 | 1600]\n", argv[0]);
            return 2;
        }
    }
    const bool whole = !swarmOn && !pileUpOn && !meleeOn && !g_oursOnly && g_onlyDrones == 0;
    if (!swarmOn && !pileUpOn && !meleeOn)
        swarmOn = pileUpOn = meleeOn = true;
    // "Too many contacts" goes to a log file of its own, not between the figures.
    const BenchHome home;
    SetEngineFolders(home.dir.path(), home.dir.path());
    std::printf("Physics step; frame budget %.3f ms\n", kFrameBudgetUs / 1000.0);
    std::printf("Ours: this build (%s), -ffp-contract=off.\n", OurBuild());
#ifdef KELTO_HAVE_BOX2D
    std::printf("Box2D (version %d.%d.%d as the library reports it): the system's shared library as the\n"
                "distribution builds it (-O2); %d velocity and %d position iterations, continuous collision off\n"
                "(ours has none), the frame's 1/60 s split into its steps.\n",
                b2_version.major, b2_version.minor, b2_version.revision,
                Box2DScene<MixedScene>::kVelocityIterations, Box2DScene<MixedScene>::kPositionIterations);
    std::printf("Timers: the thread's CPU time around our Step and around Box2D's steps of a frame; the scenes' steering\n"
                "runs outside both. Contacts and touching, per step: ours per sub-step (all found within the\n"
                "margin; touching: depth > 0 when found), Box2D's after each step (its contact list, whose\n"
                "boxes overlap; touching: the ones it solves; sensors left out). Resolves per frame: ours the\n"
                "impulses and position corrections made, Box2D's the touching contacts of each step x its\n"
                "velocity iterations. Both filter alike: a player's unit and drones never touch.\n");
#else
    std::printf("Box2D comparison skipped: Box2D was not found at configure time\n");
#endif
    if (swarmOn)
        Compare<MixedScene>("Swarm: 8 units, 200 elements, 300 wall segments", kSwarmFrames, {400, 1600});
    if (pileUpOn) {
        const std::vector<double> pileUp =
            Compare<PileUpScene>("Pile-up: 8 units, 100 elements, 80 wall segments", kPileUpFrames, {400, 1600});
#ifdef KELTO_HAVE_BOX2D
        if (!g_oursOnly && !pileUp.empty() && g_onlyDrones != 1600)
            std::printf("  goal: the 400 pile-up at most Box2D's one step; ours / Box2D %.2f\n", pileUp.front());
#endif
    }
    if (meleeOn)
        Compare<MeleeScene>("Melee: 8 units with full swarms, 80 wall segments", kMeleeFrames, {944});

    if (BenchQuick() || !whole)
        return 0;  // the pinned hashes need the whole runs
    std::printf("\nDeterminism\n");
    const bool swarm = Reproduces<MixedScene>("swarm", 400, 3000, kSwarmHash3000);
    const bool pileUpSame = Reproduces<PileUpScene>("pile-up", 400, 600, kPileUpHash600);
    const bool melee = Reproduces<MeleeScene>("melee", 944, 300, kMeleeHash300);
    return swarm && pileUpSame && melee ? 0 : 1;
}
