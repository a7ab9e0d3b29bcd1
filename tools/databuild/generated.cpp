/*
 * Builds the list of generated files in memory: the cursor is drawn here, and the other makers
 * append theirs to the same vector. Levels and templates come last, and a failure in either
 * empties the whole answer, so callers never get a partial list.
 */
#include "tools/databuild/generated.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "tools/databuild/effect_files.h"
#include "tools/databuild/gui_files.h"
#include "tools/databuild/image_file.h"
#include "tools/databuild/level_check_run.h"
#include "tools/databuild/level_files.h"
#include "tools/databuild/render_files.h"
#include "tools/databuild/resource_files.h"
#include "tools/databuild/sound_files.h"
#include "tools/databuild/world_files.h"

namespace {

// The mouse pointer: a white arrow with a dark rim, its tip at the top left.
std::vector<uint8_t> MakeCursorTexture() {
    constexpr int32_t kSize = 32;
    auto inside = [](int32_t x, int32_t y) {
        // The head widens by three pixels every four rows: row 8 covers x 0 to 6. The stem leans
        // right by one pixel every two rows: row 20 covers x 8 to 12.
        const bool head = y < 20 && x <= y * 3 / 4;
        const bool stem = y >= 12 && y < 28 && x >= y / 2 - 2 && x <= y / 2 + 2 && x >= 6;
        // The rim test asks about neighbours at -1. Without the sign checks those would count as
        // head, and the left edge would get no rim.
        return x >= 0 && y >= 0 && (head || stem);
    };
    std::vector<uint32_t> pixels(kSize * kSize, 0x00000000u);
    for (int32_t y = 0; y < kSize; ++y) {
        for (int32_t x = 0; x < kSize; ++x) {
            if (!inside(x, y))
                continue;
            const bool rim = !inside(x - 1, y) || !inside(x + 1, y) || !inside(x, y - 1) || !inside(x, y + 1);
            pixels[size_t(y * kSize + x)] = rim ? 0xFF202830u : 0xFFF0F4FFu;
        }
    }
    return EncodeTga(kSize, kSize, pixels);
}

}  // namespace

std::vector<GeneratedFile> MakeGeneratedFiles() {
    return MakeGeneratedFiles(BuiltInLevelsFolder(), LevelTemplatesFolder());
}

std::vector<GeneratedFile> MakeGeneratedFiles(const std::string& levelsFolder, const std::string& templatesFolder) {
    std::vector<GeneratedFile> files = {
        {"textures\\GUI\\cursor.tga", MakeCursorTexture()},
    };
    AppendRenderFiles(files);
    AppendGuiFiles(files);
    AppendResourceFiles(files);
    AppendWorkshopImage(files);
    AppendSoundFiles(files);
    AppendWorldFiles(files);
    AppendEffectFiles(files);
    // One headless game checks every level and template.
    CriticalLevelCheck check;
    // When the levels fail, the templates are not tried.
    if (!AppendLevelFiles(files, levelsFolder, &check) || !AppendLevelTemplates(files, templatesFolder, &check))
        return {};
    return files;
}
