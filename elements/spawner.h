#pragma once
#include <cstdint>
#include <string>

#include "elements/element_types.h"
#include "elements/enemy.h"

// Spawner types.
constexpr int32_t kSpawnerTimeBased = 0;
constexpr int32_t kSpawnerWaveBased = 1;
constexpr int32_t kSpawnerCountBased = 2;
constexpr int32_t kSpawnerProximityBased = 3;

// Releases the level's records that name it as their spawner: on a timer,
// in waves, keeping a number alive, or each record once a unit comes near.
// It counts what it has out, so spawn trackers can tell when the player has
// cleared it. Invisible in play; a marker in the editor.
class CEnSpawner : public CEnemy {
public:
    CEnSpawner(NX_CScriptEngine* engine, uint32_t id, const Vec3& position, std::string name,
               const Vec3* direction = nullptr, uint32_t noSpawnAnimation = 0, uint32_t presetHolder = 0);
    ~CEnSpawner() override;

    // "Interval", "Spawns Per Interval", the type's value, "Type", "Break
    // Ticks", "Loops", "Silent", "Proximity" (ids 0..7).
    uint32_t DescribeProperty(int32_t index, uint32_t labelWanted, int32_t maxLength) override;
    uint32_t SetProperty(int32_t index, const void* value, int32_t maxLength) override;
    int32_t GetPropertyId(int32_t index) override { return index >= 0 && index <= 7 ? index : -1; }
    void UpdateClass() override { Update(); }
    void SaveCheckpoint() override;
    void RestoreCheckpoint() override;
    void HashOwnState(StateHasher& hasher) const override;

    // Appends a record's element id to the spawn order. alreadySpawned: how
    // often the record has been used, which spawns left does not count again.
    void AddSpawnEntry(uint32_t recordId, uint32_t alreadySpawned = 0);
    // Frees the entries and starts the counts afresh.
    void ClearSpawnEntries();
    // One more element of it is out (a script can hand it one).
    void OnSpawnAssigned() {
        ++alive;
        started = 1;
    }
    // One element it made is gone.
    void CountSpawnedDown() {
        if (alive > 0)
            --alive;
    }
    // Nothing is left to come: no entry can spawn any more, or every limited spawn is made.
    bool NothingLeftToCome() const { return currentEntry == -1 || (loops != 0 && spawnsLeft == 0); }
    bool IsAllKilled() const { return IsSpawningFinished() && alive == 0; }
    bool IsSpawningFinished() const { return started != 0 && NothingLeftToCome(); }
    bool HasAlive() const { return alive > 0; }

    // Each running tick, while its input lets it and it has entries.
    void Update();
    // The type's rule of one tick.
    void Tick();
    // Up to n spawns, round robin from the current entry; the number made.
    int32_t SpawnFromEntries(int32_t n);

    int32_t type = kSpawnerTimeBased;
    NX_CPtrArray entries{10};  // owned u32 record ids, in the order the records were handed over
    int32_t loops = 1;         // how often each record may be spawned; 0 = without limit
    uint32_t spawnsLeft = 0;   // spawns still to come while loops is not 0
    uint32_t alive = 0;        // spawned elements still alive
    int32_t started = 0;       // 1 once it spawned (or a handed record had been spawned)
    int32_t silent = 0;        // 1: what it releases appears without spawn animation
    int32_t currentEntry = 0;  // next entry to try; -1 when none can spawn any more
    int32_t interval = 10;     // ticks between spawns
    int32_t spawnsPerInterval = 1;
    float value = 1.0f;        // per wave, maximum alive, or custom proximity distance, by type
    int32_t breakTicks = 60;   // pause after a wave
    int32_t breakCounter = 0;
    int32_t tickCounter = 0;
    int32_t waveLeft = 0;
    int32_t proximity = 0;     // 0 the level's spawn proximity, 1 the value

private:
    void TickProximity();
    // One record spent on a spawn; made is its element, null when none came.
    void CountSpawn(const CEnemy* made);
    int32_t TruncatedValue() const;

    int32_t savedCurrentEntry = 0;
    int32_t savedBreakCounter = 0;
    int32_t savedTickCounter = 0;
    int32_t savedWaveLeft = 0;
    uint32_t savedAlive = 0;  // out at the checkpoint; a restart releases them again
};
