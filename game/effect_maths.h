#pragma once
#include <cstdint>

#include "engine/maths/truncate.h"
#include "engine/maths/vector.h"
#include "engine/render/camera.h"
#include "game/levelstate.h"

// Where the camera is; the origin without a renderer.
inline Vec3 CameraEye() {
    const CCamera* camera = GetLevelCamera();
    return camera ? camera->eye : Vec3{};
}
