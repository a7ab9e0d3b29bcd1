// "controls.bin" in the user folder, little-endian: u32 version 1, then one
// (u32 action id, u32 bound code) pair per action in list order, to the end of
// the file. No count, no checksum.
#include <cstdio>

#include "engine/core/folders.h"
#include "engine/input/input.h"

namespace {

constexpr uint32_t kControlsVersion = 1;

uint32_t ReadLittleEndian(const uint8_t* bytes) {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

void WriteLittleEndian(uint32_t value, FILE* file) {
    const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    std::fwrite(bytes, 1, 4, file);
}

}  // namespace

uint32_t CInput::LoadControls() {
    if (FILE* file = std::fopen(UserFilePath("controls.bin").c_str(), "rb")) {
        uint8_t word[4];
        if (std::fread(word, 1, 4, file) == 4 && ReadLittleEndian(word) == kControlsVersion) {
            uint8_t pair[8];
            while (std::fread(pair, 1, 8, file) == 8) {
                if (CInputAction* action = FindAction(ReadLittleEndian(pair))) {
                    action->boundCode = ReadLittleEndian(pair + 4);
                    action->editedCode = action->boundCode;
                }
            }
        }
        std::fclose(file);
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
    if (!actions || actions->GetCount() == 0)
        return;
    FILE* file = std::fopen(UserFilePath("controls.bin").c_str(), "wb");
    if (!file)
        return;
    WriteLittleEndian(kControlsVersion, file);
    for (int32_t i = 0; i < actions->GetCount(); ++i) {
        const CInputAction* action = actions->Get<CInputAction>(i);
        WriteLittleEndian(action->id, file);
        WriteLittleEndian(action->boundCode, file);
    }
    std::fclose(file);
}
