/*
 * Types a speech out character by character in a box that floats above the face. Say keeps the raw
 * text and a filtered copy; UpdateSpeech then advances the typing, redraws, places the box and
 * counts the hold down until the menu closes. Two positions move together: rawIndex walks the raw
 * text and shownCount the filtered one, so FilterSpeech and TypeCharacters must read escapes and
 * parentheses by the same rules. The delay field carries the phase: above zero it waits, at zero a
 * character is due, and -1 means the text is complete.
 */
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "elements/bot.h"
#include "engine/gui/menu.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_panel.h"
#include "engine/maths/picking.h"
#include "engine/render/camera.h"
#include "engine/render/graphic_object.h"
#include "game/sound_manager.h"
#include "menus/gui_manager.h"

namespace {

// UpdateSpeech counts the hold down during typing too, so it starts this high and gets its real
// value only when the text is complete.
constexpr int32_t kTypingHold = 24576;
constexpr int32_t kHoldAfterLine = 120;
constexpr int32_t kLetterDelay = 3;
constexpr int32_t kBlankDelay = 5;
constexpr int32_t kPunctuationDelay = 12;
constexpr int32_t kBlipSound = 31;
constexpr float kBlipVolume = 0.525f;
constexpr int32_t kMaxEmotionName = 255;
constexpr int32_t kLowestHold = -1000;
constexpr float kBoxAboveHead = 15.0f;
constexpr float kLineTextSize = 18.0f;
constexpr float kLineSpacing = 1.3f;
constexpr float kBoxMargin = 10.0f;   // the panel's margin above and below its line
constexpr float kLineOffset = 35.0f;  // the header line above the text

// The shown text of a raw text: escapes resolved, parenthesised parts dropped.
void FilterSpeech(const char* raw, char* out, size_t size) {
    // Traced: "Hi (glad)\(you\)" gives "Hi (you)". Parentheses don't nest: the first plain ')'
    // ends the hidden part, and one with no open part is shown.
    size_t n = 0;
    bool hidden = false;
    for (const char* p = raw; *p; ++p) {
        char c = *p;
        bool literal = false;
        if (c == '\\') {
            if (!p[1])
                break;
            c = *++p;
            literal = true;
        }
        if (!literal && c == '(') {
            hidden = true;
            continue;
        }
        if (!literal && c == ')' && hidden) {
            hidden = false;
            continue;
        }
        if (!hidden && n + 1 < size)
            out[n++] = c;
    }
    out[n] = '\0';
}

}  // namespace

void CBot::RecomputeBoxHeight() {
    // Two lines give 2 * 1.3 * 18 + 10 + 35 + 2 = 93.8. An empty text counts as one line, so the
    // box doesn't shrink to its margins.
    lineCount = speechLine->MeasureTextLines(displayText, kLineTextSize);
    if (lineCount < 1)
        lineCount = 1;
    boxHeight = float(lineCount) * kLineSpacing * kLineTextSize + kBoxMargin + kLineOffset + 2.0f;
    speechBox->desc.size = {boxWidth, boxHeight, 0.0f};
}

void CBot::Say(const char* text) {
    // A null or empty text stops the current speech at once and empties the box.
    if (!text || !text[0]) {
        if (speaking) {
            rawIndex = shownCount = hold = 0;
            delay = -1;
            displayText[0] = rawText[0] = '\0';
            SetLineText("");
            menu->CloseAll(false);
            speaking = 0;
        }
        skipFlag = 0;
        return;
    }
    if (std::strlen(text) >= size_t(kBotTextSize))
        return;
    // The same text said again while it is being shown goes on typing instead of starting over; it
    // is only logged once more.
    if (!speaking || std::strcmp(text, rawText) != 0) {
        speaking = 1;
        std::snprintf(rawText, sizeof rawText, "%s", text);
        FilterSpeech(rawText, displayText, sizeof displayText);
        rawIndex = shownCount = delay = 0;
        savedDelay = 0;
        hold = kTypingHold;
        RecomputeBoxHeight();
        speechBox->Update();
        SetLineText("");
        skipFlag = 0;
    }
    if (g_GuiManager)
        g_GuiManager->AddLogMessage(boxTitle, displayText);
}

void CBot::SetBoxWidth(float width) {
    boxWidth = width;
    RecomputeBoxHeight();
    speechBox->Update();
}

void CBot::ShowTypedText() {
    char* caption = speechLine->desc.text;
    const int32_t room = int32_t(sizeof speechLine->desc.text) - 1;
    const int32_t count = shownCount < room ? shownCount : room;
    std::memcpy(caption, displayText, size_t(count));
    caption[count] = '\0';
}

void CBot::SetLineText(const char* text) {
    // The line's caption, not only its labels: a rebuild draws the caption.
    std::snprintf(speechLine->desc.text, sizeof speechLine->desc.text, "%s", text);
    speechLine->SetText(text);
}

void CBot::TypeCharacters(bool& typed) {
    // A skip after the last character ends the hold, and UpdateSpeech closes the box in the same
    // tick.
    if (skipNow && delay < 0 && shownCount >= int32_t(std::strlen(displayText)))
        hold = 0;
    // A delay of 3 set in one tick lets the next character out three ticks later.
    if (delay > 0) {
        if (skipNow)
            delay = 0;
        else if (--delay != 0)
            return;
    }
    while (delay == 0) {
        const char c = rawText[rawIndex];
        if (!c) {
            delay = -1;
            faceObject->paramBlock->values[0] = 0.0f;
            animators.mouthCounter = 0.0f;
            // Forty characters typed without a skip stay 0 + 20 + 120 = 140 ticks. Skipped waits
            // come in through savedDelay, so a skipped text still gets its reading time.
            hold = savedDelay + int32_t(std::strlen(displayText)) / 2 + kHoldAfterLine;
            savedDelay = 0;
            return;
        }
        if (c == '\\') {
            rawIndex += rawText[rawIndex + 1] ? 2 : 1;
        } else if (c == '(') {
            char name[kMaxEmotionName + 1];
            int32_t n = 0;
            int32_t i = rawIndex + 1;
            while (rawText[i] && rawText[i] != ')') {
                if (rawText[i] == '\\' && rawText[i + 1])
                    ++i;
                if (n < kMaxEmotionName)
                    name[n++] = rawText[i];
                ++i;
            }
            name[n] = '\0';
            if (n > 0)
                SetEmotion(name);
            rawIndex = rawText[i] ? i + 1 : i;
            continue;
        } else {
            rawIndex += 1;
        }
        const int32_t length = int32_t(std::strlen(displayText));
        // A lone backslash at the end of the raw text has no shown counterpart; without this check
        // the index would pass the end.
        if (shownCount >= length)
            continue;
        // isalnum is undefined for negative values, which a plain char can hold.
        const unsigned char shown = static_cast<unsigned char>(displayText[shownCount]);
        float* mouth = &faceObject->paramBlock->values[0];
        delay = kLetterDelay;
        if (shown == ' ') {
            delay = kBlankDelay;
            *mouth = animators.mouthCounter = 0.0f;
        } else if (!std::isalnum(shown)) {
            delay = kPunctuationDelay;
            *mouth = animators.mouthCounter = 0.0f;
        } else {
            if (!skipNow && g_SoundManager)
                g_SoundManager->PlaySound(kBlipSound, kBlipVolume, &facePosition, 0);
            animators.mouthCounter += 1.0f;
            if (animators.mouthCounter >= 2.0f)
                animators.mouthCounter = 0.0f;
            *mouth = animators.mouthCounter;
        }
        shownCount++;
        typed = true;
        if (!skipNow)
            return;
        // While skipping, the loop runs on through the rest of the text in one tick and only sums
        // the waits.
        savedDelay += delay;
        delay = 0;
    }
}

void CBot::RefreshSpeechBox(bool typed) {
    auto far = [](const BotColour& a, const BotColour& b) {
        return std::fabs(a.r - b.r) > 0.01f || std::fabs(a.g - b.g) > 0.01f || std::fabs(a.b - b.b) > 0.01f;
    };
    bool refresh = typed || layoutDirty || far(secondary, secondaryTarget);
    const bool relaid = layoutDirty != 0;
    if (layoutDirty) {
        layoutDirty = 0;
        RecomputeBoxHeight();
        speechBox->Update();
    }
    if (!refresh && !far(primary, primaryTarget))
        return;
    MenuStyleBlock& style = speechLine->desc.style;
    const float box[3] = {secondary.r, secondary.g, secondary.b};
    for (int32_t i = 0; i < 3; ++i) {
        style.colour[i] = box[i];
        speechBox->desc.style.colour[i] = box[i] - 0.2f < 0.0f ? 0.0f : box[i] - 0.2f;
    }
    style.textColour[0] = primary.r;
    style.textColour[1] = primary.g;
    style.textColour[2] = primary.b;
    style.textColour[3] = 1.0f;
    if (typed)
        ShowTypedText();
    // Built anew only for a new layout: typing and fading colours restyle
    // what is built, which allocates nothing.
    if (relaid)
        speechLine->Rebuild();
    else
        speechLine->Restyle();
}

void CBot::PlaceSpeechBox() {
    const CCamera& camera = View();
    Vec3 v = Vec3Sub(faceObject->position, camera.eye);
    // Aims at the top of the head. The vector is already relative to the eye, so only the rotation
    // of the view matrix is applied.
    v.y += faceScale.y * 0.5f;
    v = Vec3TransformNormal(v, MatrixLookAtLH(camera.eye, camera.lookAt, camera.up));
    // Behind the camera the projection would flip, so the box keeps its last place.
    if (v.z <= 0.0f)
        return;
    // GUI units are as wide as they are high, so the screen's aspect cancels;
    // the GUI's y runs upwards, so the box's centre sits above the head's top.
    const float spread = v.z * std::tan(camera.fieldOfView * 0.5f);
    // With a spread of 100, a head top 20 units up gives 100 GUI units; half the box height and
    // the gap are added to that.
    const Vec3 at{v.x / spread * 500.0f, v.y / spread * 500.0f + (boxHeight * 0.5f + kBoxAboveHead), 0.0f};
    speechBox->MoveTo(at);
}

void CBot::UpdateSpeech() {
    bool typed = false;
    const bool wasTyping = delay >= 0;
    if (speaking)
        TypeCharacters(typed);
    // Both run without a speech too, so colour and layout changes still reach the box.
    RefreshSpeechBox(typed);
    PlaceSpeechBox();
    if (!speaking)
        return;
    // The hold counts from the tick the line completes, that tick included.
    if (!skipNow && !(wasTyping && delay < 0))
        hold--;
    if (hold >= 1) {
        if (!menu->shown)
            menu->ShowPage(0);
        return;
    }
    if (hold < kLowestHold)
        hold = kLowestHold;
    menu->CloseAll(false);
    speaking = 0;
}
