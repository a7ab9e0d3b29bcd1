#pragma once
// Counts the heap allocations of the benchmark program whose main file
// includes this header (once per program): it replaces the global operator
// new, so that a benchmark can show that a per-frame path allocates nothing.
// Only the counting thread's own allocations count: the program's other
// threads (music loading, input watching) allocate at their own pace, which
// made the figure of a frame differ from run to run.
#include <cstddef>
#include <cstdlib>
#include <new>

inline thread_local long g_allocations = 0;

// Out of line: inlined, the compiler sees free() meet a pointer of new and
// warns in optimised builds.
[[gnu::noinline]] void* operator new(std::size_t size) {
    ++g_allocations;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
// Every other form too: one left to the library would hand its block to the
// free() above (the sanitizer stops on that mismatch) and go uncounted.
[[gnu::noinline]] void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    ++g_allocations;
    return std::malloc(size ? size : 1);
}
[[gnu::noinline]] void* operator new[](std::size_t size) { return operator new(size); }
[[gnu::noinline]] void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
[[gnu::noinline]] void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
