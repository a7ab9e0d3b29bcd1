#pragma once
// A play state with what players, teams, abilities, power-ups and projectiles
// reach: the lockstep queue of a single-player game (whose frames the test
// advances and fills with input), the player list, units of players, teams,
// and a level geometry of hulls. The play state records the unit spawns and
// collision events it is asked for.

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "elements/hull.h"
#include "elements/level_geometry.h"
#include "engine/core/ptr_array.h"
#include "engine/physics/physics_segment.h"
#include "game/kelto_unit.h"
#include "game/player.h"
#include "engine/sound/sound.h"
#include "game/player_list.h"
#include "game/playstate.h"
#include "game/sound_manager.h"
#include "game/team.h"
#include "online/action_sync.h"
#include "online/net_interface.h"
#include "tests/game/level_fixture.h"
#include "tests/support/online_fakes.h"

struct SpawnRequest {
    int32_t playerId;
    uint32_t useSpawnPoint;
    uint32_t cameraFollows;
    bool hasPosition;
    Vec3 position;
    uint32_t spawnValue;
};

struct CollisionPost {
    int32_t kindA, kindB;
    void* objectA;
    void* objectB;
    uint32_t damagedA, damagedB, destroyedA, destroyedB;
};

class RecordingPlaystate : public CPlaystate {
public:
    void UpdateState() override {}
    void GetStateName(char* text, size_t size) override { std::snprintf(text, size, "Game"); }
    CKeltoUnit* RequestUnitSpawn(int32_t playerId, uint32_t useSpawnPoint, int32_t, uint32_t cameraFollows,
                                 const Vec3* position, uint32_t spawnValue, uint32_t) override {
        spawns.push_back({playerId, useSpawnPoint, cameraFollows, position != nullptr,
                          position ? *position : Vec3{}, spawnValue});
        return nullptr;
    }
    void PostCollisionEvents(int32_t kindA, int32_t kindB, void* objectA, void* objectB, uint32_t damagedA,
                             uint32_t damagedB, uint32_t destroyedA, uint32_t destroyedB) override {
        posts.push_back({kindA, kindB, objectA, objectB, damagedA, damagedB, destroyedA, destroyedB});
    }

    std::vector<SpawnRequest> spawns;
    std::vector<CollisionPost> posts;
};

// A sound manager whose slots hold sounds without samples: nothing is heard,
// but every start leaves its mark in the start counters, which tell the test
// which sound ids started since it last cleared them.
class SoundProbe final : public ISoundManagerGame {
public:
    SoundProbe() {
        for (auto& sound : sounds)
            sound = std::make_unique<CSound>(nullptr);
        manager = std::make_unique<CSoundManager>(*this);
    }
    CSound* GetSoundSlot(int32_t slot) const override { return sounds[slot].get(); }
    bool IsMainMenuActive() const override { return false; }

    bool Started(int32_t id) const {
        for (int32_t side = 0; side < kSoundSides; ++side)
            if (manager->startCounters[id][side] != 0)
                return true;
        return false;
    }
    void Clear() { std::memset(manager->startCounters, 0, sizeof manager->startCounters); }

    std::unique_ptr<CSound> sounds[kSoundSlotCount];
    std::unique_ptr<CSoundManager> manager;
};

class PlayTest : public LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        online.playing = true;
        online.frame = 1;
        sync = std::make_unique<CActionSync>(net, online, clock);
        sync->Step();
    }

    void TearDown() override {
        state.reset();
        sync.reset();
        LevelTest::TearDown();
    }

    // A play state for the level's player count, with a level geometry.
    RecordingPlaystate& MakePlay(int32_t levelPlayers = 1) {
        state.reset();
        auto* made = new RecordingPlaystate();
        state.reset(made);
        made->levelHeader.maxPlayers = levelPlayers;
        made->levelGeometry = new CLevelGeometry(1);
        return *made;
    }
    RecordingPlaystate& Play() { return static_cast<RecordingPlaystate&>(*state); }

    // A player of the play state with its player-list record (id 0 is the local one).
    CPlayer& AddPlayer(uint32_t id) {
        if (id != players->localRecord->playerId && !players->FindPlayer(int32_t(id))) {
            CPlayerRecord* record = new CPlayerRecord();
            record->playerId = id;
            players->others.Add(record);
        }
        CPlayer* player = new CPlayer(id, "player" + std::to_string(id + 1));
        Play().players.Add(player);
        return *player;
    }
    // The unit of a player, alive, standing at the point, in the level's list.
    CKeltoUnit& AddUnit(int32_t playerId, Vec3 at = {}, int32_t dashStyle = kDashStyleCharge) {
        CKeltoUnit* unit = new CKeltoUnit(state->NewUnitSlot(), at, playerId, dashStyle, 1, "", 1);
        state->AddUnit(unit, 0);
        return *unit;
    }
    CTeam& AddTeam(uint32_t number) {
        CTeam* team = new CTeam(number, "team" + std::to_string(number));
        Play().teams.Add(team);
        return *team;
    }
    // A solid hull whose one wall runs from a to b.
    void AddWall(Vec3 a, Vec3 b) {
        CHull* hull = new CHull(state->NextHullId());
        hull->collisionSegments.Add(new CPhysicsSegment(a, Vec3Sub(b, a)));
        state->levelGeometry->AddHull(hull);
    }

    // The next lockstep frame: the last frame's input is gone.
    void NextFrame() {
        online.frame++;
        sync->Step();
    }
    void Button(uint32_t player, uint32_t code) {
        sync->QueueAction(CQueuedAction{kActionButton, code, 0, player, 0, 0});
    }
    void Axis(uint32_t player, uint32_t subKind, int32_t value) {
        sync->QueueAction(CQueuedAction{kActionAxis, subKind, value, player, 0, 0});
    }

    // The answer of a command with literal argument texts.
    static std::string Call(NX_CScriptObject& object, const std::string& method,
                            std::initializer_list<std::string> arguments = {}) {
        std::vector<std::string> texts(arguments);
        NX_CPtrArray list(8);
        for (std::string& text : texts)
            list.Add(&text);
        return object.Execute(method, list);
    }

    FakeOnlineGame online;
    CNetInterface net{nullptr, &clock, false};
    std::unique_ptr<CActionSync> sync;
};
