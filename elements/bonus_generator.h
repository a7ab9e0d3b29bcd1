#pragma once
#include <cstdint>
#include <string>

#include "elements/enemy.h"

class CPowerUp;

// Frames until the next item of each bonus kind once the last is gone.
constexpr int32_t kBonusRespawnDelay[4] = {900, 1800, 600, 1800};
// Phases, kept in the spawned word.
constexpr uint32_t kBonusCountingDown = 1;
constexpr uint32_t kBonusItemsOut = 2;

// Places a bonus item of one kind at its position, waits until it has been
// taken and places the next after the kind's delay, a number of times or
// endlessly; optionally only while its input sensor is high. Units touching
// it take no hit; only the editor shows it.
class CEnPowerUpSpawner : public CEnemy {
public:
    CEnPowerUpSpawner(NX_CScriptEngine* engine, uint32_t id, const Vec3& position, std::string name,
                      const Vec3* direction = nullptr, uint32_t noSpawnAnimation = 0, uint32_t presetHolder = 0);
    ~CEnPowerUpSpawner() override;

    // "Bonus" (id 0), "Run Without Input" (id 2), "Loops" (id 4).
    uint32_t DescribeProperty(int32_t index, uint32_t labelWanted, int32_t maxLength) override;
    uint32_t SetProperty(int32_t index, const void* value, int32_t maxLength) override;
    int32_t GetPropertyId(int32_t index) override { return index >= 0 && index <= 2 ? index * 2 : -1; }
    void UpdateClass() override { Update(); }
    void SaveCheckpoint() override;
    void RestoreCheckpoint() override;
    void HashOwnState(StateHasher& hasher) const override;

    // The item texture; in the editor also its colour and opacity.
    void SetBonusKind(uint32_t kind);
    // Each running tick.
    void Update();
    // An item of its list is gone.
    void ForgetPowerUp(CPowerUp* item);

    uint32_t bonusKind = 0;        // BonusKind; from 4 on nothing is placed
    uint32_t runWithoutInput = 1;
    uint32_t itemsPerSpawn = 1;
    uint32_t loops = 0;            // items in all; 0 endless
    NX_CPtrArray items{16};        // live CKeltoItem it placed, not owned (the play state's list owns them)
    int32_t loopsRemaining = 0;    // -1 endless
    int32_t countdown = 0;         // frames to the next item

private:
    int32_t savedLoopsRemaining = 0;
    int32_t savedCountdown = 0;
    uint32_t savedState = kBonusCountingDown;
};
