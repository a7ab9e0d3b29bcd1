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

// Why the bytes cannot be used, or "" when they can. Every write holds the
// version and whole pairs, so anything else is damage; a later version's
// file is of no use here either.
std::string CheckControlsFile(const std::vector<uint8_t>& bytes) {
    if (bytes.size() < 4)
        return "damaged";
    const uint32_t version = ReadLittleU32(bytes.data());
    if (version > kControlsVersion)
        return "of a newer version (" + std::to_string(version) + ")";
    if (version != kControlsVersion)
        return "of an unknown version (" + std::to_string(version) + ")";
    if ((bytes.size() - 4) % 8 != 0)
        return "damaged (it ends within a binding)";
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
    if (!problem.empty()) {
        ResetAllBindings();
        // The file is the user's: it is kept aside and the defaults saved at
        // once, so that no later save is blocked and a crash keeps them. One
        // that cannot be kept aside is never written over.
        if (KeepFileAside(path, problem))
            SaveControls();
        else
            controlsFileKept = 1;
        return 0;
    }
    const int32_t count = actions->GetCount();
    std::vector<uint8_t> named(size_t(count), 0);
    int32_t namedCount = 0;
    std::string outOfRange;
    for (size_t at = 4; result == OsReadResult::Ok && at + 8 <= bytes.size(); at += 8) {
        const uint32_t id = ReadLittleU32(bytes.data() + at);
        int32_t index = 0;
        while (index < count && actions->Get<CInputAction>(index)->id != id)
            ++index;
        if (index == count)
            continue;
        CInputAction* action = actions->Get<CInputAction>(index);
        namedCount += named[size_t(index)] ? 0 : 1;
        named[size_t(index)] = 1;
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
    // The file is taken when it binds anything.
    bool bound = false;
    for (int32_t i = 0; i < count; ++i)
        bound = bound || actions->Get<CInputAction>(i)->boundCode != 0;
    if (!bound) {
        ResetAllBindings();
        return 0;
    }
    // A file of fewer actions (cut short between two bindings, or of a
    // shorter list) leaves the others to their defaults, never unbound.
    if (namedCount < count) {
        std::string missing;
        for (int32_t i = 0; i < count; ++i)
            if (!named[size_t(i)]) {
                CInputAction* action = actions->Get<CInputAction>(i);
                action->ResetBinding(padIsXbox[0] != 0);
                missing += (missing.empty() ? "" : ", ") + std::string(action->name);
            }
        LogMessagef("%s: actions it does not hold take their defaults: %s", path.c_str(), missing.c_str());
    }
    return 1;
}

void CInput::ResetAllBindings() {
    for (int32_t i = 0; i < actions->GetCount(); ++i)
        actions->Get<CInputAction>(i)->ResetBinding(padIsXbox[0] != 0);
}

void CInput::SaveControls() const {
    // Without actions (a start that failed before the game registered them)
    // the user's file stays as it is.
    if (!actions || actions->GetCount() == 0 || controlsFileKept || !MaySaveProfileFiles())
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
