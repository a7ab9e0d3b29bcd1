#pragma once
// Counts the heap blocks the calling thread takes while a probe is open, by
// the address sanitizer's malloc hook (every new and malloc passes it). A
// build without the sanitizer has no hook: Available() is false there, and a
// test skips rather than pass on a count it cannot take.
#include <cstddef>

extern "C" [[gnu::weak]] int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, size_t),
                                                                       void (*freeHook)(const volatile void*));

class AllocationProbe {
public:
    AllocationProbe() {
        Install();
        Counter() = 0;
        Open() = true;
    }
    ~AllocationProbe() { Open() = false; }
    AllocationProbe(const AllocationProbe&) = delete;
    AllocationProbe& operator=(const AllocationProbe&) = delete;

    static bool Available() { return Install(); }
    long Count() const { return Counter(); }
    void Reset() { Counter() = 0; }

private:
    static long& Counter() {
        static thread_local long count = 0;
        return count;
    }
    static bool& Open() {
        static thread_local bool open = false;
        return open;
    }
    static void OnMalloc(const volatile void*, size_t) {
        if (Open())
            ++Counter();
    }
    static void OnFree(const volatile void*) {}
    // Once per process: the sanitizer keeps a hook for good.
    static bool Install() {
        static const bool installed =
            __sanitizer_install_malloc_and_free_hooks && __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
        return installed;
    }
};
