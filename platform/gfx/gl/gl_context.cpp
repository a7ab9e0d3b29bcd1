/*
 * Passes one OpenGL context between threads, with owner under the mutex saying who holds it.
 * Create leaves the context with the calling thread, Release clears owner and wakes the waiters,
 * and Acquire waits for that before making the context current. Destroy expects that no other
 * thread still holds it.
 */
#include "platform/gfx/gl/gl_context.h"

#include <chrono>
#include <string>

namespace {

constexpr auto kAcquireTimeout = std::chrono::seconds(2);

// SDL keeps the current context in thread-local storage that it frees only for
// threads it started; threads of ours hand theirs back when they end.
struct SdlThreadStorageCleanup {
    ~SdlThreadStorageCleanup() { SDL_TLSCleanup(); }
};

}  // namespace

bool GlContext::Create(SDL_Window* sdlWindow, std::string& error) {
    window = sdlWindow;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    context = SDL_GL_CreateContext(window);
    if (!context) {
        error = SDL_GetError();
        window = nullptr;
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex);
    // SDL_GL_CreateContext has already made the context current here, so the creating thread
    // starts as its owner and must call Release before another thread can acquire it.
    owner = creator = std::this_thread::get_id();
    return true;
}

void GlContext::Destroy() {
    if (!context)
        return;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (owner == std::this_thread::get_id())
            SDL_GL_MakeCurrent(window, nullptr);
        owner = std::thread::id();
    }
    SDL_GL_DeleteContext(context);
    context = nullptr;
    window = nullptr;
}

bool GlContext::Acquire() {
    std::unique_lock<std::mutex> lock(mutex);
    if (!context)
        return false;
    const std::thread::id self = std::this_thread::get_id();
    if (owner == self)
        return true;
    if (!released.wait_for(lock, kAcquireTimeout, [this] { return owner == std::thread::id(); }))
        return false;
    // owner is set only after this succeeds, so a failure leaves the context free for another
    // attempt.
    if (SDL_GL_MakeCurrent(window, context) != 0)
        return false;
    if (self != creator) {
        // Built once per thread, on its first successful Acquire, and destroyed when that thread
        // ends.
        static thread_local SdlThreadStorageCleanup cleanup;
        (void)cleanup;
    }
    owner = self;
    return true;
}

void GlContext::Release() {
    std::lock_guard<std::mutex> lock(mutex);
    if (!context || owner != std::this_thread::get_id())
        return;
    SDL_GL_MakeCurrent(window, nullptr);
    owner = std::thread::id();
    released.notify_all();
}

bool GlContext::HeldByThisThread() {
    std::lock_guard<std::mutex> lock(mutex);
    return context && owner == std::this_thread::get_id();
}
