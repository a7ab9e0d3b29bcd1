/*
 * Turns a numbered image file pattern into a flip-book of textures. DecodeAnimationPath splits the
 * pattern once, then formats one file name per number. The first image goes through a new mesh,
 * whose texture becomes the first frame; later ones are fetched from the renderer. The caller gets
 * a new CAnimation on every path, even a refused one.
 */
#include "engine/render/animation.h"

#include <cstdio>
#include <cstring>

#include "engine/core/log.h"
#include "engine/core/ptr_array.h"
#include "engine/render/render_mesh.h"
#include "engine/render/renderer.h"

namespace {

// Engine frames per second the rate is counted against.
constexpr int32_t kEngineFramesPerSecond = 60;
// Longest image file name.
constexpr int32_t kAnimationPathLength = 1024;

}  // namespace

CAnimation::CAnimation() : frames(new NX_CPtrArray(15)) {}

CAnimation::~CAnimation() {
    delete mesh;
    delete frames;
}

bool SplitAnimationPath(const char* pattern, AnimationPathParts& parts) {
    if (!pattern || !pattern[0])
        return false;
    const char* run = std::strchr(pattern, '#');
    if (!run)
        return false;
    const char* after = run;
    while (*after == '#')
        after++;
    if (!*after)
        return false;
    // The parts point into pattern, so it must outlive them. "run_##.tga" gives prefixLength 4,
    // digits 2 and suffix ".tga".
    parts.prefix = pattern;
    parts.prefixLength = int32_t(run - pattern);
    parts.digits = int32_t(after - run);
    parts.suffix = after;
    return true;
}

bool FormatAnimationPath(const AnimationPathParts& parts, int32_t number, char* out, int32_t outSize) {
    const int written = std::snprintf(out, size_t(outSize), "%.*s%0*d%s", int(parts.prefixLength), parts.prefix,
                                      int(parts.digits), int(number), parts.suffix);
    // snprintf returns the length the full name needs, so outSize or more means it was cut.
    return written >= 0 && written < outSize;
}

CAnimation* DecodeAnimationPath(const char* pattern, int32_t first, int32_t count, int32_t imagesPerSecond) {
    auto* animation = new CAnimation;
    const int32_t rate = imagesPerSecond < kMinImagesPerSecond   ? kMinImagesPerSecond
                         : imagesPerSecond > kMaxImagesPerSecond ? kMaxImagesPerSecond
                                                                 : imagesPerSecond;
    // The clamp keeps the divisor from being zero. The division truncates: 25 images per second
    // give 2 engine frames each, 31 to 60 give 1.
    animation->framesPerImage = kEngineFramesPerSecond / rate;
    AnimationPathParts parts;
    if (!SplitAnimationPath(pattern, parts)) {
        LogMessage("Animation path failed to decode correctly");
        return animation;
    }
    CRenderer* renderer = GetRenderer();
    if (!renderer)
        return animation;
    char name[kAnimationPathLength];
    // Counting in 64 bits keeps first + count and n++ from overflowing near INT32_MAX; a count of
    // zero or less loads nothing.
    for (int64_t n = first; n < int64_t(first) + count && n <= INT32_MAX; n++) {
        // A name too long for any file cannot load.
        if (!FormatAnimationPath(parts, int32_t(n), name, sizeof name))
            continue;
        if (n == first) {
            animation->mesh = new CRenderMesh(name);
            animation->mesh->animatedTexture = 1;
            if (animation->mesh->texture)
                animation->frames->Add(animation->mesh->texture);
        } else if (CTexture* texture = renderer->GetTexture(name)) {
            animation->frames->Add(texture);
        }
    }
    return animation;
}
