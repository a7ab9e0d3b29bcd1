#pragma once
#include <cstdint>
#include <string>

#include "engine/maths/vector.h"
#include "script/script_object.h"

// Units nearer than this to a spawn point (in the level plane) occupy it.
constexpr float kSpawnPointReach = 21.762f;

// A player start of a level, as the script object "PlayerSpawn": where a
// player's unit may come into the level, for which team, and whether it may
// be used. The level reader makes one per player start; the play state lists
// them and chooses among them.
class CPlayerSpawnPoint : public NX_CScriptObject {
public:
    // Registers with the game object's script engine (none: unregistered).
    CPlayerSpawnPoint(const Vec3& spawnPosition, uint32_t team, std::string name);

    const ScriptMethodTable* Methods() const override;
    std::string ExecuteMethod(int32_t methodId, const std::string& method, const NX_CPtrArray& arguments) override;

    // 1 when a living unit of the current level (the hidden guide not
    // counted) stands nearer than kSpawnPointReach; 0 without a level.
    uint32_t IsOccupied() const;

    Vec3 position;
    uint32_t teamNumber;  // 0 = any team
    uint32_t state = 1;   // 1 on, 0 off
    uint32_t used = 0;    // 1 once a level start placed a player here
};
