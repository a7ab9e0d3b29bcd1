// Memory of a long headless run: the engine with its real renderer on the
// null graphics back-end draws 200 objects a frame, on a clock that never
// waits, for 100,000 frames. Prints the resident and peak memory at 1,000 and
// at 100,000 frames (flat: nothing grows per frame), then, as the reference,
// the same run with the null device's test records kept. Writes only into a
// temporary folder that it deletes.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_size.h"
#include "bench/bench_home.h"
#include "engine/render/graphic_object.h"
#include "engine/render/render_mesh.h"
#include "platform/gfx/null/null_device.h"
#include "platform/os/clock.h"

namespace {

constexpr int kObjects = 200;

// A "VmHWM" (peak) or "VmRSS" (resident) line of /proc/self/status, in MB.
double StatusMegabytes(const char* key) {
    double kilobytes = 0;
    if (FILE* file = std::fopen("/proc/self/status", "r")) {
        char line[256];
        const size_t length = std::strlen(key);
        while (std::fgets(line, sizeof line, file)) {
            if (std::strncmp(line, key, length) == 0 && line[length] == ':')
                kilobytes = std::atof(line + length + 1);
        }
        std::fclose(file);
    }
    return kilobytes / 1024.0;
}

// Runs frames up to each mark and prints the figures there.
void Run(const char* name, const std::vector<int>& marks) {
    OsManualClock clock;
    CEngine engine(clock);
    if (!StartBenchEngine(engine, name))
        return;
    CRenderMesh* mesh = new CRenderMesh(static_cast<const char*>(nullptr));
    std::vector<CGraphicObject*> objects;
    for (int i = 0; i < kObjects; i++) {
        CGraphicObject* object = new CGraphicObject(mesh);
        object->position = {float(i % 20) * 20.0f - 200.0f, float(i / 20) * 20.0f - 100.0f, 100.0f};
        objects.push_back(object);
    }
    std::printf("%s\n", name);
    int frame = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int mark : marks) {
        for (; frame < mark; frame++)
            EngineFrame();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("  %7d frames: resident %7.1f MB, peak %7.1f MB, %.1f us a frame\n", frame, StatusMegabytes("VmRSS"),
                    StatusMegabytes("VmHWM"), seconds * 1e6 / frame);
    }
    for (CGraphicObject* object : objects)
        delete object;
    delete mesh;
    StopBenchEngine();
}

}  // namespace

int main() {
    BenchHome home;

    GfxNullResetConfig();
    Run("headless run (records off, as the program runs)", {BenchSize(1000, 10), BenchSize(100000, 100)});
    GfxNullConfig().keepRecords = true;
    Run("reference: the null device's test records kept", {BenchSize(1000, 10), BenchSize(100000, 100)});
    GfxNullResetConfig();

    return 0;
}
