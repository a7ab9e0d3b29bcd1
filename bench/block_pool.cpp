// The game's block pool against the C heap, for the record sizes the game asks
// for (64 to 2,116 bytes). Three patterns:
//   Churn: 1,024 live records; each step frees one at a random slot and
//          allocates its replacement (particles, events and element records).
//   Burst: 1,024 records allocated, then freed in a shuffled order (a level
//          part built and torn down). The C heap is told to keep what it
//          has: left to itself, each burst's last frees give its top back to
//          the system and the next burst asks for it again, so its figure
//          was mostly the kernel's (a game's heap, in use for hours, does not
//          shrink and grow every level part).
//   Live:  the churn of 100-byte records with 256, 4,096 and 65,536 live: the
//          pool's cost must stay flat as the count grows.
// After the runs, each pool time is printed as a ratio of the heap time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <malloc.h>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/core/folders.h"
#include "bench/ratio_reporter.h"
#include "engine/core/memory_manager.h"

namespace {

constexpr int kLive = 1024;
const std::vector<size_t> kSizes = {64, 100, 256, 512, 1024, 2116};
constexpr size_t kMixed = 0;   // size argument meaning "a size from kSizes per record"

CMemoryManager* g_pool = nullptr;

// Fixed, shuffled slot and size choices, the same for both allocators.
struct Script {
    std::vector<int> slots;        // churn: slot to replace at each step
    std::vector<int> freeOrder;    // burst: order of frees
    std::vector<size_t> sizes;     // per step / per record
};

const Script& GetScript(size_t size) {
    static std::map<size_t, Script> scripts;
    Script& s = scripts[size];
    if (s.slots.empty()) {
        std::mt19937 engine(1234);
        for (int i = 0; i < 65536; ++i) {
            s.slots.push_back(int(engine() % kLive));
            s.sizes.push_back(size == kMixed ? kSizes[engine() % kSizes.size()] : size);
        }
        for (int i = 0; i < kLive; ++i)
            s.freeOrder.push_back(i);
        std::shuffle(s.freeOrder.begin(), s.freeOrder.end(), engine);
    }
    return s;
}

struct PoolAlloc {
    static void* Alloc(size_t bytes) { return g_pool->Alloc(bytes); }
    static void Free(void* p) { g_pool->Free(p); }
};

struct HeapAlloc {
    static void* Alloc(size_t bytes) { return std::malloc(bytes); }
    static void Free(void* p) { std::free(p); }
};

template <typename A>
void Churn(benchmark::State& state) {
    const Script& script = GetScript(size_t(state.range(0)));
    std::vector<void*> live(kLive);
    for (int i = 0; i < kLive; ++i)
        live[size_t(i)] = A::Alloc(script.sizes[size_t(i)]);
    size_t step = 0;
    for (auto _ : state) {
        const size_t k = step++ & 65535;
        const int slot = script.slots[k];
        A::Free(live[size_t(slot)]);
        live[size_t(slot)] = A::Alloc(script.sizes[k]);
        benchmark::DoNotOptimize(live[size_t(slot)]);
    }
    for (void* p : live)
        A::Free(p);
    state.SetItemsProcessed(state.iterations());
}

template <typename A>
void Burst(benchmark::State& state) {
    const Script& script = GetScript(size_t(state.range(0)));
    std::vector<void*> live(kLive);
    for (auto _ : state) {
        for (int i = 0; i < kLive; ++i)
            live[size_t(i)] = A::Alloc(script.sizes[size_t(i)]);
        benchmark::DoNotOptimize(live.data());
        for (int i : script.freeOrder)
            A::Free(live[size_t(i)]);
    }
    state.SetItemsProcessed(state.iterations() * kLive);
}

void SizeArgs(benchmark::internal::Benchmark* b) {
    for (size_t size : kSizes)
        b->Arg(int64_t(size));
    b->Arg(int64_t(kMixed));
}

// Churn of 100-byte records with state.range(0) of them live.
template <typename A>
void Live(benchmark::State& state) {
    const size_t live = size_t(state.range(0));
    std::mt19937 engine(99);
    std::vector<uint32_t> slots(65536);
    for (uint32_t& slot : slots)
        slot = uint32_t(engine() % live);
    std::vector<void*> records(live);
    for (void*& record : records)
        record = A::Alloc(100);
    size_t step = 0;
    for (auto _ : state) {
        const uint32_t slot = slots[step++ & 65535];
        A::Free(records[slot]);
        records[slot] = A::Alloc(100);
        benchmark::DoNotOptimize(records[slot]);
    }
    for (void* record : records)
        A::Free(record);
    state.SetItemsProcessed(state.iterations());
}

constexpr int64_t kLiveCounts[] = {256, 4096, 65536};

void LiveArgs(benchmark::internal::Benchmark* b) {
    for (int64_t count : kLiveCounts)
        b->Arg(count);
}

BENCHMARK_TEMPLATE(Live, PoolAlloc)->Apply(LiveArgs);
BENCHMARK_TEMPLATE(Live, HeapAlloc)->Apply(LiveArgs);
BENCHMARK_TEMPLATE(Churn, PoolAlloc)->Apply(SizeArgs);
BENCHMARK_TEMPLATE(Churn, HeapAlloc)->Apply(SizeArgs);
BENCHMARK_TEMPLATE(Burst, PoolAlloc)->Apply(SizeArgs);
BENCHMARK_TEMPLATE(Burst, HeapAlloc)->Apply(SizeArgs);

void PrintRatios(const RatioReporter& reporter) {
    std::printf("\npool time / malloc time (below 1: the pool is faster)\n");
    for (int64_t count : kLiveCounts) {
        const std::string arg = std::to_string(count);
        double ratio = 0.0;
        if (reporter.Ratio("Live<PoolAlloc>/" + arg, "Live<HeapAlloc>/" + arg, ratio))
            std::printf("  Live   %6s records: %.2f\n", arg.c_str(), ratio);
        double growth = 0.0;
        if (count == kLiveCounts[0])
            continue;
        if (reporter.Ratio("Live<PoolAlloc>/" + arg, "Live<PoolAlloc>/" + std::to_string(kLiveCounts[0]), growth))
            std::printf("         pool at %s live / at %lld live: %.2f (1.00 is flat)\n", arg.c_str(),
                        static_cast<long long>(kLiveCounts[0]), growth);
    }

    for (const char* pattern : {"Churn", "Burst"}) {
        for (size_t size : kSizes) {
            const std::string arg = std::to_string(size);
            double ratio = 0.0;
            if (reporter.Ratio(std::string(pattern) + "<PoolAlloc>/" + arg, std::string(pattern) + "<HeapAlloc>/" + arg,
                               ratio))
                std::printf("  %-6s %6s bytes: %.2f\n", pattern, arg.c_str(), ratio);
        }
        double ratio = 0.0;
        if (reporter.Ratio(std::string(pattern) + "<PoolAlloc>/0", std::string(pattern) + "<HeapAlloc>/0", ratio))
            std::printf("  %-6s %6s bytes: %.2f\n", pattern, "mixed", ratio);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // An exhausted pool logs; keep that line out of the working folder.
    const std::string temp = std::filesystem::temp_directory_path().string();
    SetEngineFolders(temp, temp);
    // The heap keeps its top, so the burst times malloc's lists, not the
    // system calls of a shrinking heap.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    CMemoryManager pool(64);
    g_pool = &pool;
    return RunBenchmarksWithRatios(argc, argv, PrintRatios);
}
