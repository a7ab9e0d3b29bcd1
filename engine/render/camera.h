#pragma once
#include "engine/maths/vector.h"

// The renderer's camera (one, owned by the renderer). Game code moves the eye
// and the look-at point; the game object sets the near and far planes.
class CCamera {
public:
    Vec3 eye = {0.0f, 0.0f, -500.0f};    // world units
    Vec3 lookAt = {0.0f, 0.0f, 50.0f};   // world units
    Vec3 up = {0.0f, 1.0f, 0.0f};
    float nearPlane = 10.0f;             // world units
    float farPlane = 3000.0f;            // world units
    float fieldOfView = 0.7853982f;      // vertical, radians
};
