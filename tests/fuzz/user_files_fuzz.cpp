// Reads arbitrary bytes as the user's small files and recorded input: the first
// byte picks "settings.bin", "controls.bin", a recorded-input script, the
// store profile, "progress.bin" or a sequence's "Sequence.seq"; the rest is
// the file. Each reader must refuse or repair what it cannot use and then
// play on with what it kept: the settings it takes are in range, a script
// plays for at least 600 frames, a damaged progress file gives way to one that
// reads back, and a sequence holds only names that fit their field.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/folders.h"
#include "engine/core/settings.h"
#include "engine/input/input.h"
#include "engine/input/key_names.h"
#include "files/level_collection.h"
#include "files/progress_settings.h"
#include "game/input_actions.h"
#include "platform/input/scripted/scripted_input_device.h"
#include "platform/os/files.h"
#include "platform/store/local_profile.h"
#include "tests/fuzz/fuzz_folder.h"

namespace {

struct Workspace {
    FuzzFolder root{"kelto-fuzz"};  // fresh user and data folder of this run

    Workspace() {
        SetEngineFolders(root.path, root.path);
        setenv("XDG_DATA_HOME", root.path.c_str(), 1);
        OsCreateDirectories(StoreProfileFolder());
    }
};

Workspace& TheWorkspace() {
    static Workspace workspace;
    return workspace;
}

void ReadSettings(const uint8_t* bytes, size_t size) {
    OsWriteFile(UserFilePath("settings.bin"), bytes, size);
    CSettings settings;
    LoadSettings(settings);
    CSettings repaired = settings;
    if (!RepairSettings(repaired).empty())
        __builtin_trap();  // a field out of range got through
}

void ReadControls(const uint8_t* bytes, size_t size) {
    OsWriteFile(UserFilePath("controls.bin"), bytes, size);
    ScriptedInputDevice device;
    CInput input(device);
    RegisterGameActions(input, 16);
    input.LoadControls();
    // Whatever codes were taken must be safe to read, name and poll.
    for (int32_t i = 0; i < input.GetActionCount(); ++i) {
        const CInputAction* action = input.GetAction(i);
        GetKeyName(action->boundCode);
        GetPadButtonName(action->boundCode);
    }
    input.Update(1);
}

void PlayScript(const uint8_t* bytes, size_t size) {
    ScriptedInputDevice device;
    std::string error;
    if (!device.LoadScript(std::string(reinterpret_cast<const char*>(bytes), size), error))
        return;
    CInput input(device);
    RegisterGameActions(input, 16);
    for (int32_t frame = 0; frame < 600; ++frame)
        input.Update(1);
}

void ReadProfile(const uint8_t* bytes, size_t size) {
    StoreLocalProfile profile;
    std::string error;
    OsWriteFile(StoreProfileFolder() + "/fuzz", bytes, size);
    if (StoreLoadLocalProfileNamed("fuzz", profile, error) && (profile.userId == 0 || profile.name.empty()))
        __builtin_trap();
}

void ReadProgress(const uint8_t* bytes, size_t size) {
    OsDeleteTree(UserFilePath("progress.bin"));
    for (const OsFoundFile& aside : OsFindFiles(UserFilePath("progress*.bin")))
        OsDeleteTree(UserFilePath(aside.name));
    OsWriteFile(UserFilePath("progress.bin"), bytes, size);
    ProgressSettings settings;
    uint32_t reset = 0;
    // A damaged file answers 0 once its defaults are written: they must read back too.
    if (!LoadProgressSettings(&settings, &reset) && ReadProgressFile().kind != ProgressFileKind::Valid)
        return;
    if (settings.version < 1 || settings.version > kProgressVersion)
        __builtin_trap();
    // Whatever was read or written anew reads back as it is now.
    RewriteProgressSettings(settings);
    ProgressSettings again;
    if (!LoadProgressSettings(&again, &reset) || reset != 0 ||
        std::memcmp(again.openSequences, settings.openSequences, sizeof settings.openSequences) != 0 ||
        std::memcmp(again.scriptFlags, settings.scriptFlags, sizeof settings.scriptFlags) != 0)
        __builtin_trap();
}

void ReadSequence(const uint8_t* bytes, size_t size) {
    const std::string path = UserFilePath("Sequence.seq");
    OsWriteFile(path, bytes, size);
    CLevelCollection collection("Fuzz");
    int32_t code = 0;
    if (!collection.ReadSequenceFile(path, "Fuzz", &code)) {
        if (code != 53)
            __builtin_trap();  // a regular file of this size always reads, unless it is of a newer version
        return;
    }
    for (int32_t i = 0; i < collection.GetLevelCount(); i++) {
        char name[kSequenceNameSize];
        if (!collection.GetLevelName(i, name, sizeof name) || name[0] == 0 ||
            std::strlen(name) >= kSequenceNameSize || collection.FindLevel(name) > i)
            __builtin_trap();
    }
    if (collection.displayName.size() >= kSequenceNameSize ||
        strnlen(collection.description, sizeof collection.description) >= sizeof collection.description)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TheWorkspace();
    if (size == 0)
        return 0;
    switch (data[0] % 6) {
    case 0: ReadSettings(data + 1, size - 1); break;
    case 1: ReadControls(data + 1, size - 1); break;
    case 2: PlayScript(data + 1, size - 1); break;
    case 3: ReadProfile(data + 1, size - 1); break;
    case 4: ReadProgress(data + 1, size - 1); break;
    default: ReadSequence(data + 1, size - 1); break;
    }
    return 0;
}
