#pragma once
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include <SDL.h>

// The device's OpenGL context and which thread holds it. A GL context is
// current on one thread at a time, while the engine draws on the main thread
// or the loading thread and presents on its present thread. So a thread takes
// the context when it first needs it and gives it back at the end of its
// drawing (EndScene) or of a single operation (present, effect compilation);
// a thread that finds it taken waits until it is given back.
class GlContext {
public:
    GlContext() = default;
    GlContext(const GlContext&) = delete;
    GlContext& operator=(const GlContext&) = delete;

    // Creates the context on the window and makes it current on this thread;
    // false with SDL's reason when the window or driver cannot give OpenGL 3.3 core.
    bool Create(SDL_Window* window, std::string& error);
    // Deletes the context (current on this thread or on none).
    void Destroy();

    // Makes the context current on this thread, waiting up to two seconds for
    // another thread to give it back; false when it could not be had.
    bool Acquire();
    // Gives the context back when this thread holds it.
    void Release();
    bool HeldByThisThread();

    SDL_Window* Window() const { return window; }

private:
    SDL_Window* window = nullptr;    // not owned
    SDL_GLContext context = nullptr; // owned
    std::mutex mutex;
    std::condition_variable released;
    std::thread::id owner;           // default id = held by no thread
    std::thread::id creator;         // the thread that made the context
};

// Holds the context for one operation and gives it back afterwards unless the
// thread held it already (then it keeps it, e.g. between Clear and EndScene).
class GlContextScope {
public:
    explicit GlContextScope(GlContext& context)
        : context(context), heldBefore(context.HeldByThisThread()), acquired(context.Acquire()) {}
    ~GlContextScope() {
        if (acquired && !heldBefore)
            context.Release();
    }
    GlContextScope(const GlContextScope&) = delete;
    GlContextScope& operator=(const GlContextScope&) = delete;
    bool Ok() const { return acquired; }

private:
    GlContext& context;
    bool heldBefore;
    bool acquired;
};
