#pragma once
#include <cstdint>

#include "engine/maths/vector.h"

class CMenu;
class CMenuItem;
class CMenuPage;
class CMenuPanel;

// The few calls every screen builds its pages with: zeroed descriptors filled
// with what the screen gives, the made object appended to its owner.

// A page of the menu; with ownTextSize above 0 it keeps a copy of the menu's
// style with that text size.
CMenuPage* AddMenuPage(CMenu& menu, uint32_t id, const char* firstFocus, const char* back, float ownTextSize = 0.0f);
// A panel of the page; the four exits up, right, down and left ("" none).
CMenuPanel* AddMenuPanel(CMenuPage* page, const Vec3& position, const Vec3& size, uint32_t columns, uint32_t rows,
                         const char* up = "", const char* right = "", const char* down = "", const char* left = "");
CMenuItem* AddMenuItem(CMenuPanel* panel, const char* text, uint32_t kind, uint32_t target, int32_t action,
                       uint32_t parameter, const char* name, uint32_t remember = 0);

// Shares a one-column panel's rows among its text lines by the height each
// needs, wrapped at the panel's width at its own text size, and grows the
// panel (keeping its centre) up to mostHeight where they need more; answers
// the growth in GUI units. Lines that do not wrap take one line's height.
float FitPanelToText(CMenuPanel* panel, float mostHeight);
