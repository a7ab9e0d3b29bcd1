#pragma once
#include <cstdint>
#include <string>

#include "elements/enemy.h"

// The simplest enemy: a physics disc with a head segment and an optional
// shield glow that rolls where contacts push it and, given a move target,
// accelerates toward it. Every property is a preset property.
class CEnBall : public CEnemy {
public:
    CEnBall(NX_CScriptEngine* engine, uint32_t id, const Vec3& position, std::string name,
            const Vec3* direction = nullptr, uint32_t noSpawnAnimation = 0, uint32_t presetHolder = 0);

    uint32_t DescribeProperty(int32_t index, uint32_t labelWanted, int32_t maxLength) override;
    uint32_t SetProperty(int32_t index, const void* value, int32_t maxLength) override;
    int32_t GetPropertyId(int32_t index) override;
    // Head and body, mass and the shield glow follow the settings.
    void EndChange() override;

    void UpdateClass() override;
    void LateUpdate() override;
    void HashOwnState(StateHasher& hasher) const override;

    // The death sound's value for a body size: 1.2 at 8 to 1.7 at 20.
    static float DeathSoundValue(float size);

    uint32_t bodyGraphic = 0;         // 0..10
    uint32_t invincible = 0;
    uint32_t showShield = 0;
    uint32_t passThroughDrones = 0;
    uint32_t passThroughEnemies = 0;
    float weight = 0.4f;              // 0.01..1; the body's mass is five times this
    float friction = 0.35f;           // 0..1; the body's damping is 0.085 x friction²

    // The body size; while flying in, the size it lands with.
    float BodySize() const;

private:
    void SetSize(float size);
    void SetFixed(uint32_t fixed);
    void SetFilterBit(uint32_t bit, uint32_t on);
};
