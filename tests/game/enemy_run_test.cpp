// The configurable enemies of a built-in level, played by the game program
// itself (the manual-clock build), headless, steered by recorded input: the
// spawners release them as the unit comes, they chase it, and its drones
// destroy them; turrets shoot down a unit that lingers in their reach. The
// state hash's detail log names every element of each frame; the program's
// enemy track shows where each enemy and shot went and what shielded it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/folders.h"
#include "files/folder_tree.h"
#include "files/level_collection.h"
#include "platform/os/files.h"
#include "tests/support/file_bytes.h"
#include "tests/support/last_mission_course.h"
#include "tests/support/sim_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unit_track.h"
#include "tests/support/walk_keys.h"
#include "tests/support/played_as_checked.h"
#include "tools/databuild/level_description.h"
#include "tools/databuild/level_files.h"

namespace enemy_run {


// The statement of the named preset in a level description, up to the next
// blank line or statement; empty when it has none.
std::string PresetStatement(const std::string& description, const std::string& name) {
    const size_t start = description.find("\npreset: " + name + "\n");
    if (start == std::string::npos)
        return "";
    size_t end = description.find('\n', start + 1);
    while (end != std::string::npos && end + 1 < description.size() && description[end + 1] == ' ')
        end = description.find('\n', end + 1);
    return description.substr(start + 1, end == std::string::npos ? std::string::npos : end - start);
}

// Open ground: a hive beside the start releases two chasers of the last
// mission's design as the unit comes near, one from above and one from below:
// the drones of a unit at rest stop a chaser that comes alone, not two from
// both sides at once.
std::string OpenGroundLevel(const std::string& chaser) {
    return "header\n"
           "  Death Handling: Load Checkpoint\n"
           "  Spawn Proximity: 700\n"
           "preset: Floor\n"
           "  type: Wall\n"
           "  Geometry: Platform\n"
           "  Vertical Shift: 25\n" +
           chaser +
           "start: Player\n"
           "  place: 0 0\n"
           "element: Spawner\n"
           "  place: 200 0\n"
           "  angle: 90\n"
           "  name: hive\n"
           "  Type: Proximity Based\n"
           "element: Chaser\n"
           "  place: 500 150\n"
           "  angle: 180\n"
           "  spawner: hive\n"
           "element: Chaser\n"
           "  place: 500 -150\n"
           "  angle: 180\n"
           "  spawner: hive\n"
           "wall: Floor\n"
           "  corner: -400 -300\n"
           "  corner: 900 -300\n"
           "  corner: 900 300\n"
           "  corner: -400 300\n";
}

// A configurable enemy of one frame, as kelto_sim's enemy track writes it.
struct TracedEnemy {
    float x = 0.0f, y = 0.0f;
    uint32_t flags = 0;
    uint32_t invincible = 0;
    std::string preset;
};

struct TracedShot {
    int32_t owner = 0;
    float x = 0.0f, y = 0.0f, vx = 0.0f, vy = 0.0f;
};

constexpr uint32_t kFlagKilledByHit = 0x1;
constexpr uint32_t kFlagVisible = 0x800;   // spawned in
constexpr uint32_t kFlagShielded = 0x4000; // kills drones while untouchable

// What a run of the game showed: the enemy track, the unit's track and the log.
struct Seen {
    std::map<int32_t, std::map<int32_t, TracedEnemy>> enemies;  // by frame, then element id
    std::map<int32_t, std::vector<TracedShot>> shots;           // by frame
    std::map<int32_t, TrackPoint> unit;                         // by frame
    std::map<int32_t, std::set<int32_t>> hashed;                // the detail log's element ids, by frame
    std::vector<std::string> log;

    // The preset's enemies, by id.
    std::vector<int32_t> IdsOf(const std::string& preset) const {
        std::set<int32_t> ids;
        for (const auto& [frame, listed] : enemies)
            for (const auto& [id, enemy] : listed)
                if (enemy.preset == preset)
                    ids.insert(id);
        return {ids.begin(), ids.end()};
    }
    // The enemy's frames, in order.
    std::map<int32_t, TracedEnemy> Life(int32_t id) const {
        std::map<int32_t, TracedEnemy> life;
        for (const auto& [frame, listed] : enemies)
            if (const auto it = listed.find(id); it != listed.end())
                life[frame] = it->second;
        return life;
    }
};

void ParseEnemyTrack(const std::string& text, Seen& seen) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        int32_t frame = 0, id = 0;
        std::string kind;
        if (!(words >> frame >> kind >> id))
            continue;
        if (kind == "enemy") {
            TracedEnemy enemy;
            if (words >> enemy.x >> enemy.y >> std::hex >> enemy.flags >> std::dec >> enemy.invincible) {
                std::getline(words >> std::ws, enemy.preset);
                seen.enemies[frame][id] = enemy;
            }
        } else if (kind == "shot") {
            TracedShot shot;
            shot.owner = id;
            if (words >> shot.x >> shot.y >> shot.vx >> shot.vy)
                seen.shots[frame].push_back(shot);
        }
    }
}

// The angle from a to b wrapped into (-pi, pi].
float Turn(float a, float b) {
    return std::remainder(b - a, 6.2831853f);
}

// The seeker's shots turn after the unit: each one followed through its
// flight turns, ten frames at a time, the way the unit lies off its course,
// and some turn by more than 20 degrees in all.
void SeekerShotsTurnAfterTheUnit(const Seen& seen) {
    const std::vector<int32_t> seekers = seen.IdsOf("Seeker");
    ASSERT_EQ(seekers.size(), 1u);
    std::vector<std::map<int32_t, TracedShot>> flights;
    for (const auto& [frame, shots] : seen.shots)
        for (const TracedShot& shot : shots) {
            if (shot.owner != seekers[0])
                continue;
            std::map<int32_t, TracedShot>* flight = nullptr;
            for (auto& each : flights) {
                const auto last = each.rbegin();
                if (last->first == frame - 1 && std::hypot(last->second.x + last->second.vx - shot.x,
                                                           last->second.y + last->second.vy - shot.y) < 5.0f)
                    flight = &each;
            }
            if (!flight)
                flight = &flights.emplace_back();
            (*flight)[frame] = shot;
        }
    ASSERT_FALSE(flights.empty()) << "the seeker fired";
    int32_t turned = 0, away = 0;
    std::string firstAway;
    for (const auto& flight : flights) {
        float total = 0.0f;
        for (auto at = flight.begin(); at != flight.end(); ++at) {
            const auto later = flight.find(at->first + 10);
            const auto unit = seen.unit.find(at->first);
            if (later == flight.end() || unit == seen.unit.end())
                continue;
            const TracedShot& shot = at->second;
            const float heading = std::atan2(shot.vy, shot.vx);
            const float off = Turn(heading, std::atan2(unit->second.y - shot.y, unit->second.x - shot.x));
            const float turn = Turn(heading, std::atan2(later->second.vy, later->second.vx));
            if (std::fabs(off) > 0.05f && turn * off <= 0.0f && away++ == 0)
                firstAway = "frame " + std::to_string(at->first) + ": off " + std::to_string(off) + ", turned " +
                            std::to_string(turn);
            if (at->first % 10 == flight.begin()->first % 10)
                total += turn;
        }
        turned += std::fabs(total) > 0.35f ? 1 : 0;
    }
    EXPECT_EQ(away, 0) << "shots turned away from the unit, first at " << firstAway;
    EXPECT_GE(turned, 1) << flights.size() << " shots";
}

// The bloater, destroyed, bursts into four fragments around where it was; once
// they have spawned in they make for the unit: whenever one moves, over ten
// frames, it moves straight toward where the unit is.
void TheBloaterBurstsIntoFourChasingFragments(const Seen& seen) {
    const std::vector<int32_t> bloaters = seen.IdsOf("Bloater");
    ASSERT_EQ(bloaters.size(), 1u);
    const std::map<int32_t, TracedEnemy> bloater = seen.Life(bloaters[0]);
    ASSERT_FALSE(bloater.empty());
    const auto [last, burst] = *bloater.rbegin();
    const auto after = seen.enemies.find(last + 1);
    ASSERT_NE(after, seen.enemies.end()) << "the bloater was destroyed before the run's end";
    std::vector<int32_t> fragments;
    std::vector<float> bearings;
    for (const auto& [id, enemy] : after->second)
        if (enemy.preset == "Fragment" && !seen.enemies.at(last).count(id)) {
            fragments.push_back(id);
            bearings.push_back(std::atan2(enemy.y - burst.y, enemy.x - burst.x));
            EXPECT_LT(std::hypot(enemy.x - burst.x, enemy.y - burst.y), 40.0f) << id;
        }
    ASSERT_EQ(fragments.size(), 4u) << "at frame " << last + 1;
    // The state hash saw the same: the bloater gone, its fragments there.
    const auto hashed = seen.hashed.find(last + 1);
    ASSERT_NE(hashed, seen.hashed.end());
    EXPECT_FALSE(hashed->second.count(bloaters[0]));
    for (const int32_t id : fragments)
        EXPECT_TRUE(hashed->second.count(id)) << id;
    // Its style spreads them over the whole circle: a quarter turn apart.
    std::sort(bearings.begin(), bearings.end());
    for (size_t i = 0; i < bearings.size(); ++i) {
        const float next = i + 1 < bearings.size() ? bearings[i + 1] : bearings[0] + 6.2831853f;
        EXPECT_NEAR(next - bearings[i], 1.5707963f, 0.1f) << ::testing::PrintToString(bearings);
    }
    for (const int32_t id : fragments) {
        const std::map<int32_t, TracedEnemy> life = seen.Life(id);
        int32_t chasing = 0;
        for (const auto& [frame, enemy] : life) {
            const auto later = life.find(frame + 10);
            const auto unit = seen.unit.find(frame);
            if (!(enemy.flags & kFlagVisible) || later == life.end() || unit == seen.unit.end() || (frame - last) % 10)
                continue;
            const float dx = later->second.x - enemy.x, dy = later->second.y - enemy.y;
            const float ux = unit->second.x - enemy.x, uy = unit->second.y - enemy.y;
            const float moved = std::hypot(dx, dy);
            if (moved < 5.0f)
                continue;  // held up in the crowd
            EXPECT_GT((dx * ux + dy * uy) / (moved * std::hypot(ux, uy)), 0.9f) << id << " at frame " << frame;
            ++chasing;
        }
        EXPECT_GE(chasing, 3) << id;
    }
}

// The guard raises its shield for a second in every three: 60 frames
// untouchable, flagged to kill drones, the next raise 180 frames after. The
// unit's drones that run into it then are lost and it stands; once the
// shield is down they destroy it.
void TheGuardsShieldDestroysDronesASecondInThree(const Seen& seen) {
    const std::vector<int32_t> guards = seen.IdsOf("Shielded Guard");
    ASSERT_EQ(guards.size(), 1u);
    const std::map<int32_t, TracedEnemy> life = seen.Life(guards[0]);
    ASSERT_FALSE(life.empty());
    std::vector<std::pair<int32_t, int32_t>> raised;  // first frame, frames
    int32_t lostToShield = 0, mismatched = 0, firstMismatch = -1;
    for (const auto& [frame, guard] : life) {
        const bool shielded = (guard.flags & kFlagShielded) != 0;
        if ((guard.invincible != 0) != shielded && mismatched++ == 0)
            firstMismatch = frame;
        if (!shielded)
            continue;
        if (raised.empty() || raised.back().first + raised.back().second != frame)
            raised.push_back({frame, 0});
        ++raised.back().second;
        const auto unit = seen.unit.find(frame), before = seen.unit.find(frame - 1);
        if (unit != seen.unit.end() && before != seen.unit.end() &&
            std::hypot(unit->second.x - guard.x, unit->second.y - guard.y) < 100.0f)
            lostToShield += std::max(0, before->second.drones - unit->second.drones);
    }
    EXPECT_EQ(mismatched, 0) << "untouchable without its shield or shielded and touchable, first at frame "
                             << firstMismatch;
    ASSERT_GE(raised.size(), 2u) << ::testing::PrintToString(raised);
    for (size_t i = 0; i < raised.size(); ++i) {
        EXPECT_EQ(raised[i].second, 60) << "raised at frame " << raised[i].first;
        if (i > 0) {
            EXPECT_EQ(raised[i].first - raised[i - 1].first, 180);
        }
    }
    EXPECT_GE(lostToShield, 5) << "drones ran into the shield";
    const TracedEnemy& fallen = life.rbegin()->second;
    EXPECT_EQ(fallen.flags & (kFlagKilledByHit | kFlagShielded), kFlagKilledByHit)
        << "destroyed with its shield down at frame " << life.rbegin()->first;
}

// The escort's aura keeps a companion near it untouchable: inside the
// aura's 120 while the escort stands, in the midst of the unit's drones, it
// stands too. Once the escort has fallen no companion is untouchable, and
// one falls to the drones.
void TheEscortsAuraProtectsItsCompanions(const Seen& seen) {
    const std::vector<int32_t> escorts = seen.IdsOf("Escort"), companions = seen.IdsOf("Companion");
    ASSERT_EQ(escorts.size(), 1u);
    ASSERT_EQ(companions.size(), 2u);
    const std::map<int32_t, TracedEnemy> escort = seen.Life(escorts[0]);
    ASSERT_FALSE(escort.empty());
    const int32_t fell = escort.rbegin()->first, end = seen.enemies.rbegin()->first;
    ASSERT_LT(fell, end) << "the escort fell";
    int32_t amidDrones = 0, fallenAfter = 0, wrong = 0;
    std::string firstWrong;
    const auto expectUntouchable = [&](int32_t id, int32_t frame, uint32_t invincible, bool expected) {
        if ((invincible != 0) != expected && wrong++ == 0)
            firstWrong = std::to_string(id) + " at frame " + std::to_string(frame);
    };
    for (const int32_t id : companions) {
        const std::map<int32_t, TracedEnemy> life = seen.Life(id);
        for (const auto& [frame, companion] : life) {
            const auto keeper = escort.find(frame);
            if (keeper != escort.end()) {
                if (!(companion.flags & kFlagVisible) || !(keeper->second.flags & kFlagVisible))
                    continue;
                // The aura reaches those it finds in reach before they move.
                const float apart = std::hypot(companion.x - keeper->second.x, companion.y - keeper->second.y);
                if (apart < 115.0f || apart > 125.0f)
                    expectUntouchable(id, frame, companion.invincible, apart < 115.0f);
                const auto unit = seen.unit.find(frame);
                if (companion.invincible && unit != seen.unit.end() &&
                    std::hypot(companion.x - unit->second.x, companion.y - unit->second.y) < 40.0f)
                    ++amidDrones;
            } else if (frame > fell + 1) {
                // The frame it fell in its aura still stood.
                expectUntouchable(id, frame, companion.invincible, false);
            }
        }
        const auto& [last, companion] = *life.rbegin();
        if (last < end) {
            EXPECT_EQ(companion.invincible, 0u) << id << " fell untouchable at frame " << last;
            fallenAfter += last > fell ? 1 : 0;
        }
    }
    EXPECT_EQ(wrong, 0) << "frames untouchable against the aura's reach, first " << firstWrong;
    EXPECT_GT(amidDrones, 0) << "a companion stood among the drones";
    EXPECT_GE(fallenAfter, 1) << "a companion fell after the escort";
}

class EnemyRunTest : public ::testing::Test {
protected:
    // Plays the level with the input ("FRAME key CODE down|up" lines); answers the log.
    // The extra variables are set beside the hash logs and the unit's track.
    std::vector<std::string> Play(const std::string& level, const std::string& input, int32_t frames,
                                  std::map<std::string, std::string> extra = {}) {
        extra.insert({{"KELTO_HASH_LOG", home / "hash.txt"},
                      {"KELTO_HASH_DETAIL_LOG", home / "detail.txt"},
                      {"KELTO_SIM_UNIT_TRACK", home / "track.txt"}});
        EXPECT_EQ(PlayLevelInSim(home.path(), level, "kelto-input 1", input, frames, "enemies", extra), 0);
        return ReadRunLog(home / "Documents");
    }

    // The element ids of each frame of the detail log.
    std::map<int32_t, std::set<int32_t>> ElementsByFrame() {
        std::map<int32_t, std::set<int32_t>> frames;
        std::ifstream in(home / "detail.txt");
        int32_t frame = -1;
        for (std::string line; std::getline(in, line);) {
            std::istringstream words(line);
            std::string word;
            words >> word;
            if (word == "frame") {
                words >> frame;
                frames[frame];
            } else if (word == "element" && frame >= 0) {
                int32_t id = 0;
                if (words >> id)
                    frames[frame].insert(id);
            }
        }
        return frames;
    }

    // The frames on which the sensor's entry of the detail log changed,
    // with its first frame.
    std::vector<int32_t> SensorChanges(int32_t id) {
        std::vector<int32_t> changes;
        std::ifstream in(home / "detail.txt");
        int32_t frame = -1;
        std::string last;
        for (std::string line; std::getline(in, line);) {
            std::istringstream words(line);
            std::string word, hash;
            int32_t sensor = 0;
            words >> word;
            if (word == "frame")
                words >> frame;
            else if (word == "sensor" && (words >> sensor >> hash) && sensor == id && hash != last) {
                changes.push_back(frame);
                last = hash;
            }
        }
        return changes;
    }

    // The compiled level as the one level of the user's own sequence, in the
    // modding folder of the profile's user; false when a file cannot be written.
    bool WriteUserLevel(const std::string& sequenceName, const std::string& levelName, const CompiledLevel& level) {
        const std::string profiles = home / "data/kelto-store/profiles";
        const std::string profile = "id 56056\nname Enemy Tester\n";
        if (!OsCreateDirectories(profiles) || !OsWriteFile(profiles + "/enemies", profile.data(), profile.size()))
            return false;
        SetEngineFolders(home / "Documents/Halvorigen/Kelto Pardovel/56056", home / "data/Halvorigen/Kelto Pardovel");
        const std::string folder = ModItemFilePath(sequenceName, levelName);
        CLevelCollection sequence(sequenceName);
        sequence.AddLevel(levelName.c_str(), -1, 0);
        const bool written =
            OsCreateDirectories(folder) &&
            OsWriteFile(ModLevelFilePath(sequenceName, levelName), level.file.data(), level.file.size()) &&
            sequence.WriteSequenceFile("", 0) == 61;
        SetEngineFolders("", "");
        return written;
    }

    TempDir home;
};

bool Has(const std::vector<std::string>& log, const std::string& line) {
    for (const std::string& each : log)
        if (each == line)
            return true;
    return false;
}

// "Outer Reach/Mission 5": past the second checkpoint two spawners release
// two chasers, a wanderer, a bloater, a brood bug, a patroller, a guard and a
// snake as the unit comes near. Along the course that wins the level, the
// chasers follow the unit and die on its drones; the level is won through
// its finale.
TEST_F(EnemyRunTest, SpawnedEnemiesChaseTheUnitAndItsDronesDestroyThem) {
    const std::vector<std::string> log = Play("Outer Reach/Mission 5", LastMissionCourse(), 2400);
    bool won = false;
    for (const std::string& line : log)
        won = won || line == "Level end: won";
    EXPECT_TRUE(won) << ::testing::PrintToString(log);

    const std::map<int32_t, std::set<int32_t>> frames = ElementsByFrame();
    ASSERT_FALSE(frames.empty());
    const std::set<int32_t>& first = frames.begin()->second;
    std::set<int32_t> released, destroyed;
    for (const auto& [frame, ids] : frames)
        for (int32_t id : ids)
            if (!first.count(id))
                released.insert(id);
    // The level's last frame of play: the finale empties the list after it.
    std::set<int32_t> last;
    for (const auto& [frame, ids] : frames)
        if (!ids.empty())
            last = ids;
    for (int32_t id : released)
        if (!last.count(id))
            destroyed.insert(id);
    EXPECT_GE(released.size(), 5u) << "the spawners released every enemy";
    EXPECT_GE(destroyed.size(), 2u) << "the chasers reached the unit and died on its drones";

    // The second hive's snake grows from its head: each new segment is a new
    // element, the next id, first seen 10 frames after the one before (a
    // segment takes its first step in the frame that makes it).
    std::map<int32_t, int32_t> firstFrame;
    for (const auto& [frame, ids] : frames)
        for (int32_t id : ids)
            if (released.count(id) && !firstFrame.count(id))
                firstFrame[id] = frame;
    int32_t grown = 0;
    for (auto it = firstFrame.begin(); it != firstFrame.end(); ++it) {
        const auto next = std::next(it);
        if (next != firstFrame.end() && next->first == it->first + 1 && next->second - it->second == 10)
            ++grown;
    }
    EXPECT_GE(grown, 3) << "segments appear one by one " << ::testing::PrintToString(firstFrame);
}


// "Outer Reach/Mission 5": a guardian holds the way before the door to the
// exit. Its "Defeated" rule posts an event; the level's script, started as
// the unit passes the last checkpoint, catches it and raises the Script
// Output "unguarded" (the level's 14th sensor), and the door's Not (the
// 15th) opens the door. Along the winning course the guardian (the level's
// 22nd element) leaves the level destroyed, both sensors change right
// after and not before, the unit passes the door only then and the level is
// won.
TEST_F(EnemyRunTest, TheGuardiansFallOpensTheDoorToTheExit) {
    constexpr int32_t kGuardian = 22;
    constexpr int32_t kUnguarded = 14;
    constexpr int32_t kExitShut = 15;
    constexpr float kDoorFarSide = 3860.0f;
    const std::vector<std::string> log = Play("Outer Reach/Mission 5", LastMissionCourse(), 2400);
    EXPECT_TRUE(Has(log, "Checkpoint 4 at 3000, 0")) << ::testing::PrintToString(log);
    EXPECT_FALSE(Has(log, "Restart at checkpoint 4"));
    EXPECT_TRUE(Has(log, "Level end: won")) << ::testing::PrintToString(log);

    int32_t lastSeen = -1;
    for (const auto& [frame, ids] : ElementsByFrame())
        if (ids.count(kGuardian))
            lastSeen = frame;
    ASSERT_GT(lastSeen, 0) << "the guardian stood in the level";
    for (const int32_t sensor : {kUnguarded, kExitShut}) {
        const std::vector<int32_t> changes = SensorChanges(sensor);
        ASSERT_FALSE(changes.empty()) << sensor;
        ASSERT_GT(changes.back(), lastSeen) << sensor << ": " << ::testing::PrintToString(changes);
        EXPECT_LE(changes.back(), lastSeen + 3) << sensor << ": the script caught the event at once";
        if (changes.size() > 1) {
            EXPECT_LE(changes[changes.size() - 2], 1) << sensor << ": unchanged before the guardian fell";
        }
    }
    uint32_t through = 0;
    for (const TrackPoint& p : ParseUnitTrack(ReadText(home / "track.txt")))
        if (!through && p.x > kDoorFarSide)
            through = p.frame;
    EXPECT_GT(through, uint32_t(lastSeen)) << "the unit passed the door once it opened";
}

// "Outer Reach/Mission 3": past its third checkpoint two turrets, by the
// upper and the lower edge of the way, fire fans of shots at a unit in their
// reach. The unit stopped between them is shot down and starts again at the
// checkpoint; stopped short of their reach, it stays where it stopped.
TEST_F(EnemyRunTest, TurretsShootDownAUnitThatStopsInTheirReach) {
    const struct {
        const char* what;
        int32_t stop;  // the input frame the unit stops
        bool lost;
    } runs[] = {
        {"between the turrets", 1265, true},
        {"short of their reach", 1080, false},
    };
    for (const auto& run : runs) {
        std::filesystem::remove_all(home / "Documents");
        const std::vector<std::string> log =
            Play("Outer Reach/Mission 3", InputKeyLine(0, kKeyRight, true) + InputKeyLine(run.stop, kKeyRight, false), 1900);
        EXPECT_TRUE(Has(log, "Checkpoint 3 at 2133, 0")) << run.what << ": " << ::testing::PrintToString(log);
        EXPECT_EQ(Has(log, "Restart at checkpoint 3"), run.lost) << run.what << ": " << ::testing::PrintToString(log);
        EXPECT_FALSE(Has(log, "Level end: won")) << run.what;
    }
}

// The configurable enemies of the missions, each met along a recorded course
// and watched through the enemy track: what they do to the unit, to its
// drones and to each other.
TEST_F(EnemyRunTest, ConfigurableEnemiesActInTheMissions) {
    const struct {
        const char* what;
        const char* level;
        std::string input;
        int32_t frames;
        std::vector<void (*)(const Seen&)> checks;
    } runs[] = {
        // Along the way past the seeker by its lower edge and through the
        // escort, stopping beyond it.
        {"seeker and escort", "Outer Reach/Mission 4",
         InputKeyLine(0, kKeyRight, true) + InputKeyLine(1267, kKeyRight, false), 1100,
         {SeekerShotsTurnAfterTheUnit, TheEscortsAuraProtectsItsCompanions}},
        // Past the guard, out of the seeker's reach, to wait; back toward
        // the guard as it comes with its shield up.
        {"guard", "Outer Reach/Mission 4",
         InputKeyLine(0, kKeyRight, true) + InputKeyLine(1094, kKeyRight, false) +
             InputKeyLine(1270, kKeyLeft, true) + InputKeyLine(1290, kKeyLeft, false),
         1080, {TheGuardsShieldDestroysDronesASecondInThree}},
        // Along the way, then a little down into the bloater's path.
        {"bloater", "Outer Reach/Mission 5",
         InputKeyLine(0, kKeyRight, true) + InputKeyLine(1150, kKeyDown, true) + InputKeyLine(1185, kKeyDown, false),
         1200, {TheBloaterBurstsIntoFourChasingFragments}},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.what);
        std::filesystem::remove_all(home / "Documents");
        Seen seen;
        seen.log = Play(run.level, run.input, run.frames, {{"KELTO_SIM_ENEMY_TRACK", home / "enemies.txt"}});
        ParseEnemyTrack(ReadText(home / "enemies.txt"), seen);
        seen.hashed = ElementsByFrame();
        for (const TrackPoint& point : ParseUnitTrack(ReadText(home / "track.txt")))
            seen.unit[int32_t(point.frame)] = point;
        ASSERT_FALSE(seen.enemies.empty()) << ReadText(home / "errors.txt");
        for (const auto check : run.checks)
            check(seen);
    }
}

// A unit that holds still on open ground: a released chaser reaches it and
// it is lost, back at the start, its first checkpoint.
TEST_F(EnemyRunTest, ChasersReachAUnitThatHoldsStillAndItIsLost) {
    std::vector<uint8_t> mission;
    ASSERT_TRUE(OsReadFile(BuiltInLevelsFolder() + "/Outer Reach/Mission 5/level.txt", mission));
    const std::string chaser = PresetStatement(std::string(mission.begin(), mission.end()), "Chaser");
    ASSERT_NE(chaser.find("Rule 1 Target: Player"), std::string::npos) << chaser;
    CompiledLevel level;
    std::string error;
    ASSERT_TRUE(CompileLevelDescription("open ground", OpenGroundLevel(chaser), "Open Ground", level, error,
                                        PlayedAsChecked())) << error;

    ASSERT_TRUE(WriteUserLevel("Chase", "Open Ground", level));

    const std::vector<std::string> log = Play("Chase/Open Ground", "", 600);
    std::vector<std::string> events;
    for (const std::string& line : log)
        if (line.rfind("Restart at checkpoint", 0) == 0 || line.rfind("Level end", 0) == 0)
            events.push_back(line);
    ASSERT_FALSE(events.empty()) << ReadText(home / "errors.txt") << ::testing::PrintToString(log);
    EXPECT_EQ(events.front(), "Restart at checkpoint 1") << ::testing::PrintToString(log);

    // Released, they came for the unit: the elements beyond the level's own appeared.
    const std::map<int32_t, std::set<int32_t>> frames = ElementsByFrame();
    ASSERT_FALSE(frames.empty());
    size_t most = 0;
    for (const auto& [frame, ids] : frames)
        most = std::max(most, ids.size());
    EXPECT_GT(most, frames.begin()->second.size()) << "the hive released its chasers";
}

// A level whose walls enclose no floor area (two blocks, no floor): the level
// accepts no point, so the snake's search for a random point in it gives up
// after its bounded tries. With the snake beside the start, the level plays
// every frame to the end, and the snake grows there all the same.
TEST_F(EnemyRunTest, ASnakeInALevelWithoutFloorAreaPlaysToTheEnd) {
    const std::string description = "header\n"
                                    "preset: Block\n"
                                    "  type: Wall\n"
                                    "  Geometry: Pillar\n"
                                    "preset: Serpent\n"
                                    "  type: Snake\n"
                                    "  Length: 6\n"
                                    "start: Player\n"
                                    "  place: 0 0\n"
                                    "element: Serpent\n"
                                    "  place: 250 0\n"
                                    "  angle: 180\n"
                                    "wall: Block\n"
                                    "  corner: -300 200\n"
                                    "  corner: 300 200\n"
                                    "  corner: 300 260\n"
                                    "  corner: -300 260\n"
                                    "wall: Block\n"
                                    "  corner: -300 -260\n"
                                    "  corner: 300 -260\n"
                                    "  corner: 300 -200\n"
                                    "  corner: -300 -200\n";
    CompiledLevel level;
    std::string error;
    ASSERT_TRUE(CompileLevelDescription("no floor", description, "No Floor", level, error, PlayedAsChecked())) << error;
    ASSERT_TRUE(WriteUserLevel("Floorless", "No Floor", level));

    constexpr int32_t kFrames = 600;
    Play("Floorless/No Floor", "", kFrames);
    const std::map<int32_t, std::set<int32_t>> frames = ElementsByFrame();
    ASSERT_FALSE(frames.empty()) << ReadText(home / "errors.txt");
    EXPECT_GT(frames.rbegin()->first, kFrames / 2) << "the level played on to the run's end";
    std::set<int32_t> seen;
    for (const auto& [frame, ids] : frames)
        seen.insert(ids.begin(), ids.end());
    EXPECT_GE(seen.size(), 6u) << "the snake grew to its length: " << ::testing::PrintToString(seen);
}

}  // namespace enemy_run
