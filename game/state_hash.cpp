#include "game/state_hash.h"

#include <cinttypes>
#include <cstring>

#include "elements/door.h"
#include "elements/enemy.h"
#include "elements/level_geometry.h"
#include "elements/sensor.h"
#include "engine/core/random.h"
#include "engine/core/state_hasher.h"
#include "game/drone_group.h"
#include "game/game.h"
#include "game/kelto_unit.h"
#include "game/level_snapshot.h"
#include "game/multiplier.h"
#include "game/player_list.h"
#include "game/playstate.h"
#include "game/projectile.h"
#include "platform/os/system.h"
#include "script/game/script_engine.h"
#include "script/script_var.h"

namespace {

using Hasher = StateHasher;

const char* const kKindNames[kHashKindCount] = {
    "level", "generator", "unit", "drones", "element", "sensor", "player", "team", "script variables", "shots",
    "power-ups", "door",
};

// Kinds with one entry for the whole level carry no number in their label.
bool KindHasId(uint32_t kind) {
    return kind == kHashUnit || kind == kHashDrones || kind == kHashElement || kind == kHashSensor ||
           kind == kHashPlayer || kind == kHashTeam || kind == kHashDoor;
}

void HashBody(Hasher& h, const CTransform& body) {
    h.V3(body.position);
    h.V3(body.velocity);
    h.V3(body.axisX);
    h.V3(body.axisY);
}

uint64_t HashUnit(const CKeltoUnit& unit) {
    Hasher h;
    h.I32(unit.slot);
    h.I32(unit.playerId);
    h.U32(unit.state);
    h.U32(unit.dead);
    HashBody(h, *unit.body);
    h.F32(unit.energy);
    h.F32(unit.attractionRadius);
    h.I32(unit.shellLevel);
    h.I32(unit.levelProgress);
    h.I32(unit.dashStyle);
    h.U32(unit.dashing);
    h.I32(unit.warpState);
    h.V3(unit.steering);
    h.I32(unit.speedBoostTimer);
    h.I32(unit.dashBoostTimer);
    h.I32(unit.idleFrames);
    return h.value;
}

uint64_t HashDrones(const CDroneGroup& group) {
    Hasher h;
    h.I32(group.drones.GetCount());
    for (int32_t i = 0; i < group.drones.GetCount(); ++i) {
        const CDrone* drone = group.drones.Get<CDrone>(i);
        h.U32(drone->state);
        h.I32(drone->outOfRange);
        h.I32(drone->strayTimer);
        h.F32(drone->strain);
        HashBody(h, *drone->renderObject);
    }
    return h.value;
}

uint64_t HashElement(const CEnemy& element) {
    Hasher h;
    h.U32(element.elementType);
    h.U32(element.spawned);
    h.U32(element.dead);
    h.U32(element.flags);
    h.U32(element.classState);
    h.U32(element.activity[0]);
    h.U32(element.activity[1]);
    h.I32(element.invincibilityTimer);
    h.F32(element.angle);
    HashBody(h, *element.graphic);
    h.Text(element.scriptVariables);
    element.HashOwnState(h);
    return h.value;
}

uint64_t HashSensor(const CSensor& sensor) {
    Hasher h;
    h.U32(sensor.type);
    h.U32(sensor.evaluated);
    h.U32(sensor.value);
    h.U32(sensor.trigger);
    h.U32(sensor.override);
    sensor.HashOwnState(h);
    return h.value;
}

uint64_t HashPlayer(const CPlayer& player) {
    Hasher h;
    h.I32(player.multiplier);
    h.F32(player.factor);
    h.U32(player.team ? player.team->teamNumber : 0);
    h.U32(player.rules.deathHandling);
    h.U32(player.rules.scripted);
    h.I32(player.rules.droneLimit);
    h.I32(player.rules.invincibility);
    h.Bytes(player.input, sizeof player.input);
    if (const CPlayerRecord* record = g_PlayerList ? g_PlayerList->FindPlayer(int32_t(player.playerId)) : nullptr) {
        h.Bytes(record->counters, sizeof record->counters);
        h.Bytes(record->playWords, sizeof record->playWords);
        h.U32(record->teamNumber);
        h.I32(record->scoreBonus);
    }
    return h.value;
}

uint64_t HashShots(const NX_CPtrArray& projectiles) {
    Hasher h;
    h.I32(projectiles.GetCount());
    for (int32_t i = 0; i < projectiles.GetCount(); ++i) {
        const CProjectile* shot = projectiles.Get<CProjectile>(i);
        h.V3(shot->position);
        h.F32(shot->heading);
        h.I32(shot->life);
        h.U32(shot->value);
    }
    return h.value;
}

uint64_t HashPowerUps(const NX_CPtrArray& powerUps) {
    Hasher h;
    h.I32(powerUps.GetCount());
    for (int32_t i = 0; i < powerUps.GetCount(); ++i) {
        const CPowerUp* powerUp = powerUps.Get<CPowerUp>(i);
        h.U32(powerUp->finished);
        if (const auto* multiplier = dynamic_cast<const CMultiplier*>(powerUp)) {
            h.V3(multiplier->position);
            h.V3(multiplier->velocity);
            h.I32(multiplier->life);
            h.U32(multiplier->target);
        }
    }
    return h.value;
}

uint64_t HashScriptVariables() {
    Hasher h;
    const NX_CScriptEngine* engine = g_Game ? g_Game->scriptEngine : nullptr;
    if (!engine)
        return h.value;
    for (int32_t i = 0; i < engine->GetObjectCount(); ++i) {
        const NX_CScriptObject* object = engine->GetObjectAt(i);
        if (object->scriptTag != "Var")
            continue;
        const auto* variable = static_cast<const NX_CScriptVar*>(object);
        h.Text(variable->scriptName);
        h.Text(variable->ValueText());
    }
    return h.value;
}

uint64_t HashLevel(const CPlaystate& play) {
    Hasher h;
    h.I32(play.phase);
    h.U32(play.frameNumber);
    h.I32(play.phaseFrames);
    h.I32(play.levelTimer);
    h.I32(play.framesSinceCheckpoint);
    h.I32(play.checkpointCount);
    h.U32(play.hud.timerStopped);
    h.I32(play.units.GetCount());
    h.I32(play.elements.GetCount());
    h.Bytes(play.pendingSpawns, sizeof play.pendingSpawns);
    return h.value;
}

}  // namespace

CStateHash::CStateHash() { entries.reserve(512); }

void CStateHash::Collect(const CPlaystate& play) {
    entries.clear();
    entries.push_back({kHashLevel, 0, HashLevel(play)});
    Hasher generator;
    generator.U32(GetRandState());
    entries.push_back({kHashGenerator, 0, generator.value});
    for (int32_t i = 0; i < play.units.GetCount(); ++i) {
        const CKeltoUnit* unit = play.units.Get<CKeltoUnit>(i);
        entries.push_back({kHashUnit, unit->playerId, HashUnit(*unit)});
    }
    for (int32_t i = 0; i < play.droneGroups.GetCount(); ++i) {
        const CDroneGroup* group = play.droneGroups.Get<CDroneGroup>(i);
        entries.push_back({kHashDrones, group->owner ? group->owner->playerId : -1, HashDrones(*group)});
    }
    for (int32_t i = 0; i < play.elements.GetCount(); ++i) {
        const CEnemy* element = play.elements.Get<CEnemy>(i);
        entries.push_back({kHashElement, int32_t(element->elementId), HashElement(*element)});
    }
    if (play.levelSnapshot)
        for (int32_t i = 0; i < play.levelSnapshot->sensors.GetCount(); ++i) {
            const CSensor* sensor = play.levelSnapshot->sensors.Get<CSensor>(i);
            entries.push_back({kHashSensor, sensor->id, HashSensor(*sensor)});
        }
    if (play.levelGeometry)
        for (int32_t i = 0; i < play.levelGeometry->doors.GetCount(); ++i) {
            const CDoor* door = play.levelGeometry->doors.Get<CDoor>(i);
            Hasher h;
            door->HashState(h);
            entries.push_back({kHashDoor, int32_t(door->id), h.value});
        }
    for (int32_t i = 0; i < play.players.GetCount(); ++i) {
        const CPlayer* player = play.players.Get<CPlayer>(i);
        entries.push_back({kHashPlayer, int32_t(player->playerId), HashPlayer(*player)});
    }
    for (int32_t i = 0; i < play.teams.GetCount(); ++i) {
        const CTeam* team = play.teams.Get<CTeam>(i);
        Hasher h;
        h.I32(team->scoreBonus);
        h.I32(team->GetPlayerCount());
        entries.push_back({kHashTeam, int32_t(team->teamNumber), h.value});
    }
    entries.push_back({kHashScriptVariables, 0, HashScriptVariables()});
    entries.push_back({kHashProjectiles, 0, HashShots(play.projectiles)});
    entries.push_back({kHashPowerUps, 0, HashPowerUps(play.powerUps)});
}

uint64_t CStateHash::GetFrameHash() const {
    Hasher h;
    for (const StateHashEntry& entry : entries) {
        h.U32(entry.kind);
        h.I32(entry.id);
        h.Bytes(&entry.hash, sizeof entry.hash);
    }
    return h.value;
}

void CStateHash::FormatLabel(const StateHashEntry& entry, char* text, size_t size) {
    if (!text || size == 0)
        return;
    const char* name = entry.kind < kHashKindCount ? kKindNames[entry.kind] : "unknown";
    if (KindHasId(entry.kind))
        std::snprintf(text, size, "%s %d", name, int(entry.id));
    else
        std::snprintf(text, size, "%s", name);
}

int32_t CStateHash::FindFirstDifference(const CStateHash& a, const CStateHash& b) {
    const size_t common = a.entries.size() < b.entries.size() ? a.entries.size() : b.entries.size();
    for (size_t i = 0; i < common; ++i) {
        const StateHashEntry& x = a.entries[i];
        const StateHashEntry& y = b.entries[i];
        if (x.kind != y.kind || x.id != y.id || x.hash != y.hash)
            return int32_t(i);
    }
    return a.entries.size() == b.entries.size() ? -1 : int32_t(common);
}

CStateHashLog::~CStateHashLog() {
    log.Close();
    detail.Close();
}

CStateHashLog* CStateHashLog::OpenFromEnvironment() {
    const std::string path = OsGetEnv("KELTO_HASH_LOG");
    if (path.empty())
        return nullptr;
    if (path.size() > kMaxHashLogPath) {
        std::fprintf(stderr, "KELTO_HASH_LOG ignored: a path longer than %zu bytes\n", kMaxHashLogPath);
        return nullptr;
    }
    CStateHashLog* log = Open(path);
    const std::string detailPath = OsGetEnv("KELTO_HASH_DETAIL_LOG");
    if (log && !detailPath.empty()) {
        if (detailPath.size() > kMaxHashLogPath)
            std::fprintf(stderr, "KELTO_HASH_DETAIL_LOG ignored: a path longer than %zu bytes\n", kMaxHashLogPath);
        else
            log->OpenDetail(detailPath);
    }
    return log;
}

CStateHashLog* CStateHashLog::Open(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        std::fprintf(stderr, "KELTO_HASH_LOG: cannot write %s\n", path.c_str());
        return nullptr;
    }
    return new CStateHashLog(file);
}

bool CStateHashLog::OpenDetail(const std::string& path) {
    detail.Close();
    detail.written = 0;
    detail.failed = 0;
    detail.file = std::fopen(path.c_str(), "wb");
    if (!detail.file)
        std::fprintf(stderr, "KELTO_HASH_DETAIL_LOG: cannot write %s\n", path.c_str());
    return detail.file != nullptr;
}

void CStateHashLog::WriteDetail(uint32_t frame, uint64_t frameHash) {
    char line[96];
    if (!detail.Put(line, std::snprintf(line, sizeof line, "frame %" PRIu32 " %016" PRIx64 "\n", frame, frameHash),
                    sizeof line))
        return;
    char label[64];
    for (const StateHashEntry& entry : hash.GetEntries()) {
        CStateHash::FormatLabel(entry, label, sizeof label);
        if (!detail.Put(line, std::snprintf(line, sizeof line, "%s\t%016" PRIx64 "\n", label, entry.hash),
                        sizeof line))
            return;
    }
    detail.Flush();
}

void CStateHashLog::WriteFrame(const CPlaystate& play) {
    if (!log.file)
        return;
    hash.Collect(play);
    const uint64_t frameHash = hash.GetFrameHash();
    char line[64];
    // Flushed per line: a run that dies still leaves every frame it finished.
    if (!log.Put(line, std::snprintf(line, sizeof line, "%" PRIu32 " %016" PRIx64 "\n", play.frameNumber, frameHash),
                 sizeof line) ||
        !log.Flush())
        return;
    if (detail.file)
        WriteDetail(play.frameNumber, frameHash);
}
