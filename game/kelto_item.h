#pragma once
#include <cstdint>

#include "engine/maths/vector.h"
#include "game/power_up.h"

class CGraphicObject;

// Frames an item takes to appear and to vanish.
constexpr int32_t kItemAppearFrames = 17;
constexpr int32_t kItemVanishFrames = 15;
// Item colour of each bonus kind (RGBA).
extern const float kBonusItemColour[4][4];

// A bonus item of a bonus generator: it fades in, hovers at its place, is
// drawn towards units that can use it, is taken by the first of them to reach
// it, shows what it gave and vanishes.
class CKeltoItem : public CPowerUp {
public:
    // At position (the origin when none); a kind of 4 or more places nothing
    // drawable and is never taken.
    CKeltoItem(CEnPowerUpSpawner* spawner, uint32_t bonusKind, const Vec3* position = nullptr);
    ~CKeltoItem() override;

    // Once per running frame from the play state.
    void Update() override;

    uint32_t kind;                    // BonusKind
    uint32_t taken = 0;               // the taking unit's answer
    int32_t shownValue = 0;           // filled by the taker: the new level, or the drones gained
    CGraphicObject* graphic = nullptr;  // owned; a physics body without contact
    Vec3 home;
    int32_t appearCounter = 0;
    int32_t aliveCounter = 0;
    int32_t vanishCounter = 0;
    float phase;
    float secondPhase;
    float pulseAmplitude = 3.15f;
    float savedScale = 0.0f;          // at the moment of taking
    float savedOpacity = 0.0f;

private:
    void Appear();
    void Wait();
    void Vanish();
    void Sparkle();
    void Colour(float out[4]) const;
};
