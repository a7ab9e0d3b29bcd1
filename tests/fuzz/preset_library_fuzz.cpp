// Reads arbitrary bytes as the editor's "PresetLibrary.bin" (and so as the
// preset record of "ppc.bin", which is one such record after its head):
// whatever the records claim, the reader stops at the file's end, never
// reads a preset from fewer bytes than a record takes, and what it read is
// written back and read again to the same names.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "editor/level_editor.h"
#include "elements/preset.h"
#include "engine/core/byte_writer.h"
#include "tests/fuzz/level_world.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz_level::World world;
    NX_CPtrArray presets(16);
    uint32_t version = 0;
    const PresetLibraryRead read = ParsePresetLibrary(data, size, presets, &version);
    if (read == PresetLibraryRead::Newer && presets.GetCount() != 0)
        std::abort();
    // Every record holds at least its id, flag and type.
    if (8 + size_t(presets.GetCount()) * 12 > size && presets.GetCount() > 0)
        std::abort();
    if (read == PresetLibraryRead::Whole && version == kEditorRecordVersion) {
        ByteWriter writer;
        writer.WriteU32(kEditorFileFormat);
        writer.WriteU32(kEditorRecordVersion);
        for (int32_t i = 0; i < presets.GetCount(); ++i)
            presets.Get<CPreset>(i)->Write(writer);
        NX_CPtrArray again(16);
        if (ParsePresetLibrary(writer.GetBytes().data(), writer.GetSize(), again, nullptr) != PresetLibraryRead::Whole ||
            again.GetCount() != presets.GetCount())
            std::abort();
        for (int32_t i = 0; i < again.GetCount(); ++i) {
            if (std::memcmp(again.Get<CPreset>(i)->name, presets.Get<CPreset>(i)->name, kPresetNameSize) != 0)
                std::abort();
            delete again.Get<CPreset>(i);
        }
        again.FreeData();
    }
    for (int32_t i = 0; i < presets.GetCount(); ++i)
        delete presets.Get<CPreset>(i);
    presets.FreeData();
    return 0;
}
