#pragma once
#include <cstdint>

class CRenderMesh;
class NX_CPtrArray;

// A flip-book of textures for graphic objects: the mesh made from the first
// image, the textures of all images and how long each is shown. The renderer
// reads these fields; building animations from numbered image files belongs
// to the animation loader.
class CAnimation {
public:
    CRenderMesh* mesh = nullptr;      // made from the first image, marked animated; owned
    NX_CPtrArray* frames = nullptr;   // CTexture* of every image in order (grow step 15); the textures are the renderer's
    int32_t framesPerImage = 0;       // engine frames each image is shown (60 / images per second)
};
