#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

class ByteReader;
class ByteWriter;

// The level file version that this game writes; a loader refuses newer files.
constexpr int32_t kLevelFileVersion = 64;

constexpr size_t kLevelNameSize = 32;    // bytes of a level name, terminator included
constexpr size_t kStartScriptSize = 64;
constexpr size_t kTeamLayoutSize = 32;
constexpr size_t kTeamLayoutCount = 4;

// Values of the header fields that the file code itself acts on.
constexpr int32_t kWinConditionScoreReached = 2;
constexpr int32_t kDeathHandlingRespawn = 1;
constexpr int32_t kDeathHandlingNone = 4;
constexpr int32_t kDeathHandlingEndLevel = 5;
constexpr int32_t kDashRuleBoth = 0;
constexpr int32_t kDashRuleChargeOnly = 1;
constexpr int32_t kDashRuleBlinkOnly = 2;

// Tags of the level file's header; each is a u32 followed by its value.
enum LevelHeaderTag : uint32_t {
    kHeaderTagVersion = 11,              // i32
    kHeaderTagDeathHandling = 12,        // i32; a stored 2 or 3 means 5
    kHeaderTagMaxPlayers = 13,           // i32
    kHeaderTagLevelEndScreen = 14,       // u8
    kHeaderTagLegacyText15 = 15,         // counted bytes, skipped
    kHeaderTagLegacyText16 = 16,         // counted bytes, skipped
    kHeaderTagLegacyWord17 = 17,         // u32, ignored
    kHeaderTagLevelName = 18,            // counted text
    kHeaderTagLegacySection = 19,        // a section tag: ends the header
    kHeaderTagRequiresPlaythrough = 20,  // i32
    kHeaderTagStartScript = 21,          // counted text
    kHeaderTagLegacyWord22 = 22,         // u32, ignored
    kHeaderTagLegacyText23 = 23,         // counted bytes, skipped
    kHeaderTagCheckPassed = 24,          // u8
    kHeaderTagLegacyText25 = 25,         // counted bytes, skipped
    kHeaderTagLegacyByte26 = 26,         // u8, ignored
    kHeaderTagLegacyBytes27 = 27,        // 4 bytes, skipped
    kHeaderTagOldFormat = 28,            // no value: currentFormat = 0
    kHeaderTagSpawnProximity = 29,       // f32
    kHeaderTagBackground = 30,           // i32
    kHeaderTagTeams = 31,                // u8 team modes, u32 n, n counted layouts
    kHeaderTagGameMode = 32,             // i32
    kHeaderTagTimeStyle = 33,            // i32
    kHeaderTagSpawnPlayersAtStart = 34,  // u8
    kHeaderTagDefaultPlayerLevel = 35,   // i32
    kHeaderTagAutostartMusic = 36,       // i32
    kHeaderTagDashRule = 37,             // i32
    kHeaderTagMinimumScore = 38,         // i32
    kHeaderTagWinCondition = 39,         // i32
    kHeaderTagUploadScore = 40,          // i32
};

// A tag word that could not be read counts as this value, which ends both
// the header and the sections.
constexpr uint32_t kTagReadFailed = 41;

// The settings of one level: the tagged header of its level file. It is
// copied whole (the game's header cache, the host settings block), so every
// byte not named here, padding included, is zero.
struct LevelHeader {
    LevelHeader() { Reset(); }
    // Zero everywhere, then the defaults of a header before reading.
    void Reset();

    int32_t version;              // file version; 0 = none read
    int32_t gameMode;             // 0 "Score", 1 "Time", 2 "Cinematic"
    int32_t winCondition;         // 0 "Always", 1 "Alive", 2 "Score Reached", 3 "Never"
    int32_t uploadScore;          // 0 "Always", 1 "Win Only", 2 "Never"; default 1
    int32_t deathHandling;        // 0 "Load Checkpoint", 1 "Respawn", 4 "None", 5 "End Level"
    int32_t timeStyle;            // ranking in time mode: 0 "Longest", 1 "Shortest"
    int32_t requiresPlaythrough;  // 0 or 1; default 1
    int32_t minimumScore;         // score needed when winCondition is 2
    uint8_t checkPassed;          // 1: the editor's level check found nothing critical at the last save
    uint8_t levelEndScreen;       // 1: the level-end screen is shown; default 1
    uint8_t currentFormat;        // 0: made before version 30, or saved with the flag clear; default 1
    uint8_t spawnPlayersAtStart;  // 1: players are spawned at the start; default 1
    float spawnProximity;         // world units within which hostile elements appear; 0 = no limit; default 500
    int32_t background;           // 0 "Blue Mist" (sky texture), 1 "Black"
    int32_t defaultPlayerLevel;   // "Default Player Level" of a new player; default 1
    int32_t autostartMusic;       // 0 or 1; default 1
    int32_t dashRule;             // allowed dash styles: 0 "Both", 1 "Charge Only", 2 "Blink Only"; default 1
    uint8_t cachedBuiltIn;        // never stored: 1 when the header cache took this copy from a built-in collection
    int32_t maxPlayers;           // 1 or less: a single-player level; default 1
    uint8_t teamModes;            // allowed team modes: 1 free for all, 4, 8, 16 two to four teams, 32 custom; default 1
    char teamLayouts[kTeamLayoutCount][kTeamLayoutSize];  // custom layouts such as "2v2", the used ones first; "" = none
    char levelName[kLevelNameSize];      // the level's own name; "" = none
    char startScript[kStartScriptSize];  // script run at the level's start; default "Startup.txt"; "" = none
};
static_assert(sizeof(LevelHeader) == 292, "the header record is copied whole into fixed blocks");

// The non-empty team layouts counted from the first up to the first empty one (0..4).
int32_t CountTeamLayouts(const LevelHeader& header);

// Writes the tagged header in the format's fixed order. levelName (the level
// state's name, not the header field) is written only when withName is not 0.
void WriteLevelHeader(std::string_view levelName, ByteWriter& writer, const LevelHeader& header,
                      int32_t withName);

// Reads a tagged header into header, which starts from the defaults; never
// fails: unknown or missing tags keep defaults. On return the reader stands at
// the first byte after the header, that is at the tag that ended it, which the
// section reader reads again. Older versions are brought up to date, and
// outside the level editor dashRule is always 1.
void ReadLevelHeader(ByteReader& reader, LevelHeader& header);
