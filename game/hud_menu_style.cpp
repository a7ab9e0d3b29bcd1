/*
 * Creates the building blocks of the HUD's menus and screen objects from what the resource manager
 * holds. MakeHudMenuStyle gathers the look, CreateHudMenu puts it into a new menu and AddHudPage
 * adds pages to that menu; CreateHudObject takes its mesh through GetHudMesh. Without a resource
 * manager the style keeps its default font and background, and objects are built on a null mesh.
 */
#include "game/hud_menu_style.h"

#include <cstdio>
#include <string_view>

#include "engine/gui/menu.h"
#include "engine/gui/menu_media.h"
#include "engine/gui/menu_page.h"
#include "engine/render/graphic_object.h"
#include "engine/render/render_mesh.h"
#include "game/sound_manager.h"
#include "game/sound_table.h"

namespace {

constexpr float kHudTextSize = 22.4f;
constexpr float kHudMargin = 5.0f;
constexpr float kHudFrameGrey = 0.75f;

// Evaluated at compile time for the constant below; -1 means that the table has no such file.
constexpr int32_t SoundIdOfFile(std::string_view file) {
    for (int32_t id = 0; id < kSoundIdCount; ++id)
        if (file == kSoundIdFiles[id])
            return id;
    return -1;
}
constexpr int32_t kSoundIdMenuClick = SoundIdOfFile("sounds\\menuclick.wav");
// Renaming the file in the table stops the build here instead of leaving the menus with id -1.
static_assert(kSoundIdMenuClick >= 0);

// Item clicks through the game's sound manager, silent without one.
class HudClickSound final : public IMenuSound {
public:
    void Play(float volume) override {
        if (g_SoundManager)
            g_SoundManager->PlaySound(kSoundIdMenuClick, volume, nullptr, 0);
    }
};
HudClickSound g_HudClickSound;  // stateless

}  // namespace

MenuStyleBlock MakeHudMenuStyle() {
    MenuStyleBlock style;
    style.ownStyle = 1;
    style.fadeFrames = 1;
    style.textSize = kHudTextSize;
    style.horizontalMargin = kHudMargin;
    style.verticalMargin = kHudMargin;
    if (g_ResourceManager) {
        style.font = &g_ResourceManager->menuFont;
        // The box mesh only lends its texture; an empty slot leaves the style's default
        // background.
        if (const CRenderMesh* box = g_ResourceManager->meshes[kMeshMenuBox])
            style.backgroundTexture = box->texture;
    }
    // The style gets a bare address, so the sound object has to be static: menus made from the
    // style live on after this call.
    style.clickSound = &g_HudClickSound;
    style.colour[0] = style.colour[1] = style.colour[2] = kHudFrameGrey;
    style.colour[3] = 1.0f;
    style.textColour[0] = style.textColour[1] = style.textColour[2] = style.textColour[3] = 1.0f;
    return style;
}

CMenu* CreateHudMenu(int32_t fadeFrames) {
    MenuDesc desc;
    desc.style = MakeHudMenuStyle();
    desc.style.fadeFrames = fadeFrames;
    return new CMenu(desc);
}

CMenuPage* AddHudPage(CMenu& menu, uint32_t id, const char* firstFocusName) {
    MenuPageDesc desc;
    desc.id = id;
    // A name that is too long is cut and still ends with a zero. The name must not be null.
    std::snprintf(desc.firstFocusName, sizeof desc.firstFocusName, "%s", firstFocusName);
    CMenuPage* page = new CMenuPage(desc, &menu);
    menu.AddPage(page);
    return page;
}

CRenderMesh* GetHudMesh(ResourceMesh slot) { return g_ResourceManager ? g_ResourceManager->meshes[slot] : nullptr; }

CGraphicObject* CreateHudObject(ResourceMesh slot) {
    CGraphicObject* object = new CGraphicObject(GetHudMesh(slot));
    object->overlay = 1;
    object->distanceCull = 0;
    // The caller has to set visible before the object can show.
    object->visible = 0;
    return object;
}
