// The texts of an item: layout into labels, wrapping, and the shown text of
// text inputs, choices and key captures.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/gui/menu.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_media.h"
#include "engine/render/font.h"
#include "engine/gui/menu_panel.h"
#include "engine/input/input.h"
#include "engine/input/key_names.h"
#include "engine/render/graphic_object.h"

namespace {

constexpr float kHotKeyInset = 5.0f;        // GUI units from the item's top-left corner
constexpr float kHotKeySizeOfHeight = 0.3f; // hot-key label size when the style gives none
constexpr float kShrinkGrowth = 1.01f;      // growth of the extra per shrink attempt
constexpr int32_t kMaxShrinkAttempts = 200;
constexpr int32_t kMaxHalvings = 64;
// Shown text: a label, a typed text and a blank.
constexpr size_t kShownTextLength = 2 * kItemTextLength + 2;

float Measure(IMenuFont* font, const std::string& text, float size) {
    return font ? font->MeasureText(text.c_str(), size) : 0.0f;
}

}  // namespace

void CMenuItem::WrapLines(std::vector<std::string>& lines, const char* text, float textSize,
                          std::vector<int32_t>* starts) {
    const int32_t count = WrapInto(text, textSize);
    lines.assign(wrapped.begin(), wrapped.begin() + count);
    if (starts)
        starts->assign(wrapStarts.begin(), wrapStarts.begin() + count);
}

int32_t CMenuItem::WrapInto(const char* text, float textSize) {
    IMenuFont* font = desc.style.font;
    const float available = size.x - desc.style.horizontalMargin;
    const int32_t length = int32_t(std::strlen(text));
    std::string& current = wrapScratch;
    int32_t count = 0;
    int32_t start = 0;
    while (start < length) {
        current.clear();
        int32_t lastBreak = -1;
        int32_t next = length;
        int32_t end = length;  // one past the line's last character
        for (int32_t i = start; i < length; ++i) {
            const char c = text[i];
            current.push_back(c == '\n' ? ' ' : c);
            if (c == '\n') {
                end = next = i + 1;
                break;
            }
            if (Measure(font, current, textSize) > available) {
                if (lastBreak >= 0)
                    end = next = lastBreak + 1;
                else if (i > start)
                    end = next = i;
                else
                    end = next = i + 1;  // a character wider than the item still takes a line
                break;
            }
            if (c == ' ')
                lastBreak = i;
        }
        // Earlier lines' strings are reused: retyping a text allocates nothing.
        if (size_t(count) == wrapped.size()) {
            wrapped.emplace_back();
            wrapStarts.push_back(0);
        }
        std::string& line = wrapped[size_t(count)];
        line.assign(text + start, size_t(end - start));
        for (char& c : line)
            if (c == '\n')
                c = ' ';
        wrapStarts[size_t(count)] = start;
        ++count;
        start = next;
    }
    return count;
}

int32_t CMenuItem::MeasureTextLines(const char* text, float textSize) { return WrapInto(text, textSize); }

void CMenuItem::PlaceLabel(int32_t index, const char* text, float textSize, const float colour[4], float x, float y,
                           uint32_t fontAlignment, int32_t caretIndex) {
    if (!labels[index]) {
        if (!desc.style.font || !(labels[index] = desc.style.font->CreateLabel()))
            return;
        if (labelsMade <= index)
            labelsMade = index + 1;
    }
    labels[index]->SetText(text, textSize, colour, fontAlignment, caretIndex);
    labelAlpha = std::numeric_limits<float>::quiet_NaN();  // the label's own until it is faded
    CGraphicObject* object = labels[index]->GetObject();
    object->overlay = 1;
    object->distanceCull = 0;
    object->position = {x, y, position.z};
}

void CMenuItem::SetText(const char* text) {
    if (!built)
        return;
    if (!text)
        text = "";
    const MenuStyleBlock& style = desc.style;
    const float width = size.x;
    const float height = size.y;
    const float available = height - style.verticalMargin;
    float textSize = style.textSize;
    if (textSize <= 0.0f || textSize > available)
        textSize = available;
    if (textSize < 0.0f)
        textSize = 0.0f;

    const uint32_t fontAlignment = FontAlignmentOfItem(style.alignment);
    const float x = style.alignment == kItemAlignLeft    ? position.x - width / 2.0f + style.horizontalMargin / 2.0f
                    : style.alignment == kItemAlignRight ? position.x + width / 2.0f - style.horizontalMargin / 2.0f
                                                         : position.x;
    int32_t count = 0;
    if (style.textMode == 2 || style.textMode == 3) {
        int32_t lines = WrapInto(text, textSize);
        linesAtTextSize = lines;
        textSizeOfLines = textSize;
        int32_t blockLines = int32_t(desc.lineCount);
        if (style.textMode == 2 || blockLines == 0) {
            // Smaller until the lines fit the height.
            float extra = 1.0f;
            for (int32_t attempt = 0; attempt < kMaxShrinkAttempts && textSize > 0.0f; ++attempt) {
                const float fit = std::floor(available / (textSize * style.lineSpacing));
                if (float(lines) <= fit)
                    break;
                textSize = available / ((float(lines) + extra) * style.lineSpacing);
                extra *= kShrinkGrowth;
                lines = WrapInto(text, textSize);
            }
            blockLines = lines;
        }
        const float lineHeight = textSize * style.lineSpacing;
        const float blockHeight = float(blockLines) * lineHeight;
        count = lines < kItemMaxLabels ? lines : kItemMaxLabels;
        for (int32_t i = 0; i < count; ++i) {
            int32_t lineCaret = -1;
            const int32_t lineEnd = i + 1 < lines ? wrapStarts[size_t(i) + 1] : INT32_MAX;
            if (shownCaret >= wrapStarts[size_t(i)] && shownCaret < lineEnd)
                lineCaret = shownCaret - wrapStarts[size_t(i)];
            const float y = position.y + blockHeight / 2.0f - (float(i) + 0.5f) * lineHeight;
            PlaceLabel(i, wrapped[size_t(i)].c_str(), textSize, style.textColour, x, y, fontAlignment, lineCaret);
        }
    } else {
        linesAtTextSize = 1;
        textSizeOfLines = textSize;
        const float measured = style.font ? style.font->MeasureText(text, textSize) : 0.0f;
        const float room = width - style.horizontalMargin;
        if (measured > room && measured > 0.0f)
            textSize *= std::fmax(0.0f, room) / measured;
        if (style.textMode == 1 && style.textSize > 0.0f) {
            float snapped = style.textSize;
            for (int32_t i = 0; i < kMaxHalvings && snapped > textSize; ++i)
                snapped *= 0.5f;
            textSize = snapped;
        }
        PlaceLabel(0, text, textSize, style.textColour, x, position.y, fontAlignment, shownCaret);
        count = 1;
    }

    if (desc.hotKey != 0 && count < kItemMaxLabels) {
        const float keySize = style.textSize > 0.0f ? style.textSize / 2.0f : kHotKeySizeOfHeight * height;
        const float keyColour[4] = {style.colour[0], style.colour[1], style.colour[2], style.colour[3]};
        PlaceLabel(count, GetKeyName(desc.hotKey), keySize, keyColour, position.x - width / 2.0f + kHotKeyInset,
                   position.y + height / 2.0f - kHotKeyInset - keySize / 2.0f, 0, -1);
        count++;
    }
    // Labels past the text's are kept hidden for a longer text to come.
    HideLabelsFrom(count);
    labelCount = count;
    ApplyDrawOrder(drawOrderZ);
    SetAlpha(alpha);
    ApplyLabelAlpha();
}

void CMenuItem::UpdateInputText() {
    if (!desc.inputBuffer || desc.inputSize == 0) {
        shownCaret = -1;
        SetText("Fix Input Buffer!");
        return;
    }
    char shown[kShownTextLength];
    const int32_t typed = int32_t(strnlen(desc.inputBuffer, desc.inputSize - 1));
    int32_t caretOffset = 0;
    if (desc.labelPrefix) {
        caretOffset = std::snprintf(shown, sizeof shown, "%s", desc.text);
        std::snprintf(shown + caretOffset, sizeof shown - size_t(caretOffset), "%.*s ", typed, desc.inputBuffer);
    } else if (typed == 0 && !Editing()) {
        std::snprintf(shown, sizeof shown, "%s ", desc.text);
    } else {
        std::snprintf(shown, sizeof shown, "%.*s ", typed, desc.inputBuffer);
    }
    shownCaret = Editing() ? caretOffset + (caret < typed ? caret : typed) : -1;
    SetText(shown);
}

void CMenuItem::ShowChoice() {
    if (desc.kind != kItemChoice || !chosenOption) {
        SetText(desc.text);
        return;
    }
    char shown[kShownTextLength];
    std::snprintf(shown, sizeof shown, "%s: %s", desc.text, chosenOption->desc.text);
    SetText(shown);
}

void CMenuItem::SetChoice(CMenuItem* option) {
    if (desc.kind != kItemChoice || option == chosenOption)
        return;
    chosenOption = option;
    if (built)
        ShowChoice();
}

void CMenuItem::ShowBinding() {
    if (captureState == 1) {
        std::snprintf(desc.text, sizeof desc.text, "%s", "Detecting...");
    } else if (CInput* input = GetInput(); input && desc.event.parameter < uint32_t(input->GetActionCount())) {
        const CInputAction& action = *input->GetAction(int32_t(desc.event.parameter));
        const char* name =
            action.deviceKind == kInputKindPad ? GetPadButtonName(action.editedCode) : GetKeyName(action.editedCode);
        std::snprintf(desc.text, sizeof desc.text, "%s", name);
    }
    Rebuild();
}
