/*
 * Lets a level's player start tell whether a unit stands on it and lets scripts change it. Methods
 * hands out the table of script names with their ids, and ExecuteMethod acts on such an id,
 * writing only state or teamNumber and answering "ok" or "error". IsOccupied reads the current
 * level's units afresh on each call and looks at neither of those two fields.
 */
#include "game/player_spawn_point.h"

#include "game/game.h"
#include "game/kelto_unit.h"
#include "game/levelstate.h"
#include "game/playstate.h"
#include "game/team.h"
#include "script/game/script_engine.h"
#include "script/token.h"

namespace {

enum SpawnPointMethod : int32_t { kSpawnPointSetState, kSpawnPointSetTeam };

const ScriptMethodTable kSpawnPointMethods = {{"setState", kSpawnPointSetState}, {"setTeam", kSpawnPointSetTeam}};

}  // namespace

CPlayerSpawnPoint::CPlayerSpawnPoint(const Vec3& spawnPosition, uint32_t team, std::string name)
    : NX_CScriptObject(g_Game ? g_Game->scriptEngine : nullptr, "PlayerSpawn", std::move(name)),
      position(spawnPosition),
      teamNumber(team) {}

const ScriptMethodTable* CPlayerSpawnPoint::Methods() const { return &kSpawnPointMethods; }

uint32_t CPlayerSpawnPoint::IsOccupied() const {
    if (!g_CurrentLevelstate)
        return 0;
    const NX_CPtrArray& units = g_CurrentLevelstate->units;
    for (int32_t i = 0; i < units.GetCount(); ++i) {
        const CKeltoUnit* unit = units.Get<CKeltoUnit>(i);
        // A dead unit leaves the level at the end of the frame; it blocks no
        // spawn. The hidden guide is a living unit like any.
        if (unit->dead)
            continue;
        const Vec3& at = unit->body->position;
        // Height is left out, so a unit straight above or below the point still occupies it.
        if (FastLength2D(at.x - position.x, at.y - position.y) < kSpawnPointReach)
            return 1;
    }
    return 0;
}

std::string CPlayerSpawnPoint::ExecuteMethod(int32_t methodId, const std::string&, const NX_CPtrArray& arguments) {
    const int32_t n = CountCommandArguments(arguments);
    const std::string first = n >= 1 ? ScriptArgument(arguments, 0) : std::string();
    switch (methodId) {
        case kSpawnPointSetState:
            // Only the bare words pass. A missing argument arrives here as an empty string and is
            // refused too, leaving state as it was.
            if (first != "true" && first != "false")
                return "error";
            state = first == "true" ? 1 : 0;
            return "ok";
        case kSpawnPointSetTeam: {
            if (!g_Playstate || n < 1 || !IsQuoted(first))
                return "error";
            // "any" is the word for every team, whatever the teams are called.
            const std::string name = Unquote(first);
            if (name == "any") {
                teamNumber = 0;
                return "ok";
            }
            const CTeam* team = g_Playstate->FindTeamByName(name);
            // Number 0 is reserved for "any", so a team that carries it cannot be picked by name.
            if (!team || team->teamNumber == 0)
                return "error";
            teamNumber = team->teamNumber;
            return "ok";
        }
        default: return "error";
    }
}
