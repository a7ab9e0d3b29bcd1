/*
 * Decides how one material and colour pair is drawn. The constructor sets starting values, lets
 * the case of the material overwrite what differs, and copies the outcome into the renderer's
 * record. Small lambdas pick the texture file and the material block, and two of them also hide
 * the set when its colour has no file. The record is filled last because it repeats the fields as
 * the switch left them; a later change to those fields would not reach it.
 */
#include "elements/hull_texture_set.h"

#include <cstdio>
#include <cstring>

namespace {

// The colour words of the texture files, by colour 0..12.
constexpr const char* kColourWords[] = {"lightBlue", "blue", "purple", "pink", "red",  "orange", "gold",
                                        "lime",      "green", "cyan",  "black", "grey", "white"};
// Colours 13 and 14 have no word, so they must not be used to index kColourWords.
constexpr int32_t kWordedColours = 13;

// Which colours each family of files has.
bool HasMaterialFile(int32_t colour) {
    return (colour >= 0 && colour <= 5) || colour == 7 || colour == 8 || colour == 10 || colour == 12;
}
bool HasBrightFile(int32_t colour) { return colour >= 0 && colour < kWordedColours; }
// Black (10) and grey (11) are left out, so Light and Glass sets of those colours are hidden.
bool HasTransparentFile(int32_t colour) { return (colour >= 0 && colour <= 9) || colour == 12; }

void SetColour(GfxColourValue& c, float grey) { c = {grey, grey, grey, 1.0f}; }

// Eight of the nine materials start from this block. The constructor's own starting block survives
// only for Invisible and for an index outside the list.
void ResetBlock(GfxMaterial& m) {
    SetColour(m.diffuse, 1.0f);
    SetColour(m.ambient, 1.0f);
    SetColour(m.specular, 0.0f);
    SetColour(m.emissive, 0.0f);
    m.power = 1.0f;
}

// Alpha stays as it is and nothing is clamped, so a channel may pass 1.
void Brighten(GfxColourValue& c, float amount) {
    c.r += amount;
    c.g += amount;
    c.b += amount;
}

}  // namespace

CHullTextureSet::CHullTextureSet(int32_t materialIndex, int32_t colourIndex)
    : material(materialIndex), colour(colourIndex) {
    // The whole buffer is cleared because all the bytes copied into the descriptor count,
    // including those after the end of the name. It also leaves an empty name where no case sets
    // one.
    std::memset(textureFile, 0, sizeof textureFile);
    lit = 0;
    tileWidth = tileHeight = 100.0f;
    transparent = 0;
    visible = 1;
    SetColour(materialBlock.diffuse, 1.2f);
    SetColour(materialBlock.ambient, 1.3f);
    SetColour(materialBlock.specular, 0.5f);
    SetColour(materialBlock.emissive, 0.0f);
    materialBlock.power = 1.0f;

    auto file = [this](const char* family) {
        // Indexes the words without a check, so callers test the colour first. Family "bright"
        // with colour 4 gives textures\world\bright_red.tga.
        std::snprintf(textureFile, sizeof textureFile, "textures\\world\\%s_%s.tga", family, kColourWords[colour]);
    };
    auto named = [this](const char* name) { std::snprintf(textureFile, sizeof textureFile, "%s", name); };
    // Normal and Shiny show the material file; the colours without one the bright file.
    auto metal = [&] {
        // Colours 13 and 14 fail both tests and hide the set.
        if (HasMaterialFile(colour))
            file("material");
        else if (colour == 6 || colour == 9 || colour == 11)
            file("bright");
        else
            visible = 0;
    };
    auto shinyBlock = [this] {
        ResetBlock(materialBlock);
        SetColour(materialBlock.ambient, 0.8f);
        SetColour(materialBlock.diffuse, 0.35f);
        // Written directly because SetColour makes greys only; this highlight has red alone.
        materialBlock.specular = {4.0f, 0.0f, 0.0f, 1.0f};
    };
    auto glowBlock = [this] {
        ResetBlock(materialBlock);
        SetColour(materialBlock.ambient, 0.8f);
        SetColour(materialBlock.diffuse, 0.45f);
        Brighten(materialBlock.diffuse, 0.2f);
    };
    auto lightFile = [&] {
        if (HasTransparentFile(colour))
            file("transparent");
        else
            visible = 0;
    };

    switch (material) {
    case kHullMaterialNormal:
        metal();
        lit = 1;
        tileWidth = tileHeight = 150.0f;
        // The reset has to come before the diffuse value, or it would put diffuse back to 1.
        ResetBlock(materialBlock);
        SetColour(materialBlock.diffuse, 0.15f);
        break;
    case kHullMaterialShiny:
        metal();
        lit = 1;
        shinyBlock();
        break;
    case kHullMaterialBright:
        // Colours without a bright file stay visible, untextured.
        if (HasBrightFile(colour))
            file("bright");
        // Shares Shiny's block, but lit keeps its starting 0.
        shinyBlock();
        break;
    case kHullMaterialLight:
        lightFile();
        transparent = 1;
        ResetBlock(materialBlock);
        Brighten(materialBlock.diffuse, 0.2f);
        break;
    case kHullMaterialGlass:
        lightFile();
        lit = 1;
        transparent = 1;
        ResetBlock(materialBlock);
        // The two steps add up to a diffuse of 0.26.
        SetColour(materialBlock.diffuse, 0.06f);
        Brighten(materialBlock.diffuse, 0.2f);
        break;
    case kHullMaterialGrid:
        named("textures\\world\\hexgrid.tga");
        lit = 1;
        tileWidth = tileHeight = 30.0f;
        // For this material the colour decides transparency alone; the texture is the same for all
        // colours.
        transparent = colour == kHullColourTransparent ? 1 : 0;
        ResetBlock(materialBlock);
        SetColour(materialBlock.ambient, 0.8f);
        SetColour(materialBlock.diffuse, 0.3f);
        Brighten(materialBlock.diffuse, 0.2f);
        // Ends with ambient at 1.7 and diffuse at 0.5.
        Brighten(materialBlock.ambient, 0.9f);
        break;
    case kHullMaterialGlowtech:
        // Every colour other than light blue takes the white file, 13 and 14 included.
        named(colour == 0 ? "textures\\world\\glowtechBlue.tga" : "textures\\world\\glowtechWhite.tga");
        lit = 1;
        glowBlock();
        break;
    case kHullMaterialStone:
        named("textures\\world\\stone_black.tga");
        lit = 1;
        glowBlock();
        break;
    case kHullMaterialInvisible:
        visible = 0;
        break;
    default:
        break;
    }

    // Clears the record before its fields are set, so bytes that no field fills are the same in
    // equal sets.
    std::memset(static_cast<void*>(&descriptor), 0, sizeof descriptor);
    descriptor.transparent = transparent;
    descriptor.lit = lit;
    descriptor.material = materialBlock;
    // The size is that of the destination, which must not be larger than textureFile.
    std::memcpy(descriptor.texture, textureFile, sizeof descriptor.texture);
}
