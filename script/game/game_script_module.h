#pragma once
#include <cstdint>
#include <string>

#include "engine/core/ptr_array.h"
#include "script/game/game_event.h"
#include "script/script_object.h"

class CEnemy;

// The script object "game" (tag "GSM"): scripts read and change the running
// play state and the game object through it, and poll the game events that
// the play posts (collisions, actions of configurable enemies). The game
// object makes the one instance with its script engine and clears the event
// queue once per running frame, right after the script threads stepped; so
// an event posted in one frame is seen by the scripts of the next frame that
// runs and is then freed.
class CGameScriptModule : public NX_CScriptObject {
public:
    explicit CGameScriptModule(NX_CScriptEngine* engine);
    ~CGameScriptModule() override;

    const ScriptMethodTable* Methods() const override;
    std::string ExecuteMethod(int32_t methodId, const std::string& method, const NX_CPtrArray& arguments) override;

    // Takes the event (a record of NewGameEvent) into the queue, unconsumed;
    // the module owns it from then on. Null is ignored.
    void PostGameEvent(CGameEvent* event);
    // Every queued record back to the block pool; the queue empty, no current event.
    void ClearGameEvents();
    // Every queued event unconsumed again; no current event.
    void ResetEvents();
    // The first unconsumed event, in posting order, of the query's name that
    // holds each of the query's pairs (up to its first empty key); it is
    // marked consumed. Null when none matches.
    CGameEvent* FindAndConsumeEvent(const CGameEvent& query);

    // The two mirrored "collision" events of a contact (first against second,
    // then second against first); answers how many were posted. Nothing when
    // a body's type has no type word or the block pool is full.
    int32_t PostCollisionEvents(const CollisionEventBody& first, const CollisionEventBody& second);
    // The "enemyAction" event of a configurable enemy's action; false when
    // the block pool is full.
    bool PostEnemyActionEvent(const char* identifier, const char* enemyName, const char* preset,
                              const Vec3& position);

    int32_t GetEventCount() const { return events.GetCount(); }
    CGameEvent* GetEventAt(int32_t index) const { return events.Get<CGameEvent>(index); }
    CGameEvent* GetCurrentEvent() const { return currentEvent; }

private:
    std::string GetEvent(const NX_CPtrArray& arguments, int32_t count);
    std::string GetEventValue(const NX_CPtrArray& arguments, int32_t count);
    std::string Fade(const NX_CPtrArray& arguments, int32_t count, bool wait, bool in);
    std::string PlayMusic(const NX_CPtrArray& arguments, int32_t count);
    std::string ScheduleCheckpointSave(const NX_CPtrArray& arguments, int32_t count);
    std::string SetBars(const NX_CPtrArray& arguments, int32_t count);
    std::string SetTeamCount(const NX_CPtrArray& arguments, int32_t count);
    std::string KillEnemiesOfSpawner(const NX_CPtrArray& arguments, int32_t count);
    std::string ControlHint(const NX_CPtrArray& arguments, int32_t count);
    std::string ProgressFlag(const NX_CPtrArray& arguments, int32_t count, bool set);
    // Appends an element the module made to the level, within the level's
    // element limit; a refused element is deleted.
    bool AddMadeElement(CEnemy* element);

    NX_CPtrArray events{256};          // CGameEvent from the block pool, owned, in posting order
    CGameEvent* currentEvent = nullptr;  // found by the last "getEvent"; null when it found none
    CGameEvent query;                  // the record "getEvent" builds its query in
};
