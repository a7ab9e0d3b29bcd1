/*
 * Answers questions about the display and the GL driver, and creates GL devices on SDL windows.
 * Modes are read from SDL's display 0 on each request, whereas driver limits come from one probe
 * whose result is kept in the system object. CreateDevice finds the SDL window behind an engine
 * window and hands over to CreateOn, which programs with a bare SDL window reach through
 * GfxCreateGlDeviceOnWindow. The video system must have started before a system is made, and the
 * system's destructor shuts it down.
 */
#include "platform/gfx/gl/gl_system.h"

#include <algorithm>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <epoxy/gl.h>
#include <link.h>

#include "platform/gfx/gl/gl_device.h"
#include "platform/gfx/gl/gl_window.h"
#include "platform/window/window.h"

namespace {

// Keeps the GL driver's libraries (and the compiler library a software
// driver uses) loaded for the rest of the process. Closing the display would
// unload them, and an engine restart (the video options) would load them
// again: such a library does not always survive being loaded twice in one
// process, and blocks it handed out would dangle meanwhile.
void KeepDriverLoaded() {
    // Visits each library loaded in the process; the callback's 0 asks for the next one, and
    // another value would end the walk.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            const std::string name = info->dlpi_name ? info->dlpi_name : "";
            // RTLD_NOLOAD finds a library only if it is already loaded, and RTLD_NODELETE then
            // pins it. The handle can be dropped because the pin does not depend on it.
            if (name.find("_dri.so") != std::string::npos || name.find("libgallium") != std::string::npos ||
                name.find("libLLVM") != std::string::npos)
                dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

// The limit is 24 because SDL counts 24 bits for a 32-bit pixel whose last byte is unused. A
// 16-bit or 15-bit mode becomes R5G6B5.
GfxFormat FormatOf(uint32_t sdlFormat) {
    return SDL_BITSPERPIXEL(sdlFormat) >= 24 ? GfxFormat::X8R8G8B8 : GfxFormat::R5G6B5;
}

class GfxGlSystem final : public GfxSystem {
public:
    // The pinning has to come first: once video has shut down, the libraries may be gone and
    // RTLD_NOLOAD would find nothing.
    ~GfxGlSystem() override {
        KeepDriverLoaded();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    GfxResult GetDesktopMode(GfxDisplayMode& mode) override {
        SDL_DisplayMode desktop;
        if (SDL_GetDesktopDisplayMode(0, &desktop) != 0)
            return GfxResult::Failed;
        mode.width = uint32_t(desktop.w);
        mode.height = uint32_t(desktop.h);
        // The clamp comes before the cast, as -1 would turn into 4294967295.
        mode.refreshRate = GfxReportedRefreshRate(uint32_t(std::max(desktop.refresh_rate, 0)));
        mode.format = FormatOf(desktop.format);
        return GfxResult::Ok;
    }

    // The list is built anew here and in EnumMode, so an index belongs to one format and to the
    // displays as they are now.
    uint32_t GetModeCount(GfxFormat format) override { return uint32_t(Modes(format).size()); }

    GfxResult EnumMode(GfxFormat format, uint32_t index, GfxDisplayMode& mode) override {
        const std::vector<GfxDisplayMode> modes = Modes(format);
        if (index >= modes.size())
            return GfxResult::InvalidCall;
        mode = modes[index];
        return GfxResult::Ok;
    }

    GfxResult GetCaps(GfxCaps& caps) override {
        const GlAdapterInfo& info = Adapter();
        if (!info.ok)
            return GfxResult::NotAvailable;
        // GLSL 3.30 can do all that shader model 3 can.
        caps.pixelShaderVersion = GfxShaderVersion(3, 0);
        caps.maxTextureWidth = info.maxTextureSize;
        caps.maxTextureHeight = info.maxTextureSize;
        caps.maxActiveLights = kGfxMaxLights;
        caps.maxAnisotropy = info.maxAnisotropy;
        return GfxResult::Ok;
    }

    bool CheckMultiSample(GfxFormat, bool, uint32_t samples) override {
        // Up to one sample means no multisampling, which is answered without running the probe.
        return samples <= 1 || (Adapter().ok && samples <= Adapter().maxSamples);
    }

    GfxResult CreateDevice(OsWindow* window, uint32_t, const GfxPresentParams& params, GfxDevice** device) override {
        *device = nullptr;
        // The window named in the parameters takes precedence over the one passed in.
        SDL_Window* native = GlNativeWindow(params.deviceWindow ? params.deviceWindow : window);
        if (!native)
            return GfxResult::NotAvailable;
        // The caller's parameters stay untouched; the copy is what receives the fallback window.
        GfxPresentParams used = params;
        if (!used.deviceWindow)
            used.deviceWindow = window;
        return CreateOn(native, used, device);
    }

    // On success the caller owns the device; on failure the pointer is null and nothing is left
    // behind.
    GfxResult CreateOn(SDL_Window* window, const GfxPresentParams& params, GfxDevice** device) {
        *device = nullptr;
        if (!window || !Adapter().ok)
            return GfxResult::NotAvailable;
        auto* made = new GfxGlDevice(Adapter(), params);
        std::string error;
        // The constructor cannot report failure, so the GL work that may fail has its own step,
        // with the reason in error.
        if (!made->Initialise(window, error)) {
            SDL_Log("OpenGL device: %s", error.c_str());
            delete made;
            return GfxResult::NotAvailable;
        }
        *device = made;
        return GfxResult::Ok;
    }

private:
    std::vector<GfxDisplayMode> Modes(GfxFormat format) {
        std::vector<GfxDisplayMode> modes;
        const int count = SDL_GetNumDisplayModes(0);
        for (int i = 0; i < count; i++) {
            SDL_DisplayMode m;
            // Skipped modes shift the numbering. If SDL's modes 0 and 2 have 24 bits and mode 1
            // has 16, index 1 of X8R8G8B8 is SDL's mode 2.
            if (SDL_GetDisplayMode(0, i, &m) != 0 || FormatOf(m.format) != format)
                continue;
            modes.push_back({uint32_t(m.w), uint32_t(m.h), GfxReportedRefreshRate(uint32_t(std::max(m.refresh_rate, 0))),
                             format});
        }
        return modes;
    }

    // Reads what the driver offers from a hidden window's context, once.
    const GlAdapterInfo& Adapter() {
        if (probed)
            return info;
        // Set before the attempt, so a failed probe is not repeated and info.ok keeps its initial
        // value.
        probed = true;
        // Creating a context makes it current, so the caller's window and context are remembered
        // and restored at the end.
        SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
        SDL_GLContext previousContext = SDL_GL_GetCurrentContext();
        SDL_Window* window = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!window)
            return info;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GLContext context = SDL_GL_CreateContext(window);
        if (context) {
            GLint value = 0;
            glGetIntegerv(GL_MAX_TEXTURE_SIZE, &value);
            info.maxTextureSize = uint32_t(std::max(value, 0));
            value = 0;
            glGetIntegerv(GL_MAX_SAMPLES, &value);
            info.maxSamples = uint32_t(std::max(value, 0));
            // Both extensions use the same enum value, so one query serves either.
            if (epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") ||
                epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic")) {
                GLfloat most = 1.0f;
                glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &most);
                info.maxAnisotropy = uint32_t(std::max(most, 1.0f));
            }
            // epoxy reports the version as ten times major plus minor, so 33 is OpenGL 3.3. It
            // reads the current context and must run before that is released.
            info.ok = epoxy_gl_version() >= 33 && info.maxTextureSize > 0;
            SDL_GL_MakeCurrent(window, nullptr);
            SDL_GL_DeleteContext(context);
        }
        SDL_DestroyWindow(window);
        if (previousContext)
            SDL_GL_MakeCurrent(previousWindow, previousContext);
        return info;
    }

    bool probed = false;
    GlAdapterInfo info;
};

}  // namespace

GfxSystem* GfxCreateGlSystem() {
    // The windows it draws into live on the display server it starts on.
    if (!OsStartVideo())
        return nullptr;
    return new GfxGlSystem;
}

GfxResult GfxCreateGlDeviceOnWindow(GfxSystem* system, SDL_Window* window, const GfxPresentParams& params,
                                    GfxDevice** device) {
    *device = nullptr;
    // The cast gives null for a null system and for one of another back-end.
    auto* gl = dynamic_cast<GfxGlSystem*>(system);
    if (!gl)
        return GfxResult::InvalidCall;
    return gl->CreateOn(window, params, device);
}
