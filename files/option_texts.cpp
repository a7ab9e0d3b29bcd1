/*
 * Keeps the volume rows and their step items in line with the sound manager, and labels the help
 * texts switch. Applying an option sets one volume and then refreshes the rows from the values the
 * manager reports, so the menu shows what is in force and not what was asked for. Items have their
 * desc changed first and are rebuilt after.
 */
#include "files/option_texts.h"

#include <cstdio>
#include <cstring>

#include "engine/core/ptr_array.h"
#include "engine/gui/menu.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_page.h"
#include "engine/gui/menu_panel.h"
#include "game/sound_manager.h"

namespace {

constexpr const char* kRowFormats[kVolumeRows] = {"Master Volume: %d%%", "Music Volume: %d%%",
                                                  "Effects Volume: %d%%"};

// The cases follow the order of kRowFormats. Without a sound manager the volume counts as 0, so
// the rows read 0% and step 0 is marked.
float CurrentVolume(int32_t k) {
    if (!g_SoundManager)
        return 0.0f;
    switch (k) {
    case 0: return g_SoundManager->GetMasterVolume();
    case 1: return g_SoundManager->GetMusicVolume(0);
    default: return g_SoundManager->GetEffectsVolume();
    }
}

// The steps are the items of the first panel on the page the row leads to; null when there is no
// such page or panel.
CMenuPanel* StepPanel(const CMenuItem& row) {
    const CMenuPage* picker = row.Menu().FindPage(row.desc.targetPage);
    return picker && picker->panels->GetCount() > 0 ? picker->panels->Get<CMenuPanel>(0) : nullptr;
}

}  // namespace

void BuildAudioOptionTexts(CMenuItem* const (&items)[kVolumeRows]) {
    for (int32_t k = 0; k < kVolumeRows; ++k) {
        CMenuItem* row = items[k];
        if (!row)
            continue;
        const float volume = CurrentVolume(k);
        const float tenths = volume * 10.0f;
        // A step is marked only when the volume is a whole number of tenths: 0.5 gives step 5,
        // while 0.55 gives -1, which matches no step.
        const int32_t current = tenths == float(int32_t(tenths)) ? int32_t(tenths) : -1;
        char defaultName[kMenuNameLength];
        std::snprintf(defaultName, sizeof defaultName, "Volume Default%d", int(k));
        if (CMenuPanel* steps = StepPanel(*row))
            for (int32_t i = 0; i < steps->items->GetCount() && i < kVolumeSteps; ++i) {
                CMenuItem* step = steps->items->Get<CMenuItem>(i);
                if (i == current) {
                    if (i == 0)
                        std::snprintf(step->desc.name, sizeof step->desc.name, "Volume Mute%d", int(k));
                    else
                        std::snprintf(step->desc.name, sizeof step->desc.name, "%s", defaultName);
                    step->desc.selected = 1;
                } else {
                    step->desc.selected = 0;
                    // Takes the default name off the step that held it: when row 0 goes from step
                    // 5 to 7, step 5 loses "Volume Default0" and step 7 gets it. Other names are
                    // left alone.
                    if (std::strcmp(step->desc.name, defaultName) == 0)
                        step->desc.name[0] = 0;
                }
                step->Rebuild();
            }
        // The percentage is cut, not rounded, so 0.125 shows as 12%.
        std::snprintf(row->desc.text, sizeof row->desc.text, kRowFormats[k], int(volume * 100.0f));
        row->Rebuild();
    }
}

void ApplyAudioOption(int32_t id, uint32_t step, int32_t firstId, CMenuItem* const (&items)[kVolumeRows]) {
    if (id < firstId || id > firstId + kVolumeRows)
        return;
    const float volume = float(step) * 0.1f;
    if (g_SoundManager) {
        if (id == firstId)
            g_SoundManager->SetMasterVolume(volume);
        else if (id == firstId + 1)
            g_SoundManager->SetMusicVolume(volume);
        else if (id == firstId + 2)
            g_SoundManager->SetEffectsVolume(volume);
    }
    // Runs even without a sound manager, and refreshes the other rows along with the changed one.
    BuildAudioOptionTexts(items);
}

void SetHelpTextsLabel(CMenuItem* item, uint32_t off) {
    if (!item)
        return;
    std::snprintf(item->desc.text, sizeof item->desc.text, "%s", off ? "Help Texts Disabled" : "Help Texts Enabled");
    // selected is the reverse of off: a marked item means the help texts are on.
    item->desc.selected = off ? 0 : 1;
    item->Rebuild();
}
