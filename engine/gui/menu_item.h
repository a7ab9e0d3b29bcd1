#pragma once
#include <bit>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "engine/gui/menu_event.h"
#include "engine/gui/menu_page.h"
#include "engine/gui/menu_style.h"
#include "engine/maths/vector.h"
#include "engine/render/graphic_object.h"

class CGraphicObject;
class CInput;
class CMenu;
class CMenuPanel;
class CRenderMesh;
class IMenuLabel;

// Item kinds.
constexpr uint32_t kItemPageLink = 0;     // shows its target page
constexpr uint32_t kItemSubPage = 1;      // opens its target page on top
constexpr uint32_t kItemCloseButton = 2;  // closes its page
constexpr uint32_t kItemButton = 3;
constexpr uint32_t kItemChoice = 4;       // opens its page of options and shows the chosen one
constexpr uint32_t kItemOption = 5;       // an option of a choice page
constexpr uint32_t kItemTextLine = 6;     // never focused or activated
constexpr uint32_t kItemTextInput = 7;
constexpr uint32_t kItemKeyCapture = 8;   // takes a new binding for an input action

constexpr uint32_t kItemTextLength = 1024;    // caption bytes, terminator included; also the input limit
constexpr int32_t kItemMaxLabels = 256;       // glyph labels of one item
constexpr int32_t kKeyRepeatDelay = 36;       // frames before a held editing key repeats
constexpr int32_t kKeyRepeatInterval = 3;     // frames between repeats

// Highlight (the background's brightness) of items at rest and focused.
constexpr float kHighlightBase = -0.4f;
constexpr float kHighlightBasePlain = -0.185f;  // plain items and text lines
constexpr float kHighlightFocused = 0.0f;
constexpr float kHighlightSelected = -0.2f;     // the current row of a list at rest
constexpr float kDisabledLabelAlpha = 0.3f;     // of a disabled item's labels, times its alpha

// What a screen builds an item from; zeroed and filled field by field.
struct MenuItemDesc {
    // First, beside the item's own alpha and label state: a hidden item's
    // per-frame rest test reads these four with them in one line.
    uint32_t kind = kItemPageLink;
    uint32_t disabled = 0;            // 1: never focused or activated
    uint32_t plain = 0;               // 1: no dimming by highlight, and a higher resting highlight
    uint32_t selected = 0;            // 1: the current row of a list of choices; it rests brighter
    char text[kItemTextLength] = {};  // caption; for a text input its label
    MenuEvent event;                  // queued when the item is activated (action code 0: none)
    uint32_t hotKey = 0;              // key code that activates it; 0 none
    MenuStyleBlock style;
    uint32_t targetPage = 0;          // page id of page links, sub-pages and choices
    uint32_t closesPage = 0;          // 1: activation closes its page (set for kinds 2 and 5)
    uint32_t lineCount = 0;           // lines of the block of text mode 3; 0: mode 3 acts as mode 2
    char* inputBuffer = nullptr;      // a text input's text, owned by the screen; null shows "Fix Input Buffer!"
    uint32_t inputSize = 0;           // bytes of the buffer with its terminator, at most kItemTextLength
    uint32_t inputClass = 0;          // characters a text input takes, 0..9 (AcceptsCharacter)
    uint32_t multiLine = 0;           // 1: SHIFT with ENTER puts a new line into a text input
    uint32_t labelPrefix = 0;         // 1: a text input shows its label before the text
    char name[kMenuNameLength] = {};  // the page's prefix, a blank and the role ("MM Options"); "" none
    uint32_t remember = 0;            // 1: a page link is focused again when its page opens again
    uint32_t icon = 0;                // id in the menu's icon table, drawn at the item's right end; 0 none
};

// One element of a panel: a button, a page link, a choice with its page of
// options, a text line, a text-input field or a key-capture field. It draws a
// nine-slice background and its text as labels, highlights under the cursor,
// and activation queues its event in the menu.
class CMenuItem {
    // What Resting reads of the item, first and in one line with the four
    // fields that begin desc: every hidden item of every closed page is
    // asked each frame, mostly out of the cache.
    alignas(64) int32_t labelCount = 0;
    // The opacity every label up to labelCount was last given; NaN (never
    // equal) once a label was set anew.
    float labelAlpha = std::numeric_limits<float>::quiet_NaN();
    // The background's highlight (brightness) and alpha as this item last
    // set them (only the item writes them), so that the rest test need not
    // follow the pointer.
    float backgroundHighlight = 0.0f;
    float backgroundAlpha = 1.0f;

public:
    float alpha = 0.0f;  // 0 hides it
    CGraphicObject* background = nullptr;
    // Copies the descriptor (the input size cut to kItemTextLength) and takes
    // the panel's style when it has none of its own.
    CMenuItem(const MenuItemDesc& desc, CMenuPanel* panel);
    ~CMenuItem();
    CMenuItem(const CMenuItem&) = delete;
    CMenuItem& operator=(const CMenuItem&) = delete;

    // Makes its graphics anew at the centre and size (GUI units).
    void Build(const Vec3& position, const Vec3& size);
    // Builds again where it stands.
    void Rebuild();
    // Activation: by the user, a hot key, or a screen.
    void Press();
    // Once a frame from its panel: highlight, hot key, editing, capture, cursor.
    void Update();
    // Hidden, its highlight at its base and its labels faded as its
    // background: an update would change nothing. Inline: every hidden item
    // of every closed page is asked each frame.
    bool Resting() const {
        if (!(alpha <= 0.0f))
            return false;
        if (!background)
            return true;
        if (backgroundHighlight != RestingHighlight())
            return false;
        return labelCount == 0 || (desc.plain && !desc.disabled) || labelAlpha == LabelAlphaOf(backgroundAlpha);
    }
    // The background holds what the item last set (none other writes it).
    bool BackgroundAsSet() const {
        return !background || (std::bit_cast<uint32_t>(background->brightness) ==
                                   std::bit_cast<uint32_t>(backgroundHighlight) &&
                               std::bit_cast<uint32_t>(background->alpha) == std::bit_cast<uint32_t>(backgroundAlpha));
    }
    // The highlight an item at rest falls to.
    float RestingHighlight() const {
        return desc.selected                                   ? kHighlightSelected
               : desc.plain || desc.kind == kItemTextLine ? kHighlightBasePlain
                                                          : kHighlightBase;
    }

    // Asks for the line Resting reads; a hint only, it changes nothing.
    void PrefetchRestingState() const { __builtin_prefetch(&labelCount); }

    // Shows the icon of the id from the menu's table (0 or an id it lacks: none).
    void SetIcon(uint32_t icon);

    // Lays the text out into labels in the style's font, mode and alignment.
    void SetText(const char* text);
    // A text input's shown text from its buffer.
    void UpdateInputText();
    // A choice's text: "caption: option" once an option is chosen.
    void ShowChoice();
    void SetChoice(CMenuItem* option);
    // A key-capture item's text: "Detecting..." while it waits, else the name
    // of its action's edited code.
    void ShowBinding();
    // 0 rest, 2 not under the cursor (the highlight fades), 3 focused (it rises).
    void SetState(uint32_t state);
    void SetAlpha(float a);
    void Hide();
    void MoveTo(const Vec3& position);
    void SetDrawOrder(float z);
    void ReleaseGraphics();
    // What a rebuild shows for a changed style or caption, on the graphics
    // already built (nothing is made anew); nothing before the first build.
    void Restyle();

    // Lines the item's wrapping makes of the text at the size.
    int32_t MeasureTextLines(const char* text, float size);
    // Breaks the text into lines no wider than the item less its margin.
    // starts, when given, receives each line's first index in the text.
    void WrapLines(std::vector<std::string>& lines, const char* text, float size,
                   std::vector<int32_t>* starts = nullptr);

    CMenu& Menu() const;
    CMenuPage& Page() const;
    // Enabled and not a text line: may take the focus.
    bool Selectable() const { return !desc.disabled && desc.kind != kItemTextLine; }
    // In text-input or key-capture mode.
    bool Editing() const { return editDepth != 0; }
    // The rectangle, inset on every side, holds the point.
    bool Contains(float x, float y, float inset) const;
    // A shown panel drawn over this item's (listed after it on the page) holds the point.
    bool CoveredAt(float x, float y) const;
    float Highlight() const;
    int32_t LabelCount() const { return labelCount; }
    // Lines the shown text took at the size its last layout started from (the
    // style's, at most the height) before any shrinking to the height; 1 in
    // the one-line modes. A screen sizes rows of wrapped texts by it.
    int32_t LinesAtTextSize() const { return linesAtTextSize; }
    // The size those lines were measured at.
    float TextSizeOfLines() const { return textSizeOfLines; }
    IMenuLabel* Label(int32_t index) const { return labels[index]; }

    MenuItemDesc desc;
    uint32_t repeatKey = 0;           // editing key held for repeat; 0 none
    int32_t repeatCountdown = 0;      // frames until it repeats
    int32_t caret = 0;                // index in the text-input buffer
    uint32_t heldHotKey = 0;          // hot key that activated it, not typed until released; 0 none
    Vec3 layoutPosition;              // where its panel's grid put it
    Vec3 layoutSize;                  // its grid cell
    int32_t column = 0;               // in the panel's grid
    int32_t row = 0;
    CMenuPanel* panel;                // owner
    CMenuItem* chosenOption = nullptr; // a choice's option; null none chosen
    Vec3 position;                    // centre, GUI units (moved by scrolling)
    Vec3 size;
    int32_t built = 0;                // 1 once built
    int32_t selection = -1;           // the screen's own
    CRenderMesh* backgroundMesh = nullptr;
    CGraphicObject* iconObject = nullptr;  // drawn from the menu's shared mesh; null without an icon
    int32_t editDepth = 0;            // menu depth it holds in edit or capture mode; 0 none
    int32_t captureState = 0;         // 0 idle, 1 waiting for a press, 2 waiting for the release
    int32_t shownCaret = -1;          // caret index in the shown text; -1 none

private:
    void QueueOwnEvent();
    // Makes or drops the icon's graphic for desc.icon and places it.
    void BuildIcon();
    // The layer of edit or capture mode, taken from and given back to the menu.
    void TakeEditLayer();
    void GiveEditLayerBack();
    void EnterEditMode();
    void LeaveEditMode();
    void EnterCapture();
    void LeaveCapture();
    void UpdateTextInput();
    // This poll's typed characters into the field at the caret (no hot key
    // held from opening it); true when its text changed.
    bool TypeCharacters(const CInput& input);
    void UpdateCapture();
    // Sets label i (making it when needed) and places it.
    void PlaceLabel(int32_t index, const char* text, float size, const float colour[4], float x, float y,
                    uint32_t fontAlignment, int32_t caret);
    void TrimLabels(int32_t count);
    void HideLabelsFrom(int32_t count);
    void ApplyLabelAlpha();
    void SetHighlight(float highlight);
    float LabelAlphaOf(float a) const { return desc.disabled ? kDisabledLabelAlpha * a : a; }
    void ApplyDrawOrder(float z);
    // WrapLines into wrapped and wrapStarts, whose first n entries it answers
    // and whose storage it keeps, so that texts typed anew allocate nothing.
    int32_t WrapInto(const char* text, float size);

    IMenuLabel* labels[kItemMaxLabels] = {};
    // One past the last slot that may hold a label: releasing and hiding stop
    // there instead of walking all 256 slots of every item a list rebuilds.
    int32_t labelsMade = 0;
    std::vector<std::string> wrapped;
    std::vector<int32_t> wrapStarts;
    std::string wrapScratch;
    int32_t linesAtTextSize = 1;
    float textSizeOfLines = 0.0f;
    float drawOrderZ = 0.0f;          // background's draw order; labels follow it
    float iconSide = 0.0f;            // GUI units of the icon's square before folding
};

// Every item's per-frame update, in list order; an item at rest is passed over.
void UpdateItems(const NX_CPtrArray& items);
