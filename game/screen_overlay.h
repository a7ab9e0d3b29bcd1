#pragma once
#include <cstdint>

#include "engine/maths/vector.h"

class CGraphicObject;

// Half the screen's width in GUI units (the GUI is 1000 units high); 4:3
// without a renderer.
float GuiHalfWidth();

// A hidden quad of the resource manager's mesh slot, drawn in the
// screen-space overlay pass at the GUI position, optionally through the
// alpha effect; alpha 0. The caller owns it.
CGraphicObject* MakeScreenOverlay(int32_t meshSlot, const Vec3& at, const Vec3& scale, float layer,
                                  bool withAlphaEffect);
