// The sequence browser's list rebuilt from disk, as each entry into the
// browser does, in the real program's main menu (headless, manual clock):
// with 100 of the user's own sequences in modding mode (each "Sequence.seq"
// read), and with 100 installed Workshop packages in single-player mode (each
// container opened and its "Sequence.seq" extracted), in milliseconds per
// rebuild and microseconds per sequence; the cost per sequence should stay
// flat from 25 to 100 sequences.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/thread_clock.h"
#include "bench/bench_home.h"
#include "bench/bench_size.h"
#include "engine/core/byte_writer.h"
#include "engine/core/container.h"
#include "files/folder_tree.h"
#include "files/level_collection.h"
#include "game/game.h"
#include "menus/main_menu.h"
#include "online/net_interface.h"
#include "platform/os/clock.h"
#include "platform/os/files.h"
#include "platform/store/offline/offline_store.h"

namespace {

using Clock = ThreadClock;

const int32_t kRebuilds = BenchSize(20, 1);
// Must be in ascending order, because Measure adds own sequences to those of the smaller count and
// never removes any.
const int32_t kCounts[] = {BenchSize(25, 4), BenchSize(100, 16)};
constexpr int32_t kLevelsPerSequence = 10;
constexpr uint64_t kUser = 1;
constexpr uint64_t kFirstItem = 5000;

// The listed counts are printed beside the times, so a rebuild that found fewer sequences than
// were written shows up.
struct Figure {
    int32_t count;
    double moddingMs;
    double workshopMs;
    int32_t moddingListed;
    int32_t workshopListed;
};
std::vector<Figure> g_figures;
bool g_measured = false;

// Serialises a collection built in memory. The identity, when there is one, follows the sequence
// blocks as a tag and a counted text.
std::string SequenceBytes(const std::string& identity) {
    CLevelCollection sequence("x");
    for (int32_t level = 0; level < kLevelsPerSequence; ++level)
        sequence.AddLevel(("Level " + std::to_string(level)).c_str(), -1, 0);
    ByteWriter writer;
    sequence.WriteSequenceBlocks(writer);
    if (!identity.empty()) {
        writer.WriteU32(kSequenceTagIdentity);
        writer.WriteCountedText(identity);
    }
    return std::string(writer.GetBytes().begin(), writer.GetBytes().end());
}

// The stream is a temporary, so the file is flushed and closed when the statement ends and can be
// read straight away. An existing file is replaced.
void WriteFile(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Returns the mean of kRebuilds rebuilds: 40 ms over 20 of them gives 2.0. The caller must have
// chosen the mode and written the files first.
double TimeRebuilds(CMainMenu& menu) {
    const auto start = Clock::now();
    for (int32_t i = 0; i < kRebuilds; ++i)
        menu.RebuildSequenceList();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / kRebuilds;
}

// Handed to RunBenchProgram; it returns at once until the game and its menu exist and pass 5 is
// reached. g_measured is set before the work so that it happens once, and main reads it to learn
// whether it happened at all. For each count it times modding mode first, then single-player mode
// with a temporary online object.
void Measure(uint32_t, uint32_t pass) {
    if (g_measured || !g_MainMenu || !g_Game || pass < 5)
        return;
    g_measured = true;
    CMainMenu& menu = *g_MainMenu;
    const std::string scratch = g_Game->container ? GameRuntimeFolder(1) : std::string();
    // Goes up two path steps, and a trailing separator uses up one of them: "/a/b/mods/" gives
    // "/a/b/bench-workshop", while "/a/b/mods" gives "/a/bench-workshop".
    const std::string workshopRoot = std::filesystem::path(ModdingFolder()).parent_path().parent_path().string() +
                                     "/bench-workshop";
    // Carries over between counts: with 25 and then 100, the second round writes only numbers 25
    // to 99.
    int32_t written = 0;
    for (int32_t count : kCounts) {
        Figure figure{count, 0.0, 0.0, 0, 0};
        // The user's own sequences.
        for (; written < count; ++written)
            WriteFile(SequenceFilePath("Own " + std::to_string(written)), SequenceBytes(""));
        menu.SetModdingMode(1);
        figure.moddingMs = TimeRebuilds(menu);
        figure.moddingListed = menu.activeList->GetCount();

        // Installed Workshop packages, through an online object of their own.
        OfflineStoreWorld world;
        // Created anew for each count. The online object points to the store and the clock, so it
        // is declared after them and destroyed before them.
        OfflineStore store{world, kUser, "bench"};
        OsManualClock clock;
        CNetInterface net{&store, &clock, false};
        for (int32_t i = 0; i < count; ++i) {
            const uint64_t item = kFirstItem + uint64_t(i);
            const std::string folder = workshopRoot + "/" + std::to_string(item);
            const std::string source = workshopRoot + "/source";
            // All items share this source file, so it is rewritten before each one is packed. Item
            // 5003 gets the identity "15003", a joined text and not a sum.
            WriteFile(source + "/Sequence.seq", SequenceBytes("1" + std::to_string(item)));
            std::filesystem::create_directories(folder);
            CContainer writer(workshopRoot);
            writer.AddFile(source + "/", "Sequence.seq");
            writer.WriteContainer(folder + "/Item " + std::to_string(i) + ".rcf");
            world.SetItemState(kUser, item, kStoreItemSubscribed | kStoreItemInstalled, folder);
        }
        net.StartupNetwork(false);
        CNetInterface* real = g_NetInterface;
        // Puts the bench's online object in place for the single-player rebuilds. The real one
        // must be back before this round ends, because net is destroyed there and the global would
        // be left dangling.
        g_NetInterface = &net;
        menu.SetModdingMode(0);
        figure.workshopMs = TimeRebuilds(menu);
        figure.workshopListed = menu.activeList->GetCount();
        // The list is emptied and the selection dropped while net is still the global object, so
        // the menu carries neither into the next round.
        menu.ClearSequenceList();
        menu.selectedSequence = nullptr;
        g_NetInterface = real;
        g_figures.push_back(figure);
    }
    // Ends the program once both counts are measured, without waiting for the frame limit set in
    // main.
    g_Engine->quit = 1;
}

}  // namespace

int main() {
    {
        BenchHome home;
        ScopedEnv profile("KELTO_STORE_PROFILE", "bench");
        ScopedEnv lobby("KELTO_LOBBY_START", "0");
        // A limit for the case where Measure never gets past its checks; the program then ends
        // with g_measured still false, and main reports it.
        ScopedEnv quitAfter("KELTO_QUIT_AFTER_FRAMES", "2000");
        if (RunBenchProgram(Measure) != 0 || !g_measured) {
            std::printf("sequence list: the main menu did not run\n");
            return 1;
        }
    }
    for (const Figure& f : g_figures) {
        std::printf("%3d own sequences, modding mode: %.2f ms per rebuild, %.1f us per sequence (%d listed)\n", f.count,
                    f.moddingMs, 1000.0 * f.moddingMs / f.count, f.moddingListed);
        std::printf("%3d installed Workshop packages: %.2f ms per rebuild, %.1f us per package (%d listed)\n", f.count,
                    f.workshopMs, 1000.0 * f.workshopMs / f.count, f.workshopListed);
    }
    // The first count's times are divisors below, so a time of zero skips the comparison.
    if (g_figures.size() == 2 && g_figures[0].moddingMs > 0.0 && g_figures[0].workshopMs > 0.0) {
        const Figure& a = g_figures[0];
        const Figure& b = g_figures[1];
        // Divides the larger count's cost per sequence by the smaller's: 2.5 ms for 25 and 12 ms
        // for 100 are 0.10 and 0.12 ms each, which prints 1.20.
        std::printf("cost per sequence, %d against %d: modding %.2f, Workshop %.2f (1.0 is flat)\n", b.count, a.count,
                    (b.moddingMs / b.count) / (a.moddingMs / a.count), (b.workshopMs / b.count) / (a.workshopMs / a.count));
    }
    return 0;
}
