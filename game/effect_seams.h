#pragma once
#include <cstdint>

#include "engine/maths/vector.h"

class CAnimation;
class CFlashList;
class CRenderMesh;
class CTexture;
class IAudioBuffer;

// Stand-in: what the drones, trails, particles and effects ask of objects that
// are being built by their own changes: the sound manager, the resource
// manager's drone mesh, animations and fog texture, the level geometry's flash
// list and point-in-level rule, and the body segments' debris step. Each
// answer of this base is the one for "there is no such object": no sound
// plays, nothing is textured, there is no flash list and every point lies in
// the level. Tests install seams of their own; once those objects exist, the
// callers read them directly and this class goes away.
class EffectSeams {
public:
    virtual ~EffectSeams() = default;

    // Sound manager. Plays sound id 0..53 at volume 0..1 from the position
    // (centred without one); menuHalving halves it while the main menu
    // exists. Answers the playing buffer, or null when nothing starts.
    virtual IAudioBuffer* PlaySound(int32_t id, float volume, const Vec3* position, uint32_t menuHalving) {
        (void)id, (void)volume, (void)position, (void)menuHalving;
        return nullptr;
    }
    // Whether a buffer PlaySound answered still plays.
    virtual bool IsSoundPlaying(IAudioBuffer* sound) {
        (void)sound;
        return false;
    }
    // Pan of a playing buffer, -10000 (left only) .. 10000 (right only).
    virtual void SetSoundPan(IAudioBuffer* sound, int32_t pan) { (void)sound, (void)pan; }

    // Resource manager.
    virtual CRenderMesh* GetDroneMesh() { return nullptr; }
    virtual CAnimation* GetSparkAnimation() { return nullptr; }
    virtual CAnimation* GetFlashAnimation() { return nullptr; }
    virtual CTexture* GetFogTexture() { return nullptr; }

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
