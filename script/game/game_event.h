#pragma once
#include <cstdint>
#include <string_view>

#include "engine/maths/vector.h"

constexpr int32_t kGameEventTextSize = 64;  // bytes of a name, key or value, terminator included
constexpr int32_t kGameEventPairs = 16;

// One event of the "game" script module: a name and up to 16 key/value pairs,
// all in script form (a string keeps its double quotes; numbers, lists and
// the words true and false have none). A plain record: its poster takes it
// zero-filled from the game's block pool, fills it and posts it; the module
// owns it from then on and gives it back to the pool.
struct CGameEvent {
    uint32_t consumed;                                    // 1 once a "getEvent" took it
    char name[kGameEventTextSize];                        // e.g. the 11 characters "collision" with quotes
    char keys[kGameEventPairs][kGameEventTextSize];       // filled from index 0 without gaps; "" = none
    char values[kGameEventPairs][kGameEventTextSize];     // value of the key with the same index
};

// A zero-filled record from play's own pool (g_GameplayPool); null when there is no
// pool or it has no room.
CGameEvent* NewGameEvent();
// Gives a record back to the pool; null is ignored.
void FreeGameEvent(CGameEvent* event);

// Writes the name; false (nothing written) when it has 64 characters or more.
bool SetGameEventName(CGameEvent& event, std::string_view name);
// Fills the pair after the last one; false (nothing written) when all 16 are
// taken, the key is empty, or a text has 64 characters or more.
bool AddGameEventPair(CGameEvent& event, std::string_view key, std::string_view value);
// Pairs from index 0 up to the first empty key.
int32_t CountGameEventPairs(const CGameEvent& event);

// One body of a contact as a "collision" event describes it.
struct CollisionEventBody {
    int32_t typeId = 0;             // physics type id: below 100 a drone, 100..199 a unit, 502 an element, 503 a shot
    Vec3 position;                  // world units
    const char* preset = nullptr;   // preset name of the element or shot; null or "" when it has none
    const char* name = nullptr;     // a drone's owner's or a unit's player name, an element's object name, a shot's name; null or "" none
    bool damaged = false;           // as the poster reports the hit
    bool destroyed = false;
};

// The type word of a body ("drone", "player", "enemy", "shot"); null for a
// type id that no contact event names (walls and the rest).
const char* CollisionTypeName(int32_t typeId);

// Appends the pairs of one body under the letter ('A' or 'B') after the
// pairs already there. False (nothing written) when its type has no type
// word or its pairs would not fit.
bool AppendCollisionObject(CGameEvent& event, char letter, const CollisionEventBody& body);

// Fills a zero-filled record as the "collision" event of first (the letter A)
// against second (B): for each body "object%cType", "object%cPos", then
// "object%cPreset" and "object%cName" when it has them, "object%cDamaged"
// and "object%cDestroyed". False when a type has no type word. Texts too long
// for a field are cut, keeping their closing quote.
bool FillCollisionEvent(CGameEvent& event, const CollisionEventBody& first, const CollisionEventBody& second);

// Fills a zero-filled record as the "enemyAction" event of a configurable
// enemy's action: "identifier", "enemyName", "enemyPreset" when it has a
// preset (null or "" none), "enemyPos".
void FillEnemyActionEvent(CGameEvent& event, const char* identifier, const char* enemyName, const char* preset,
                          const Vec3& position);
