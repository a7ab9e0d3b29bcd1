/*
 * Builds an item's background, icon and labels, and each frame turns cursor, hot-key and typed
 * input into highlights, edits and events queued in the menu. UpdateItems calls Update on items
 * that are not at rest, and Update reaches Press, which opens or closes pages or enters an edit or
 * capture mode. Such a mode raises the menu's openDepth and keeps the new value in editDepth,
 * which holds back the other items until the depth is given back. Build must run before there is
 * anything to draw, and brightness and alpha go through SetHighlight and SetAlpha because Resting
 * compares the copies they keep.
 */
#include "engine/gui/menu_item.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "engine/core/ptr_array.h"
#include "engine/gui/menu.h"
#include "engine/gui/menu_media.h"
#include "engine/gui/menu_page.h"
#include "engine/gui/menu_panel.h"
#include "engine/gui/text_input.h"
#include "engine/input/input.h"
#include "engine/render/effect.h"
#include "engine/render/graphic_object.h"
#include "engine/render/render_mesh.h"
#include "engine/render/renderer.h"

namespace {

constexpr float kDefaultMargin = 5.0f;
constexpr float kDefaultLineSpacing = 1.3f;
constexpr float kHighlightFall = 0.03f;   // per frame away from the cursor
constexpr float kHighlightRise = 0.1f;    // per frame under it
constexpr float kCursorInset = 0.1f;      // the cursor counts as on an item this far inside its edges
constexpr float kIconShare = 0.7f;        // an icon's side as a share of its item's height

// Key codes the editing reads.
constexpr uint32_t kKeyEnter = 28;
constexpr uint32_t kKeyLeftCtrl = 29;
constexpr uint32_t kKeyLeftShift = 42;
constexpr uint32_t kKeyRightShift = 54;
constexpr uint32_t kKeyPadEnter = 156;
constexpr uint32_t kKeyHome = 199;
constexpr uint32_t kKeyLeft = 203;
constexpr uint32_t kKeyRight = 205;
constexpr uint32_t kKeyEnd = 207;
constexpr uint32_t kKeyDelete = 211;

// True only in the poll where the key goes down. The range test comes first because a hot key is
// any number a screen put in its descriptor.
bool NewlyPressed(const CInput& input, uint32_t key) {
    return key < uint32_t(kInputKeyCount) && input.keys[key] && !input.previousKeys[key];
}

}  // namespace

CMenuItem::CMenuItem(const MenuItemDesc& itemDesc, CMenuPanel* owner) : desc(itemDesc), panel(owner) {
    // The arrays were copied whole, so a caption or name that fills its array is cut by one
    // character here to end in a terminator.
    desc.text[kItemTextLength - 1] = 0;
    desc.name[kMenuNameLength - 1] = 0;
    if (desc.inputSize > kItemTextLength)
        desc.inputSize = kItemTextLength;
    // For an option this flag is informative only: Press closes its page in its own case and
    // returns before the flag is read.
    if (desc.kind == kItemCloseButton || desc.kind == kItemOption)
        desc.closesPage = 1;
    if (panel)
        InheritStyle(desc.style, panel->desc.style);
}

CMenuItem::~CMenuItem() {
    // An item deleted in the middle of its edit or capture mode (its menu
    // rebuilt under it) gives its layer back, or no page of the menu would
    // ever be on top again.
    if (editDepth != 0 && panel && panel->page && panel->page->menu) {
        CMenu& menu = *panel->page->menu;
        if (menu.openDepth > 0)
            menu.openDepth--;
        menu.NoteEditEnd(*this);
    }
    ReleaseGraphics();
}

// Neither pointer is tested, so callers need an item whose panel is on a page that belongs to a
// menu. The destructor and BuildIcon test the chain themselves.
CMenu& CMenuItem::Menu() const { return *panel->page->menu; }
CMenuPage& CMenuItem::Page() const { return *panel->page; }

bool CMenuItem::CoveredAt(float x, float y) const {
    // A panel listed later on the page draws over this one.
    const NX_CPtrArray& panels = *panel->page->panels;
    // Turns true at this item's own panel, so earlier panels and the own one never count as cover.
    // With panels A, B, C and an item in B, only C is asked.
    bool after = false;
    for (int32_t i = 0; i < panels.GetCount(); ++i) {
        const CMenuPanel* other = panels.Get<CMenuPanel>(i);
        if (other == panel)
            after = true;
        else if (after && other->ShowsAt(x, y))
            return true;
    }
    return false;
}

// The position is the centre, so a width of 100 with an inset of 0.1 accepts up to 49.9 to either
// side. A side shorter than twice the inset holds no point at all.
bool CMenuItem::Contains(float x, float y, float inset) const {
    return std::fabs(x - position.x) <= size.x / 2.0f - inset && std::fabs(y - position.y) <= size.y / 2.0f - inset;
}

float CMenuItem::Highlight() const { return background ? background->brightness : 0.0f; }

void CMenuItem::Build(const Vec3& at, const Vec3& cell) {
    // Highlight and draw order are read before ReleaseGraphics deletes the background, so that an
    // item rebuilt under the cursor neither flashes back to its base nor changes its place in the
    // drawing order.
    const bool rebuilt = background != nullptr;
    const float keptHighlight = rebuilt ? background->brightness : 0.0f;
    const float keptDrawOrder = drawOrderZ;
    // Set ahead of BuildIcon, which makes no icon while this is 0.
    built = 1;
    InheritStyle(desc.style, panel->desc.style);
    ReleaseGraphics();

    position = layoutPosition = at;
    size = layoutSize = cell;
    MenuStyleBlock& style = desc.style;
    // A margin of exactly 0 counts as unset, so a style cannot ask for none; a negative one is
    // kept. Line spacing has to be positive.
    if (style.horizontalMargin == 0.0f)
        style.horizontalMargin = kDefaultMargin;
    if (style.verticalMargin == 0.0f)
        style.verticalMargin = kDefaultMargin;
    if (style.lineSpacing <= 0.0f)
        style.lineSpacing = kDefaultLineSpacing;

    backgroundMesh = CMenuPanel::BuildFrameMesh(size.x, size.y, 1.0f, style.backgroundTexture);
    background = new CGraphicObject(backgroundMesh);
    // The copies start from what the new graphic really holds, as Resting and BackgroundAsSet rely
    // on them.
    backgroundHighlight = background->brightness;
    backgroundAlpha = background->alpha;
    background->overlay = 1;
    background->distanceCull = 0;
    if (CRenderer* renderer = GetRenderer())
        renderer->ApplyEffect(background, "shader\\colorize.fx", kEffectIdColorize);
    background->colorRed = style.colour[0];
    background->colorGreen = style.colour[1];
    background->colorBlue = style.colour[2];
    background->position = position;
    // Needed before BuildIcon, which derives the icon's layer from it. The first build places the
    // item one above its panel.
    drawOrderZ = rebuilt ? keptDrawOrder : panel->drawOrder + 1.0f;

    if (desc.kind == kItemTextInput)
        UpdateInputText();
    else if (desc.kind == kItemChoice)
        ShowChoice();
    else
        SetText(desc.text);

    BuildIcon();
    // The order matters from here: SetState puts the highlight to its base, SetAlpha applies the
    // opacity the item had before the build, so a hidden item stays hidden, and only then is the
    // kept highlight put back. The draw order comes last, when all the labels exist.
    SetState(0);
    SetAlpha(alpha);
    if (rebuilt)
        SetHighlight(keptHighlight);
    ApplyDrawOrder(drawOrderZ);
}

void CMenuItem::BuildIcon() {
    CRenderMesh* mesh = nullptr;
    if (desc.icon != 0 && panel->page && panel->page->menu) {
        const MenuDesc& menuDesc = Menu().desc;
        if (desc.icon < menuDesc.iconCount && menuDesc.icons)
            mesh = menuDesc.icons[desc.icon];
    }
    // Id 0, an id beyond the table, an empty table entry and an item not yet built all end here,
    // and an icon shown earlier is dropped.
    if (!mesh || !built) {
        delete iconObject;
        iconObject = nullptr;
        return;
    }
    if (!iconObject) {
        iconObject = new CGraphicObject(mesh);
        iconObject->overlay = 1;
        iconObject->distanceCull = 0;
        // Drawn as the background is, so that it fades with it.
        if (CRenderer* renderer = GetRenderer())
            renderer->ApplyEffect(iconObject, "shader\\colorize.fx", kEffectIdColorize);
    }
    iconObject->mesh = mesh;
    // A square at the right end, so the text keeps its place; the margins
    // are the text's and may exceed a low row.
    const float side = size.y * kIconShare;
    iconSide = side;
    // The centre lies three quarters of a side in from the right edge, which leaves a gap of a
    // quarter side. A height of 40 gives a side of 28, a centre 21 from the edge and a gap of 7.
    iconObject->position = {position.x + size.x * 0.5f - side * 0.75f, position.y, position.z};
    iconObject->scale = {side, side, 1.0f};
    iconObject->visible = alpha > 0.0f ? 1 : 0;
    iconObject->alpha = LabelAlphaOf(alpha);
    iconObject->layer = drawOrderZ + 0.5f;
}

// Before the first build this just records the id, and Build makes the icon later.
void CMenuItem::SetIcon(uint32_t icon) {
    if (desc.icon == icon)
        return;
    desc.icon = icon;
    BuildIcon();
    // BuildIcon places the icon at full scale; this applies the current fold to it.
    if (iconObject)
        SetAlpha(alpha);
}

void CMenuItem::Rebuild() {
    if (!built)
        return;
    // Built at its layout place, then moved back to where scrolling had put it.
    const Vec3 at = position;
    // Build stores its argument as the layout place too, so passing the scrolled position would
    // lose the place the grid gave.
    Build(layoutPosition, layoutSize);
    MoveTo(at);
}

void CMenuItem::Restyle() {
    if (!built || !background)
        return;
    InheritStyle(desc.style, panel->desc.style);
    background->colorRed = desc.style.colour[0];
    background->colorGreen = desc.style.colour[1];
    background->colorBlue = desc.style.colour[2];
    SetText(desc.text);
}

void CMenuItem::QueueOwnEvent() {
    if (desc.event.actionCode != 0)
        Menu().QueueEvent(desc.event);
}

// The item's own event is queued before any page opens or closes, so it stands in the queue ahead
// of whatever those calls may add. Text inputs and key captures queue nothing on entry: their
// event comes when the edit ends or a binding has been captured.
void CMenuItem::Press() {
    CMenu& menu = Menu();
    CMenuPage& page = Page();
    // Ending an edit or capture mode always works, so that no mode can hold
    // the menu's depth after its item was disabled or its page closed.
    if (!Editing() && (desc.disabled || desc.kind == kItemTextLine || page.openDepth == 0 || page.transition))
        return;
    if (desc.style.clickSound)
        desc.style.clickSound->Play(menu.ClickVolume());
    switch (desc.kind) {
    case kItemPageLink:
        QueueOwnEvent();
        // Written on every page link, so a link that is not to be remembered clears the name an
        // earlier one left.
        std::snprintf(page.rememberedName, sizeof page.rememberedName, "%s", desc.remember ? desc.name : "");
        menu.ShowPage(desc.targetPage);
        return;
    case kItemSubPage:
        QueueOwnEvent();
        menu.OpenPageFrom(desc.targetPage, this);
        break;
    case kItemCloseButton:
        QueueOwnEvent();
        page.Close();
        return;
    case kItemButton:
        QueueOwnEvent();
        break;
    case kItemChoice:
        QueueOwnEvent();
        menu.OpenPageFrom(desc.targetPage, this);
        ShowChoice();
        break;
    case kItemOption: {
        QueueOwnEvent();
        page.Close();
        CMenuItem* opener = page.opener;
        // The chosen option is handed over only to a choice; an opener of another kind is left as
        // it was.
        if (opener && opener->desc.kind == kItemChoice)
            opener->SetChoice(this);
        return;
    }
    case kItemTextInput:
        if (Editing())
            LeaveEditMode();
        else
            EnterEditMode();
        return;
    case kItemKeyCapture:
        if (Editing())
            LeaveCapture();
        else
            EnterCapture();
        return;
    default:
        return;
    }
    // Reached by sub-pages, buttons and choices; the other kinds have returned above.
    if (desc.closesPage)
        page.Close();
}

// With one page open at depth 1 the menu goes to 2 and editDepth becomes 2. Items of that page
// then differ from the menu's depth and stop in Update, while this one passes as the holder.
void CMenuItem::TakeEditLayer() {
    CMenu& menu = Menu();
    editDepth = ++menu.openDepth;
    menu.NoteEditStart(*this);
}

void CMenuItem::GiveEditLayerBack() {
    CMenu& menu = Menu();
    menu.openDepth--;
    editDepth = 0;
    menu.NoteEditEnd(*this);
}

void CMenuItem::EnterEditMode() {
    TakeEditLayer();
    // The caret starts at the end of the text. The search stops one short of the buffer's size, so
    // a buffer without a terminator still gives an index inside it.
    caret = desc.inputBuffer && desc.inputSize > 0 ? int32_t(strnlen(desc.inputBuffer, desc.inputSize - 1)) : 0;
    repeatKey = 0;
    UpdateInputText();
}

void CMenuItem::LeaveEditMode() {
    // Trimmed before the event is queued, so the screen finds the final text when it handles the
    // event.
    if (desc.inputBuffer && desc.inputSize > 0 && desc.inputClass == 4)
        RemoveLeadingBlanks(desc.inputBuffer);
    // Comes before UpdateInputText, which must find Editing() false to lay out a field no longer
    // being edited.
    GiveEditLayerBack();
    repeatKey = 0;
    QueueOwnEvent();
    UpdateInputText();
}

namespace {

// The event's parameter doubles as the index into the input's action list; an index past its end
// or a missing input gives null.
CInputAction* CaptureAction(const MenuEvent& event) {
    CInput* input = GetInput();
    if (!input || event.parameter >= uint32_t(input->GetActionCount()))
        return nullptr;
    return input->GetAction(int32_t(event.parameter));
}

}  // namespace

void CMenuItem::EnterCapture() {
    TakeEditLayer();
    if (CInput* input = GetInput())
        input->captureCounter++;
    captureState = 1;
    ShowBinding();
}

// Giving up queues no event, unlike the completed capture in UpdateCapture. The counter raised by
// EnterCapture is lowered on both ways out.
void CMenuItem::LeaveCapture() {
    GiveEditLayerBack();
    if (CInput* input = GetInput(); input && input->captureCounter > 0)
        input->captureCounter--;
    // A capture given up while armed would leave the action reading 0 for good.
    if (CInputAction* action = CaptureAction(desc.event))
        action->captureArmed = 0;
    captureState = 0;
    ShowBinding();
}

void UpdateItems(const NX_CPtrArray& items) {
    // Resting is answered here without a call, so that the loads of one
    // hidden item after another overlap: a closed page's items are mostly
    // out of the cache by the time the menus tick. The line Resting reads
    // is asked for a few items ahead.
    // The count is read anew at every item, as an update may change the list.
    constexpr int32_t kAhead = 8;
    for (int32_t i = 0; i < items.GetCount(); ++i) {
        if (i + kAhead < items.GetCount())
            items.Get<CMenuItem>(i + kAhead)->PrefetchRestingState();
        CMenuItem* item = items.Get<CMenuItem>(i);
        if (!item->Resting())
            item->Update();
    }
}

void CMenuItem::Update() {
    if (Resting())
        return;
    // The fade is applied before any early return, so items of covered pages also sink to their
    // base. A focused item makes up for it with SetState(3) below.
    SetState(2);
    CMenu& menu = Menu();
    CMenuPage& page = Page();
    const bool holdsDepth = editDepth != 0 && editDepth == menu.openDepth;
    // Passes when no layer is open, when this item holds the top layer, or when its page is the
    // top one.
    if (menu.openDepth != 0 && !holdsDepth && page.openDepth != menu.openDepth)
        return;
    if (page.transition || alpha <= 0.0f)
        return;
    const CInput* input = GetInput();

    if (input && desc.hotKey != 0 && NewlyPressed(*input, desc.hotKey) && !desc.disabled && page.openDepth > 0 &&
        !Editing()) {
        if (background)
            SetHighlight(kHighlightFocused);
        // Set before Press and tested by TypeCharacters before each character, so this poll's
        // typing does not also land in a field.
        menu.keyTaken = 1;
        Press();
        heldHotKey = desc.hotKey;
    }

    // Tested after the hot key, so a field it has just opened is already handled in this frame;
    // heldHotKey keeps the key's own character out.
    if (desc.kind == kItemTextInput && Editing() && desc.inputBuffer && desc.inputSize > 0) {
        SetState(3);
        UpdateTextInput();
    } else if (desc.kind == kItemKeyCapture && Editing()) {
        SetState(3);
        UpdateCapture();
    }

    if (desc.kind == kItemTextLine)
        return;
    const MenuCursor& cursor = menu.Cursor();
    if (Contains(cursor.x, cursor.y, kCursorInset) && !CoveredAt(cursor.x, cursor.y)) {
        menu.cursorOver = 1;
        SetState(3);
        if (menu.confirm) {
            // Noted before Press, which changes what Editing() answers. A press that ends an edit
            // must not type into the field.
            const bool opening = desc.kind == kItemTextInput && !Editing();
            Press();
            // What was typed after the press in this poll follows it into the field it opened.
            if (opening && Editing() && desc.inputBuffer && desc.inputSize > 0 && input)
                TypeCharacters(*input);
        }
    }
}

bool CMenuItem::TypeCharacters(const CInput& input) {
    char* text = desc.inputBuffer;
    const int32_t maxLength = int32_t(desc.inputSize) - 1;  // characters the buffer holds
    // True only when no terminator lies within the buffer. With a size of 8 the limit is 7
    // characters, and text[7] becomes the terminator.
    if (int32_t(strnlen(text, desc.inputSize)) > maxLength)
        text[maxLength] = 0;
    // The hot key that opened the field is not typed into it.
    if (heldHotKey != 0) {
        if (heldHotKey < uint32_t(kInputKeyCount) && input.keys[heldHotKey])
            return false;
        heldHotKey = 0;
    }
    bool changed = false;
    for (int32_t i = 0; i < input.typedCount && !Menu().keyTaken; ++i) {
        const uint8_t c = input.typed[i];
        // Codes 8 and 127 delete a character and a word before the caret. In these lines the call
        // stands left of ||, or an earlier change would short-circuit it and the edit would be
        // skipped.
        if (c == 8)
            changed = DeleteBeforeCaret(text, caret) || changed;
        else if (c == 127)
            changed = DeleteWordBeforeCaret(text, caret) || changed;
        else if (AcceptsCharacter(desc.inputClass, c, text))
            changed = InsertAtCaret(text, maxLength, caret, char(c)) || changed;
    }
    return changed;
}

void CMenuItem::UpdateTextInput() {
    const CInput* input = GetInput();
    if (!input)
        return;
    char* text = desc.inputBuffer;
    const int32_t maxLength = int32_t(desc.inputSize) - 1;  // characters the buffer holds
    // Runs before the ENTER test, so characters that arrive in the same poll as ENTER are still
    // taken.
    bool changed = TypeCharacters(*input);

    if (NewlyPressed(*input, kKeyEnter) || NewlyPressed(*input, kKeyPadEnter)) {
        if (desc.multiLine && (input->keys[kKeyLeftShift] || input->keys[kKeyRightShift])) {
            changed = InsertAtCaret(text, maxLength, caret, '\n') || changed;
        } else {
            // The edit is over and its text already shown, so the caret keys below must not act
            // any more.
            LeaveEditMode();
            return;
        }
    }

    // First frame of a press, then after kKeyRepeatDelay frames, then every kKeyRepeatInterval.
    auto fires = [&](uint32_t key) {
        if (!input->keys[key]) {
            if (repeatKey == key)
                repeatKey = 0;
            return false;
        }
        if (!input->previousKeys[key]) {
            repeatKey = key;
            repeatCountdown = kKeyRepeatDelay;
            return true;
        }
        // Only the key pressed last repeats: pressing another editing key stops the first, which
        // does not resume by itself. A key pressed in frame 0 fires there, then in frames 36, 39,
        // 42 and so on.
        if (repeatKey != key || --repeatCountdown > 0)
            return false;
        repeatCountdown = kKeyRepeatInterval;
        return true;
    };
    const bool ctrl = input->keys[kKeyLeftCtrl] != 0;
    const int32_t length = int32_t(std::strlen(text));
    // The buffer belongs to the screen, which may have shortened the text since the last frame, so
    // the caret is brought back into 0..length before it is used as an index.
    if (caret > length)
        caret = length;
    if (caret < 0)
        caret = 0;
    const int32_t before = caret;
    if (fires(kKeyLeft))
        caret = ctrl ? PreviousWordStart(text, caret) : (caret > 0 ? caret - 1 : 0);
    if (fires(kKeyRight))
        caret = ctrl ? NextWordStop(text, caret) : (caret < length ? caret + 1 : length);
    if (fires(kKeyDelete))
        changed = (ctrl ? DeleteWordAtCaret(text, caret) : DeleteAtCaret(text, caret)) || changed;
    if (NewlyPressed(*input, kKeyHome))
        caret = 0;
    // Measured again, because a deletion just above may have made the earlier length too large.
    if (NewlyPressed(*input, kKeyEnd))
        caret = int32_t(std::strlen(text));
    if (changed || caret != before) {
        // Kept from before the new layout, since UpdateInputText may change the count; the panel
        // is updated only when it did.
        const int32_t lines = linesAtTextSize;
        UpdateInputText();
        // In a panel of rows fitted to their lines the row takes the typed
        // text's lines, rather than the text shrinking to the row.
        if (linesAtTextSize != lines && panel->desc.fitRowHeight > 0.0f)
            panel->Update();
    }
}

// Works in two steps over at least two frames: state 1 waits for the action to take a press, and
// state 2 waits until CaptureBinding answers 0. Only then is the event queued and the layer given
// back. Without a valid action nothing happens, and the mode lasts until Press ends it.
void CMenuItem::UpdateCapture() {
    CInputAction* action = CaptureAction(desc.event);
    if (!action)
        return;
    if (captureState == 1) {
        if (action->Capture()) {
            captureState = 2;
            ShowBinding();
        }
        return;
    }
    if (captureState == 2 && action->CaptureBinding(nullptr, 0, nullptr, 0) == 0) {
        // Not tested for null, since CaptureAction gives an action only when there is an input.
        CInput* input = GetInput();
        if (input->captureCounter > 0)
            input->captureCounter--;
        QueueOwnEvent();
        GiveEditLayerBack();
        captureState = 0;
        ShowBinding();
    }
}

void CMenuItem::SetState(uint32_t state) {
    if (!background)
        return;
    const float base = RestingHighlight();
    const float highlight = background->brightness;
    if (desc.disabled || state == 0)
        SetHighlight(base);
    else if (state == 2)
        SetHighlight(std::fmax(base, highlight - kHighlightFall));
    else if (state == 3)
        SetHighlight(std::fmin(kHighlightFocused, highlight + kHighlightRise));
    ApplyLabelAlpha();
}

// Both values change together; if they differed, Resting would judge by a highlight that is not on
// the screen. The background must exist.
void CMenuItem::SetHighlight(float highlight) {
    background->brightness = highlight;
    backgroundHighlight = highlight;
}

void CMenuItem::ApplyLabelAlpha() {
    // Enabled plain items are left out, and Resting makes the same exception; the two conditions
    // have to stay alike, or such an item might never count as at rest.
    if (!background || (desc.plain && !desc.disabled))
        return;
    const float a = LabelAlphaOf(background->alpha);
    for (int32_t i = 0; i < labelCount; ++i)
        if (labels[i])
            labels[i]->GetObject()->alpha = a;
    labelAlpha = a;
}

void CMenuItem::SetAlpha(float a) {
    alpha = a;
    const bool shown = a > 0.0f;
    // A folding item loses 100 units of height over a full fade, whatever its size. At alpha 0.5 a
    // height of 200 gives 1 - 50/200 = 0.75, while a height of 40 would give -0.25 and is held at
    // 0. The height test avoids a division by zero.
    const float fold = desc.style.fold && size.y > 0.0f ? std::fmax(0.0f, 1.0f - (1.0f - a) * 100.0f / size.y) : 1.0f;
    const Vec3 scale = {fold, fold, 1.0f};
    if (background) {
        background->visible = shown ? 1 : 0;
        background->alpha = a;
        backgroundAlpha = a;
        background->scale = scale;
    }
    for (int32_t i = 0; i < labelCount; ++i) {
        if (!labels[i])
            continue;
        CGraphicObject* object = labels[i]->GetObject();
        object->visible = shown ? 1 : 0;
        object->alpha = LabelAlphaOf(a);
        object->scale = scale;
    }
    labelAlpha = LabelAlphaOf(a);
    if (iconObject) {
        iconObject->visible = shown ? 1 : 0;
        iconObject->alpha = LabelAlphaOf(a);
        iconObject->scale = {iconSide * fold, iconSide * fold, 1.0f};
    }
}

// Leaves alpha unchanged, so Resting and Update still go by the old opacity, and the next SetAlpha
// above 0 shows the graphics again.
void CMenuItem::Hide() {
    if (iconObject)
        iconObject->visible = 0;
    if (background)
        background->visible = 0;
    for (int32_t i = 0; i < labelCount; ++i)
        if (labels[i])
            labels[i]->GetObject()->visible = 0;
    SetState(0);
}

// Everything is shifted by the same difference, which keeps the labels' and the icon's places
// within the item without a new layout. The layout position stays, so Rebuild can start from it.
void CMenuItem::MoveTo(const Vec3& to) {
    const Vec3 delta = Vec3Sub(to, position);
    position = to;
    if (background)
        Vec3AddAssign(background->position, delta);
    if (iconObject)
        Vec3AddAssign(iconObject->position, delta);
    for (int32_t i = 0; i < labelCount; ++i)
        if (labels[i])
            Vec3AddAssign(labels[i]->GetObject()->position, delta);
}

void CMenuItem::SetDrawOrder(float z) { ApplyDrawOrder(z); }

// From a z of 10 the background gets 10, the icon 10.5 and the labels 11, 12 and on, so an item
// takes up as many layers above its background as it has labels.
void CMenuItem::ApplyDrawOrder(float z) {
    drawOrderZ = z;
    if (background)
        background->layer = z;
    if (iconObject)
        iconObject->layer = z + 0.5f;
    for (int32_t i = 0; i < labelCount; ++i)
        if (labels[i])
            labels[i]->GetObject()->layer = z + 1.0f + float(i);
}

void CMenuItem::ReleaseGraphics() {
    TrimLabels(0);
    // The icon's mesh is the menu's, shared by every item showing it.
    delete iconObject;
    iconObject = nullptr;
    // The graphic goes before the mesh it draws. The mesh was built for this item alone, so it is
    // released here, through the renderer when there is one.
    delete background;
    background = nullptr;
    if (backgroundMesh) {
        if (CRenderer* renderer = GetRenderer())
            renderer->ReleaseMesh(backgroundMesh);
        else
            delete backgroundMesh;
        backgroundMesh = nullptr;
    }
}

// Hidden labels stay allocated for a longer text to use again, so labelsMade is not lowered.
// TrimLabels is the one that deletes them.
void CMenuItem::HideLabelsFrom(int32_t count) {
    for (int32_t i = count; i < labelsMade; ++i)
        if (labels[i])
            labels[i]->GetObject()->visible = 0;
    if (labelCount > count)
        labelCount = count;
}

void CMenuItem::TrimLabels(int32_t count) {
    for (int32_t i = count; i < labelsMade; ++i) {
        delete labels[i];
        labels[i] = nullptr;
    }
    // Both counts come down with the deletion, so later loops stop before the emptied slots;
    // neither is ever raised here.
    if (labelsMade > count)
        labelsMade = count;
    if (labelCount > count)
        labelCount = count;
}
