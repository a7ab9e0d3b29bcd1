#pragma once
#include <cstdint>

#include "engine/maths/vector.h"

class CAnimation;
class CFlashList;
class CRenderMesh;
class CTexture;

// What the drones, trails, particles and effects ask of other objects: the
// resource manager's drone mesh, animations and fog texture (this base
// answers them from g_ResourceManager's slots, null while there is none),
// and of objects being built by their own changes, the level geometry's
// flash list and point-in-level rule and the body segments' debris step,
// whose base answers are those for "there is no such object": there is no
// flash list and every point lies in the level. Tests install seams of
// their own.
class EffectSeams {
public:
    virtual ~EffectSeams() = default;

    // Resource manager: the drone mesh, the spark and flash animations, the
    // fog quad's texture.
    virtual CRenderMesh* GetDroneMesh();
    virtual CAnimation* GetSparkAnimation();
    virtual CAnimation* GetFlashAnimation();
    virtual CTexture* GetFogTexture();

    // Level geometry: the current level's flash list, or null.
    virtual CFlashList* GetFlashList() { return nullptr; }
    virtual uint32_t IsPointInLevel(const Vec3& point) {
        (void)point;
        return 1;
    }

    // Body segments: one debris step of a loose segment (move 0 while
    // paused); 1 once it has faded out.
    virtual uint32_t UpdateLooseSegment(void* segment, uint32_t move) {
        (void)segment, (void)move;
        return 1;
    }
};

// The seams in force: the installed ones, else the base answers.
EffectSeams& GetEffectSeams();
// Installs seams (the caller keeps them alive); null puts the base back.
void SetEffectSeams(EffectSeams* seams);
