// "controls.bin" in the user folder, little-endian: u32 version 1, then one
// (u32 action id, u32 bound code) pair per action in list order, to the end of
// the file. No count, no checksum.
#include <string>
#include <vector>

#include "engine/core/folders.h"
#include "engine/core/little_endian.h"
#include "engine/core/log.h"
#include "engine/core/user_files.h"
#include "engine/input/input.h"
#include "platform/os/user_file.h"

namespace {

constexpr uint32_t kControlsVersion = 1;
// Far more than any action list needs: 8 bytes an action.
constexpr size_t kControlsMaxFileBytes = 65536;

// A code the action's device has: keys 0..255, pad controls 0..44.
bool IsCodeInRange(const CInputAction& action, uint32_t code) {
    return action.deviceKind == 1 ? code <= kPadCodeCount : code < kInputKeyCount;
}

// Why the bytes cannot be used, or "" when they can. A partial pair at the end
// is only skipped: the whole pairs before it are still the user's bindings.
std::string CheckControlsFile(const std::vector<uint8_t>& bytes) {
    if (bytes.size() < 4)
        return "damaged";
    const uint32_t version = ReadLittleU32(bytes.data());
    if (version != kControlsVersion)
        return "of an unknown version (" + std::to_string(version) + ")";
    return std::string();
}

}  // namespace

uint32_t CInput::LoadControls() {
    const std::string path = UserFilePath("controls.bin");
    std::vector<uint8_t> bytes;
    const OsReadResult result = OsReadUserFile(path, kControlsMaxFileBytes, bytes);
    std::string problem = result == OsReadResult::Ok ? CheckControlsFile(bytes) : OsReadResultText(result);
    if (result == OsReadResult::Missing)
        problem.clear();
    const uint32_t version = bytes.size() >= 4 ? ReadLittleU32(bytes.data()) : 0;
    if (result == OsReadResult::Ok && version > kControlsVersion) {
        // A later version's bindings are the user's too: this run plays with
        // the defaults and leaves them to that version.
        LogMessagef("%s is of a newer version (%u); it is left as it is and controls are not saved", path.c_str(),
                    version);
        controlsFileKept = 1;
    } else if (!problem.empty()) {
        // Kept aside before the defaults are saved over it at shutdown.
        KeepFileAside(path, problem);
    } else if (result == OsReadResult::Ok) {
        std::string outOfRange;
        for (size_t at = 4; at + 8 <= bytes.size(); at += 8) {
            CInputAction* action = FindAction(ReadLittleU32(bytes.data() + at));
            if (!action)
                continue;
            const uint32_t code = ReadLittleU32(bytes.data() + at + 4);
            if (IsCodeInRange(*action, code)) {
                action->boundCode = code;
                action->editedCode = code;
            } else {
                action->ResetBinding(padIsXbox[0] != 0);
                outOfRange += (outOfRange.empty() ? "" : ", ") + std::string(action->name);
            }
        }
        if (!outOfRange.empty())
            LogMessagef("%s: bindings out of range take their defaults: %s", path.c_str(), outOfRange.c_str());
    }
    for (int32_t i = 0; i < actions->GetCount(); ++i) {
        if (actions->Get<CInputAction>(i)->boundCode != 0)
            return 1;
    }
    for (int32_t i = 0; i < actions->GetCount(); ++i)
        actions->Get<CInputAction>(i)->ResetBinding(padIsXbox[0] != 0);
    return 0;
}

void CInput::SaveControls() const {
    // Without actions (a start that failed before the game registered them)
    // the user's file stays as it is.
    if (!actions || actions->GetCount() == 0 || controlsFileKept)
        return;
    std::vector<uint8_t> bytes(4 + 8 * size_t(actions->GetCount()));
    WriteLittleU32(bytes.data(), kControlsVersion);
    for (int32_t i = 0; i < actions->GetCount(); ++i) {
        const CInputAction* action = actions->Get<CInputAction>(i);
        WriteLittleU32(bytes.data() + 4 + 8 * size_t(i), action->id);
        WriteLittleU32(bytes.data() + 8 + 8 * size_t(i), action->boundCode);
    }
    SaveUserFile(UserFilePath("controls.bin"), bytes.data(), bytes.size());
}
