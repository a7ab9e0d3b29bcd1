/*
 * Releases elements from level records handed to it as entries, by one of four rules. Each Update
 * that finds the spawner active, holding entries and let through by its input runs one Tick, which
 * asks SpawnFromEntries for a number of spawns or, for the proximity type, tests the records
 * itself. Both ways go through the level snapshot and end in CountSpawn, which sets started and
 * raises alive; the wave and count rules read alive back to decide when to release more.
 * AddSpawnEntry fills the list and keeps spawnsLeft in step with it.
 */
#include "elements/spawner.h"

#include <algorithm>

#include "elements/furniture.h"
#include "elements/labels.h"
#include "elements/property_kinds.h"
#include "elements/property_rows.h"
#include "engine/core/state_hasher.h"
#include "engine/maths/truncate.h"
#include "files/level_records.h"
#include "files/nearest_unit.h"
#include "game/edit_mode.h"
#include "game/level_snapshot.h"
#include "game/playstate.h"
#include "game/resource_manager.h"

namespace {
constexpr float kMarkerSize = 40.0f;
constexpr float kMarkerRadiusFactor = 0.4f;
constexpr float kMarkerArrivalRadius = 20.0f;
// The one value of spawned in which Update does its work.
constexpr uint32_t kSpawnerActive = 2;
constexpr float kMaxTicks = 3600.0f;
// Limits the count rows of the editor and also the spawns of a single SpawnFromEntries call.
constexpr float kMaxCount = 1000.0f;
constexpr float kMaxCustomProximity = 10000.0f;
constexpr float kDefaultPerWave = 5.0f;
constexpr float kDefaultCustomProximity = 300.0f;
// Both indices have to match the cases of DescribeProperty and SetProperty, because a change of
// type clamps these rows by index.
constexpr int32_t kPropertyInterval = 0;
constexpr int32_t kPropertyLoops = 5;
constexpr int32_t kProximityCustom = 1;

// Null while there is no playstate, so each caller tests the result first.
CLevelSnapshot* Snapshot() { return g_Playstate ? g_Playstate->levelSnapshot : nullptr; }
}  // namespace

CEnSpawner::CEnSpawner(NX_CScriptEngine* engine, uint32_t id, const Vec3& position, std::string name,
                       const Vec3* direction, uint32_t noSpawnAnimation, uint32_t presetHolder)
    : CEnemy(engine, id, position, std::move(name), direction, 0, nullptr, noSpawnAnimation, presetHolder) {
    elementType = kElementSpawner;
    MakeEditorMarker(*this, kMeshIconSpawner, kMarkerSize, kMarkerRadiusFactor,
                     kEnemyFlagIgnoresHits | kEnemyFlagPlacedAnywhere);
    graphic->scale.z = kMarkerSize;
    arrivalRadius = kMarkerArrivalRadius;
    spawned = kSpawnerActive;
}

CEnSpawner::~CEnSpawner() {
    // The array holds bare pointers to ids allocated in AddSpawnEntry, so they are freed one by
    // one.
    for (int32_t i = 0; i < entries.GetCount(); ++i)
        delete entries.Get<uint32_t>(i);
}

uint32_t CEnSpawner::DescribeProperty(int32_t index, uint32_t labelWanted, int32_t) {
    // Without loops a timer needs a pause, or it would spawn without end in one tick.
    const float timerMinimum = loops == 0 && type == kSpawnerTimeBased ? 1.0f : 0.0f;
    switch (index) {
    case 0:
        DescribeValue(kPropertyNumber, 0, float(interval), labelWanted, "Interval", timerMinimum, kMaxTicks);
        return kPropertyApplies;
    case 1:
        DescribeValue(kPropertyNumber, 0, float(spawnsPerInterval), labelWanted, "Spawns Per Interval", 1.0f,
                      kMaxCount);
        return kPropertyApplies;
    case 2: {
        // The same float serves three types, so its label and upper limit follow the type. For
        // proximity the label set here is replaced below by an indented one.
        const char* label = type == kSpawnerWaveBased    ? "Spawns Per Wave"
                            : type == kSpawnerCountBased ? "Max. Alive"
                                                         : "Unused";
        const float maximum = type == kSpawnerProximityBased ? kMaxCustomProximity : kMaxCount;
        DescribeValue(kPropertyNumber, 0, value, labelWanted, label, 1.0f, maximum);
        if (labelWanted && type == kSpawnerProximityBased)
            SetIndentedLabel("%sCustom Proximity");
        // With the level's own spawn proximity in use, the custom distance has no effect, so the
        // row does not apply.
        return type == kSpawnerProximityBased && proximity == 0 ? kPropertyNotApplicable : kPropertyApplies;
    }
    case 3:
        DescribeValue(kPropertySpawnerType, 0, float(type), labelWanted, "Type", 0.0f, 3.0f);
        return kPropertyApplies;
    case 4:
        DescribeValue(kPropertyNumber, 0, float(breakTicks), labelWanted, "Break Ticks", timerMinimum, kMaxTicks);
        return kPropertyApplies;
    case 5:
        // Mirror of the timer minimum above: a timer with interval 0 needs at least one loop, so
        // the two can't both be brought to 0 through their ranges.
        DescribeValue(kPropertyNumber, 0, float(loops), labelWanted, "Loops",
                      interval == 0 && type == kSpawnerTimeBased ? 1.0f : 0.0f, kMaxCount);
        return kPropertyApplies;
    case 6:
        DescribeValue(kPropertyCheckBox, 0, silent ? 1.0f : 0.0f, labelWanted, "Silent");
        return kPropertyApplies;
    case 7:
        DescribeValue(kPropertyProximity, 0, float(proximity), labelWanted, "Proximity", 0.0f, 1.0f);
        return type == kSpawnerProximityBased ? kPropertyApplies : kPropertyNotApplicable;
    default:
        return kPropertyAbsent;
    }
}

uint32_t CEnSpawner::SetProperty(int32_t index, const void* given, int32_t) {
    if (!given || index < 0 || index > 7)
        return 0;
    const float number = PropertyNumber(given);
    const int32_t whole = TruncateToInt(number);
    switch (index) {
    case 0:
        interval = whole;
        // The first timer spawn comes on the first tick.
        tickCounter = whole;
        break;
    case 1: spawnsPerInterval = whole; break;
    case 2: value = number; break;
    case 3:
        // The old value may make no sense for the new type, such as a distance of 300 read as a
        // wave size. Only a single change in the editor resets it; while a batch is open the given
        // value stands.
        if (g_EditMode && !editing) {
            if (whole == kSpawnerWaveBased || whole == kSpawnerCountBased)
                value = kDefaultPerWave;
            else if (whole == kSpawnerProximityBased)
                value = kDefaultCustomProximity;
        }
        type = whole;
        if (g_EditMode && !editing) {
            // The type is already stored, as both ranges depend on it. Loops go first: a timer
            // with loops 0 and interval 0 gets loops 1, after which interval 0 is allowed and
            // stays.
            ClampToRange(kPropertyLoops);
            ClampToRange(kPropertyInterval);
        }
        break;
    case 4: breakTicks = whole; break;
    case 5: loops = whole; break;
    case 6: silent = whole != 0 ? 1 : 0; break;
    case 7: proximity = whole; break;
    default: break;
    }
    return 1;
}

void CEnSpawner::AddSpawnEntry(uint32_t recordId, uint32_t alreadySpawned) {
    if (!entries.Add(new uint32_t(recordId)))
        return;
    // At -1 the spawner had run out of usable entries; the new one makes it try again, starting
    // there.
    if (currentEntry == -1)
        currentEntry = entries.GetCount() - 1;
    // With loops 3, a record used once adds 2 and one used five times adds 0; the min keeps the
    // unsigned subtraction from wrapping.
    const uint32_t share = uint32_t(std::max(loops, 1));
    // Without loops spawns left is never counted down; it only marks that entries exist.
    spawnsLeft += loops == 0 ? share : share - std::min(alreadySpawned, share);
}

void CEnSpawner::ClearSpawnEntries() {
    for (int32_t i = 0; i < entries.GetCount(); ++i)
        delete entries.Get<uint32_t>(i);
    // The ids are freed before this, since the array is the only place that holds their pointers.
    entries.RemoveAll();
    spawnsLeft = 0;
    tickCounter = 0;
    started = 0;
    currentEntry = 0;
    spawned = kSpawnerActive;
}

void CEnSpawner::Update() {
    if (!g_Playstate || spawned != kSpawnerActive || entries.GetCount() == 0)
        return;
    // An unwired spawner (link id 0) runs; a wired one only while its sensor is high.
    if (inputId != 0 && !IsInputHigh(0))
        return;
    Tick();
}

int32_t CEnSpawner::TruncatedValue() const { return TruncateToInt(value); }

void CEnSpawner::Tick() {
    switch (type) {
    case kSpawnerTimeBased:
        // The counter is raised before the test, so interval 10 from a counter of 0 fires on the
        // tenth tick. With interval 0 it fires every tick and asks for as many spawns as there are
        // entries.
        if (++tickCounter >= interval) {
            SpawnFromEntries(interval == 0 ? entries.GetCount() : spawnsPerInterval);
            tickCounter = 0;
        }
        break;
    case kSpawnerWaveBased:
        // The wave is fully released but not yet cleared. The tick counter rests too, so the
        // interval starts counting only after the last element is gone.
        if (alive != 0 && waveLeft == 0)
            break;
        ++tickCounter;
        // Nothing alive and nothing left to release means a new wave is due. The first one has no
        // break, as started is still 0.
        if (alive == 0 && waveLeft == 0) {
            waveLeft = TruncatedValue();
            if (started)
                breakCounter = breakTicks;
        }
        // With 5 per wave and 2 per interval, the releases are 2, 2 and 1; with interval 0 the
        // whole wave comes at once.
        if (tickCounter >= interval && breakCounter == 0 && waveLeft != 0) {
            const int32_t n = interval != 0 ? std::min(waveLeft, spawnsPerInterval) : waveLeft;
            // Only spawns really made are taken off, so a shortfall stays in the wave.
            waveLeft -= SpawnFromEntries(n);
            tickCounter = 0;
        }
        // Holding the counter at the interval lets the wave begin on the first tick after the
        // break, without waiting a further interval. A break of 60 set on this tick uses up this
        // tick and the next 59.
        if (breakCounter != 0) {
            --breakCounter;
            tickCounter = interval;
        }
        break;
    case kSpawnerCountBased: {
        ++tickCounter;
        // Signed 64-bit values keep the unsigned alive from turning the comparison or the
        // difference below into a huge number when more are alive than allowed.
        const int64_t most = TruncatedValue();
        // The counter goes on rising while the limit is reached, so a loss after a long full spell
        // is replaced at once. With a limit of 5, 3 alive and 1 per interval, one comes now and
        // the next an interval later.
        if (int64_t(alive) < most && tickCounter >= interval) {
            int64_t n = most - int64_t(alive);
            if (interval != 0)
                n = std::min<int64_t>(n, spawnsPerInterval);
            SpawnFromEntries(int32_t(n));
            tickCounter = 0;
        }
        break;
    }
    case kSpawnerProximityBased: TickProximity(); break;
    default: break;
    }
}

void CEnSpawner::TickProximity() {
    CLevelSnapshot* snapshot = Snapshot();
    if (!snapshot || g_Playstate->units.GetCount() == 0)
        return;
    const float distance = proximity == kProximityCustom ? value : g_Playstate->levelHeader.spawnProximity;
    for (int32_t e = 0; e < entries.GetCount(); ++e) {
        const uint32_t id = *entries.Get<uint32_t>(e);
        for (int32_t r = 0; r < snapshot->records.GetCount(); ++r) {
            ElementRecord* record = snapshot->records.Get<ElementRecord>(r);
            // A record that has been used before is passed over, whatever loops says.
            if (record->elementId != id || record->spawnCount != 0)
                continue;
            float found = 0.0f;
            // No unit found counts as too far; a unit exactly at the distance is near enough.
            if (!FindNearestUnit(&record->position, &found, true) || found > distance)
                continue;
            CEnemy* made = nullptr;
            if (!snapshot->SpawnElementFromRecord(record, 0, &made))
                continue;
            // Each record comes once here, so it is done with its whole share;
            // otherwise such a spawner would never count as finished.
            if (loops != 0)
                spawnsLeft -= std::min(spawnsLeft, uint32_t(std::max(loops, 1)));
            CountSpawn(made);
        }
    }
}

void CEnSpawner::CountSpawn(const CEnemy* made) {
    // A record spent without an element (the list full, its preset gone) is
    // a spawn that left at once: it starts the spawner but is not alive.
    started = 1;
    if (made)
        ++alive;
}

int32_t CEnSpawner::SpawnFromEntries(int32_t n) {
    CLevelSnapshot* snapshot = Snapshot();
    if (n < 1 || !snapshot)
        return 0;
    // No more at once than the element list holds, whatever a count was set to.
    n = std::min(n, int32_t(kMaxCount));
    int32_t count = 0;
    for (;;) {
        // Each pass makes one spawn or returns, so the loop ends after at most n passes.
        const int32_t total = entries.GetCount();
        if (total == 0 || currentEntry == -1)
            return count;
        // The index may come from a checkpoint and exceed the present list, so it wraps to the
        // start.
        if (currentEntry >= total)
            currentEntry = 0;
        const int32_t first = currentEntry;
        bool spawnedOne = false;
        // Goes round the entries once at most, until one gives a spawn. With three entries,
        // currentEntry 1 and n 2, entries 1 and 2 are used and currentEntry ends at 0.
        do {
            const uint32_t id = *entries.Get<uint32_t>(currentEntry);
            // Moved on before the attempt, so a failed entry is not tried twice in a row and the
            // next call continues behind the last one used.
            currentEntry = currentEntry + 1 < total ? currentEntry + 1 : 0;
            CEnemy* made = nullptr;
            if (snapshot->SpawnRecordedElement(id, loops != 1 ? 1 : 0, &made)) {
                if (spawnsLeft != 0 && loops != 0)
                    --spawnsLeft;
                CountSpawn(made);
                ++count;
                spawnedOne = true;
            }
        } while (!spawnedOne && currentEntry != first);
        // A full round without a spawn means no entry can give one. The -1 makes later calls
        // return at once and counts as nothing left to come.
        if (!spawnedOne) {
            currentEntry = -1;
            return count;
        }
        if (count >= n)
            return count;
    }
}

void CEnSpawner::SaveCheckpoint() {
    // spawnsLeft has no copy: AddSpawnEntry works it out again from how often each record was
    // used.
    savedCurrentEntry = currentEntry;
    savedBreakCounter = breakCounter;
    savedTickCounter = tickCounter;
    savedWaveLeft = waveLeft;
    savedAlive = alive;
}

void CEnSpawner::RestoreCheckpoint() {
    const int32_t wasStarted = started;
    // Clearing also resets currentEntry, tickCounter and started, so it has to come before they
    // are put back.
    ClearSpawnEntries();
    currentEntry = savedCurrentEntry;
    breakCounter = savedBreakCounter;
    tickCounter = savedTickCounter;
    waveLeft = savedWaveLeft;
    // With 2 left in the wave and 3 alive at the checkpoint, waveLeft becomes 5 and alive 0.
    // Without the 3, a wave saved with nothing left to release would look cleared and the next
    // would begin.
    alive = 0;
    started = wasStarted;
    // The restart took what it had out; the wave it belonged to releases it again.
    if (type == kSpawnerWaveBased)
        waveLeft += int32_t(savedAlive);
    if (CLevelSnapshot* snapshot = Snapshot())
        snapshot->ApplySpawnerRecords(this);
}

// Leaves out nothing: its settings steer the spawning, and a restart
// brings its counts back from the checkpoint copies.
void CEnSpawner::HashOwnState(StateHasher& hasher) const {
    hasher.I32(type);
    hasher.I32(entries.GetCount());
    // Hashes the ids and not the pointers, whose addresses differ from run to run. Their order
    // counts, as it is the spawn order.
    for (int32_t i = 0; i < entries.GetCount(); ++i)
        hasher.U32(*entries.Get<uint32_t>(i));
    hasher.I32(loops);
    hasher.U32(spawnsLeft);
    hasher.U32(alive);
    hasher.I32(started);
    hasher.I32(silent);
    hasher.I32(currentEntry);
    hasher.I32(interval);
    hasher.I32(spawnsPerInterval);
    hasher.F32(value);
    hasher.I32(breakTicks);
    hasher.I32(breakCounter);
    hasher.I32(tickCounter);
    hasher.I32(waveLeft);
    hasher.I32(proximity);
    hasher.I32(savedCurrentEntry);
    hasher.I32(savedBreakCounter);
    hasher.I32(savedTickCounter);
    hasher.I32(savedWaveLeft);
    hasher.U32(savedAlive);
}
