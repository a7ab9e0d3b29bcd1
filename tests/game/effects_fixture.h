#pragma once
// The game's effect objects on a level state: the trail pool, the particle
// pool, the shape batch and the effects manager, made after a renderer of the
// null graphics back-end so that their batches exist, a small block pool, the
// sound manager on the null audio back-end with a short wave in every sound
// slot (its clock never moves, so every sound started stays playing); the
// level's geometry, with its flash list, when a test asks for it.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/core/memory_manager.h"
#include "engine/core/random.h"
#include "engine/core/resource_container.h"
#include "engine/render/render_mesh.h"
#include "engine/render/vertex_batch.h"
#include "engine/sound/sound_device.h"
#include "game/drone_group.h"
#include "elements/level_geometry.h"
#include "game/flash.h"
#include "game/kelto_unit.h"
#include "game/particle_manager.h"
#include "game/particle_pool.h"
#include "game/shape_batch.h"
#include "game/sound_manager.h"
#include "game/trail_pool.h"
#include "platform/audio/null/null_audio_device.h"
#include "platform/gfx/null/null_device.h"
#include "tests/game/level_fixture.h"
#include "tests/game/sound_manager_fixture.h"

class EffectsTest : public LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        StartRenderer();
        engine->soundDevice = new CSoundDevice(std::make_unique<NullAudioDevice>(clock));
        CResourceContainerWriter writer;
        for (int32_t slot = 0; slot < kSoundSlotCount; ++slot)
            ASSERT_TRUE(writer.AddEntry(kSoundSlotFiles[slot], wave::Mono16(std::vector<int16_t>(2205, 3000))));
        const std::string container = temp / "effects.rcf";
        ASSERT_TRUE(writer.Write(container));
        SetResourceContainerName(container);
        sounds.Load();
        soundManager = std::make_unique<CSoundManager>(sounds);
        memory = std::make_unique<CMemoryManager>(64, size_t(16) << 20);
        gameplayMemory = std::make_unique<CMemoryManager>(64, size_t(16) << 20, PoolUse::Gameplay);
        trails = std::make_unique<CTrailPool>();
        sparks = std::make_unique<CParticlePool>();
        shapes = std::make_unique<CShapeBatch>(0);
        effects = std::make_unique<CParticleManager>();
        game->particleManager = effects.get();
        FillRandomTable();
        SeedRand(1);
    }

    void TearDown() override {
        state.reset();  // groups and units before the pools they hold slots of
        game->particleManager = &particles;
        effects.reset();
        shapes.reset();
        sparks.reset();
        trails.reset();
        memory.reset();
        gameplayMemory.reset();
        soundManager.reset();
        sounds.Unload();
        delete engine->soundDevice;
        engine->soundDevice = nullptr;
        SetResourceContainerName("");
        LevelTest::TearDown();
    }

    TestLevelstate& MakeLevel() {
        TestLevelstate& level = MakeState();
        level.levelHeader.maxPlayers = 1;
        return level;
    }

    // The current level's geometry, made when it has none; the drones read its flash list.
    static CLevelGeometry& UseGeometry() {
        CLevelstate& level = *g_CurrentLevelstate;
        if (!level.levelGeometry)
            level.levelGeometry = new CLevelGeometry(1);
        return *level.levelGeometry;
    }
    static CFlashList& UseFlashList() { return *UseGeometry().flashList; }

    // A unit of the level with its drone group; the unit stands at the origin.
    CKeltoUnit* AddUnit(int32_t playerId, int32_t drones) {
        CKeltoUnit* unit = new CKeltoUnit(0, {}, playerId, 0, 1, "", 1);
        g_CurrentLevelstate->AddUnit(unit, 0);
        // Only the drones the test asks for, not the unit's own start swarm.
        NX_CPtrArray& own = unit->droneGroup->drones;
        for (int32_t i = 0; i < own.GetCount(); ++i)
            delete own.Get<CDrone>(i);
        own.RemoveAll();
        unit->droneGroup->AddDrones(drones, 0, 1);
        return unit;
    }

    static CDrone* DroneOf(CDroneGroup* group, int32_t index) { return group->drones.Get<CDrone>(index); }

    // The vertices the batch holds since its last reset.
    // Batches built in the device's buffer are read there, where they are drawn from.
    static const ColourVertex* Vertices(const CBatchObject& drawing) {
        const CVertexBatch& batch = *drawing.batch;
        if (batch.committedInDevice)
            return reinterpret_cast<const ColourVertex*>(
                static_cast<const GfxNullVertexBuffer*>(batch.GetMesh()->vertexBuffer)->bytes.data());
        return reinterpret_cast<const ColourVertex*>(batch.buffer);
    }
    static uint32_t VertexCount(const CBatchObject& drawing) { return drawing.GetUsedSize() / 16; }

    static bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

    // Buffers of the sound playing the id (the first sound an id of several chooses among).
    int32_t CountPlaying(int32_t soundId) const {
        int32_t playing = 0;
        for (int32_t slot = 0; slot < kSoundSlotCount; ++slot) {
            if (!SoundIdPlays(soundId, slot))
                continue;
            for (IAudioBuffer* buffer : sounds.slots[slot]->buffers)
                playing += buffer && (buffer->GetStatus() & kAudioStatusPlaying) ? 1 : 0;
        }
        return playing;
    }
    static bool SoundIdPlays(int32_t soundId, int32_t slot) {
        switch (soundId) {
        case 51: return slot == SoundSlotOfFile("sounds\\fireworkExplosion01.wav") ||
                        slot == SoundSlotOfFile("sounds\\fireworkExplosion02.wav");
        case 52: return slot == SoundSlotOfFile("sounds\\fireworkCrackle01.wav") ||
                        slot == SoundSlotOfFile("sounds\\fireworkCrackle02.wav");
        default: return soundId >= 0 && soundId < kSoundIdCount && slot == kSoundIdSlots[size_t(soundId)];
        }
    }

    TestSoundGame sounds;
    std::unique_ptr<CSoundManager> soundManager;
    std::unique_ptr<CMemoryManager> memory;
    std::unique_ptr<CMemoryManager> gameplayMemory;  // the game events and bodies
    std::unique_ptr<CTrailPool> trails;
    std::unique_ptr<CParticlePool> sparks;
    std::unique_ptr<CShapeBatch> shapes;
    std::unique_ptr<CParticleManager> effects;
};
