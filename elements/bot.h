#pragma once
#include <cstdint>
#include <string>

#include "elements/bot_hair.h"
#include "engine/core/ptr_array.h"
#include "engine/maths/vector.h"
#include "script/script_object.h"

class CCamera;
class CGraphicObject;
class CMenu;
class CMenuItem;
class CMenuPanel;
class CRenderMesh;
class CRenderTarget;
class NX_CScriptEngine;

constexpr int32_t kBotEmotionCount = 12;
constexpr int32_t kBotEmotionNone = 10;    // the empty name: changes nothing of the eyes
constexpr int32_t kBotEmotionRandom = 11;  // a face drawn from the random table
constexpr int32_t kBotTextSize = 1024;
constexpr float kBotArrivedDistance = 5.5f;

struct BotColour {
    float r, g, b;
};

// The emotion and eye animation state of a bot.
struct BotAnimators {
    int32_t blinkInterval;      // mean ticks between blinks
    int32_t eyeSwitchInterval;  // mean ticks between switches of the fixated side
    float eyeball;              // targets of the shown values
    float pupil;
    float upperlid;
    float lowerlid;
    NX_CPtrArray* glancePoints;  // Vec3, owned: directions in the camera's frame (x right, y up, z 1)
    uint8_t glanceLock;          // no new glance while set (the auto-look-off byte)
    float glanceChance;          // per tick
    int32_t glanceTimer;
    int32_t glanceDuration;
    int32_t glanceCooldown;
    int32_t cooldownLeft;
    int32_t glanceIndex;  // -1 none
    Vec3 glancePoint;
    float speed;          // lid and gaze smoothing; half is used per tick
    float shownEyeball;
    float shownPupil;
    float shownUpperlid;
    float shownLowerlid;
    float mouthCounter;  // letter parity of the speech
    uint32_t switchFlag;
    int32_t switchTimer;
    int32_t blinkTimer;
};

// One row of the emotion table.
struct BotEmotion {
    char name[32];
    float eyeball, pupil, upperlid, lowerlid;
    int32_t blinkInterval, eyeSwitchInterval;
    float glanceChance;
    int32_t glanceDuration;
    float speed;
    int32_t glanceCount;
    float glances[6][2];  // x, y; z is 1
};
extern const BotEmotion kBotEmotions[kBotEmotionCount];

// 1 when the name equals a non-empty name of the emotion table.
uint32_t IsEmotionName(const char* name);

// A bot as a checkpoint keeps it, kept by the play state in memory.
struct CBotState {
    std::string name;
    BotColour primaryTarget{};
    BotColour secondaryTarget{};
    int32_t emotion = 0;
    uint32_t modeWord = 0;
    Vec3 chasePoint;
    Vec3 target;
    Vec3 screenPosition;
    Vec3 lastPlacedTarget;
    uint32_t worldMode = 1;
    uint32_t anchored = 0;
    uint8_t autoLookOff = 0;
    uint8_t customLookSpeed = 0;
    float lookSpeed = 0.05f;
    uint32_t lookAtFlag = 0;
    Vec3 lookAtPoint;
    Vec3 gazePoint;
    float boxWidth = 300.0f;
    uint32_t sparkles = 1;
    // A screen-mode bot's face in the camera's frame (see CBot::screenFace).
    Vec3 screenFace;
};

// A scripted guide: a glowing sphere with a face of two eyes drawn into a
// texture, hair, two colours, a mood and a speech box that types what it
// says. Scripts create it and drive it through Execute.
//
// Lockstep: what scripts read ("isMoving", "isSpeaking", a world-mode bot's
// "getPos") never depends on the local camera or on the cosmetic random
// table. The per-tick wobble moves only the drawn face, and a screen-mode
// bot moves in the camera's frame (screenFace, GUI units and depth), so two
// peers with different cameras see it arrive on the same tick; its world
// point follows the local view and stays out of the state hash.
class CBot : public NX_CScriptObject {
public:
    CBot(NX_CScriptEngine* engine, std::string name, float r = 0.0f, float g = 0.0f, float b = 0.0f,
         float r2 = 0.0f, float g2 = 0.0f, float b2 = 0.0f);
    ~CBot() override;

    std::string Execute(const std::string& method, const NX_CPtrArray& arguments) override;

    void ParkOffScreen();
    void MoveToWorld(const Vec3& point);
    void MoveToScreen(const Vec3& screen);
    void LookAtWorld(const Vec3& point);
    // Puts the face, its drawn objects and the last placed target at once at
    // the point, then moves there (the script engine's placing "create").
    void PlaceAt(const Vec3& point);

    // Per tick while the frame runs: skip input, look point, animators, movement.
    void Update();
    // Per frame: Place, and on ready frames hair and speech.
    void UpdatePlacement();
    // Screen mode following the camera, the anchored shift, the drawn objects.
    void Place();

    void SaveState(CBotState& state) const;
    void RestoreState(const CBotState& state);

    // The face (animators, emotions).
    void SetEmotion(const char* name);
    void SetEmotionIndex(int32_t index);
    void ApplyEmotion();
    void UpdateAnimators();
    // Draws the eyes into the two targets; nothing without a renderer.
    void RenderEyes();
    void SetColor(float r, float g, float b);
    void SetSecondaryColor(float r, float g, float b);

    // The speech box.
    void Say(const char* text);
    void SetBoxWidth(float width);
    void UpdateSpeech();

    // The camera the bot is seen through: its own when one is set, else the
    // level's, else a camera at the default place.
    const CCamera& View() const;
    Vec3 CameraEye() const;
    // The world point under a screen position (GUI units) at the depth.
    Vec3 ScreenToWorld(const Vec3& screen, float depth) const;

    // Drawn objects; the face object's position is where the face is drawn.
    CRenderTarget* eyeTarget = nullptr;
    CRenderTarget* glowTarget = nullptr;
    CRenderMesh* eyeMesh = nullptr;
    CRenderMesh* glowMesh = nullptr;
    CGraphicObject* faceObject = nullptr;
    CGraphicObject* glowObject = nullptr;
    CGraphicObject* sphereObject = nullptr;
    CMenu* menu = nullptr;
    CMenuPanel* speechBox = nullptr;
    CMenuItem* speechLine = nullptr;
    CBotHair* hair = nullptr;

    float maxSpeed = 15.0f;
    float speed = 1.0f;
    float previousSpeed = 1.0f;
    BotAnimators animators{};
    uint8_t autoLookOff = 0;
    uint8_t customLookSpeed = 0;
    float lookSpeed = 0.05f;
    BotColour primaryTarget{};
    BotColour secondaryTarget{};
    BotColour primary{};
    BotColour secondary{};
    int32_t emotion = kBotEmotionRandom;
    int32_t previousEmotion = kBotEmotionNone;
    char displayText[kBotTextSize] = {};
    char rawText[kBotTextSize] = {};
    int32_t rawIndex = 0;
    int32_t shownCount = 0;
    int32_t hold = 0;
    int32_t delay = -1;
    uint32_t skipNow = 0;
    int32_t savedDelay = 0;
    uint32_t skipFlag = 0;
    uint32_t sparkles = 1;
    uint32_t modeWord = 0;
    uint32_t moving = 1;
    uint32_t speaking = 0;
    uint32_t layoutDirty = 0;
    float boxWidth = 300.0f;
    float boxHeight = 150.0f;
    int32_t lineCount = 1;
    char boxTitle[kBotTextSize] = {};
    // The face's gameplay position; a screen-mode bot's follows the local view.
    Vec3 facePosition;
    Vec3 faceScale = {20.0f, 20.0f, 20.0f};
    Vec3 axisX = {1.0f, 0.0f, 0.0f};  // the face's basis, turned toward the gaze point
    Vec3 axisY = {0.0f, 1.0f, 0.0f};
    Vec3 axisZ = {0.0f, 0.0f, 1.0f};
    // Cosmetic: the drawn face's wobble about its gameplay position, and
    // what is left of its flight out of the camera's frame.
    Vec3 wobble;
    Vec3 drawnOffset;
    Vec3 chasePoint;
    Vec3 lookPoint;
    Vec3 gazePoint;
    Vec3 target;
    Vec3 screenPosition;
    // A screen-mode bot's face in the camera's frame: x, y GUI units, z depth
    // offset; it moves toward the screen position as the face would.
    Vec3 screenFace;
    Vec3 lookAtPoint;
    uint32_t worldMode = 1;
    uint32_t anchored = 0;
    uint32_t lookAtFlag = 0;
    Vec3 anchorVelocity;
    Vec3 lastPlacedTarget;
    Vec3 lastCameraPosition;
    // Pulse of the body sphere: countdown, strength, phase.
    float pulse[3] = {};
    uint32_t frameFlag = 0;  // raised by the level state's frame, read by the bot's update
    const CCamera* viewCamera = nullptr;  // not owned; null: the level's camera

private:
    std::string Command(const std::string& method, const NX_CPtrArray& arguments, int32_t n, bool wait);
    bool HiddenCommandsAllowed() const;
    void UpdateLookPoint();
    void Move();
    void TypeCharacters(bool& typed);
    void PlaceSpeechBox();
    void RefreshSpeechBox(bool typed);
    // The typed part of the display text into the line's caption.
    void ShowTypedText();
    void SetLineText(const char* text);
    void SetSphereColour();
    void RecomputeBoxHeight();
    void SyncDrawnObjects();
};

// The renderer's eye hook: every bot of the current level state draws its eyes.
void RenderLevelBotEyes(void* context);
