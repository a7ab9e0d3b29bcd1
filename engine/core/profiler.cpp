/*
 * Publishes each new profiler in g_Profiler and maps section numbers to fixed names.
 */
#include "engine/core/profiler.h"

#include "engine/core/ptr_array.h"

CProfiler* g_Profiler = nullptr;

namespace {

constexpr const char* kSectionNames[kProfileSectionCount] = {"RLoop", "RWait", "PreGS", "PostGS", "Scripts", "Game"};

}  // namespace

CProfiler::CProfiler() : records(new NX_CPtrArray(16)) { g_Profiler = this; }

CProfiler::~CProfiler() {
    delete records;
    // A later profiler may have taken the global over; it must not be cleared then.
    if (g_Profiler == this)
        g_Profiler = nullptr;
}

const char* CProfiler::GetSectionName(int32_t section) {
    return section >= 0 && section < kProfileSectionCount ? kSectionNames[section] : "";
}
