#pragma once
#include <cstdint>

#include "engine/render/geometry_batch.h"

constexpr int32_t kHullMaterialCount = 9;
constexpr int32_t kHullColourCount = 15;
constexpr int32_t kHullTextureNameSize = 256;

// Hull materials.
constexpr int32_t kHullMaterialNormal = 0;
constexpr int32_t kHullMaterialShiny = 1;
constexpr int32_t kHullMaterialBright = 2;
constexpr int32_t kHullMaterialLight = 3;
constexpr int32_t kHullMaterialGlass = 4;
constexpr int32_t kHullMaterialGrid = 5;
constexpr int32_t kHullMaterialGlowtech = 6;
constexpr int32_t kHullMaterialStone = 7;
constexpr int32_t kHullMaterialInvisible = 8;

// Hull colours that the material rules name.
constexpr int32_t kHullColourLightBlue = 0;
constexpr int32_t kHullColourGold = 6;
constexpr int32_t kHullColourCyan = 9;
constexpr int32_t kHullColourBlack = 10;
constexpr int32_t kHullColourGrey = 11;
constexpr int32_t kHullColourWhite = 12;
constexpr int32_t kHullColourOpaque = 13;
constexpr int32_t kHullColourTransparent = 14;

// How one (material, colour) pair of a hull's faces is drawn: its texture,
// lighting, tiling and material block. Sets are shared by all hulls through
// CHullResources and never change once built.
class CHullTextureSet {
public:
    // Material 0..8 and colour 0..14; a material outside 0..8 keeps the
    // starting set.
    CHullTextureSet(int32_t materialIndex, int32_t colourIndex);

    char textureFile[kHullTextureNameSize];  // "textures\world\..."; "" = untextured
    uint32_t lit;           // 1: lit by the level's lights
    float tileWidth;        // world units per texture repeat
    float tileHeight;
    uint32_t transparent;   // 1: drawn additively after the opaque geometry
    uint32_t visible;       // 0: faces of this set are never built
    GfxMaterial materialBlock;  // diffuse, ambient, specular, emissive RGBA, power
    int32_t material;       // 0..8
    int32_t colour;         // 0..14
    // The renderer's batch key record of the set: transparent, lit, material
    // block and texture file, every other byte zero.
    GeometryMaterial descriptor;
};
