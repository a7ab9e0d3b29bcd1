#pragma once
#include <cstdint>
#include <string>

class CEnemy;
class CPlayer;
class NX_CScriptEngine;
class NX_CScriptObject;

// Stand-in: what the game's script modules and script engine ask of objects
// that other changes build: the play state's operations, players and teams.
// (The level geometry's point test is the elements' seam.) Each answer of this base is the
// one for "there is no such object" (or, where noted, the rule that holds
// while there is none). Tests install seams of their own; once those objects
// exist, the modules call them directly and this class goes away.
class ScriptModuleSeams {
public:
    virtual ~ScriptModuleSeams() = default;

    // The play state (g_Playstate exists when these are called).
    // Ends the level: 0 won, 1 lost, 2 the level's win condition decides.
    // This base ends the real play state's level.
    virtual void EndLevel(uint32_t outcome);
    // The play state's own answers (the base asks g_Playstate).
    // Toggles the bot player; non-zero on success.
    virtual uint32_t CreateBotPlayer();
    // The play state's players (CPlayer, in list order) and teams (CTeam).
    virtual int32_t GetPlayerCount() const;
    virtual CPlayer* GetPlayer(int32_t index) const;
    virtual int32_t GetTeamCount() const;
    virtual NX_CScriptObject* GetTeam(int32_t index) const;
    // Players in team index (CTeam::GetPlayerCount).
    virtual int32_t GetTeamPlayerCount(int32_t index) const;
    // Appends one team named with the next number.
    virtual void CreateTeam();
    // Deletes the last team and takes it out of the list.
    virtual void DeleteLastTeam();
};

// The seams in force: the installed ones, else the base answers.
ScriptModuleSeams& GetScriptModuleSeams();
// Installs seams (the caller keeps them alive); null puts the base back.
void SetScriptModuleSeams(ScriptModuleSeams* seams);
