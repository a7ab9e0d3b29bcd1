#pragma once
// Counts the heap allocations of the whole benchmark program whose main file
// includes this header (once per program), every thread's, made by new or by
// the C library's malloc family alike, so that a benchmark can show that a
// per-frame path allocates nothing. Every thread counts: a thread the timed
// frames wake (the present hand-off, music loading) allocates for them.
// With a sanitizer, which owns malloc, its hook sees every block; without
// one, the program replaces malloc and its kin (as the C library allows) and
// hands them to the library's own, which new reaches too.
#include <atomic>
#include <cstddef>

inline std::atomic<long> g_allocationCount{0};

// The heap blocks the program has taken so far.
inline long Allocations() { return g_allocationCount.load(std::memory_order_relaxed); }

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define KELTO_BENCH_SANITIZED_HEAP 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KELTO_BENCH_SANITIZED_HEAP 1
#endif

#ifdef KELTO_BENCH_SANITIZED_HEAP

extern "C" [[gnu::weak]] int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, size_t),
                                                                       void (*freeHook)(const volatile void*));

inline void CountSanitizedBlock(const volatile void*, size_t) {
    g_allocationCount.fetch_add(1, std::memory_order_relaxed);
}
inline void IgnoreSanitizedFree(const volatile void*) {}
// Before main: the hook counts from the program's first block on.
inline const int g_allocationHook = __sanitizer_install_malloc_and_free_hooks
                                        ? __sanitizer_install_malloc_and_free_hooks(CountSanitizedBlock,
                                                                                    IgnoreSanitizedFree)
                                        : 0;

#else

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void* __libc_valloc(size_t size);
void* __libc_pvalloc(size_t size);
void __libc_free(void* block);

// A realloc counts as one block taken: it may move.
void* malloc(size_t size) noexcept {
    g_allocationCount.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) noexcept {
    g_allocationCount.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
void* realloc(void* block, size_t size) noexcept {
    g_allocationCount.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(block, size);
}
void* memalign(size_t alignment, size_t size) noexcept {
    g_allocationCount.fetch_add(1, std::memory_order_relaxed);
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) noexcept { return memalign(alignment, size); }
int posix_memalign(void** out, size_t alignment, size_t size) noexcept {
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0)
        return 22;  // EINVAL
    void* block = memalign(alignment, size);
    if (!block)
        return 12;  // ENOMEM
    *out = block;
    return 0;
}
void* valloc(size_t size) noexcept {
    g_allocationCount.fetch_add(1, std::memory_order_relaxed);
    return __libc_valloc(size);
}
void* pvalloc(size_t size) noexcept {
    g_allocationCount.fetch_add(1, std::memory_order_relaxed);
    return __libc_pvalloc(size);
}
void free(void* block) noexcept { __libc_free(block); }
}

#endif
