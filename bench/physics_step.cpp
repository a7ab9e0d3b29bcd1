// Physics step cost: one NX_CKeltoPhysics::Step of the mixed scene (8 units,
// drones, 200 elements, 300 wall segments) in microseconds per frame and as a
// share of the 16.666 ms frame, with 400 and with 1,600 drones; beside it, in
// the same run, the same circles and static edges in Box2D when the build
// found it. Also steps the 400-drone scene twice for 3,000 frames and checks
// that every frame agrees and that the final hash is the pinned one.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "tests/engine/physics/physics_scene.h"

#ifdef KELTO_HAVE_BOX2D
#include <box2d/box2d.h>
#endif

namespace {

constexpr int32_t kFrames = 3000;
constexpr double kFrameBudgetUs = 16666.0;
// The 400-drone scene's hash after 3,000 frames; the unit test pins 200.
constexpr uint64_t kPinnedHash3000 = 0x5a982f01f9ed30d1ull;

using Clock = std::chrono::steady_clock;

struct Figures {
    double meanUs = 0.0;   // per frame
    double p99Us = 0.0;    // 99th percentile of the frames (the slowest single frames are scheduling noise)
    double contacts = 0.0; // contacts made per frame
    int32_t limitFrames = 0;    // frames that dropped contacts at the 5,000 limit
    int64_t dropped = 0;        // contacts dropped over the run
};

void Summarise(std::vector<double> times, Figures& figures) {
    double total = 0.0;
    for (double t : times)
        total += t;
    figures.meanUs = total / double(times.size());
    std::sort(times.begin(), times.end());
    figures.p99Us = times[times.size() * 99 / 100];
}

Figures RunKelto(int32_t drones) {
    // Steps only: the scene's steering runs outside the timed part.
    MixedScene scene(drones);
    Figures figures;
    std::vector<double> times;
    int64_t contacts = 0;
    for (int32_t f = 0; f < kFrames; ++f) {
        scene.Steer();
        const auto start = Clock::now();
        scene.world.physics.Step();
        times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        contacts += scene.world.physics.frameContacts;
        if (scene.world.physics.frameDroppedContacts > 0) {
            figures.limitFrames++;
            figures.dropped += scene.world.physics.frameDroppedContacts;
        }
    }
    Summarise(times, figures);
    figures.contacts = double(contacts) / kFrames;
    return figures;
}

#ifdef KELTO_HAVE_BOX2D
// The same scene in Box2D: world units scaled by 0.1 (Box2D is tuned for
// bodies of about a metre), velocities per second; the same steering laws,
// damping and speed limits applied by hand each frame; same-slot drones and
// their unit share a negative collision group; report-only elements are
// sensors, static elements static bodies; walls are two-sided edges.
class Box2DScene {
public:
    static constexpr float kScale = 0.1f;

    Box2DScene(int32_t drones, int32_t subSteps, int32_t velocityIterations, int32_t positionIterations)
        : world(b2Vec2(0.0f, 0.0f)), subSteps(subSteps), velocityIterations(velocityIterations),
          positionIterations(positionIterations) {
        MixedScene source(drones);  // the same start positions and sizes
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
            units.push_back(Add(*level.units[size_t(p)], int16_t(-(p + 1)), false));
        for (const ListLevel::DroneGroup& group : level.droneGroups) {
            for (CTransform* drone : group.drones)
                droneBodies.push_back({Add(*drone, int16_t(-(group.playerId + 1)), false), group.playerId});
        }
        for (CTransform* element : level.elements)
            elements.push_back(Add(*element, 0, element->collisionMode == 2));
    }

    double Frame() {
        ++frame;
        for (int32_t p = 0; p < int32_t(units.size()); ++p) {
            const Vec3 target = MixedScene::UnitTarget(frame, p);
            Steer(units[size_t(p)], target, 0.002f, 0.04f, 8.0f);
        }
        for (const auto& [body, slot] : droneBodies) {
            const b2Vec2 unit = units[size_t(slot)]->GetPosition();
            Steer(body, {unit.x / kScale, unit.y / kScale, 0.0f}, 0.01f, 0.04f, 6.0f);
        }
        const auto start = Clock::now();
        for (int32_t s = 0; s < subSteps; ++s)
            world.Step(1.0f / 60.0f / float(subSteps), velocityIterations, positionIterations);
        return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    }

    int32_t Contacts() { return world.GetContactCount(); }

private:
    b2Body* Add(const CTransform& body, int16_t group, bool sensor) {
        b2BodyDef def;
        def.type = body.isStatic ? b2_staticBody : b2_dynamicBody;
        def.position.Set(body.position.x * kScale, body.position.y * kScale);
        def.linearVelocity.Set(body.velocity.x * kScale * 60.0f, body.velocity.y * kScale * 60.0f);
        def.fixedRotation = true;
        b2Body* created = world.CreateBody(&def);
        b2CircleShape circle;
        circle.m_radius = body.radius * kScale;
        b2FixtureDef fixture;
        fixture.shape = &circle;
        fixture.density = body.mass;
        fixture.restitution = 1.0f - body.bounceLoss;
        fixture.friction = 0.0f;
        fixture.isSensor = sensor;
        fixture.filter.groupIndex = group;
        created->CreateFixture(&fixture);
        return created;
    }

    // The scene's steering on Box2D's body: velocity in world units per frame.
    static void Steer(b2Body* body, const Vec3& target, float pull, float damping, float maxSpeed) {
        const b2Vec2 p = body->GetPosition();
        const b2Vec2 v = body->GetLinearVelocity();
        float vx = v.x / (kScale * 60.0f), vy = v.y / (kScale * 60.0f);
        vx += (target.x - p.x / kScale) * pull;
        vy += (target.y - p.y / kScale) * pull;
        vx -= vx * damping;
        vy -= vy * damping;
        const float speedSq = vx * vx + vy * vy;
        if (speedSq > maxSpeed * maxSpeed) {
            const float factor = maxSpeed / std::sqrt(speedSq);
            vx *= factor;
            vy *= factor;
        }
        body->SetLinearVelocity(b2Vec2(vx * kScale * 60.0f, vy * kScale * 60.0f));
    }

    b2World world;
    int32_t subSteps;
    int32_t velocityIterations;
    int32_t positionIterations;
    int32_t frame = 0;
    std::vector<b2Body*> units;
    std::vector<std::pair<b2Body*, int32_t>> droneBodies;
    std::vector<b2Body*> elements;
};

Figures RunBox2D(int32_t drones, int32_t subSteps, int32_t velocityIterations, int32_t positionIterations) {
    Box2DScene scene(drones, subSteps, velocityIterations, positionIterations);
    Figures figures;
    std::vector<double> times;
    int64_t contacts = 0;
    for (int32_t f = 0; f < kFrames; ++f) {
        times.push_back(scene.Frame());
        contacts += scene.Contacts();
    }
    Summarise(times, figures);
    figures.contacts = double(contacts) / kFrames;
    return figures;
}
#endif

void Row(const char* engine, const Figures& f) {
    std::printf("  %-38s %8.1f us/frame  %6.2f%% of the frame  99th percentile %8.1f us  %6.0f contacts/frame\n",
                engine, f.meanUs, f.meanUs * 100.0 / kFrameBudgetUs, f.p99Us, f.contacts);
}

}  // namespace

int main() {
    std::printf("Physics step, %d frames per scene; frame budget %.3f ms\n", kFrames, kFrameBudgetUs / 1000.0);
    for (const int32_t drones : {400, 1600}) {
        std::printf("\n8 units, %d drones, 200 elements, 300 wall segments\n", drones);
        const Figures kelto = RunKelto(drones);
        Row("Kelto physics (10 sub-steps)", kelto);
        if (kelto.limitFrames > 0)
            std::printf("  %d frames reached the 5,000-contact limit and dropped %lld contacts\n",
                        kelto.limitFrames, static_cast<long long>(kelto.dropped));
#ifdef KELTO_HAVE_BOX2D
        const Figures matched = RunBox2D(drones, 10, 8, 3);
        Row("Box2D, 10 sub-steps x 8/3 iterations", matched);
        const Figures usual = RunBox2D(drones, 1, 8, 3);
        Row("Box2D, 1 step x 8/3 iterations", usual);
        std::printf("  ratio Kelto / Box2D: %.2f (10 sub-steps), %.2f (1 step)\n", kelto.meanUs / matched.meanUs,
                    kelto.meanUs / usual.meanUs);
#else
        std::printf("  Box2D comparison skipped: Box2D was not found at configure time\n");
#endif
    }

#ifdef KELTO_HAVE_BOX2D
    std::printf("\nContacts count differently: Kelto's are all its ten searches made per frame (those\n"
                "within the 5-unit margin included); Box2D's are its live contacts after the frame.\n");
#endif
    std::printf("\nDeterminism: the 400-drone scene twice for %d frames\n", kFrames);
    auto run = [] {
        MixedScene scene(400);
        std::vector<uint64_t> hashes;
        for (int32_t f = 0; f < kFrames; ++f) {
            scene.Frame();
            hashes.push_back(scene.Hash());
        }
        return hashes;
    };
    const std::vector<uint64_t> first = run();
    const std::vector<uint64_t> second = run();
    int32_t mismatch = 0;
    for (int32_t f = 0; f < kFrames && mismatch == 0; ++f) {
        if (first[size_t(f)] != second[size_t(f)])
            mismatch = f + 1;
    }
    const uint64_t hash = first.back();
    if (mismatch)
        std::printf("  runs differ from frame %d\n", mismatch);
    else
        std::printf("  every frame agrees; final hash 0x%016llx (%s)\n", static_cast<unsigned long long>(hash),
                    hash == kPinnedHash3000 ? "the pinned value" : "NOT the pinned value");
    return mismatch != 0 || hash != kPinnedHash3000 ? 1 : 0;
}
