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
    // Where the eye stood before the level camera's last move, and how far
    // that move went in the level plane; a camera placed by a jump has no
    // motion to carry on.
    Vec3 previousEye = {0.0f, 0.0f, -500.0f};  // world units
    float speed = 0.0f;                        // world units per frame
};
