#pragma once
#include <cstdint>
#include <string>

#include "engine/maths/vector.h"

class CEnemy;

constexpr int32_t kProjectileUnlimited = -1;

// One sprite of a projectile's drawing.
struct ProjectileQuad {
    uint32_t frame;  // of the segment atlas
    float angle;     // radians
    float side;      // world units
};

// One glowing shot of an enemy element: it flies straight or turns towards
// the nearest living unit, ends against the walls near it and hits units. The
// play state keeps it in the level's projectile list, updates and draws it
// every frame, shows the hit of one that ended and deletes it.
class CProjectile {
public:
    // A life of 0 is unlimited (-1).
    CProjectile(CEnemy* shooter, const float rgba[4], float projectileSize, const Vec3& at, const Vec3& startVelocity,
                float projectileTurnRate, int32_t projectileLife, std::string projectileName,
                uint32_t projectileValue);

    // Once per frame from the play state.
    void Update();
    // Its three sprites into the segment batch.
    void Draw();
    // The burst and the sound of its end.
    void ShowHit();
    // The three sprites Draw queues: two sparkles and the flare.
    void GetQuads(ProjectileQuad quads[3]) const;
    bool IsAlive() const { return life != 0; }

    CEnemy* owner;            // the element that fired it; not owned, and it may be gone: never read
    uint32_t ownerId;         // its element id, 0 without one: what the state hash takes
    float colour[4];          // RGBA
    std::string name;         // given by the shooter
    uint32_t value;           // given by the shooter
    float sparkleAngleA;      // radians, [0, 2 pi)
    float sparkleAngleB;
    float flareAngle;
    float growth = 0.0f;      // 0..1 with the distance flown, in units of its size
    int32_t sparkleCounterA = 1;  // 0..5
    int32_t sparkleCounterB = 3;
    float pulse = 1.0f;       // at least 0.3
    float pulsePhase;         // radians
    float spinPhase = 0.0f;   // radians
    float wobble = 0.2f;      // at least 0.03 once grown
    float size;               // radius, world units
    Vec3 startPosition;
    Vec3 position;
    Vec3 velocity;            // world units per frame
    float turnRate;           // 0 flies straight
    float heading;            // radians, [0, 2 pi)
    int32_t life;             // frames left; kProjectileUnlimited; 0 ended
    int32_t kind = 0;         // as the shooter names it (an enemy's styles: 3, 4 or 18)

private:
    void UpdateSparkle();
    void TurnToNearestUnit();
    bool HitsWall() const;
    void HitUnit();
};
