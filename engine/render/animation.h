#pragma once
#include <cstdint>

class CRenderMesh;
class NX_CPtrArray;

// Images per second of an animation are limited to 1..60: a frame shows for
// 60 / rate engine frames, never for none.
constexpr int32_t kMinImagesPerSecond = 1;
constexpr int32_t kMaxImagesPerSecond = 60;

// A flip-book for graphic objects: the mesh made from the first image of a
// numbered image sequence, the textures of all its images and how many engine
// frames each is shown. A graphic object holding it advances its frame
// counters every engine frame.
class CAnimation {
public:
    // No mesh, an empty frame list.
    CAnimation();
    // Deletes the mesh and the frame list; the textures stay the renderer's.
    ~CAnimation();
    CAnimation(const CAnimation&) = delete;
    CAnimation& operator=(const CAnimation&) = delete;

    CRenderMesh* mesh = nullptr;      // made from the first image, marked animated; owned; null when refused
    NX_CPtrArray* frames = nullptr;   // CTexture* of every image that loaded, in order (grow step 15); owned list
    int32_t framesPerImage = 0;       // engine frames each image is shown (60 / images per second)
};

// The parts of an animation path pattern: a prefix, one run of "#" standing
// for the image number (its length is the digit count, numbers padded with
// leading zeros) and a suffix (everything after the run, "#" included).
// False for an empty pattern, one without "#" and one without suffix.
struct AnimationPathParts {
    const char* prefix = "";
    int32_t prefixLength = 0;
    int32_t digits = 0;
    const char* suffix = "";
};
bool SplitAnimationPath(const char* pattern, AnimationPathParts& parts);
// The file name of image number n; false when it does not fit the buffer.
bool FormatAnimationPath(const AnimationPathParts& parts, int32_t number, char* out, int32_t outSize);

// Builds the animation of the images first .. first + count - 1 of the
// pattern (for example "textures\animations\loading\loading_#.tga"): the
// mesh from the first image, the textures of all that load. A refused
// pattern logs "Animation path failed to decode correctly" and answers an
// animation without mesh and frames. Images that do not load are left out.
// imagesPerSecond is kept within 1..60.
CAnimation* DecodeAnimationPath(const char* pattern, int32_t first, int32_t count, int32_t imagesPerSecond);
