/*
 * Drives a scripted, speaking face through a level: commands set goals, and per-frame steps carry
 * the face toward them. Execute hands a call to Command, which sets targets and flags; Update
 * settles the look point, runs the animators and moves the face, while UpdatePlacement ties it to
 * the camera and runs hair and speech. The goal lives in one of two frames, the world or the
 * camera's view, told apart by worldMode and anchored. Scripts read facePosition; drawnOffset and
 * wobble are added only when SyncDrawnObjects fills the graphic objects.
 */
#include "elements/bot.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/gui/menu.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_page.h"
#include "engine/gui/menu_panel.h"
#include "engine/maths/picking.h"
#include "engine/render/effect.h"
#include "engine/render/graphic_object.h"
#include "engine/render/render_mesh.h"
#include "engine/render/render_target.h"
#include "engine/render/renderer.h"
#include "engine/render/camera.h"
#include "game/game.h"
#include "game/hud_menu_style.h"
#include "game/levelstate.h"
#include "game/playstate.h"
#include "game/resource_manager.h"
#include "online/action_sync.h"
#include "script/game/script_arguments.h"
#include "script/token.h"

namespace {

constexpr float kParkY = -1000.0f;
constexpr float kParkZ = 500.0f;
constexpr float kScreenDepth = 100.0f;
// A step covers one seventh of what is left: 70 units away gives a step of 10, then 60 away gives
// about 8.6.
constexpr float kStepShare = 7.0f;
constexpr float kMinSpeed = 0.1f;
constexpr float kSpeedGrowth = 1.25f;
constexpr float kSettleDistance = 30.0f;
constexpr float kBoxMinWidth = 300.0f;
constexpr float kBoxMidWidth = 600.0f;
constexpr float kBoxWideWidth = 900.0f;
constexpr float kBoxStartHeight = 150.0f;
constexpr int32_t kFinaleCampaignLevel = 4;
constexpr float kFinaleLookDepth = 250.0f;

float Clamp01(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }

float Distance(const Vec3& a, const Vec3& b) { return Vec3Length(Vec3Sub(a, b)); }

// Distance of two points of the camera's frame in world units at their depth,
// through the default field of view rather than the local camera's, so that
// every peer measures alike.
float ScreenDistance(const Vec3& a, const Vec3& b) {
    // Uses the mean depth of both points, with frame depth 0 lying 100 units out. There one frame
    // unit is 100 * 0.4142 / 500, about 0.083 world units, so points 100 units apart in x measure
    // about 8.3.
    const float depth = 0.5f * (a.z + b.z) + kScreenDepth;
    constexpr float kTanHalfDefaultView = 0.41421356f;  // the default field of view, pi / 4
    const float worldPerUnit = depth * kTanHalfDefaultView / 500.0f;
    const Vec3 d{(a.x - b.x) * worldPerUnit, (a.y - b.y) * worldPerUnit, a.z - b.z};
    return Vec3Length(d);
}

const std::string& Arg(const NX_CPtrArray& arguments, int32_t index) { return ScriptArgument(arguments, index); }

// Looks at the arguments first to first + count - 1 without checking that they exist; callers
// compare their argument count beforehand.
bool Numbers(const NX_CPtrArray& arguments, int32_t first, int32_t count) {
    for (int32_t i = first; i < first + count; ++i)
        if (!IsNumber(Arg(arguments, i)))
            return false;
    return true;
}

float Number(const NX_CPtrArray& arguments, int32_t index) { return ToNumber(Arg(arguments, index)); }

// A 1920 wide screen gets 1536 with detail 1 or more and 1024 with detail 0; an 800 wide one gets
// 512. The caller makes the target half as high.
uint32_t EyeTargetWidth(uint32_t screenWidth, uint32_t detail) {
    if (screenWidth >= 1536 && detail >= 1)
        return 1536;
    return screenWidth >= 1024 ? 1024 : 512;
}

// The face's quad: the face's basis turns its x axis toward the gaze, so the
// quad faces along x, half a unit out, on the front of the sphere (radius
// 0.49 of the face's scale) that would otherwise hide it; twice as wide as
// high, as the eye target it shows.
CRenderMesh* BuildFaceQuad() {
    auto* mesh = new CRenderMesh(MeshKind::Static);
    constexpr float x = 0.5f, w = 0.5f, h = 0.25f;
    // Seen from +x with y up, the viewer's right is +z.
    const float vertices[6][5] = {
        {x, -h, -w, 0.0f, 1.0f}, {x, h, -w, 0.0f, 0.0f}, {x, h, w, 1.0f, 0.0f},
        {x, h, w, 1.0f, 0.0f},   {x, -h, w, 1.0f, 1.0f}, {x, -h, -w, 0.0f, 1.0f},
    };
    mesh->triangleCount = 2;
    // Five floats a vertex, three of position and two of texture coordinates, make 20 bytes; this
    // must agree with the rows above and the vertex format.
    mesh->stride = 20;
    mesh->vertexFormat = kGfxFvfPosTex;
    if (mesh->EnsureCapacity(sizeof vertices, kGfxFvfPosTex))
        mesh->Upload(vertices, sizeof vertices, 1);
    return mesh;
}

// The commands in the order they are compared.
enum BotCommand : int32_t {
    kGetPos,
    kIsMoving,
    kIsSpeaking,
    kLookAtWorld,
    kMoveToScreen,
    kMoveToWorld,
    kSay,
    kSetAutoLook,
    kSetBoxWidth,
    kSetColor,
    kSetColorS,
    kSetEmotion,
    kSetHair,
    kSetLookSpeed,
    kSetName,
    kSetPosScreen,
    kSetPosWorld,
    kFinaleLook,
    kFinaleSparkles,
    kFinaleScale,
    kCommandCount
};
// Indexed by BotCommand, so both lists must keep the same order. An enum entry without a name here
// would leave a null pointer that the lookup in Command compares against.
constexpr const char* kCommandNames[kCommandCount] = {
    "getPos",     "isMoving",  "isSpeaking",   "lookAtWorld",  "moveToScreen", "moveToWorld",     "say",
    "setAutoLook", "setBoxWidth", "setColor",  "setColorS",    "setEmotion",   "setHair",         "setLookSpeed",
    "setName",    "setPosScreen", "setPosWorld", "Ub4pM8ns6K", "Zq2hyTc8WuLp4dRa", "Ke5nv9Rz3"};

}  // namespace

// Prefers the bot's own view camera, then the level's, then a default one. The fallback is static
// so that the returned reference stays valid.
const CCamera& CBot::View() const {
    static const CCamera fallback;
    if (viewCamera)
        return *viewCamera;
    const CCamera* camera = GetLevelCamera();
    return camera ? *camera : fallback;
}

Vec3 CBot::CameraEye() const { return View().eye; }

// The depth is passed apart from the point; callers in this class give screen.z + kScreenDepth, so
// a screen z of 0 lies 100 units deep.
Vec3 CBot::ScreenToWorld(const Vec3& screen, float depth) const {
    const CCamera& camera = View();
    const PickCamera pick{camera.eye, camera.lookAt, camera.up, camera.nearPlane, camera.farPlane,
                          camera.fieldOfView};
    Vec3 out = camera.eye;
    ::ScreenToWorldAtDepth(out, pick, screen, depth);
    return out;
}

// The targets and quads need a renderer, while the graphic objects, colours, speech box and hair
// are made either way. The face starts parked, with its position and goals on one point.
CBot::CBot(NX_CScriptEngine* engine, std::string name, float r, float g, float b, float r2, float g2, float b2)
    : NX_CScriptObject(engine, "Bot", std::move(name)) {
    CRenderer* renderer = GetRenderer();
    if (renderer) {
        const uint32_t detail = g_Game ? g_Game->gameOption : 1;
        const uint32_t width = EyeTargetWidth(renderer->screenWidth, detail);
        eyeTarget = new CRenderTarget(width, width / 2);
        glowTarget = new CRenderTarget(256, 128);
        eyeMesh = BuildFaceQuad();
        glowMesh = BuildFaceQuad();
        eyeMesh->texture = eyeTarget->displayTexture;
        glowMesh->texture = glowTarget->displayTexture;
        // Eyes and glow shine over the sphere.
        eyeMesh->blendMode = 2;
        glowMesh->blendMode = 2;
        // Both quads share position, axes and scale, so they lie in one plane; a depth write from
        // one could keep the other from showing.
        eyeMesh->depthWrite = glowMesh->depthWrite = 0;
        // The face turns toward what it looks at: seen from either side.
        eyeMesh->culling = glowMesh->culling = 0;
    }
    faceObject = new CGraphicObject(eyeMesh);
    glowObject = new CGraphicObject(glowMesh);
    CRenderMesh* sphereMesh = g_ResourceManager ? g_ResourceManager->spheres[kSphereFine] : nullptr;
    sphereObject = new CGraphicObject(sphereMesh);
    // The sphere's effect has its own vertex stage: without the flag the
    // renderer would leave it bound for the draws that follow.
    if (renderer)
        if (CEffect* effect = renderer->ApplyEffect(sphereObject, "shader\\botsphere.fx", kEffectIdBotSphere))
            effect->vertexShaderFlag = 1;
    for (CGraphicObject* object : {faceObject, glowObject, sphereObject}) {
        object->distanceCull = 0;
        object->scale = faceScale;
    }
    sphereObject->scale = Vec3Scale(faceScale, 0.98f);
    faceObject->EnsureParamBlock();
    sphereObject->EnsureParamBlock();

    // Current and target colours start out equal, so a new bot has no colour change pending.
    primaryTarget = primary = {r, g, b};
    secondaryTarget = secondary = {r2, g2, b2};
    SetSphereColour();

    menu = CreateHudMenu(8);
    CMenuPage* page = AddHudPage(*menu, 0);
    MenuPanelDesc panelDesc;
    std::snprintf(boxTitle, sizeof boxTitle, "%s", scriptName.c_str());
    std::snprintf(panelDesc.header, sizeof panelDesc.header, "%s", boxTitle);
    panelDesc.size = {kBoxMinWidth, kBoxStartHeight, 0.0f};
    panelDesc.columns = 1;
    panelDesc.visibleRows = 1;
    speechBox = new CMenuPanel(panelDesc, page);
    page->AddPanel(speechBox);
    MenuItemDesc lineDesc;
    std::snprintf(lineDesc.text, sizeof lineDesc.text, "*silence*");
    lineDesc.kind = kItemTextLine;
    lineDesc.plain = 1;
    lineDesc.style = speechBox->desc.style;
    lineDesc.style.ownStyle = 1;
    lineDesc.style.textMode = 2;
    lineDesc.style.alignment = kItemAlignLeft;
    lineDesc.style.textSize = 18.0f;
    speechLine = new CMenuItem(lineDesc, speechBox);
    speechBox->AddItem(speechLine);
    menu->UpdatePages();

    hair = new CBotHair(this);
    ParkOffScreen();
    // ParkOffScreen sets only the target. Copying it into the other points keeps the first steps
    // from chasing, looking at or shifting by stale positions.
    facePosition = chasePoint = lookPoint = gazePoint = lastPlacedTarget = target;
    lastCameraPosition = CameraEye();
    animators.glancePoints = new NX_CPtrArray(4);
    animators.glanceIndex = -1;
    ApplyEmotion();
    SyncDrawnObjects();
}

CBot::~CBot() {
    delete hair;
    if (animators.glancePoints) {
        // The array holds pointers to separately allocated points, so each is deleted before the
        // array itself.
        for (int32_t i = 0; i < animators.glancePoints->GetCount(); ++i)
            delete animators.glancePoints->Get<Vec3>(i);
        delete animators.glancePoints;
    }
    // The speech box and its line were added to this menu's page and are not deleted separately
    // here.
    delete menu;
    delete faceObject;
    delete glowObject;
    delete sphereObject;
    // The meshes refer to the targets' textures, so they go before the targets.
    delete eyeMesh;
    delete glowMesh;
    delete eyeTarget;
    delete glowTarget;
}

// Leaves chasePoint and facePosition alone, and Move steers by those; a caller that wants the face
// at the parking place has to copy the target into them.
void CBot::ParkOffScreen() {
    target = {chasePoint.x, kParkY, kParkZ};
    worldMode = 1;
    anchored = 0;
    moving = 1;
}

void CBot::MoveToWorld(const Vec3& point) {
    // Leaving the camera's frame: where the face stood is a point of the
    // local view only, so in the world it arrives at once, and only the
    // drawn face flies there.
    if (!worldMode) {
        // Must come before facePosition changes. With the face at x 40 and the point at x 100, the
        // offset gains -60, so the drawn face stays at 40 and closes the gap as the offset decays.
        drawnOffset = Vec3Add(drawnOffset, Vec3Sub(facePosition, point));
        facePosition = point;
    }
    target = point;
    worldMode = 1;
    chasePoint = target;
    anchored = 0;
    moving = 1;
}

void CBot::MoveToScreen(const Vec3& screen) {
    const Vec3 before = target;
    // Entering the camera's frame from the world: where the face stood is a
    // point of the local view only, so in the shared frame it arrives at once
    // (the drawn face still flies there).
    if (worldMode)
        screenFace = screen;
    screenPosition = screen;
    worldMode = 0;
    target = ScreenToWorld(screen, screen.z + kScreenDepth);
    // Moves the reference along with the command's jump, so that the shift Place computes next
    // holds only the camera's motion. Without it the face would leap to the new target instead of
    // flying there.
    lastPlacedTarget = Vec3Add(lastPlacedTarget, Vec3Sub(target, before));
    chasePoint = target;
    anchored = 1;
    moving = 1;
}

void CBot::LookAtWorld(const Vec3& point) {
    lookAtPoint = point;
    lookAtFlag = 1;
}

// Setting worldMode before MoveToWorld skips its change of frame, which would otherwise add to the
// drawn offset; the face is to appear at the point without a flight.
void CBot::PlaceAt(const Vec3& point) {
    worldMode = 1;
    facePosition = lastPlacedTarget = point;
    Vec3Zero(drawnOffset);
    MoveToWorld(point);
    SyncDrawnObjects();
}

void CBot::UpdateLookPoint() {
    if (lookAtFlag) {
        lookPoint = lookAtPoint;
        return;
    }
    const float d = Distance(facePosition, lookPoint);
    // Blends by the distance from the face to the previous look point. At 15, t is 0.5 and the
    // result is midway between camera and target; at 30 it is the target itself, so it meets the
    // other branch without a jump.
    if (d <= kSettleDistance) {
        const float t = d / kSettleDistance;
        lookPoint = Vec3Add(Vec3Scale(CameraEye(), 1.0f - t), Vec3Scale(target, t));
    } else {
        lookPoint = target;
    }
}

void CBot::Update() {
    UpdateMenu(*menu, 0);
    // skipNow lasts for one Update, while skipFlag is not cleared here and makes kFinaleLook
    // answer with an error as long as it is set.
    skipNow = 0;
    if (g_ActionSync) {
        g_ActionSync->ResetIteration();
        while (const CQueuedAction* action = g_ActionSync->NextAction())
            if (action->kind == kActionButton && action->subKind == kButtonSpeedUpText)
                skipNow = skipFlag = 1;
    }
    // Move comes last of the three because it builds the facing basis from the position it has
    // just reached and the current gaze point.
    UpdateLookPoint();
    UpdateAnimators();
    Move();
    // Stored after the animators, so while they run it still holds the emotion of the previous
    // Update.
    previousEmotion = emotion;
}

void CBot::Move() {
    if (!worldMode && anchored) {
        // In the camera's frame: the same seventh of the way, at any camera.
        // Moving is told before the step, as in the world: a script waiting
        // for the arrival resumes on the frame after the one that brings it in.
        moving = ScreenDistance(screenFace, screenPosition) >= kBotArrivedDistance ? 1 : 0;
        const Vec3 step = Vec3Div(Vec3Sub(screenPosition, screenFace), kStepShare);
        screenFace = Vec3Add(screenFace, step);
        previousSpeed = speed;
        if (speed < kMinSpeed)
            speed = kMinSpeed;
        // screenFace alone decides whether the bot counts as moving; the world position follows by
        // its own sevenths and depends on the local camera.
        facePosition = Vec3Add(facePosition, Vec3Div(Vec3Sub(chasePoint, facePosition), kStepShare));
    } else {
        moving = Distance(facePosition, chasePoint) >= kBotArrivedDistance ? 1 : 0;
        Vec3 step = Vec3Div(Vec3Sub(chasePoint, facePosition), kStepShare);
        // This is the length of the coming step, not of the whole way: 70 units from the goal it
        // is 10.
        const float dist = Vec3Length(step);
        previousSpeed = speed;
        // Growth is a multiplication, so a speed of 0 would stay 0. The floor also ensures that
        // dist is above 0 where it divides below.
        if (speed < kMinSpeed)
            speed = kMinSpeed;
        if (!anchored) {
            // A step within the speed is taken whole, and the speed eases toward it: speed 2 and
            // step 1 give 1.96. A longer step is cut to the speed, which then grows by a quarter
            // up to maxSpeed: 0.1, 0.125, 0.156.
            if (dist <= speed) {
                speed = 0.96f * speed + 0.04f * dist;
            } else {
                step = Vec3Scale(step, speed / dist);
                speed = speed * kSpeedGrowth;
                if (speed > maxSpeed)
                    speed = maxSpeed;
            }
        }
        facePosition = Vec3Add(facePosition, step);
    }
    // Keeps six sevenths of the offset per call, so 70 becomes 60 and then about 51.
    drawnOffset = Vec3Scale(drawnOffset, 1.0f - 1.0f / kStepShare);
    BuildFacingBasis(axisX, axisY, axisZ, facePosition, gazePoint);
}

// Placing goes on while paused or waiting for a lockstep frame, so the face stays with a moving
// camera; hair and speech advance only on frames that run.
void CBot::UpdatePlacement() {
    Place();
    const bool paused = g_Playstate && g_Playstate->IsPaused();
    const bool ready = IsLockstepFrameReady();
    if (!paused && ready) {
        hair->Update();
        UpdateSpeech();
    }
}

void CBot::Place() {
    if (!worldMode) {
        target = ScreenToWorld(screenPosition, screenPosition.z + kScreenDepth);
        if (anchored) {
            chasePoint = target;
            // The camera's motion since the last placement is applied in full, so the face keeps
            // its place in the view. Easing it by sevenths, as Move does, would let it trail
            // behind a moving camera.
            const Vec3 shift = Vec3Sub(target, lastPlacedTarget);
            facePosition = Vec3Add(facePosition, shift);
            anchorVelocity = Vec3Scale(shift, 0.95f);
        }
    }
    // Must follow the shift above, which is measured against the old value.
    lastPlacedTarget = target;
    SyncDrawnObjects();
}

void CBot::SyncDrawnObjects() {
    const Vec3 drawn = Vec3Add(Vec3Add(facePosition, wobble), drawnOffset);
    for (CGraphicObject* object : {faceObject, glowObject, sphereObject}) {
        object->position = drawn;
        object->axisX = axisX;
        object->axisY = axisY;
        object->axisZ = axisZ;
    }
    // Scales are rewritten here too, so a change of faceScale needs only a sync, and the sphere
    // keeps its slightly smaller share.
    faceObject->scale = glowObject->scale = faceScale;
    sphereObject->scale = Vec3Scale(faceScale, 0.98f);
}

// Neither facePosition nor any speech is stored: a restored bot stands at its chase point, silent.
void CBot::SaveState(CBotState& state) const {
    state.name = scriptName;
    state.primaryTarget = primaryTarget;
    state.secondaryTarget = secondaryTarget;
    state.emotion = emotion;
    state.modeWord = modeWord;
    state.chasePoint = chasePoint;
    state.target = target;
    state.screenPosition = screenPosition;
    state.lastPlacedTarget = lastPlacedTarget;
    state.worldMode = worldMode;
    state.anchored = anchored;
    state.autoLookOff = autoLookOff;
    state.customLookSpeed = customLookSpeed;
    state.lookSpeed = lookSpeed;
    state.lookAtFlag = lookAtFlag;
    state.lookAtPoint = lookAtPoint;
    state.gazePoint = gazePoint;
    state.boxWidth = boxWidth;
    state.sparkles = sparkles;
    state.screenFace = screenFace;
}

void CBot::RestoreState(const CBotState& state) {
    primaryTarget = state.primaryTarget;
    secondaryTarget = state.secondaryTarget;
    SetEmotionIndex(state.emotion);
    modeWord = state.modeWord;
    target = state.target;
    screenPosition = state.screenPosition;
    lastPlacedTarget = state.lastPlacedTarget;
    worldMode = state.worldMode;
    lookAtFlag = state.lookAtFlag;
    lookAtPoint = state.lookAtPoint;
    gazePoint = state.gazePoint;
    // The face is put at its goal, so a flight under way at the save is not resumed.
    chasePoint = facePosition = state.chasePoint;
    screenFace = state.screenFace;
    Vec3Zero(drawnOffset);
    anchored = state.anchored;
    // The two flags are kept equal, as setAutoLook does.
    autoLookOff = animators.glanceLock = state.autoLookOff;
    customLookSpeed = state.customLookSpeed;
    lookSpeed = state.lookSpeed;
    if (menu)
        menu->CloseAll(true);
    SetLineText("");
    // With speaking at 0, isSpeaking answers false, so a script does not wait for a line that was
    // cut off.
    speaking = 0;
    displayText[0] = rawText[0] = '\0';
    rawIndex = shownCount = hold = savedDelay = 0;
    delay = -1;
    skipNow = 0;
    SetBoxWidth(state.boxWidth);
    sparkles = state.sparkles;
    SyncDrawnObjects();
}

// Outside that campaign level the three finale commands answer "error", just as an unknown name
// does.
bool CBot::HiddenCommandsAllowed() const { return g_Playstate && g_Playstate->campaignLevelB == kFinaleCampaignLevel; }

// Splits off the wait argument, so n counts only the command's own arguments and Command never has
// to look for it.
std::string CBot::Execute(const std::string& method, const NX_CPtrArray& arguments) {
    bool wait = false;
    const int32_t n = CountWithoutWait(arguments, &wait);
    return Command(method, arguments, n, wait);
}

std::string CBot::Command(const std::string& method, const NX_CPtrArray& arguments, int32_t n, bool wait) {
    int32_t command = 0;
    // A name that is not found ends at kCommandCount, which falls to the default case and gives
    // "error".
    while (command < kCommandCount && method != kCommandNames[command])
        ++command;
    auto insertWait = [&](const char* query) {
        if (!wait)
            return;
        // For a bot called Bob and the query isMoving this inserts wait(Bob.isMoving()) into the
        // script.
        const std::string statement = "wait(" + scriptName + "." + query + "())";
        InsertWaitStatement(scriptEngine, statement.c_str());
    };
    switch (command) {
    case kGetPos: {
        Vec3 offset;
        float* parts[3] = {&offset.x, &offset.y, &offset.z};
        // Up to three optional offsets are added to the reported position, missing ones counting
        // as 0. With the face at 10, 20, 300, getPos(0, 50) gives "10.00, 70.00, 300.00".
        for (int32_t i = 0; i < n && i < 3; ++i) {
            if (!IsNumber(Arg(arguments, i)))
                return "error";
            *parts[i] = Number(arguments, i);
        }
        char text[96];
        std::snprintf(text, sizeof text, "%.2f, %.2f, %.2f", double(facePosition.x + offset.x),
                      double(facePosition.y + offset.y), double(facePosition.z + offset.z));
        return text;
    }
    case kIsMoving:
        return TruthText(moving == 1);
    case kIsSpeaking:
        return TruthText(speaking == 1);
    case kLookAtWorld:
        if (n == 1 && Arg(arguments, 0) == "false") {
            lookAtFlag = 0;
            return "ok";
        }
        if (n < 3 || !Numbers(arguments, 0, 3))
            return "error";
        LookAtWorld({Number(arguments, 0), Number(arguments, 1), Number(arguments, 2)});
        return "ok";
    case kMoveToScreen:
    case kSetPosScreen: {
        // The third number is optional and defaults to 0, but if given it must be a number as
        // well.
        if (n < 2 || !Numbers(arguments, 0, n >= 3 ? 3 : 2))
            return "error";
        const Vec3 screen{Number(arguments, 0), Number(arguments, 1), n >= 3 ? Number(arguments, 2) : 0.0f};
        if (command == kSetPosScreen) {
            screenPosition = screen;
            target = ScreenToWorld(screen, screen.z + kScreenDepth);
            // Face, reference and frame position are all put on the goal before MoveToScreen, so
            // it finds no distance to cover.
            facePosition = lastPlacedTarget = target;
            Vec3Zero(drawnOffset);
            screenFace = screen;
            MoveToScreen(screen);
            SyncDrawnObjects();
            return "ok";
        }
        MoveToScreen(screen);
        // MoveToScreen has already set moving to 1, so the inserted query does not start from an
        // old arrival.
        insertWait("isMoving");
        return "ok";
    }
    case kMoveToWorld:
    case kSetPosWorld: {
        if (n < 3 || !Numbers(arguments, 0, 3))
            return "error";
        const Vec3 point{Number(arguments, 0), Number(arguments, 1), Number(arguments, 2)};
        if (command == kSetPosWorld) {
            PlaceAt(point);
            return "ok";
        }
        MoveToWorld(point);
        insertWait("isMoving");
        return "ok";
    }
    case kSay:
        if (n == 0) {
            Say("");
        } else {
            if (!IsQuoted(Arg(arguments, 0)))
                return "error";
            Say(Unquote(Arg(arguments, 0)).c_str());
        }
        insertWait("isSpeaking");
        return "ok";
    case kSetAutoLook: {
        const int32_t value = n >= 1 ? ReadBoolean(Arg(arguments, 0)) : -1;
        if (value < 0)
            return "error";
        autoLookOff = animators.glanceLock = value ? 0 : 1;
        return "ok";
    }
    case kSetBoxWidth: {
        if (n < 1 || !IsNumber(Arg(arguments, 0)))
            return "error";
        float w = Number(arguments, 0);
        // 200 becomes 300 and 450 stays, but above 600 the width goes straight to 900: 700 gives
        // 900.
        if (w < kBoxMinWidth)
            w = kBoxMinWidth;
        if (w > kBoxMidWidth)
            w = kBoxWideWidth;
        SetBoxWidth(w);
        layoutDirty = 1;
        return "ok";
    }
    case kSetColor:
        if (n < 3 || !Numbers(arguments, 0, 3))
            return "error";
        SetColor(Number(arguments, 0), Number(arguments, 1), Number(arguments, 2));
        // The second colour needs all three of its numbers; with four or five arguments the extra
        // ones are ignored.
        if (n >= 6) {
            if (!Numbers(arguments, 3, 3))
                return "error";
            SetSecondaryColor(Number(arguments, 3), Number(arguments, 4), Number(arguments, 5));
        }
        return "ok";
    case kSetColorS:
        if (n < 3 || !Numbers(arguments, 0, 3))
            return "error";
        SetSecondaryColor(Number(arguments, 0), Number(arguments, 1), Number(arguments, 2));
        return "ok";
    case kSetEmotion: {
        if (n < 1 || !IsQuoted(Arg(arguments, 0)))
            return "error";
        const std::string name = Unquote(Arg(arguments, 0));
        if (!IsEmotionName(name.c_str()))
            return "error";
        SetEmotion(name.c_str());
        return "ok";
    }
    case kSetHair: {
        if (n < 1)
            return "error";
        const std::string& word = Arg(arguments, 0);
        if (word == "false") {
            hair->Drop();
            return "ok";
        }
        if (!IsQuoted(word))
            return "error";
        const std::string style = Unquote(word);
        // The position in this list is the number passed to SetStyle, so the order must match the
        // hair's styles.
        const char* const styles[kHairStyleCount] = {"short", "long", "goatee"};
        for (int32_t i = 0; i < kHairStyleCount; ++i)
            if (style == styles[i]) {
                hair->SetStyle(i);
                return "ok";
            }
        return "error";
    }
    case kSetLookSpeed:
        if (n < 1)
            return "error";
        if (Arg(arguments, 0) == "false") {
            customLookSpeed = 0;
            return "ok";
        }
        if (!IsNumber(Arg(arguments, 0)))
            return "error";
        customLookSpeed = 1;
        // Squaring gives finer control at low speeds: 0.5 becomes 0.25, and anything beyond 1 is
        // held at 1.
        lookSpeed = Clamp01(Number(arguments, 0) * Number(arguments, 0));
        return "ok";
    case kSetName: {
        if (n < 1 || !IsQuoted(Arg(arguments, 0)))
            return "error";
        const std::string name = Unquote(Arg(arguments, 0));
        if (name.empty())
            return "error";
        // Changes only the title on the box. scriptName stays, so scripts and inserted waits still
        // address the bot by its first name.
        std::snprintf(boxTitle, sizeof boxTitle, "%s", name.c_str());
        std::snprintf(speechBox->desc.header, sizeof speechBox->desc.header, "%s", boxTitle);
        layoutDirty = 1;
        return "ok";
    }
    case kFinaleLook: {
        if (!HiddenCommandsAllowed() || shownCount < 0 || skipFlag)
            return "error";
        Vec3 point = speechLine->position;
        if (CRenderer* renderer = GetRenderer())
            renderer->PickWorldPoint(point, speechLine->position);
        // Replaces the depth, so only x and y of the speech line's point count; the gaze goes to a
        // plane 250 below the sphere's z.
        point.z = sphereObject->position.z - kFinaleLookDepth;
        LookAtWorld(point);
        return "ok";
    }
    case kFinaleSparkles: {
        const int32_t value = n >= 1 ? ReadBoolean(Arg(arguments, 0)) : -1;
        if (!HiddenCommandsAllowed() || value < 0)
            return "error";
        sparkles = uint32_t(value);
        return "ok";
    }
    case kFinaleScale:
        if (!HiddenCommandsAllowed() || n < 1 || !IsNumber(Arg(arguments, 0)))
            return "error";
        faceScale = {Number(arguments, 0), Number(arguments, 0), Number(arguments, 0)};
        SyncDrawnObjects();
        return "ok";
    default:
        return "error";
    }
}

// Ignores its argument and takes the bots from the current level, doing nothing when there is
// none.
void RenderLevelBotEyes(void*) {
    if (!g_CurrentLevelstate)
        return;
    for (int32_t i = 0; i < g_CurrentLevelstate->bots.GetCount(); ++i)
        g_CurrentLevelstate->bots.Get<CBot>(i)->RenderEyes();
}
