#pragma once
// The game's effect objects on a level state: the trail pool, the particle
// pool, the shape batch and the effects manager, made after a renderer of the
// null graphics back-end so that their batches exist, a small block pool, and
// effect seams that record sounds and hold a flash list of the test's own.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/core/memory_manager.h"
#include "engine/core/random.h"
#include "engine/render/vertex_batch.h"
#include "game/drone_group.h"
#include "game/effect_seams.h"
#include "game/flash.h"
#include "game/kelto_unit.h"
#include "game/particle_manager.h"
#include "game/particle_pool.h"
#include "game/shape_batch.h"
#include "game/trail_pool.h"
#include "tests/game/level_fixture.h"

// A sound that a test marks as stopped.
struct FakeSound {
    int32_t id = 0;
    float volume = 0.0f;
    bool positioned = false;
    Vec3 position;
    bool playing = true;
    int32_t pan = 0;
};

class FakeEffectSeams : public EffectSeams {
public:
    IAudioBuffer* PlaySound(int32_t id, float volume, const Vec3* position, uint32_t) override {
        sounds.push_back(std::make_unique<FakeSound>());
        FakeSound& sound = *sounds.back();
        sound.id = id;
        sound.volume = volume;
        sound.positioned = position != nullptr;
        if (position)
            sound.position = *position;
        return reinterpret_cast<IAudioBuffer*>(&sound);
    }
    bool IsSoundPlaying(IAudioBuffer* sound) override { return reinterpret_cast<FakeSound*>(sound)->playing; }
    void SetSoundPan(IAudioBuffer* sound, int32_t pan) override { reinterpret_cast<FakeSound*>(sound)->pan = pan; }
    CFlashList* GetFlashList() override { return flashes; }
    uint32_t IsPointInLevel(const Vec3& point) override { return point.x >= levelLeft ? 1u : 0u; }

    int32_t CountSounds(int32_t id) const {
        int32_t count = 0;
        for (const auto& sound : sounds)
            count += sound->id == id ? 1 : 0;
        return count;
    }

    std::vector<std::unique_ptr<FakeSound>> sounds;
    CFlashList* flashes = nullptr;  // null: the level has no flash list
    float levelLeft = -1e30f;       // points left of this lie outside the level
};

class EffectsTest : public LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        StartRenderer();
        memory = std::make_unique<CMemoryManager>(64, size_t(16) << 20);
        trails = std::make_unique<CTrailPool>();
        sparks = std::make_unique<CParticlePool>();
        shapes = std::make_unique<CShapeBatch>(0);
        effects = std::make_unique<CParticleManager>();
        game->particleManager = effects.get();
        SetEffectSeams(&effectSeams);
        FillRandomTable();
        SeedRand(1);
    }

    void TearDown() override {
        state.reset();  // groups and units before the pools they hold slots of
        SetEffectSeams(nullptr);
        game->particleManager = &particles;
        effects.reset();
        shapes.reset();
        sparks.reset();
        trails.reset();
        flashList.reset();
        memory.reset();
        LevelTest::TearDown();
    }

    TestLevelstate& MakeLevel() {
        TestLevelstate& level = MakeState();
        level.levelHeader.maxPlayers = 1;
        return level;
    }

    // Gives the level a flash list that the seams hand out.
    CFlashList& UseFlashList() {
        flashList = std::make_unique<CFlashList>();
        effectSeams.flashes = flashList.get();
        return *flashList;
    }

    // A unit of the level with its drone group; the unit stands at the origin.
    CKeltoUnit* AddUnit(int32_t playerId, int32_t drones) {
        CKeltoUnit* unit = new CKeltoUnit(0, {}, playerId, 0, 1, "", 1);
        g_CurrentLevelstate->AddUnit(unit, 0);
        unit->droneGroup->AddDrones(drones, 0, 1);
        return unit;
    }

    static CDrone* DroneOf(CDroneGroup* group, int32_t index) { return group->drones.Get<CDrone>(index); }

    // The vertices the batch holds since its last reset.
    static const ColourVertex* Vertices(const CBatchObject& drawing) {
        return reinterpret_cast<const ColourVertex*>(drawing.batch->buffer);
    }
    static uint32_t VertexCount(const CBatchObject& drawing) { return drawing.GetUsedSize() / 16; }

    static bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

    FakeEffectSeams effectSeams;
    std::unique_ptr<CMemoryManager> memory;
    std::unique_ptr<CTrailPool> trails;
    std::unique_ptr<CParticlePool> sparks;
    std::unique_ptr<CShapeBatch> shapes;
    std::unique_ptr<CParticleManager> effects;
    std::unique_ptr<CFlashList> flashList;
};
