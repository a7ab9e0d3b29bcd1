// The game program on a clock that moves only as its frames ask: every frame
// of the real program runs, in the same order and with the same input, but
// no frame waits for its time slot. Lockstep runs compare two of these
// processes frame by frame without spending real time on the pacing.
//
// KELTO_SIM_UNIT_TRACK=PATH writes "<frame> <x> <y>" of the local unit after
// every frame of play that ran (the unit's position once physics stepped), so
// that a test can tell the recorded input really steered it.
//
// KELTO_SIM_CAMERA_TRACK=PATH writes "<frame> <mode> <x> <y>" of the camera
// (its mode, kCamera*, and its target) at the first frame of play and at
// every frame that changed its mode or, while it holds a target, the target,
// so that a test sees a script move it.
//
// KELTO_SIM_PILOT=PATH steers the local unit itself, from what the level
// holds, whatever form it was written in: to the nearest wall until it
// touches it, through each checkpoint in turn, then to the level's exit; the
// keys it pressed are written to PATH as recorded input, which a second run
// plays back. Each built-in level so gets steering made for it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "elements/element_types.h"
#include "elements/enemy.h"
#include "elements/hull.h"
#include "elements/hull_node.h"
#include "elements/level_geometry.h"
#include "elements/sensor.h"
#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "game/kelto_unit.h"
#include "game/level_snapshot.h"
#include "game/playstate.h"
#include "game/program.h"
#include "platform/input/scripted/scripted_input_device.h"
#include "platform/os/clock.h"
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
        std::fprintf(g_Track, "%u %.3f %.3f\n", unsigned(g_TrackedFrame), double(unit->body->position.x),
                     double(unit->body->position.y)) < 0) {
        std::fprintf(stderr, "KELTO_SIM_UNIT_TRACK: the track stops here\n");
        std::fclose(g_Track);
        g_Track = nullptr;
    }
}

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
        const CKeltoUnit* unit = g_Playstate ? g_Playstate->GetLocalUnit() : nullptr;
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
        // Keys fed now are read by the next poll.
        const int32_t poll = device->Frame() + 1;
        for (int32_t i = 0; i < 4; ++i) {
            if (want[i] == held[i])
                continue;
            held[i] = want[i];
            device->SetKey(uint8_t(kArrows[i]), want[i]);
            recording += std::to_string(poll) + " key " + std::to_string(kArrows[i]) + (want[i] ? " down\n" : " up\n");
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
    static constexpr int32_t kEndFrames = 60;     // passes of the level's end before the run stops

    struct Goal {
        Vec3 at;
        const CEnemy* element;  // compared, never read: a checkpoint that fired is deleted; null for a wall
        bool checkpoint;        // reached once it left the level
    };

    static ScriptedInputDevice* Device() {
        const auto* input = g_Engine ? dynamic_cast<const CInput*>(g_Engine->input) : nullptr;
        return input ? dynamic_cast<ScriptedInputDevice*>(input->device) : nullptr;
    }

    // The nearest wall block first, then the checkpoints from the nearest
    // along the way, then the exit.
    void Plan() {
        planned = true;
        const Vec3 start = g_Playstate->GetLocalUnit()->body->position;
        if (const CLevelGeometry* geometry = g_Playstate->levelGeometry) {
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
        std::stable_sort(along.begin(), along.end(), [&start](const Goal& a, const Goal& b) {
            return std::fabs(a.at.x - start.x) < std::fabs(b.at.x - start.x);
        });
        goals.insert(goals.end(), along.begin(), along.end());
        if (exit)
            goals.push_back({exit->graphic->position, exit, false});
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
            const Goal& goal = goals[next];
            const Vec3& at = unit.body->position;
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
        const Vec3& to = goals[next].at;
        want[0] = to.y - at.y > kDeadBand;
        want[1] = to.x - at.x > kDeadBand;
        want[2] = to.y - at.y < -kDeadBand;
        want[3] = to.x - at.x < -kDeadBand;
    }

    std::string path;
    std::string recording = "kelto-input 1\n";
    std::vector<Goal> goals;
    size_t next = 0;          // the goal steered to
    int32_t goalFrames = 0;   // frames spent on it
    bool planned = false;
    bool hasWall = false;     // the first goal is a wall
    bool held[4] = {};
    uint32_t lastFrame = 0xFFFFFFFFu;
    uint32_t passes = 0;      // main-loop passes of the run
    int32_t endFrames = 0;    // passes seen in the level's end phase
};

Pilot* g_Pilot = nullptr;

void AfterPass(uint32_t cycle, uint32_t pass) {
    WriteTrack(cycle, pass);
    WriteCameraTrack();
    if (g_Pilot)
        g_Pilot->Pass();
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
    ProgramHooks hooks;
    hooks.clock = &clock;
    g_Track = OpenTrack("KELTO_SIM_UNIT_TRACK");
    g_CameraTrack = OpenTrack("KELTO_SIM_CAMERA_TRACK");
    const std::string pilotPath = OsGetEnv("KELTO_SIM_PILOT");
    Pilot pilot(pilotPath);
    if (!pilotPath.empty() && pilotPath.size() <= kMaxTrackPath)
        g_Pilot = &pilot;
    hooks.afterPass = AfterPass;
    int code = ProgramMain(JoinProgramArguments(argc, argv).c_str(), &hooks);
    if (g_Track && std::fclose(g_Track) != 0)
        std::fprintf(stderr, "KELTO_SIM_UNIT_TRACK: a write failed\n");
    if (g_CameraTrack && std::fclose(g_CameraTrack) != 0)
        std::fprintf(stderr, "KELTO_SIM_CAMERA_TRACK: a write failed\n");
    if (g_Pilot && !g_Pilot->Write()) {
        std::fprintf(stderr, "KELTO_SIM_PILOT: cannot write %s\n", pilotPath.c_str());
        code = code != 0 ? code : 1;
    }
    g_Pilot = nullptr;
    return code;
}
