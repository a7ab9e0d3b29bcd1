#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "elements/enemy.h"
#include "elements/property_kinds.h"
#include "engine/render/graphic_object.h"
#include "engine/render/text_label.h"

// Activation states of a text, kept in the spawned word.
constexpr uint32_t kTextWaiting = 0;
constexpr uint32_t kTextShowing = 1;  // start animation, then idle
constexpr uint32_t kTextEnding = 2;   // end animation

// A line of text in the level, shown when its input goes high: it fades,
// grows or scrolls into place, stays a while or for ever, leaves the same
// way and is removed. The settings count down in place, so a text plays
// once. Its label is the only thing drawn; in the editor it always shows.
class CEnText : public CEnemy {
public:
    CEnText(NX_CScriptEngine* engine, uint32_t id, const Vec3& position, std::string name,
            const Vec3* direction = nullptr, uint32_t noSpawnAnimation = 0, uint32_t presetHolder = 0);

    // Sixteen properties; only "Text" is the element's own.
    uint32_t DescribeProperty(int32_t index, uint32_t labelWanted, int32_t maxLength) override;
    uint32_t SetProperty(int32_t index, const void* value, int32_t maxLength) override;
    int32_t GetPropertyId(int32_t index) override;
    void EndChange() override;

    // Turning the element turns the label.
    void RotateBy(float delta) override;
    void SetRotation(float value) override;
    void OnVisibilityChanged(uint32_t visible) override;
    // Half the editor box's width and height.
    float GetSize() const override { return graphic->scale.x * 0.5f; }
    float GetRadius() const override { return graphic->scale.y * 0.5f; }
    void OnColourChanged(const Rgba& newColour) override;
    void UpdateClass() override;
    // The editor's outline; the label follows the element.
    void DrawClass() override;
    void HashOwnState(StateHasher& hasher) const override;

    // The editor's box: the text's width (the height when empty) by size + 6.
    void UpdateEditorBox();

    std::unique_ptr<CTextLabel> label;   // the text shown; null without a renderer
    char text[kPropertyTextSize] = {};   // always terminated
    float size = 20.0f;
    uint32_t orientation = 1;            // 0 left, 1 centre, 2 right
    Vec3 home;                           // where scrolling starts from
    int32_t animationLength = 0;         // ticks of the animation running
    uint32_t startFlags[3] = {1, 0, 0};  // use fade, scale, scroll
    int32_t startDuration = 60;          // 0 none; counts down in play
    uint32_t stayForever = 0;
    int32_t idleTicks = 300;             // counts down in play
    uint32_t endFlags[3] = {1, 0, 0};
    int32_t endDuration = 60;            // 0 none; counts down in play
    std::unique_ptr<CGraphicObject> unseen;  // stands in for the label's object without a renderer

private:
    // The label's object; without a label, one that nothing draws.
    CGraphicObject& Shown();
    // Draws the label at the size in the element colour.
    void BuildLabel(float labelSize);
    // The editor rebuilds the label as settings change, outside a preset holder.
    bool EditsLabel() const;
    // One step of an animation: t is its eased progress 0..1.
    void Animate(const uint32_t useFlags[3], float t, float scrollSign);
};

constexpr uint32_t kTextUseFade = 0;
constexpr uint32_t kTextUseScale = 1;
constexpr uint32_t kTextUseScroll = 2;
constexpr int32_t kTextAnimationTicks = 60;
constexpr int32_t kTextIdleTicks = 300;
constexpr int32_t kTextColourIndex = 24;
