/*
 * Carries out the camera commands that scripts give. ExecuteMethod first answers the position
 * reads from the engine camera, which need no level state, and only then requires the current
 * level state, whose camera fields the other commands read or write. Move and Zoom check their
 * arguments before they change anything and set targets; their immediate variants also write the
 * engine camera. Waiting works by inserting a script statement that asks the camera for its state,
 * not by blocking here.
 */
#include "script/game/camera_script_module.h"

#include <cstdio>

#include "engine/render/camera.h"
#include "files/game_values.h"
#include "game/levelstate.h"
#include "script/game/script_arguments.h"
#include "script/script_engine.h"
#include "script/token.h"

namespace {

// These ids join the names in kCameraMethods to the cases in ExecuteMethod, so a new command needs
// an entry in all three places.
enum CameraMethod : int32_t {
    kFollow,
    kGetPos,
    kGetPosZ,
    kIsMoving,
    kIsZooming,
    kMoveTo,
    kSetPos,
    kMoveToZ,
    kSetPosZ,
    kSetSmoothStop,
    kSetSpeed,
};

const ScriptMethodTable kCameraMethods = {
    {"follow", kFollow},     {"getPos", kGetPos},     {"getPosZ", kGetPosZ},   {"isMoving", kIsMoving},
    {"isZooming", kIsZooming}, {"moveTo", kMoveTo},   {"setPos", kSetPos},     {"moveToZ", kMoveToZ},
    {"setPosZ", kSetPosZ},   {"setSmoothStop", kSetSmoothStop}, {"setSpeed", kSetSpeed},
};

// Named heights and speeds.
struct NamedValue {
    const char* name;
    float value;
};
// Heights are negative z values, so the larger magnitude is the farther one: "far" at -1100 lies
// beyond "normal" at -800.
constexpr NamedValue kHeights[] = {{"normal", -800.0f}, {"near", -350.0f}, {"far", -1100.0f}};
constexpr NamedValue kSpeeds[] = {{"slow", 0.4f}, {"normal", 1.0f}, {"fast", 1.75f}};
// Upper limit for setSpeed: a script that asks for 5 gets 2. The named speeds all lie below it.
constexpr float kMaxCameraSpeed = 2.0f;

// A number argument, or a string naming one of the values; false for anything else.
template <size_t N>
bool ReadNamedNumber(const std::string& text, const NamedValue (&names)[N], float& value) {
    // The value is written only on success, so after false the caller's variable still holds what
    // it held before.
    if (IsNumber(text)) {
        value = ToNumber(text);
        return true;
    }
    for (const NamedValue& named : names)
        if (StringContentEquals(text, named.name)) {
            value = named.value;
            return true;
        }
    return false;
}

float Clamp(float value, float low, float high) { return value < low ? low : (value > high ? high : value); }


}  // namespace

CCameraScriptModule::CCameraScriptModule(NX_CScriptEngine* engine) : NX_CScriptObject(engine, "CSM", "cam") {}

const ScriptMethodTable* CCameraScriptModule::Methods() const { return &kCameraMethods; }

std::string CCameraScriptModule::ExecuteMethod(int32_t methodId, const std::string&, const NX_CPtrArray& arguments) {
    bool wait = false;
    const int32_t n = CountWithoutWait(arguments, &wait);
    const CCamera* camera = GetLevelCamera();

    // The engine camera is read in every state.
    if (methodId == kGetPos) {
        if (!camera)
            return "error";
        float position[3] = {camera->eye.x, camera->eye.y, camera->eye.z};
        // Up to three numbers are added as offsets: with the eye at 100, 50, -800, getPos(10, 20)
        // answers "110.00, 70.00, -800.00".
        for (int32_t i = 0; i < n && i < 3; ++i) {
            if (!IsNumber(ScriptArgument(arguments, i)))
                return "error";
            position[i] += ToNumber(ScriptArgument(arguments, i));
        }
        char text[128];
        std::snprintf(text, sizeof text, "%.2f, %.2f, %.2f", double(position[0]), double(position[1]),
                      double(position[2]));
        return text;
    }
    if (methodId == kGetPosZ) {
        if (!camera)
            return "error";
        char text[64];
        std::snprintf(text, sizeof text, "%.2f", double(camera->eye.z));
        return text;
    }

    CLevelstate* level = g_CurrentLevelstate;
    // Move and Zoom use the level state without a test of their own and rely on this one.
    if (!level)
        return "error";
    switch (methodId) {
    case kFollow: {
        if (n < 1)
            return "error";
        const std::string& target = ScriptArgument(arguments, 0);
        // The raw text is compared, so the bare word false ends the following, while a quoted
        // "false" goes on as an object name.
        if (target == "false") {
            level->cameraMode = kCameraHoldTarget;
            // The present eye position becomes the target, so the camera holds where it is instead
            // of heading for an older target.
            if (camera)
                level->cameraTarget = camera->eye;
            return "ok";
        }
        if (!IsQuoted(target))
            return "error";
        level->cameraTargetName = Unquote(target);
        level->cameraMode = kCameraFollowObject;
        return "ok";
    }
    case kIsMoving:
        return TruthText(level->IsCameraMoving() != 0);
    case kIsZooming:
        return TruthText(level->IsCameraZooming() != 0);
    case kMoveTo:
    case kSetPos:
        // The wait counts for moveTo only; setPos arrives at once and leaves nothing to wait for.
        return Move(arguments, n, wait && methodId == kMoveTo, methodId == kSetPos);
    case kMoveToZ:
    case kSetPosZ:
        return Zoom(arguments, n, wait && methodId == kMoveToZ, methodId == kSetPosZ);
    case kSetSmoothStop: {
        if (n < 1)
            return "error";
        // A negative result means the text is no boolean, so it must be tested while still signed,
        // before the cast below.
        const int32_t smooth = ReadBoolean(ScriptArgument(arguments, 0));
        if (smooth < 0)
            return "error";
        level->cameraSmoothing = uint32_t(smooth);
        return "ok";
    }
    case kSetSpeed: {
        float speed = 0.0f;
        if (n < 1 || !ReadNamedNumber(ScriptArgument(arguments, 0), kSpeeds, speed))
            return "error";
        level->cameraSpeed = Clamp(speed, 0.0f, kMaxCameraSpeed);
        return "ok";
    }
    default:
        return "error";
    }
}

std::string CCameraScriptModule::Move(const NX_CPtrArray& arguments, int32_t count, bool wait, bool atOnce) {
    CLevelstate& level = *g_CurrentLevelstate;
    // Every number is checked before anything changes.
    if (count < 2 || !IsNumber(ScriptArgument(arguments, 0)) || !IsNumber(ScriptArgument(arguments, 1)) ||
        (count >= 3 && !IsNumber(ScriptArgument(arguments, 2))))
        return "error";
    float x = ToNumber(ScriptArgument(arguments, 0));
    float y = ToNumber(ScriptArgument(arguments, 1));
    const bool withHeight = count >= 3;
    level.cameraMode = kCameraHoldTarget;
    // Clamped before it is stored, so the target and the eye written further down share the same
    // point inside the world.
    ClampToWorld(&x, &y);
    level.cameraTarget = {x, y, 0.0f};
    if (withHeight)
        level.cameraTargetHeight = ToNumber(ScriptArgument(arguments, 2));
    if (atOnce) {
        if (withHeight)
            level.cameraHeight = level.cameraTargetHeight;
        if (CCamera* camera = GetLevelCamera()) {
            // Eye and look-at point get the same x and y, which keeps the view straight along z
            // after the jump.
            camera->eye = {x, y, level.cameraHeight};
            camera->lookAt = {x, y, 0.0f};
        }
    } else if (wait) {
        // The zoom wait goes in last, so it runs first.
        InsertWaitStatement(scriptEngine, "wait(cam.isMoving())");
        if (withHeight)
            InsertWaitStatement(scriptEngine, "wait(cam.isZooming())");
    }
    return "ok";
}

std::string CCameraScriptModule::Zoom(const NX_CPtrArray& arguments, int32_t count, bool wait, bool atOnce) {
    CLevelstate& level = *g_CurrentLevelstate;
    float height = 0.0f;
    if (count < 1 || !ReadNamedNumber(ScriptArgument(arguments, 0), kHeights, height))
        return "error";
    level.cameraTargetHeight = Clamp(height, kCameraHeightLowest, kCameraHeightHighest);
    if (atOnce) {
        // With current and target height equal, no zoom is left for the later camera updates to
        // carry out.
        level.cameraHeight = level.cameraTargetHeight;
        if (CCamera* camera = GetLevelCamera())
            camera->eye.z = level.cameraHeight;
    } else if (wait) {
        InsertWaitStatement(scriptEngine, "wait(cam.isZooming())");
    }
    return "ok";
}
