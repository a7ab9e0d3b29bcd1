#include "game/hud_menu_style.h"

#include <cstdio>

#include "engine/gui/menu.h"
#include "engine/gui/menu_page.h"
#include "engine/render/graphic_object.h"
#include "engine/render/render_mesh.h"

namespace {

constexpr float kHudTextSize = 22.4f;
constexpr float kHudMargin = 5.0f;
constexpr float kHudFrameGrey = 0.75f;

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
        if (const CRenderMesh* box = g_ResourceManager->meshes[kMeshMenuBox])
            style.backgroundTexture = box->texture;
    }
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
    object->visible = 0;
    return object;
}
