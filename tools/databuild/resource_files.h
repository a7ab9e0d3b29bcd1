#pragma once
#include <string>
#include <vector>

#include "tools/databuild/generated.h"

// The textures of the resource manager's table that no other part of the
// builder makes: the maker and product logos, the sky, the skip button and
// noise, the drone, the editor icons, the item symbols, effect textures,
// plain colours, the body-part atlases, auras and markers. Each is drawn so
// that it shows what it stands for; white where the game tints it.
// boldFontFile names the face that the logos' and icons' lettering is
// rasterised from; false (with a message) when it cannot be read.
bool MakeResourceFiles(const std::string& boldFontFile, std::vector<GeneratedFile>& files);
// The same with the bold face beside the build's font file.
void AppendResourceFiles(std::vector<GeneratedFile>& files);

// The image a Workshop item without its own preview is sent with: a PNG
// (the store takes no other) of 512 x 512, opaque.
inline constexpr const char* kWorkshopStandardImage = "Textures\\workshop\\standardImage.png";
void AppendWorkshopImage(std::vector<GeneratedFile>& files);
