#pragma once
// Levels for the physics tests and the physics benchmark: plain lists of
// bodies and walls behind the physics' level interface, and two scenes whose
// results are pinned by a hash: the swarm (units, drones, elements, walls
// over a wide level) and the pile-up (the same kinds pressed together in a pit).

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/ptr_array.h"
#include "engine/core/random.h"
#include "engine/physics/kelto_physics.h"
#include "engine/physics/level_map.h"
#include "engine/physics/physics_level.h"
#include "engine/physics/physics_segment.h"
#include "engine/render/graphic_object.h"

class ListLevel final : public NX_IPhysicsLevel {
public:
    struct DroneGroup {
        bool owned = true;
        int32_t playerId = 0;
        std::vector<CTransform*> drones;
    };
    struct Hull {
        uint32_t solid = 1;
        std::vector<CPhysicsSegment*> edges;
    };

    bool IsLevelRunning() const override { return running; }
    int32_t GetUnitCount() const override { return int32_t(units.size()); }
    CTransform* GetUnitBody(int32_t i) const override { return units[size_t(i)]; }
    int32_t GetDroneGroupCount() const override { return int32_t(droneGroups.size()); }
    bool GetDroneGroupOwner(int32_t g, int32_t& playerId) const override {
        playerId = droneGroups[size_t(g)].playerId;
        return droneGroups[size_t(g)].owned;
    }
    int32_t GetDroneCount(int32_t g) const override { return int32_t(droneGroups[size_t(g)].drones.size()); }
    CTransform* GetDroneBody(int32_t g, int32_t i) const override { return droneGroups[size_t(g)].drones[size_t(i)]; }
    int32_t GetElementCount() const override { return int32_t(elements.size()); }
    CTransform* GetElementBody(int32_t i) const override { return elements[size_t(i)]; }
    int32_t GetHullCount() const override { return int32_t(hulls.size()); }
    uint32_t GetHullSolid(int32_t h) const override { return hulls[size_t(h)].solid; }
    int32_t GetHullEdgeCount(int32_t h) const override { return int32_t(hulls[size_t(h)].edges.size()); }
    CPhysicsSegment* GetHullEdge(int32_t h, int32_t e) const override { return hulls[size_t(h)].edges[size_t(e)]; }
    int32_t GetDoorCount() const override { return int32_t(doors.size()); }
    CPhysicsSegment* GetDoorSegment(int32_t d, int32_t which) const override {
        return which == 0 ? doors[size_t(d)].first : doors[size_t(d)].second;
    }

    bool running = true;
    std::vector<CTransform*> units;
    std::vector<DroneGroup> droneGroups;
    std::vector<CTransform*> elements;
    std::vector<Hull> hulls;
    std::vector<std::pair<CPhysicsSegment*, CPhysicsSegment*>> doors;
};

// The engine side of a physics test: an object list that graphic objects
// register in, the physics stepping it, a level and a level map.
class PhysicsWorld {
public:
    explicit PhysicsWorld(float halfSize = 350.0f) : physics(&objects, &level), previous(g_Engine) {
        engine.objectList = &objects;
        engine.physics = &physics;
        g_Engine = &engine;
        bounds = halfSize;
    }
    ~PhysicsWorld() {
        bodies.clear();
        engine.objectList = nullptr;
        engine.physics = nullptr;
        g_Engine = previous;
    }
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    // Builds the map over the bounds; the walls added so far are entered.
    void CreateMap() { map.Create(-bounds, -bounds, bounds, bounds); }

    // A solid circle body with no damping, so tests see the contacts' own effect.
    CGraphicObject* Circle(float x, float y, float radius, int32_t typeId) {
        bodies.push_back(std::make_unique<CGraphicObject>());
        CGraphicObject* body = bodies.back().get();
        body->position = {x, y, 0.0f};
        body->radius = radius;
        body->typeId = typeId;
        body->EnablePhysics();
        body->collisionMode = 1;
        body->linearDamping = 0.0f;
        body->angularDamping = 0.0f;
        body->scaleRateDamping = 0.0f;
        return body;
    }
    CGraphicObject* Unit(float x, float y, int32_t playerId, float radius = 10.0f) {
        CGraphicObject* body = Circle(x, y, radius, 100 + playerId);
        level.units.push_back(body);
        return body;
    }
    CGraphicObject* Drone(float x, float y, int32_t slot, float radius = 10.0f) {
        CGraphicObject* body = Circle(x, y, radius, slot);
        for (ListLevel::DroneGroup& group : level.droneGroups) {
            if (group.playerId == slot) {
                group.drones.push_back(body);
                return body;
            }
        }
        level.droneGroups.push_back({true, slot, {body}});
        return body;
    }
    CGraphicObject* Element(float x, float y, float radius = 10.0f) {
        CGraphicObject* body = Circle(x, y, radius, 502);
        level.elements.push_back(body);
        return body;
    }
    // A solid hull edge from a to b; circles are kept on its right-hand side.
    CPhysicsSegment* Wall(float ax, float ay, float bx, float by) {
        walls.push_back(std::make_unique<CPhysicsSegment>(Vec3{ax, ay, 0.0f}, Vec3{bx - ax, by - ay, 0.0f}));
        if (level.hulls.empty())
            level.hulls.emplace_back();
        level.hulls.back().edges.push_back(walls.back().get());
        return walls.back().get();
    }

    CEngine engine;  // only its object list and physics are used
    NX_CPtrArray objects{5000};
    ListLevel level;
    NX_CKeltoPhysics physics;
    CEngine* previous;
    CLevelMap map;
    float bounds;
    std::vector<std::unique_ptr<CGraphicObject>> bodies;
    std::vector<std::unique_ptr<CPhysicsSegment>> walls;
};

// FNV-1a over the bits of every body's position and velocity, and a report
// count: two runs agree only when every bit of every body agrees.
inline uint64_t HashBodies(const PhysicsWorld& world, int64_t reports) {
    uint64_t hash = 14695981039346656037ull;
    auto mix = [&hash](const void* data, size_t size) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < size; ++i) {
            hash ^= bytes[i];
            hash *= 1099511628211ull;
        }
    };
    for (const auto& body : world.bodies) {
        mix(&body->position, sizeof body->position);
        mix(&body->velocity, sizeof body->velocity);
    }
    mix(&reports, sizeof reports);
    return hash;
}

// A square boundary of the given half size walked clockwise, so that the
// inside is every edge's right-hand side: 4 sides of the given number of edges.
inline void WallInSquare(PhysicsWorld& world, float half, int32_t edgesPerSide) {
    const float edge = 2.0f * half / float(edgesPerSide);
    for (int32_t i = 0; i < edgesPerSide; ++i) {
        const float a = -half + edge * float(i), b = a + edge;
        world.Wall(-half, a, -half, b);  // left side, upward
        world.Wall(a, half, b, half);    // top, rightward
        world.Wall(half, -a, half, -b);  // right side, downward
        world.Wall(-a, -half, -b, -half);  // bottom, leftward
    }
}

// A player's unit and a drone of its swarm as the scenes make them: damped,
// with a speed limit; a swarm's drones share a group.
inline CGraphicObject* SwarmUnit(PhysicsWorld& world, float x, float y, int32_t player) {
    CGraphicObject* unit = world.Unit(x, y, player, 12.0f);
    unit->linearDamping = 0.04f;
    unit->maxSpeed = 8.0f;
    return unit;
}

inline CGraphicObject* SwarmDrone(PhysicsWorld& world, float x, float y, int32_t slot) {
    CGraphicObject* drone = world.Drone(x, y, slot, 4.0f);
    drone->group = slot + 1;
    drone->linearDamping = 0.04f;
    drone->maxSpeed = 6.0f;
    return drone;
}

// Elements scattered over a square of the given side from the generator:
// radius 6 and up to radiusRange more, mass 1 to 5, some bounce loss, a
// quarter of them static and those from reportOnlyFrom on report-only;
// drifting ones also get a small velocity.
struct ElementScatter {
    int32_t count;
    float span;
    float radiusRange;
    bool drifting;
    int32_t reportOnlyFrom;
};

inline void ScatterElements(PhysicsWorld& world, const ElementScatter& scatter) {
    for (int32_t i = 0; i < scatter.count; ++i) {
        // Draws in separate statements: argument order is unspecified.
        const float x = RandomFloatCentered(scatter.span);
        const float y = RandomFloatCentered(scatter.span);
        const float radius = 6.0f + RandomFloat(scatter.radiusRange);
        CGraphicObject* element = world.Element(x, y, radius);
        element->mass = 1.0f + RandomFloat(4.0f);
        element->bounceLoss = RandomFloat(0.6f);
        element->linearDamping = 0.02f;
        if (scatter.drifting) {
            element->velocity.x = RandomFloatCentered(2.0f);
            element->velocity.y = RandomFloatCentered(2.0f);
        }
        element->userData = uintptr_t(i);
        if (i % 4 == 0)
            element->isStatic = 1;
        if (i >= scatter.reportOnlyFrom)
            element->collisionMode = 2;
    }
}

// The mixed scene: 8 units, their drones (an equal share per unit), 200
// elements (150 solid, a quarter of them static; 50 report-only) and 300 wall
// segments (a closed boundary and 25 square pillars) in a 2000-unit level.
// Every frame the units circle, the drones chase their unit and the elements
// drift; then the physics steps once.
class MixedScene {
public:
    static constexpr int32_t kUnits = 8;
    static constexpr int32_t kElements = 200;
    static constexpr float kHalf = 1000.0f;

    explicit MixedScene(int32_t droneCount) : world(kHalf) {
        s_reports = 0;
        SeedRand(20240611u);
        BuildWalls();
        world.CreateMap();
        for (int32_t p = 0; p < kUnits; ++p) {
            // Draws in separate statements: argument order is unspecified.
            const float x = RandomFloatCentered(1400.0f);
            const float y = RandomFloatCentered(1400.0f);
            SwarmUnit(world, x, y, p);
        }
        for (int32_t i = 0; i < droneCount; ++i) {
            const int32_t slot = i % kUnits;
            const CTransform& unit = *world.level.units[size_t(slot)];
            const float x = unit.position.x + RandomFloatCentered(120.0f);
            const float y = unit.position.y + RandomFloatCentered(120.0f);
            SwarmDrone(world, x, y, slot);
        }
        ScatterElements(world, {kElements, 1700.0f, 14.0f, true, 150});
        world.physics.SetContactCallback(&CountReport);
    }

    // The game logic of one frame (units steer to their targets, drones to
    // their unit), then one physics step.
    void Frame() {
        Steer();
        world.physics.Step();
    }

    void Steer() {
        ++frame;
        for (int32_t p = 0; p < kUnits; ++p) {
            CTransform& unit = *world.level.units[size_t(p)];
            const Vec3 target = UnitTarget(frame, p);
            unit.velocity.x += (target.x - unit.position.x) * 0.002f;
            unit.velocity.y += (target.y - unit.position.y) * 0.002f;
        }
        for (const ListLevel::DroneGroup& group : world.level.droneGroups) {
            const CTransform& unit = *world.level.units[size_t(group.playerId)];
            for (CTransform* drone : group.drones) {
                drone->velocity.x += (unit.position.x - drone->position.x) * 0.01f;
                drone->velocity.y += (unit.position.y - drone->position.y) * 0.01f;
            }
        }
    }

    // The target a unit steers to in a frame: two triangle waves sweeping the
    // level (no library trigonometry, so the pinned hash holds on every machine).
    static Vec3 UnitTarget(int32_t frame, int32_t player) {
        return {Triangle(frame + player * 90, 720) * 600.0f, Triangle(frame * 3 / 2 + player * 45, 900) * 600.0f, 0.0f};
    }

    uint64_t Hash() const { return HashBodies(world, s_reports); }

    PhysicsWorld world;
    int32_t frame = 0;
    static inline int64_t s_reports = 0;

private:
    // -1 .. 1 .. -1 over one period.
    static float Triangle(int32_t t, int32_t period) {
        const int32_t phase = t % period, half = period / 2;
        return float(phase < half ? phase : period - phase) / float(half) * 2.0f - 1.0f;
    }
    static void CountReport(int32_t, uintptr_t, int32_t, uintptr_t, float) { ++s_reports; }

    void BuildWalls() {
        WallInSquare(world, 900.0f, 50);
        // 25 pillars walked counter-clockwise, so circles stay outside.
        for (int32_t py = 0; py < 5; ++py) {
            for (int32_t px = 0; px < 5; ++px) {
                const float cx = -600.0f + 300.0f * float(px), cy = -600.0f + 300.0f * float(py);
                const float h = 20.0f;
                world.Wall(cx - h, cy - h, cx + h, cy - h);
                world.Wall(cx + h, cy - h, cx + h, cy + h);
                world.Wall(cx + h, cy + h, cx - h, cy + h);
                world.Wall(cx - h, cy + h, cx - h, cy - h);
            }
        }
    }
};

// The pile-up: 8 units, their drones and 100 elements (a quarter of them
// static, ten report-only) in a walled pit of 500 x 500. Every drone is pulled
// to its own point of a square lattice around the centre whose points are 7
// units apart, closer than two drone radii, and the lattice is coloured so
// that neighbouring points belong to different players (drones of one player
// never touch). The drones press into one formation in which most contacts
// touch, and the impulses and position corrections work every sub-step; units
// and loose elements are pulled into it from outside.
class PileUpScene {
public:
    static constexpr int32_t kUnits = 8;
    static constexpr int32_t kElements = 100;
    static constexpr float kPit = 250.0f;      // half the pit's side
    static constexpr float kSpacing = 7.0f;    // lattice step; drones have radius 4

    explicit PileUpScene(int32_t droneCount) : world(kPit + 100.0f) {
        s_reports = 0;
        SeedRand(20240612u);
        WallInSquare(world, kPit, 20);
        world.CreateMap();
        for (int32_t p = 0; p < kUnits; ++p) {
            const float x = RandomFloatCentered(400.0f);
            const float y = RandomFloatCentered(400.0f);
            SwarmUnit(world, x, y, p);
        }
        const std::vector<std::pair<int32_t, int32_t>> lattice = LatticeFromCentre(droneCount);
        for (int32_t i = 0; i < droneCount; ++i) {
            const auto [gx, gy] = lattice[size_t(i)];
            const float x = RandomFloatCentered(440.0f);
            const float y = RandomFloatCentered(440.0f);
            const int32_t slot = Colour(gx, gy);
            CGraphicObject* drone = SwarmDrone(world, x, y, slot);
            targets.push_back({drone, {float(gx) * kSpacing, float(gy) * kSpacing, 0.0f}});
        }
        ScatterElements(world, {kElements, 440.0f, 8.0f, false, 90});
        world.physics.SetContactCallback(&CountReport);
    }

    void Frame() {
        Steer();
        world.physics.Step();
    }

    // Units and loose elements are pulled to the centre, each drone to its
    // lattice point.
    void Steer() {
        for (CTransform* unit : world.level.units)
            Pull(*unit, {0.0f, 0.0f, 0.0f}, 0.002f);
        for (const auto& [drone, target] : targets)
            Pull(*drone, target, 0.01f);
        for (CTransform* element : world.level.elements) {
            if (!element->isStatic)
                Pull(*element, {0.0f, 0.0f, 0.0f}, 0.004f);
        }
    }

    uint64_t Hash() const { return HashBodies(world, s_reports); }

    PhysicsWorld world;
    std::vector<std::pair<CTransform*, Vec3>> targets;  // each drone's lattice point
    static inline int64_t s_reports = 0;

private:
    static void Pull(CTransform& body, const Vec3& target, float strength) {
        body.velocity.x += (target.x - body.position.x) * strength;
        body.velocity.y += (target.y - body.position.y) * strength;
    }
    static void CountReport(int32_t, uintptr_t, int32_t, uintptr_t, float) { ++s_reports; }

    // Lattice points nearest the centre first (ties by row, then column).
    static std::vector<std::pair<int32_t, int32_t>> LatticeFromCentre(int32_t count) {
        int32_t reach = 0;
        while ((2 * reach + 1) * (2 * reach + 1) < 2 * count)
            ++reach;
        std::vector<std::pair<int32_t, int32_t>> points;
        for (int32_t y = -reach; y <= reach; ++y) {
            for (int32_t x = -reach; x <= reach; ++x)
                points.push_back({x, y});
        }
        std::sort(points.begin(), points.end(), [](const auto& a, const auto& b) {
            const int32_t da = a.first * a.first + a.second * a.second;
            const int32_t db = b.first * b.first + b.second * b.second;
            if (da != db)
                return da < db;
            return a.second != b.second ? a.second < b.second : a.first < b.first;
        });
        points.resize(size_t(count));
        return points;
    }

    // Eight colours; points of one colour lie at least two steps apart on an
    // axis (14 units), beyond the 13 units at which two drones make a contact.
    static int32_t Colour(int32_t x, int32_t y) {
        const int32_t px = x & 1, py = y & 1;
        const int32_t hx = (x - px) / 2, hy = (y - py) / 2;
        return px + 2 * py + 4 * ((hx + hy) & 1);
    }
};

// The melee: eight units, each with a full swarm of 118 drones (944 in all),
// start on a ring around the centre of a walled pit of 1,000 x 1,000, their
// swarms already overlapping their neighbours'; every frame the units are
// pulled to the centre and each drone chases its unit, so the swarms pile
// into each other, as when eight players meet in a fight.
class MeleeScene {
public:
    static constexpr int32_t kUnits = 8;
    static constexpr int32_t kSwarm = 118;  // drones of a full swarm
    static constexpr float kPit = 500.0f;
    static constexpr float kDroneRadius = 7.2f;

    explicit MeleeScene(int32_t droneCount = kUnits * kSwarm) : world(kPit + 100.0f) {
        SeedRand(20240613u);
        WallInSquare(world, kPit, 20);
        world.CreateMap();
        // A ring of radius 120 through eight points, without library trigonometry.
        constexpr float kRing[kUnits][2] = {{120.0f, 0.0f}, {84.85f, 84.85f},   {0.0f, 120.0f},  {-84.85f, 84.85f},
                                            {-120.0f, 0.0f}, {-84.85f, -84.85f}, {0.0f, -120.0f}, {84.85f, -84.85f}};
        for (int32_t p = 0; p < kUnits; ++p)
            SwarmUnit(world, kRing[p][0], kRing[p][1], p);
        for (int32_t i = 0; i < droneCount; ++i) {
            const int32_t slot = i % kUnits;
            const CTransform& unit = *world.level.units[size_t(slot)];
            // Draws in separate statements: argument order is unspecified.
            const float x = unit.position.x + RandomFloatCentered(160.0f);
            const float y = unit.position.y + RandomFloatCentered(160.0f);
            // The game's drones are larger than the other scenes'.
            SwarmDrone(world, x, y, slot)->radius = kDroneRadius;
        }
    }

    void Frame() {
        Steer();
        world.physics.Step();
    }

    void Steer() {
        for (CTransform* unit : world.level.units) {
            unit->velocity.x -= unit->position.x * 0.004f;
            unit->velocity.y -= unit->position.y * 0.004f;
        }
        for (const ListLevel::DroneGroup& group : world.level.droneGroups) {
            const CTransform& unit = *world.level.units[size_t(group.playerId)];
            for (CTransform* drone : group.drones) {
                drone->velocity.x += (unit.position.x - drone->position.x) * 0.01f;
                drone->velocity.y += (unit.position.y - drone->position.y) * 0.01f;
            }
        }
    }

    uint64_t Hash() const { return HashBodies(world, 0); }

    PhysicsWorld world;
};
