// "controls.bin" in the user folder, little-endian: u32 version 1, then one
// (u32 action id, u32 bound code) pair per action in list order, to the end of
// the file. No count, no checksum.
#include <cstdio>

#include "engine/core/folders.h"
#include "engine/core/little_endian.h"
#include "engine/input/input.h"

namespace {

constexpr uint32_t kControlsVersion = 1;

void WriteLittleEndian(uint32_t value, FILE* file) {
    uint8_t bytes[4];
    WriteLittleU32(bytes, value);
    std::fwrite(bytes, 1, 4, file);
}

}  // namespace

uint32_t CInput::LoadControls() {
    if (FILE* file = std::fopen(UserFilePath("controls.bin").c_str(), "rb")) {
        uint8_t word[4];
        if (std::fread(word, 1, 4, file) == 4 && ReadLittleU32(word) == kControlsVersion) {
            uint8_t pair[8];
            while (std::fread(pair, 1, 8, file) == 8) {
                if (CInputAction* action = FindAction(ReadLittleU32(pair))) {
                    action->boundCode = ReadLittleU32(pair + 4);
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
