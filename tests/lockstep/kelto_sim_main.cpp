// The game program on a clock that moves only as its frames ask: every frame
// of the real program runs, in the same order and with the same input, but
// no frame waits for its time slot. Lockstep runs compare two of these
// processes frame by frame without spending real time on the pacing.
//
// KELTO_SIM_UNIT_TRACK=PATH writes "<frame> <x> <y> <level> <drones>" of the
// local unit after every frame of play that ran (the unit's position once
// physics stepped, its shell level and living drones), so that a test can
// tell the recorded input really steered it and what the unit took.
//
// KELTO_SIM_CAMERA_TRACK=PATH writes "<frame> <mode> <x> <y>" of the camera
// (its mode, kCamera*, and its target) at the first frame of play and at
// every frame that changed its mode or, while it holds a target, the target,
// so that a test sees a script move it.
//
// KELTO_SIM_ENEMY_TRACK=PATH writes, after every frame of play that ran, one
// "<frame> enemy <id> <x> <y> <flags> <invincible> <preset>" line per
// configurable enemy of the level (its element id, position, flags in hex,
// whether it is untouchable this frame and its preset's name) and one
// "<frame> shot <owner> <x> <y> <vx> <vy>" line per projectile, so that a
// test sees what the enemies did: shields, auras, shots, spawns.
//
// KELTO_SIM_PILOT=PATH steers the local unit itself, from what the level
// holds, whatever form it was written in: to the nearest wall until it
// touches it, through each checkpoint and over each player detector short of
// the exit in turn (along the open way, around walls), then to the exit.
// Once, in the first stretch between two checkpoints that holds hazards (its
// harmful elements), it steers into them, nearest first, until the unit is
// lost; after any loss it goes back over the way from the checkpoint the
// level restarts it at. A level where nothing can end the unit, or where a
// loss ends the level, is said so. The keys it pressed
// are written to PATH as recorded input, which a second run plays back, with
// comment lines of what the run met: the level's checkpoints and each one
// reached, each loss and the checkpoint it restarts at. Each built-in level
// so gets steering made for it. The keys are keyed to frames of play, so a
// run whose passes stall or pause plays them on the same frames.
//
// KELTO_SIM_HOLD=PATH holds the recorded input at given polls until the menu
// trace (KELTO_MENU_TRACE) shows a text: each line of PATH is "POLL TEXT", in
// poll order, and the script does not reach POLL before TEXT stands in the
// trace after the previous hold's. The game runs on meanwhile (a little
// slowed, to spare the machine), so a walk waits for what another process
// does instead of guessing how long that takes.
//
// KELTO_SIM_STALL="PASSES [FRAME HELD]" holds the level's play state paused
// for its first PASSES passes, before its first frame (as a start that waits
// would), and skews the wall clock: each pass moves it by a varying step, now
// and then by over a second. With FRAME and HELD, the lockstep queue also
// holds the frame after frame FRAME of play for HELD passes, as late records
// of a peer would: no frame runs, the program draws and polls on. The frames
// of play, their input and their hashes must stay those of a run that did
// none of this. Each number is a whole number up to 100000.
//
// KELTO_SIM_CPU=PATH writes at the end "<passes> <process CPU s> <main
// thread CPU s>": the passes after the first and the CPU time they took
// (all threads, and the main thread's), so that a benchmark times the frames
// without the start-up and the load, which all run before the first pass
// ends.
//
// KELTO_SIM_PAUSE="FRAME PASSES" pauses the level, as the game's own pause
// does, for PASSES passes once its frame FRAME of play ran. A single-player
// pause draws from the gameplay generator on each paused pass, so two runs
// agree after it only when both paused alike.
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "editor/edit_mode_link.h"
#include "elements/chimera.h"
#include "elements/element_types.h"
#include "elements/preset.h"
#include "elements/enemy.h"
#include "elements/hull.h"
#include "elements/hull_node.h"
#include "elements/level_geometry.h"
#include "elements/sensor.h"
#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "files/level_records.h"
#include "game/drone_group.h"
#include "game/kelto_unit.h"
#include "game/level_snapshot.h"
#include "game/playstate.h"
#include "game/projectile.h"
#include "game/program.h"
#include "online/action_sync.h"
#include "online/net_interface.h"
#include "platform/input/scripted/scripted_input_device.h"
#include "platform/os/clock.h"
#include "platform/os/files.h"
#include "platform/os/system.h"

namespace {

constexpr size_t kMaxTrackPath = 4096;
constexpr long kMaxTrackBytes = 64L << 20;

std::FILE* g_Track = nullptr;
uint32_t g_TrackedFrame = 0;  // the play state's frame number last written; 0 none
std::FILE* g_CameraTrack = nullptr;
uint32_t g_CameraFrame = 0;  // the play state's frame number last looked at; 0 none
uint32_t g_CameraMode = 0xFFFFFFFFu;
Vec3 g_CameraTarget;

void WriteCameraTrack() {
    if (!g_CameraTrack || !g_Playstate || g_Playstate->frameNumber == g_CameraFrame)
        return;
    g_CameraFrame = g_Playstate->frameNumber;
    const Vec3& target = g_Playstate->cameraTarget;
    // A followed unit moves the target every frame.
    const bool moved = g_Playstate->cameraMode == kCameraHoldTarget &&
                       (target.x != g_CameraTarget.x || target.y != g_CameraTarget.y);
    if (g_Playstate->cameraMode == g_CameraMode && !moved)
        return;
    g_CameraMode = g_Playstate->cameraMode;
    g_CameraTarget = target;
    if (std::ftell(g_CameraTrack) > kMaxTrackBytes ||
        std::fprintf(g_CameraTrack, "%u %u %.3f %.3f\n", unsigned(g_CameraFrame), unsigned(g_CameraMode),
                     double(target.x), double(target.y)) < 0) {
        std::fprintf(stderr, "KELTO_SIM_CAMERA_TRACK: the track stops here\n");
        std::fclose(g_CameraTrack);
        g_CameraTrack = nullptr;
    }
}

void WriteTrack(uint32_t, uint32_t) {
    if (!g_Track || !g_Playstate || g_Playstate->frameNumber == g_TrackedFrame)
        return;
    g_TrackedFrame = g_Playstate->frameNumber;
    const CKeltoUnit* unit = g_Playstate->GetLocalUnit();
    if (!unit || !unit->body)
        return;
    if (std::ftell(g_Track) > kMaxTrackBytes ||
        std::fprintf(g_Track, "%u %.3f %.3f %d %d\n", unsigned(g_TrackedFrame), double(unit->body->position.x),
                     double(unit->body->position.y), int(unit->shellLevel),
                     int(unit->droneGroup ? unit->droneGroup->CountAlive() : 0)) < 0) {
        std::fprintf(stderr, "KELTO_SIM_UNIT_TRACK: the track stops here\n");
        std::fclose(g_Track);
        g_Track = nullptr;
    }
}

std::FILE* g_EnemyTrack = nullptr;
uint32_t g_EnemyFrame = 0;  // the play state's frame number last written; 0 none

void WriteEnemyTrack() {
    if (!g_EnemyTrack || !g_Playstate || g_Playstate->frameNumber == g_EnemyFrame)
        return;
    g_EnemyFrame = g_Playstate->frameNumber;
    const unsigned frame = unsigned(g_EnemyFrame);
    bool written = std::ftell(g_EnemyTrack) <= kMaxTrackBytes;
    for (int32_t i = 0; written && i < g_Playstate->elements.GetCount(); ++i) {
        const auto* enemy = dynamic_cast<const CEnChimera*>(g_Playstate->elements.Get<CEnemy>(i));
        if (!enemy || !enemy->graphic)
            continue;
        const CPreset* preset = g_Playstate->FindPresetById(int32_t(enemy->presetId));
        written = std::fprintf(g_EnemyTrack, "%u enemy %u %.3f %.3f %x %u %.31s\n", frame, unsigned(enemy->elementId),
                               double(enemy->graphic->position.x), double(enemy->graphic->position.y),
                               unsigned(enemy->flags), unsigned(enemy->invincibleNow),
                               preset ? preset->name : "-") >= 0;
    }
    for (int32_t i = 0; written && i < g_Playstate->projectiles.GetCount(); ++i) {
        const CProjectile* shot = g_Playstate->projectiles.Get<CProjectile>(i);
        written = std::fprintf(g_EnemyTrack, "%u shot %u %.3f %.3f %.4f %.4f\n", frame, unsigned(shot->ownerId),
                               double(shot->position.x), double(shot->position.y), double(shot->velocity.x),
                               double(shot->velocity.y)) >= 0;
    }
    if (!written) {
        std::fprintf(stderr, "KELTO_SIM_ENEMY_TRACK: the track stops here\n");
        std::fclose(g_EnemyTrack);
        g_EnemyTrack = nullptr;
    }
}

// Open space of the level on a grid of cells, and the way through it: the
// pilot steers around walls instead of into them.
class OpenGrid {
public:
    // Cells whose centre and a ring around it at kClearance lie in open space.
    void Build(const CLevelGeometry& geometry) {
        minX = geometry.minX, minY = geometry.minY;
        const float width = geometry.maxX - geometry.minX, height = geometry.maxY - geometry.minY;
        cell = std::max(kLeastCell, std::sqrt(width * height / float(kMostCells)));
        columns = std::max(1, int32_t(width / cell) + 1);
        rows = std::max(1, int32_t(height / cell) + 1);
        open.assign(size_t(columns) * size_t(rows), 0);
        for (int32_t row = 0; row < rows; ++row)
            for (int32_t column = 0; column < columns; ++column) {
                const Vec3 centre = Centre(column + row * columns);
                bool clear = geometry.IsPointInLevel(centre) != 0;
                for (int32_t k = 0; k < 8 && clear; ++k) {
                    const float angle = float(k) * 0.785398f;
                    clear = geometry.IsPointInLevel(Vec3{centre.x + kClearance * std::cos(angle),
                                                         centre.y + kClearance * std::sin(angle), 0.0f}) != 0;
                }
                open[size_t(column + row * columns)] = clear ? 1 : 0;
            }
    }

    bool Empty() const { return open.empty(); }

    // A point a few cells along the shortest way from one point to the
    // other; the goal itself when it is near or no way is found.
    Vec3 Waypoint(const Vec3& from, const Vec3& to) {
        const int32_t start = CellOf(from), goal = NearestOpen(CellOf(to));
        if (start < 0 || goal < 0 || start == goal)
            return to;
        cameFrom.assign(open.size(), -1);
        queue.clear();
        queue.push_back(start);
        cameFrom[size_t(start)] = start;
        for (size_t head = 0; head < queue.size() && cameFrom[size_t(goal)] < 0; ++head) {
            const int32_t at = queue[head];
            const int32_t column = at % columns, row = at / columns;
            for (int32_t dy = -1; dy <= 1; ++dy)
                for (int32_t dx = -1; dx <= 1; ++dx) {
                    const int32_t c = column + dx, r = row + dy;
                    if ((dx == 0 && dy == 0) || c < 0 || r < 0 || c >= columns || r >= rows)
                        continue;
                    const int32_t next = c + r * columns;
                    // No corner cutting: a diagonal step needs both sides open.
                    if (!open[size_t(next)] || cameFrom[size_t(next)] >= 0 ||
                        (dx != 0 && dy != 0 && (!open[size_t(c + row * columns)] || !open[size_t(column + r * columns)])))
                        continue;
                    cameFrom[size_t(next)] = at;
                    queue.push_back(next);
                }
        }
        if (cameFrom[size_t(goal)] < 0)
            return to;
        path.clear();
        for (int32_t at = goal; at != start; at = cameFrom[size_t(at)])
            path.push_back(at);
        if (path.size() <= size_t(kLookAhead))
            return to;
        return Centre(path[path.size() - size_t(kLookAhead)]);
    }

private:
    static constexpr float kLeastCell = 20.0f;
    static constexpr int32_t kMostCells = 40000;
    static constexpr float kClearance = 24.0f;  // the unit's body and a little more
    static constexpr int32_t kLookAhead = 3;    // cells ahead on the way

    Vec3 Centre(int32_t index) const {
        return {minX + (float(index % columns) + 0.5f) * cell, minY + (float(index / columns) + 0.5f) * cell, 0.0f};
    }
    int32_t CellOf(const Vec3& at) const {
        const int32_t column = int32_t((at.x - minX) / cell), row = int32_t((at.y - minY) / cell);
        return column < 0 || row < 0 || column >= columns || row >= rows ? -1 : column + row * columns;
    }
    // The open cell nearest to a cell, searched in growing squares; -1 none near.
    int32_t NearestOpen(int32_t index) const {
        if (index < 0)
            return -1;
        const int32_t column = index % columns, row = index / columns;
        for (int32_t ring = 0; ring <= 8; ++ring)
            for (int32_t dy = -ring; dy <= ring; ++dy)
                for (int32_t dx = -ring; dx <= ring; ++dx) {
                    const int32_t c = column + dx, r = row + dy;
                    if (std::max(std::abs(dx), std::abs(dy)) == ring && c >= 0 && r >= 0 && c < columns && r < rows &&
                        open[size_t(c + r * columns)])
                        return c + r * columns;
                }
        return -1;
    }

    float minX = 0.0f, minY = 0.0f, cell = kLeastCell;
    int32_t columns = 0, rows = 0;
    std::vector<uint8_t> open;
    std::vector<int32_t> cameFrom, queue, path;
};

// The pilot: one goal at a time, steered to with the arrow keys.
class Pilot {
public:
    explicit Pilot(std::string path) : path(std::move(path)) {}

    void Pass() {
        passes++;
        // Some frames of the level's end are played, then the run stops; the
        // recording says after how many passes, for the run that plays it back.
        if (g_Playstate && g_Playstate->phase == kPhaseLevelOver && ++endFrames >= kEndFrames && g_Engine)
            g_Engine->quit = 1;
        ScriptedInputDevice* device = Device();
        if (!device)
            return;
        // The keys set on the last pass were taken by this pass's poll, at
        // the count of frames of play the game told it.
        for (const std::string& change : untaken)
            recording += std::to_string(device->FramesPlayed()) + change;
        untaken.clear();
        const CKeltoUnit* unit = g_Playstate ? g_Playstate->GetLocalUnit() : nullptr;
        for (; planned && g_Playstate && checkpointsSaved < g_Playstate->checkpointCount; checkpointsSaved++) {
            recording += "# reached checkpoint on frame " + std::to_string(g_Playstate->frameNumber) + "\n";
            resumeGoal = next;
        }
        // A unit lost on its way goes on from the checkpoint the level
        // restarts it at.
        if (g_Playstate && g_Playstate->phase == kPhaseDead && !dead) {
            dead = true;
            recording += "# lost on frame " + std::to_string(g_Playstate->frameNumber) + "\n# restarts at checkpoint " +
                         std::to_string(g_Playstate->checkpointCount) + "\n";
            // The restart undoes what the way since the checkpoint did (pads,
            // doors), so it is gone again; the hazards are met once.
            if (next < goals.size() && goals[next].hazard)
                goals[next].done = true;
            next = std::min(resumeGoal, goals.size()), goalFrames = 0;
        } else if (g_Playstate && g_Playstate->phase != kPhaseDead) {
            dead = false;
        }
        bool want[4] = {};  // up, right, down, left
        if (unit && unit->body && g_Playstate->phase == kPhaseRunning && g_Playstate->frameNumber != lastFrame) {
            lastFrame = g_Playstate->frameNumber;
            if (!planned)
                Plan();
            Steer(*unit, want);
        } else if (unit && g_Playstate->phase == kPhaseRunning) {
            for (int32_t i = 0; i < 4; ++i)
                want[i] = held[i];
        }
        for (int32_t i = 0; i < 4; ++i) {
            if (want[i] == held[i])
                continue;
            held[i] = want[i];
            device->SetKey(uint8_t(kArrows[i]), want[i]);
            untaken.push_back(" key " + std::to_string(kArrows[i]) + (want[i] ? " down\n" : " up\n"));
        }
    }

    bool Write() const {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (!file)
            return false;
        const std::string text = recording + "# passes " + std::to_string(passes) + "\n";
        const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
        return std::fclose(file) == 0 && written;
    }

private:
    static constexpr int32_t kArrows[4] = {200, 205, 208, 203};
    static constexpr float kDeadBand = 6.0f;      // world units either way that need no key
    static constexpr float kReached = 30.0f;      // a goal this near is reached
    static constexpr int32_t kWallFrames = 360;   // the longest the pilot seeks a wall
    static constexpr int32_t kGoalFrames = 1500;  // the longest it seeks any other goal
    static constexpr int32_t kHazardFrames = 900; // the longest it seeks to be lost
    static constexpr int32_t kEndFrames = 60;     // passes of the level's end before the run stops
    static constexpr int32_t kReplanFrames = 4;   // frames between two searches of the way

    struct Goal {
        Vec3 at;
        const CEnemy* element;  // compared, never read: a checkpoint that fired is deleted; null for a wall
        bool checkpoint;        // reached once it left the level
        bool hazard = false;    // left only once the unit is lost; at moves to the nearest hazard
        bool done = false;      // passed over: the hazard met
    };

    static ScriptedInputDevice* Device() {
        const auto* input = g_Engine ? dynamic_cast<const CInput*>(g_Engine->input) : nullptr;
        return input ? dynamic_cast<ScriptedInputDevice*>(input->device) : nullptr;
    }

    // An element that ends a unit it keeps touching: an enemy or a ball
    // that does not ignore hits.
    static bool Harmful(const CEnemy& element) {
        return IsEnemyClassType(element.elementType) && !(element.flags & kEnemyFlagIgnoresHits) && element.graphic &&
               !element.dead;
    }

    // The harmful elements in the level and those not yet come in its
    // records (hostile ones come once a unit is near) that lie from least to
    // most from the start along x; at is the nearest to from, a living one
    // before a recorded one.
    int32_t Hazards(const Vec3& from, float least, float most, Vec3& at) const {
        int32_t count = 0;
        float nearest = 1e30f;
        auto consider = [&](const Vec3& position, float penalty) {
            const float along = std::fabs(position.x - startX);
            if (along < least || along >= most)
                return;
            count++;
            const float distance = std::hypot(position.x - from.x, position.y - from.y) + penalty;
            if (distance < nearest)
                nearest = distance, at = position;
        };
        for (int32_t i = 0; i < g_Playstate->elements.GetCount(); ++i) {
            const CEnemy* element = g_Playstate->elements.Get<CEnemy>(i);
            if (Harmful(*element))
                consider(element->graphic->position, 0.0f);
        }
        if (!g_Playstate->levelSnapshot)
            return count;
        const NX_CPtrArray& records = g_Playstate->levelSnapshot->records;
        for (int32_t i = 0; i < records.GetCount(); ++i) {
            const ElementRecord* record = records.Get<ElementRecord>(i);
            const CPreset* preset = g_Playstate->FindPresetById(int32_t(record->presetId));
            if (preset && IsEnemyClassType(preset->elementType) && record->spawnCount == 0)
                consider(record->position, 1e20f);
        }
        return count;
    }

    // The nearest wall block first, then the checkpoints from the nearest
    // along the way with the hazards among them, then the exit.
    void Plan() {
        planned = true;
        checkpointsSaved = g_Playstate->checkpointCount;
        startX = g_Playstate->GetLocalUnit()->body->position.x;
        const Vec3 start = g_Playstate->GetLocalUnit()->body->position;
        if (const CLevelGeometry* geometry = g_Playstate->levelGeometry) {
            grid.Build(*geometry);
            float nearest = 1e30f;
            Vec3 wall{};
            for (int32_t i = 0; i < geometry->obstacleHulls.GetCount(); ++i) {
                const CHull* hull = geometry->obstacleHulls.Get<CHull>(i);
                Vec3 centre{};
                for (int32_t n = 0; n < hull->nodes.GetCount(); ++n) {
                    const Vec3& corner = hull->nodes.Get<CHullNode>(n)->GetPosition();
                    centre.x += corner.x / float(hull->nodes.GetCount());
                    centre.y += corner.y / float(hull->nodes.GetCount());
                }
                const float distance = std::hypot(centre.x - start.x, centre.y - start.y);
                if (hull->nodes.GetCount() > 0 && distance < nearest)
                    nearest = distance, wall = centre;
            }
            if (nearest < 1e30f) {
                goals.push_back({wall, nullptr, false});
                hasWall = true;
            }
        }
        if (goals.empty())
            recording += "# no wall in the level\n";
        std::vector<const CEnemy*> checkpoints;
        const CEnemy* exit = nullptr;
        for (int32_t i = 0; i < g_Playstate->elements.GetCount(); ++i) {
            const CEnemy* element = g_Playstate->elements.Get<CEnemy>(i);
            if (element->elementType == kElementCheckpoint && element->graphic)
                checkpoints.push_back(element);
            if (element->elementType == kElementLevelEnd && element->graphic)
                exit = element;
        }
        std::sort(checkpoints.begin(), checkpoints.end(), [&start](const CEnemy* a, const CEnemy* b) {
            return std::fabs(a->graphic->position.x - start.x) < std::fabs(b->graphic->position.x - start.x);
        });
        // The player detectors short of the exit (pads that open doors, gates
        // of checkpoints) along the way, nearest first, with the checkpoints.
        std::vector<Goal> along;
        for (const CEnemy* checkpoint : checkpoints)
            along.push_back({checkpoint->graphic->position, checkpoint, true});
        const float exitDistance = exit ? std::fabs(exit->graphic->position.x - start.x) : 1e30f;
        if (const CLevelSnapshot* snapshot = g_Playstate->levelSnapshot)
            for (int32_t i = 0; i < snapshot->sensors.GetCount(); ++i) {
                const CSensor* sensor = snapshot->sensors.Get<CSensor>(i);
                if (sensor->type == kSensorArea && std::fabs(sensor->position.x - start.x) < exitDistance - kReached)
                    along.push_back({sensor->position, nullptr, false});
            }
        recording += "# checkpoints " + std::to_string(checkpoints.size()) + "\n";
        // The unit is lost between two checkpoints, so that the restart
        // gives back what it held at the first of them (a shell spent before
        // would be lost for good): the first stretch after a checkpoint with
        // two hazards, else with one, else the way from the start.
        std::vector<float> bounds;
        for (const CEnemy* checkpoint : checkpoints)
            bounds.push_back(std::fabs(checkpoint->graphic->position.x - start.x));
        if (bounds.empty())
            bounds.push_back(0.0f);
        bounds.push_back(exitDistance);
        Vec3 hazard{};
        for (int32_t wanted = 2; wanted >= 1 && hazardMost <= 0.0f; --wanted)
            for (size_t k = 0; k + 1 < bounds.size() && hazardMost <= 0.0f; ++k)
                if (Hazards(start, bounds[k], bounds[k + 1] - kReached, hazard) >= wanted)
                    hazardLeast = bounds[k], hazardMost = bounds[k + 1] - kReached;
        if (Hazards(start, 0.0f, 1e30f, hazard) == 0) {
            recording += "# nothing in the level can end the unit\n";
        } else if (g_Playstate->levelHeader.deathHandling != 0) {
            // Only a level that loads its checkpoint plays on after a loss.
            recording += "# a loss ends the level or leaves no checkpoint to restart at\n";
        } else if (hazardMost > 0.0f) {
            Goal lost{Vec3{start.x + (exit && exit->graphic->position.x < start.x ? -1.0f : 1.0f) * hazardLeast, 0.0f, 0.0f},
                      nullptr, false};
            lost.hazard = true;
            along.push_back(lost);
        }
        std::stable_sort(along.begin(), along.end(), [&start](const Goal& a, const Goal& b) {
            return std::fabs(a.at.x - start.x) < std::fabs(b.at.x - start.x);
        });
        goals.insert(goals.end(), along.begin(), along.end());
        if (exit)
            goals.push_back({exit->graphic->position, exit, false});
        resumeGoal = hasWall ? 1 : 0;  // a restart at the level's start needs no wall again
    }

    bool InLevel(const CEnemy* element) const {
        for (int32_t i = 0; i < g_Playstate->elements.GetCount(); ++i) {
            const CEnemy* listed = g_Playstate->elements.Get<CEnemy>(i);
            if (listed == element)
                return !listed->dead;
        }
        return false;
    }

    void Steer(const CKeltoUnit& unit, bool want[4]) {
        while (next < goals.size()) {
            Goal& goal = goals[next];
            const Vec3& at = unit.body->position;
            if (goal.done) {
                next++;
                continue;
            }
            if (goal.hazard) {
                if (Hazards(at, hazardLeast, hazardMost, goal.at) > 0 && goalFrames < kHazardFrames)
                    break;
                recording += "# the hazards did not end the unit\n";
                next++;
                goalFrames = 0;
                continue;
            }
            const float distance = std::hypot(goal.at.x - at.x, goal.at.y - at.y);
            const bool wall = next == 0 && !goal.element && !goal.checkpoint && hasWall;
            const int32_t limit = wall ? kWallFrames : kGoalFrames;
            const bool touched = wall && unit.contactCount > 0;
            const bool gone = goal.checkpoint && !InLevel(goal.element);
            if (distance > kReached && !touched && !gone && goalFrames < limit)
                break;
            if (touched)
                recording += "# touched a wall on frame " + std::to_string(g_Playstate->frameNumber) + "\n";
            next++;
            goalFrames = 0;
        }
        if (next >= goals.size())
            return;
        goalFrames++;
        const Vec3& at = unit.body->position;
        // A wall is steered to straight; every other goal along the open way.
        const bool wall = next == 0 && hasWall;
        if (goalFrames % kReplanFrames == 1 || kReplanFrames == 1)
            waypoint = wall || grid.Empty() ? goals[next].at : grid.Waypoint(at, goals[next].at);
        const Vec3& to = waypoint;
        want[0] = to.y - at.y > kDeadBand;
        want[1] = to.x - at.x > kDeadBand;
        want[2] = to.y - at.y < -kDeadBand;
        want[3] = to.x - at.x < -kDeadBand;
    }

    std::string path;
    std::string recording = "kelto-input 1 play\n";
    std::vector<std::string> untaken;  // key changes set since the last poll
    std::vector<Goal> goals;
    OpenGrid grid;
    Vec3 waypoint{};          // where the way to the goal leads next
    size_t next = 0;          // the goal steered to
    int32_t goalFrames = 0;   // frames spent on it
    bool planned = false;
    bool hasWall = false;     // the first goal is a wall
    bool dead = false;        // the level is in its dead phase
    int32_t checkpointsSaved = 0;  // the level's checkpoint count last seen
    size_t resumeGoal = 0;         // the goal steered to when the last checkpoint was saved
    float startX = 0.0f;           // where the unit started
    float hazardLeast = 0.0f, hazardMost = 0.0f;  // the stretch of the hazards, along x from the start
    bool held[4] = {};
    uint32_t lastFrame = 0xFFFFFFFFu;
    uint32_t passes = 0;      // main-loop passes of the run
    int32_t endFrames = 0;    // passes seen in the level's end phase
};

Pilot* g_Pilot = nullptr;

struct StallSetting {
    int32_t startPasses = 0;
    uint32_t heldFrame = 0;
    int32_t heldPasses = 0;  // 0: the queue holds no frame
};

// KELTO_SIM_STALL's value; false when it is not one of its forms.
bool ParseStall(const std::string& text, StallSetting& out) {
    constexpr long kMost = 100000;
    long numbers[3] = {};
    int32_t count = 0;
    const char* at = text.c_str();
    while (*at != 0) {
        if (count == 3 || !(*at >= '0' && *at <= '9'))
            return false;
        char* end = nullptr;
        numbers[count++] = std::strtol(at, &end, 10);
        if (numbers[count - 1] > kMost || (*end != 0 && *end != ' '))
            return false;
        at = *end == ' ' ? end + 1 : end;
        if (*end == ' ' && *at == 0)
            return false;
    }
    if (count != 1 && count != 3)
        return false;
    out = {int32_t(numbers[0]), uint32_t(numbers[1]), int32_t(numbers[2])};
    return true;
}

// The frames' clock, which moves as they ask; but a multiplayer game's waits on
// its peers (the load's wait for their start markers, a pass whose frame lacks
// their records) take real time as well. Datagrams and their resends keep real
// time: on virtual time alone such a wait gives up, or charges a peer a drop's
// worth of stalls, before a resent marker or record had a chance to arrive.
class SimClock final : public OsClock {
public:
    explicit SimClock(OsManualClock& frames) : frames(frames) {}
    int64_t PerformanceCounter() override { return frames.PerformanceCounter(); }
    uint32_t Milliseconds() override { return frames.Milliseconds(); }
    void SleepMilliseconds(uint32_t ms) override {
        frames.SleepMilliseconds(ms);
        if (InMultiplayerGame())
            OsSleep(ms);
    }
    void WaitUntil(int64_t ticks) override { frames.WaitUntil(ticks); }

    // After a pass: one that waited for records takes a frame's real time.
    static void AfterPass() {
        if (InMultiplayerGame() && g_ActionSync && g_ActionSync->IsWaiting())
            OsSleep(kWaitingPassMs);
    }

private:
    static constexpr uint32_t kWaitingPassMs = 16;
    static bool InMultiplayerGame() { return g_NetInterface && g_NetInterface->GetLobbyState() == kLobbyGameRunning; }
    OsManualClock& frames;
};

// Passes that do not run a frame of play, and a wall clock that does not keep
// to the frame's time.
class Stall {
public:
    Stall(const StallSetting& setting, OsManualClock& clock)
        : setting(setting), passesLeft(setting.startPasses), clock(clock) {}

    // Before a pass: the level's own pause, not the pause menu's (whose
    // rules must not keep a start from waiting), holds the level before its
    // first frame; later the queue holds its frame.
    void BeforePass() {
        if (!g_Playstate)
            return;
        if (g_Playstate->phase != kPhaseStart) {
            if (!held && setting.heldPasses > 0 && g_ActionSync && g_Playstate->frameNumber >= setting.heldFrame) {
                g_ActionSync->HoldSteps(uint32_t(setting.heldPasses));
                held = true;
            }
            return;
        }
        if (passesLeft > 0) {
            g_Playstate->CLevelstate::Pause();
            passesLeft--;
        } else {
            g_Playstate->CLevelstate::Resume();
        }
    }

    void AfterPass() {
        draw = draw * 1103515245u + 12345u;
        const uint32_t step = (draw >> 16) % 64;
        clock.Advance(step == 0 ? kLongJumpTicks : int64_t(step) * kStepTicks);
    }

private:
    static constexpr int64_t kStepTicks = OsPerformanceFrequency() / 1000;           // a millisecond
    static constexpr int64_t kLongJumpTicks = OsPerformanceFrequency() * 3 / 2;      // backlog given up

    StallSetting setting;
    int32_t passesLeft;
    bool held = false;  // the queue was told to hold
    uint32_t draw = 1;  // the skew's own sequence: never the game's generators
    OsManualClock& clock;
};

Stall* g_Stall = nullptr;

// The game's own pause in the middle of play, for some passes.
class MidPause {
public:
    MidPause(uint32_t frame, int32_t passes) : frame(frame), passesLeft(passes) {}

    void BeforePass() {
        if (done || !g_Playstate)
            return;
        if (!holding && (g_Playstate->phase != kPhaseRunning || g_Playstate->frameNumber < frame))
            return;
        holding = true;
        if (passesLeft-- > 0) {
            g_Playstate->Pause();
        } else {
            g_Playstate->Resume();
            done = true;
        }
    }

private:
    uint32_t frame;
    int32_t passesLeft;
    bool holding = false, done = false;
};

MidPause* g_MidPause = nullptr;

class ScriptHolds {
public:
    // False with the reason when the file is unreadable, too large or has a bad line.
    bool Load(const std::string& path, std::string& error) {
        std::vector<uint8_t> bytes;
        if (path.size() > kMaxTrackPath || !OsReadFile(path, bytes) || bytes.size() > kMaxHoldBytes) {
            error = "cannot read " + path;
            return false;
        }
        const std::string text(bytes.begin(), bytes.end());
        size_t start = 0;
        for (int32_t line = 1; start < text.size(); ++line) {
            const size_t end = std::min(text.find('\n', start), text.size());
            const std::string row = text.substr(start, end - start);
            start = end + 1;
            char* rest = nullptr;
            const long poll = std::strtol(row.c_str(), &rest, 10);
            const long last = holds.empty() ? 0 : holds.back().poll;
            if (rest == row.c_str() || *rest != ' ' || rest[1] == 0 || poll < last || poll > kMaxHoldPoll) {
                error = "line " + std::to_string(line) + ": not \"POLL TEXT\" in poll order";
                return false;
            }
            holds.push_back({int32_t(poll), std::string(rest + 1)});
        }
        tracePath = OsGetEnv("KELTO_MENU_TRACE");
        return true;
    }

    void BeforePass() {
        CInput* input = GetInput();
        auto* device = input ? dynamic_cast<ScriptedInputDevice*>(input->device) : nullptr;
        if (next >= holds.size() || !device || device->Frame() + 1 < holds[next].poll)
            return;
        std::vector<uint8_t> bytes;
        const std::string trace = OsReadFile(tracePath, bytes) ? std::string(bytes.begin(), bytes.end()) : std::string();
        const size_t at = trace.find(holds[next].text, traceFrom);
        device->HoldScript(at == std::string::npos);
        if (at == std::string::npos) {
            OsSleep(kHeldPassMs);
            return;
        }
        traceFrom = at + holds[next].text.size();
        next++;
    }

private:
    static constexpr size_t kMaxHoldBytes = 64 * 1024;
    static constexpr long kMaxHoldPoll = 10000000;
    static constexpr uint32_t kHeldPassMs = 2;

    struct Hold {
        int32_t poll;
        std::string text;
    };
    std::vector<Hold> holds;
    size_t next = 0;       // the first hold not yet passed
    size_t traceFrom = 0;  // where the trace is searched: after the last hold's text
    std::string tracePath;
};

ScriptHolds* g_Holds = nullptr;

// The CPU time of the passes after the first.
struct PassCpu {
    double Now(clockid_t clock) const {
        timespec at{};
        clock_gettime(clock, &at);
        return double(at.tv_sec) + double(at.tv_nsec) * 1e-9;
    }
    void AfterPass() {
        const double process = Now(CLOCK_PROCESS_CPUTIME_ID), thread = Now(CLOCK_THREAD_CPUTIME_ID);
        if (passes++ == 0) {
            processStart = process;
            threadStart = thread;
        }
        processLast = process;
        threadLast = thread;
    }
    bool Write(const std::string& path) const {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (!file)
            return false;
        const bool written = std::fprintf(file, "%d %.6f %.6f\n", passes > 0 ? passes - 1 : 0,
                                          processLast - processStart, threadLast - threadStart) > 0;
        return std::fclose(file) == 0 && written;
    }
    int32_t passes = 0;
    double processStart = 0.0, threadStart = 0.0, processLast = 0.0, threadLast = 0.0;
};

PassCpu* g_PassCpu = nullptr;

void AfterPass(uint32_t cycle, uint32_t pass) {
    if (g_PassCpu)
        g_PassCpu->AfterPass();
    WriteTrack(cycle, pass);
    WriteCameraTrack();
    WriteEnemyTrack();
    if (g_Pilot)
        g_Pilot->Pass();
    if (g_Stall)
        g_Stall->AfterPass();
    SimClock::AfterPass();
}

void BeforePass(uint32_t, uint32_t) {
    if (g_Stall)
        g_Stall->BeforePass();
    if (g_MidPause)
        g_MidPause->BeforePass();
    if (g_Holds)
        g_Holds->BeforePass();
}

std::FILE* OpenTrack(const char* variable) {
    const std::string path = OsGetEnv(variable);
    if (path.empty())
        return nullptr;
    std::FILE* file = path.size() <= kMaxTrackPath ? std::fopen(path.c_str(), "wb") : nullptr;
    if (!file)
        std::fprintf(stderr, "%s: cannot write %s\n", variable, path.c_str());
    return file;
}

}  // namespace

int main(int argc, char** argv) {
    // The data files sit beside the executable, as for the game itself.
    OsSetWorkingFolder(OsExecutableFolder());
    OsManualClock clock;
    SimClock simClock(clock);
    ProgramHooks hooks;
    hooks.clock = &simClock;
    g_Track = OpenTrack("KELTO_SIM_UNIT_TRACK");
    g_CameraTrack = OpenTrack("KELTO_SIM_CAMERA_TRACK");
    g_EnemyTrack = OpenTrack("KELTO_SIM_ENEMY_TRACK");
    const std::string pilotPath = OsGetEnv("KELTO_SIM_PILOT");
    Pilot pilot(pilotPath);
    if (!pilotPath.empty() && pilotPath.size() <= kMaxTrackPath)
        g_Pilot = &pilot;
    const std::string stallText = OsGetEnv("KELTO_SIM_STALL");
    StallSetting stallSetting;
    if (!stallText.empty() && (stallText.size() > 24 || !ParseStall(stallText, stallSetting))) {
        std::fprintf(stderr,
                     "KELTO_SIM_STALL: not \"PASSES\" or \"PASSES FRAME HELD\" (whole numbers up to 100000)\n");
        return 1;
    }
    Stall stall(stallSetting, clock);
    if (!stallText.empty())
        g_Stall = &stall;
    unsigned pauseFrame = 0;
    int pausePasses = 0;
    const std::string pauseText = OsGetEnv("KELTO_SIM_PAUSE");
    MidPause midPause(0, 0);
    if (!pauseText.empty()) {
        if (pauseText.size() > 24 || std::sscanf(pauseText.c_str(), "%u %d", &pauseFrame, &pausePasses) != 2 ||
            pausePasses < 0 || pausePasses > 100000) {
            std::fprintf(stderr, "KELTO_SIM_PAUSE: not \"FRAME PASSES\"\n");
            return 1;
        }
        midPause = MidPause(pauseFrame, pausePasses);
        g_MidPause = &midPause;
    }
    ScriptHolds holds;
    if (const std::string holdPath = OsGetEnv("KELTO_SIM_HOLD"); !holdPath.empty()) {
        std::string error;
        if (!holds.Load(holdPath, error)) {
            std::fprintf(stderr, "KELTO_SIM_HOLD: %s\n", error.c_str());
            return 1;
        }
        g_Holds = &holds;
    }
    PassCpu passCpu;
    const std::string cpuPath = OsGetEnv("KELTO_SIM_CPU");
    if (!cpuPath.empty())
        g_PassCpu = &passCpu;
    hooks.afterPass = AfterPass;
    hooks.beforePass = BeforePass;
    InstallLevelEditor();
    int code = ProgramMain(JoinProgramArguments(argc, argv).c_str(), &hooks);
    if (g_PassCpu && !(cpuPath.size() <= kMaxTrackPath && passCpu.Write(cpuPath))) {
        std::fprintf(stderr, "KELTO_SIM_CPU: cannot write %s\n", cpuPath.c_str());
        code = code != 0 ? code : 1;
    }
    g_PassCpu = nullptr;
    if (g_Track && std::fclose(g_Track) != 0)
        std::fprintf(stderr, "KELTO_SIM_UNIT_TRACK: a write failed\n");
    if (g_CameraTrack && std::fclose(g_CameraTrack) != 0)
        std::fprintf(stderr, "KELTO_SIM_CAMERA_TRACK: a write failed\n");
    if (g_EnemyTrack && std::fclose(g_EnemyTrack) != 0)
        std::fprintf(stderr, "KELTO_SIM_ENEMY_TRACK: a write failed\n");
    if (g_Pilot && !g_Pilot->Write()) {
        std::fprintf(stderr, "KELTO_SIM_PILOT: cannot write %s\n", pilotPath.c_str());
        code = code != 0 ? code : 1;
    }
    g_Pilot = nullptr;
    g_Stall = nullptr;
    g_MidPause = nullptr;
    g_Holds = nullptr;
    return code;
}
