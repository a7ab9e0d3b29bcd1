#pragma once
#include "game/bounded_log_file.h"
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class CPlaystate;

// What a state hash entry covers.
enum StateHashKind : uint32_t {
    kHashLevel = 0,        // phase, timers, frame counter, list counts
    kHashGenerator,        // the gameplay generator's state
    kHashUnit,             // id: player id
    kHashDrones,           // id: the owner's player id; -1 a group without owner
    kHashElement,          // id: element id
    kHashSensor,           // id: sensor id
    kHashPlayer,           // id: player id (the play state's player with its record)
    kHashTeam,             // id: team number
    kHashScriptVariables,  // all of them, in registration order
    kHashProjectiles,      // all of them, in list order
    kHashPowerUps,         // all of them, in list order
    kHashDoor,             // id: door id
    kHashSpawnPoint,       // id: index in the play state's list
    kHashBotPlayer,        // the scripted guide's player
    kHashScriptThreads,    // all of them, in start order
    kHashBots,             // the guide characters and their checkpoint copies
    kHashElementRecords,   // the level's element records: counts and checkpoint marks, in file order
    kHashSensorCopy,       // id: sensor id; what a restart brings back to it
    kHashScriptEvents,     // the game events queued for the scripts' next step
    kHashFlashes,          // the level's flashes, in list order
    kHashKindCount
};

// One object's share of the gameplay state.
struct StateHashEntry {
    uint32_t kind;  // StateHashKind
    int32_t id;     // per kind; 0 where the kind has one entry
    uint64_t hash;
};

// A body's settings (CTransform, scale to isStatic) as a hash last met them,
// with their digest, which its entry takes in their place.
struct alignas(16) HashedBodySettings {
    unsigned char bytes[96];  // scale to isStatic as they lie in memory, then 0s
    uint64_t digest;          // of the fields these bytes hold; what a body with them feeds
};

// The gameplay state of one frame as a list of (object, 64-bit hash) entries
// in the fixed order of the level's lists, which folds into one frame hash.
// Two runs, or two machines, with the same input give equal lists frame by
// frame; where they part, the first differing entry names the object.
class CStateHash {
public:
    CStateHash();

    // Clears the list and hashes the play state's units, drones, elements,
    // sensors, doors, players, spawn points, teams, script variables,
    // threads and events, guides, shots, power-ups, flashes and the generator. Allocates only when the level holds more objects than ever
    // before.
    void Collect(const CPlaystate& play);
    // The entries folded in order.
    uint64_t GetFrameHash() const;
    const std::vector<StateHashEntry>& GetEntries() const { return entries; }

    // "unit 3", "element 17", "generator"...
    static void FormatLabel(const StateHashEntry& entry, char* text, size_t size);
    // Index of the first entry where the two lists differ (kind, id or hash;
    // a list that ends early differs at its end); -1 when they are equal.
    static int32_t FindFirstDifference(const CStateHash& a, const CStateHash& b);

private:
    std::vector<StateHashEntry> entries;
    // One for each body of the last frames, in the order they were hashed;
    // a body whose settings differ from the body's before it compares them
    // with its place's copy and feeds the digest, made anew only when they
    // differ. Peer-local: what a body feeds depends on its settings alone,
    // never on which copy it met.
    std::vector<HashedBodySettings> bodySettings;
};

// Writes one line per logical frame that ran, "<frame> <hash>" with the hash
// in 16 hexadecimal digits, so that two runs are compared with diff, and a
// mark per pass that ran none (WriteUnrun). Bounded:
// writing stops (with one line on standard error) at kMaxHashLogBytes or at
// the first failed write.
constexpr uint64_t kMaxHashLogBytes = uint64_t(256) << 20;
constexpr size_t kMaxHashLogPath = 4096;

class CStateHashLog {
public:
    ~CStateHashLog();
    CStateHashLog(const CStateHashLog&) = delete;
    CStateHashLog& operator=(const CStateHashLog&) = delete;

    // The log that KELTO_HASH_LOG names (the file is made anew), or null when
    // the variable is unset; a path that is too long or cannot be opened is
    // reported on standard error and gives null. With it, the detail log that
    // KELTO_HASH_DETAIL_LOG names, if any.
    static CStateHashLog* OpenFromEnvironment();
    // The same for a path.
    static CStateHashLog* Open(const std::string& path);
    // Also writes, per frame, "frame <frame> <hash>" and under it one
    // "<object>\t<hash>" line per entry (FormatLabel, 16 hexadecimal digits),
    // so that where two runs part the first differing object is named.
    // Bounded like the log; its failure stops only the detail. false (said on
    // standard error) when the file cannot be made.
    bool OpenDetail(const std::string& path);

    void WriteFrame(const CPlaystate& play);
    // A pass of the play state in which no frame ran: "<frame> paused" for a
    // single-player pause, which still draws from the gameplay generator,
    // "<frame> stalled" for a pass the lockstep queue held or a multiplayer
    // one, which draws nothing; frame is the last frame that ran. Runs are compared only on
    // the frames both ran, and a pause one run has and the other lacks ends
    // what can be compared.
    void WriteUnrun(const CPlaystate& play);
    uint32_t HasFailed() const { return log.failed; }
    uint32_t HasDetailFailed() const { return detail.failed; }

private:
    using BoundedFile = CBoundedLogFile;

    explicit CStateHashLog(std::FILE* opened) { log.file = opened; }
    void WriteDetail(uint32_t frame, uint64_t frameHash);

    CStateHash hash;
    BoundedFile log{"KELTO_HASH_LOG", kMaxHashLogBytes};
    BoundedFile detail{"KELTO_HASH_DETAIL_LOG", kMaxHashLogBytes};  // the per-entry log
};
