#pragma once
#include <cstdint>

#include "elements/element_types.h"
#include "elements/enemy.h"

// The spawner element: only its list of record entries and its counts, which
// the level snapshot and the level lists use; the spawning itself comes with
// the spawner's own change.
class CEnSpawner : public CEnemy {
public:
    CEnSpawner(NX_CScriptEngine* engine, uint32_t id, const Vec3& position, std::string name)
        : CEnemy(engine, id, position, std::move(name)) {
        elementType = kElementSpawner;
    }
    ~CEnSpawner() override {
        for (int32_t i = 0; i < entries.GetCount(); ++i)
            delete entries.Get<uint32_t>(i);
    }

    // Appends a record's element id to the spawn order.
    void AddSpawnEntry(uint32_t recordId) {
        if (!entries.Add(new uint32_t(recordId)))
            return;
        if (currentEntry == -1)
            currentEntry = entries.GetCount() - 1;
        spawnsLeft += uint32_t(loops > 1 ? loops : 1);
    }
    // One element it made is gone.
    void CountSpawnedDown() {
        if (alive > 0)
            --alive;
    }

    // Nothing is left to come: no entry can spawn any more, or every limited spawn is made.
    bool NothingLeftToCome() const { return currentEntry == -1 || (loops != 0 && spawnsLeft == 0); }
    // Spawned at least once, nothing left to come and none alive.
    bool IsAllKilled() const { return IsSpawningFinished() && alive == 0; }
    // Spawned at least once and nothing left to come.
    bool IsSpawningFinished() const { return started != 0 && NothingLeftToCome(); }
    bool HasAlive() const { return alive > 0; }

    NX_CPtrArray entries{10};  // owned u32 record ids, in the order the records were handed over
    int32_t loops = 1;         // how often each record may be spawned; 0 = without limit
    uint32_t spawnsLeft = 0;   // spawns still to come while loops is not 0
    uint32_t alive = 0;        // spawned elements still alive
    int32_t started = 0;       // 1 once it spawned (or a handed record had been spawned)
    int32_t currentEntry = 0;  // next entry to try; -1 when none can spawn any more
    int32_t silent = 0;        // 1: what it releases appears without spawn animation
};
