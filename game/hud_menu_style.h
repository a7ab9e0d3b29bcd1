#pragma once
#include <cstdint>

#include "engine/gui/menu_style.h"
#include "game/resource_manager.h"

class CGraphicObject;
class CMenu;
class CMenuPage;
class CRenderMesh;

// The look that the play HUD's own menus (respawn menu, scoreboard, chat
// line) share: the resource manager's menu font and box texture, white text,
// frames in grey 0.75, so the three read as one HUD.
MenuStyleBlock MakeHudMenuStyle();
// A menu in the HUD's look, with its own cursor (the HUD's menus are steered
// by keys and pads, not by the mouse); the caller owns it.
CMenu* CreateHudMenu(int32_t fadeFrames = 1);
// Appends a page with the id (and the item to focus first) to the menu.
CMenuPage* AddHudPage(CMenu& menu, uint32_t id, const char* firstFocusName = "");
// The resource manager's mesh of the slot; null without a resource manager
// or without that mesh.
CRenderMesh* GetHudMesh(ResourceMesh slot);
// A hidden screen-space object on the resource manager's mesh of the slot.
CGraphicObject* CreateHudObject(ResourceMesh slot);
