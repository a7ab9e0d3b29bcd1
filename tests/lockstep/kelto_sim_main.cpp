// The game program on a clock that moves only as its frames ask: every frame
// of the real program runs, in the same order and with the same input, but
// no frame waits for its time slot. Lockstep runs compare two of these
// processes frame by frame without spending real time on the pacing.
//
// KELTO_SIM_UNIT_TRACK=PATH writes "<frame> <x> <y>" of the local unit after
// every frame of play that ran (the unit's position once physics stepped), so
// that a test can tell the recorded input really steered it.
#include <cstdio>
#include <string>

#include "game/kelto_unit.h"
#include "game/playstate.h"
#include "game/program.h"
#include "platform/os/clock.h"
#include "platform/os/system.h"

namespace {

constexpr size_t kMaxTrackPath = 4096;
constexpr long kMaxTrackBytes = 64L << 20;

std::FILE* g_Track = nullptr;
uint32_t g_TrackedFrame = 0;  // the play state's frame number last written; 0 none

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

std::FILE* OpenTrack() {
    const std::string path = OsGetEnv("KELTO_SIM_UNIT_TRACK");
    if (path.empty())
        return nullptr;
    std::FILE* file = path.size() <= kMaxTrackPath ? std::fopen(path.c_str(), "wb") : nullptr;
    if (!file)
        std::fprintf(stderr, "KELTO_SIM_UNIT_TRACK: cannot write %s\n", path.c_str());
    return file;
}

}  // namespace

int main(int argc, char** argv) {
    // The data files sit beside the executable, as for the game itself.
    OsSetWorkingFolder(OsExecutableFolder());
    OsManualClock clock;
    ProgramHooks hooks;
    hooks.clock = &clock;
    g_Track = OpenTrack();
    if (g_Track)
        hooks.afterPass = WriteTrack;
    const int code = ProgramMain(JoinProgramArguments(argc, argv).c_str(), &hooks);
    if (g_Track && std::fclose(g_Track) != 0)
        std::fprintf(stderr, "KELTO_SIM_UNIT_TRACK: a write failed\n");
    return code;
}
