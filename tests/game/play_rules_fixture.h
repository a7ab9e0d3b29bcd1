#pragma once
// A real play state with what its spawning and contact rules reach: the
// effects objects and sounds, the lockstep queue of a single-player game
// (whose frames the test advances and fills with input), the player list, the
// online object for chat lines, the "game" script module that receives the
// collision events, players, teams, spawn points and units.

#include <memory>
#include <string>
#include <vector>

#include "elements/level_geometry.h"
#include "game/kelto_unit.h"
#include "game/player.h"
#include "game/player_list.h"
#include "game/player_spawn_point.h"
#include "game/playstate.h"
#include "game/team.h"
#include "online/action_sync.h"
#include "online/chat_line.h"
#include "online/net_interface.h"
#include "script/game/game_script_module.h"
#include "tests/game/effects_fixture.h"
#include "tests/support/online_fakes.h"

class PlayRulesTest : public EffectsTest {
protected:
    void SetUp() override {
        EffectsTest::SetUp();
        online.playing = true;
        online.frame = 1;
        sync = std::make_unique<CActionSync>(net, online, clock);
        sync->Step();
        gameModule = std::make_unique<CGameScriptModule>(&scripts);
        game->gameModule = gameModule.get();
        g_NetInterface = &net;
    }

    void TearDown() override {
        state.reset();
        net.ClearChatLines();
        g_NetInterface = nullptr;
        game->gameModule = nullptr;
        gameModule.reset();
        sync.reset();
        EffectsTest::TearDown();
    }

    // A play state in its running phase for a level of that many players
    // under the dash rule.
    TestPlaystate& MakePlay(int32_t levelPlayers = 1, int32_t dashRule = kDashRuleChargeOnly) {
        TestPlaystate& play = MakePlaystate();
        play.levelHeader.maxPlayers = levelPlayers;
        play.levelHeader.dashRule = dashRule;
        play.levelHeader.defaultPlayerLevel = 2;
        play.levelGeometry = new CLevelGeometry(1);
        play.phase = kPhaseRunning;
        return play;
    }
    CPlaystate& Play() { return *g_Playstate; }

    // A player of the play state with its player-list record (id 0 is the
    // local one), counted among the player slots.
    CPlayer& AddPlayer(uint32_t id, uint32_t deathRule = kDeathRespawn, CTeam* team = nullptr) {
        if (id != players->localRecord->playerId && !players->FindPlayer(int32_t(id))) {
            CPlayerRecord* record = new CPlayerRecord();
            record->playerId = id;
            players->others.Add(record);
        }
        CPlayer* player = new CPlayer(id, "player" + std::to_string(id + 1));
        player->rules.deathHandling = deathRule;
        Play().players.Add(player);
        Play().playerSlotCount = Play().players.GetCount();
        if (team)
            player->SetTeam(team);
        return *player;
    }
    // The name of the player's record in the player list.
    void NamePlayer(int32_t id, const char* name) {
        CPlayerRecord* record = players->FindPlayer(id);
        ASSERT_NE(record, nullptr);
        record->SetName(name);
    }
    CTeam& AddTeam(uint32_t number) {
        CTeam* team = new CTeam(number, "team" + std::to_string(number));
        Play().teams.Add(team);
        return *team;
    }
    CPlayerSpawnPoint& AddSpawnPoint(Vec3 at, uint32_t team = 0) {
        CPlayerSpawnPoint* point = new CPlayerSpawnPoint(at, team, {});
        Play().spawnPoints.Add(point);
        return *point;
    }
    // A unit of a player, alive and past its spawn protection, standing at
    // the point, in the level's list.
    CKeltoUnit& AddUnit(int32_t playerId, Vec3 at = {}, int32_t drones = 0) {
        CKeltoUnit* unit = new CKeltoUnit(Play().NewUnitSlot(), at, playerId, kDashStyleCharge, 1, "", 1);
        unit->spawnProtection = 0;
        Play().AddUnit(unit, 0);
        if (drones > 0)
            unit->droneGroup->AddDrones(drones, 0, 1);
        return *unit;
    }

    // The next lockstep frame: the last frame's input is gone.
    void NextFrame() {
        online.frame++;
        sync->Step();
    }
    // The respawn choice of a player, as the respawn menu queues it.
    void Choose(uint32_t player, int32_t style) {
        sync->QueueAction(CQueuedAction{kActionButton, kButtonCommand, style, player, 0, 0});
    }

    // The text of every chat line, oldest first.
    std::vector<std::string> ChatTexts() const {
        std::vector<std::string> texts;
        const NX_CPtrArray* lines = net.GetChatLines();
        for (int32_t i = 0; lines && i < lines->GetCount(); ++i)
            texts.push_back(lines->Get<ChatLine>(i)->text);
        return texts;
    }

    FakeOnlineGame online;
    CNetInterface net{nullptr, &clock, false};
    std::unique_ptr<CActionSync> sync;
    std::unique_ptr<CGameScriptModule> gameModule;
};
