#include "platform/input/input_device.h"
#include "platform/input/scripted/scripted_input_device.h"
#include "platform/input/sdl/sdl_input_device.h"
#include "platform/os/system.h"

std::unique_ptr<IInputDevice> CreateInputDevice(std::string& error) {
    error.clear();
    // A recorded session plays in a window too, so that what only a display does is walked as well.
    const std::string path = OsGetEnv("KELTO_INPUT_SCRIPT");
    if (!OsIsHeadless() && path.empty())
        return std::make_unique<SdlInputDevice>();
    auto device = std::make_unique<ScriptedInputDevice>();
    if (!path.empty() && !device->LoadScriptFile(path, error))
        return nullptr;
    return device;
}
