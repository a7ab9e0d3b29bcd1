#pragma once
#include <cstdint>
#include <string>

#include "engine/core/ptr_array.h"
#include "script/script_object.h"

class CPlayer;

// A score bonus never leaves -kMaxScoreBonus..kMaxScoreBonus.
constexpr int32_t kMaxScoreBonus = 999999999;

// The players of one team of a level and the team's score bonus, as the
// script object "Team". A team's score is the sum of its players' scores plus
// the bonus. The play state makes one per team slot ("team%d") and deletes
// them with the level; players join and leave through CPlayer::SetTeam.
class CTeam : public NX_CScriptObject {
public:
    // Registers with the game object's script engine (none: unregistered).
    CTeam(uint32_t number, std::string name);

    const ScriptMethodTable* Methods() const override;
    std::string ExecuteMethod(int32_t methodId, const std::string& method, const NX_CPtrArray& arguments) override;

    // 0 for null or a player already in the team; else appends it, gives its
    // player-list record the bonus and answers 1.
    uint32_t AddPlayer(CPlayer* player);
    // 0 for null or a player not in the team; else its record's bonus copy
    // becomes 0, the player leaves (the others keep their order) and 1.
    uint32_t RemovePlayer(CPlayer* player);
    int32_t GetPlayerCount() const { return players.GetCount(); }
    // The players' scores plus the bonus, held to 0..999999999.
    int32_t GetScore() const;
    // Clamped to +-kMaxScoreBonus, then copied to every member's record.
    void SetScoreBonus(int32_t value);
    // Saturates at +-kMaxScoreBonus, then copied; 0 changes nothing.
    void AddScoreBonus(int32_t value);
    void PropagateBonus();

    uint32_t teamNumber;      // 0 stands for any team; a level's teams count from 1
    std::string displayName;  // "Team %d", "Any Team" for 0, empty beyond 8
    NX_CPtrArray players{8};  // CPlayer, not owned, each at most once, in joining order
    int32_t scoreBonus = 0;   // always within +-kMaxScoreBonus
};

