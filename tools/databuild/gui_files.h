#pragma once
#include <vector>

#include "tools/databuild/generated.h"

// The menus' textures: item and panel frames, the shadow under panels, the
// scroll arrow and knob. Frames keep their borders within the outer tenth of
// each side, where the menus' nine-slice frames take them from; colours are
// premultiplied by alpha, as the menus blend them; the art is white so that
// the colorize effect tints it.
void AppendGuiFiles(std::vector<GeneratedFile>& files);
