#pragma once

// The hull styles and material textures, built once by the game object and
// shared by every hull.
//
// Stand-in: the styles, materials and textures come with the hulls' own
// change; until then the game object makes and deletes an empty one.
class CHullResources {
public:
    CHullResources() = default;
    ~CHullResources() { Free(); }
    CHullResources(const CHullResources&) = delete;
    CHullResources& operator=(const CHullResources&) = delete;

    // Releases the styles and textures.
    void Free() {}
};
