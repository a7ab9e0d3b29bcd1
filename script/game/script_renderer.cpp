/*
 * Turns print requests into text labels, frame by frame. A request becomes a record in
 * currentRecords, or in queuedRecords for a timed text; Update appends the queued records, then
 * finds a label for each record, preferring one of the previous update with the same key. Update
 * leaves the records in place, so they appear again at the next update unless ClearShown moves
 * them to the spare list first. A frame therefore runs ClearShown, printing, Update. Each record
 * or label sits in one list at a time, and that list owns it.
 */
#include "script/game/script_renderer.h"

#include <cstring>

#include "engine/core/crc32.h"
#include "engine/core/random.h"
#include "engine/render/graphic_object.h"
#include "engine/render/renderer.h"
#include "engine/render/text_label.h"
#include "game/game.h"
#include "script/token.h"

namespace {

enum RendererMethod : int32_t { kPrint };

const ScriptMethodTable kRendererMethods = {{"print", kPrint}};

struct AnchorWord {
    const char* word;
    uint32_t anchor;
};
// "mm" shares the value of "screen": the middle has no offset, so Refresh takes the position as it
// stands, z included.
constexpr AnchorWord kAnchorWords[] = {
    {"world", kAnchorWorld},       {"screen", kAnchorScreen},          {"mm", kAnchorScreen},
    {"ul", kAnchorUpperLeft},      {"um", kAnchorUpperMiddle},         {"ur", kAnchorUpperRight},
    {"ml", kAnchorMiddleLeft},     {"mr", kAnchorMiddleRight},         {"ll", kAnchorLowerLeft},
    {"lm", kAnchorLowerMiddle},    {"lr", kAnchorLowerRight},
};
constexpr const char* kAlignmentWords[] = {"left", "center", "right"};

constexpr int32_t kPrintArguments = 10;
constexpr float kDepthStep = 0.0001f;
constexpr float kScreenHalfHeight = 500.0f;  // the screen is 1000 units high

// The anchor point of anchors 2..9 on a screen of half width w.
Vec3 AnchorPoint(uint32_t anchor, float w) {
    switch (anchor) {
    case kAnchorUpperLeft:
        return {-w, kScreenHalfHeight, 0.0f};
    case kAnchorUpperMiddle:
        return {0.0f, kScreenHalfHeight, 0.0f};
    case kAnchorUpperRight:
        return {w, kScreenHalfHeight, 0.0f};
    case kAnchorMiddleLeft:
        return {-w, 0.0f, 0.0f};
    case kAnchorMiddleRight:
        return {w, 0.0f, 0.0f};
    case kAnchorLowerLeft:
        return {-w, -kScreenHalfHeight, 0.0f};
    case kAnchorLowerMiddle:
        return {0.0f, -kScreenHalfHeight, 0.0f};
    case kAnchorLowerRight:
        return {w, -kScreenHalfHeight, 0.0f};
    default:
        return {};
    }
}

// Half the screen's width in screen units; the renderer's default mode without one.
float ScreenHalfWidth() {
    const CRenderer* renderer = GetRenderer();
    const float width = renderer ? float(renderer->screenWidth) : 800.0f;
    // A height of zero is replaced too, because the next line divides by it.
    const float height = renderer && renderer->screenHeight ? float(renderer->screenHeight) : 600.0f;
    // Width follows the aspect ratio, as the height is fixed in units: 800 by 600 gives 800 * 500
    // / 600, about 666.7, so x runs from -666.7 to 666.7.
    return width * kScreenHalfHeight / height;
}

void ReleaseLabels(NX_CPtrArray& labels) {
    for (int32_t i = 0; i < labels.GetCount(); ++i) {
        CTextLabel* label = labels.Get<CTextLabel>(i);
        label->Release();
        delete label;
    }
    // The list is emptied because its pointers are dead now; a second call then finds nothing to
    // delete.
    labels.RemoveAll();
}

void DeleteRecords(NX_CPtrArray& records) {
    for (int32_t i = 0; i < records.GetCount(); ++i)
        delete records.Get<PrintRecord>(i);
    records.RemoveAll();
}

}  // namespace

uint32_t ComputePrintKey(const PrintRecord& record, std::string& scratch) {
    // The key bytes are the text followed by 20 fixed bytes, so a text of 5 bytes is hashed over
    // 25. The caller's scratch string is overwritten on each call and can keep its capacity
    // between calls.
    scratch.assign(record.text);
    const size_t start = scratch.size();
    scratch.resize(start + sizeof(Vec3) + 2 * sizeof(uint32_t));
    char* bytes = scratch.data() + start;
    std::memcpy(bytes, &record.size, sizeof(Vec3));
    std::memcpy(bytes + sizeof(Vec3), &record.alignment, sizeof(uint32_t));
    std::memcpy(bytes + sizeof(Vec3) + sizeof(uint32_t), &record.kind, sizeof(uint32_t));
    return CCrc32::Compute(scratch.data(), scratch.size());
}

NX_CScriptRenderer::NX_CScriptRenderer(NX_CScriptEngine* engine, std::string name, CFont* labelFont,
                                       float firstDepth)
    : NX_CScriptObject(engine, "Renderer", std::move(name)), font(labelFont), baseDepth(firstDepth),
      depth(firstDepth) {
    static_assert(sizeof(Vec3) == 12, "the key covers the size vector's 12 bytes");
}

NX_CScriptRenderer::~NX_CScriptRenderer() {
    Clear();
    // This must follow Clear, which moves the current and queued records into the spare list.
    DeleteRecords(spareRecords);
}

const ScriptMethodTable* NX_CScriptRenderer::Methods() const { return &kRendererMethods; }

std::string NX_CScriptRenderer::ExecuteMethod(int32_t methodId, const std::string&, const NX_CPtrArray& arguments) {
    const int32_t n = arguments.GetCount();
    // Arguments are checked in full before PrintText is reached, so a refused call adds no record.
    if (methodId != kPrint || n < kPrintArguments)
        return "error";
    const auto arg = [&](int32_t index) -> const std::string& { return ScriptArgument(arguments, index); };
    if (!IsQuoted(arg(0)) || !IsQuoted(arg(1)) || !IsQuoted(arg(2)))
        return "error";
    const std::string anchorWord = Unquote(arg(1));
    const AnchorWord* anchor = nullptr;
    for (const AnchorWord& word : kAnchorWords)
        if (anchorWord == word.word)
            anchor = &word;
    const std::string alignmentWord = Unquote(arg(2));
    int32_t alignment = -1;
    for (int32_t i = 0; i < 3; ++i)
        if (alignmentWord == kAlignmentWords[i])
            alignment = i;
    if (!anchor || alignment < 0)
        return "error";
    // z is the optional eleventh argument and is checked only when given. Further arguments are
    // ignored: with 12, indices 3 to 10 are checked.
    const int32_t numbers = n > kPrintArguments ? kPrintArguments + 1 : kPrintArguments;
    for (int32_t i = 3; i < numbers; ++i)
        if (!IsNumber(arg(i)))
            return "error";
    const float z = n > kPrintArguments ? ToNumber(arg(10)) : 0.0f;
    PrintText(Unquote(arg(0)).c_str(), uint32_t(alignment), Vec3{ToNumber(arg(8)), ToNumber(arg(9)), z},
              anchor->anchor, ToNumber(arg(3)), ToNumber(arg(4)), ToNumber(arg(5)), ToNumber(arg(6)),
              ToNumber(arg(7)));
    return "ok";
}

PrintRecord* NX_CScriptRenderer::MakeRecord(const char* text, uint32_t alignment, const Vec3& position,
                                            uint32_t anchor, float size, float red, float green, float blue,
                                            float alpha) {
    PrintRecord* record;
    // A spare is taken from the end of the list. It still holds the values of its last use, so
    // every field has to be assigned below; a field added to PrintRecord needs a line here as
    // well.
    if (spareRecords.GetCount() > 0) {
        record = spareRecords.Get<PrintRecord>(spareRecords.GetCount() - 1);
        spareRecords.RemoveAt(spareRecords.GetCount() - 1);
    } else {
        record = new PrintRecord();
    }
    record->kind = 1;
    record->text.assign(text ? text : "");
    record->alignment = alignment;
    record->position = position;
    record->size = {0.0f, size, 0.0f};
    record->colour[0] = red;
    record->colour[1] = green;
    record->colour[2] = blue;
    record->colour[3] = alpha;
    record->anchor = anchor;
    // Comes last because the key is computed from the text, size, alignment and kind set above.
    record->key = ComputePrintKey(*record, keyScratch);
    return record;
}

void NX_CScriptRenderer::Recycle(NX_CPtrArray& records) {
    // A record that the spare list cannot take is deleted at once, so it is neither leaked nor
    // left with two owners.
    for (int32_t i = 0; i < records.GetCount(); ++i)
        if (!spareRecords.Add(records.GetAt(i)))
            delete records.Get<PrintRecord>(i);
    records.RemoveAll();
}

void NX_CScriptRenderer::PrintText(const char* text, uint32_t alignment, const Vec3& position, uint32_t anchor,
                                   float size, float red, float green, float blue, float alpha) {
    PrintRecord* record = MakeRecord(text, alignment, position, anchor, size, red, green, blue, alpha);
    if (!currentRecords.Add(record))
        delete record;
}

void NX_CScriptRenderer::PrintText(const char* text, int32_t flags, float x, float y, float z, int32_t anchor,
                                   float size, const float colour[4]) {
    PrintText(text, uint32_t(flags), Vec3{x, y, z}, uint32_t(anchor), size, colour[0], colour[1], colour[2],
              colour[3]);
}

void NX_CScriptRenderer::AddTimedText(const char* text, uint32_t alignment, const Vec3& position, uint32_t anchor,
                                      float size, float red, float green, float blue, float alpha) {
    (void)red;
    if (queuedRecords.GetCount() >= kMaxTimedTexts)
        return;
    // The message flickers in its red channel, cosmetic only.
    const float flicker = TableRandomFloat(1.0f);
    const char* wanted = text ? text : "";
    int32_t shown = 0;
    // Only currentRecords is searched, so texts still queued do not count as shown. Changing the
    // red here keeps the record's key, so its label is taken over and merely recoloured by the
    // next Update.
    for (int32_t i = 0; i < currentRecords.GetCount(); ++i) {
        PrintRecord* record = currentRecords.Get<PrintRecord>(i);
        if (record->text == wanted) {
            record->colour[0] = TableRandomFloat(1.0f);
            ++shown;
        }
    }
    if (shown >= 2)
        return;
    PrintRecord* record = MakeRecord(wanted, alignment, position, anchor, size, flicker, green, blue, alpha);
    if (!queuedRecords.Add(record))
        delete record;
}

// Queued timed texts are not touched, so one added before this call still appears at the next
// Update.
void NX_CScriptRenderer::ClearShown() { Recycle(currentRecords); }

void NX_CScriptRenderer::Update() {
    // Starting from the base each time keeps the depths from creeping upwards: the third record
    // lies at baseDepth + 0.0003 in every update.
    depth = baseDepth;
    // The labels on screen become the candidates for takeover. One that cannot be moved is
    // released here, since shownLabels is about to forget it.
    for (int32_t i = 0; i < shownLabels.GetCount(); ++i)
        if (!previousLabels.Add(shownLabels.GetAt(i))) {
            shownLabels.Get<CTextLabel>(i)->Release();
            delete shownLabels.Get<CTextLabel>(i);
        }
    shownLabels.RemoveAll();
    // Timed texts go behind the printed ones and so get the greater depths. From here on they are
    // ordinary records of currentRecords.
    for (int32_t i = 0; i < queuedRecords.GetCount(); ++i)
        if (!currentRecords.Add(queuedRecords.GetAt(i)))
            delete queuedRecords.Get<PrintRecord>(i);
    queuedRecords.RemoveAll();

    const float halfWidth = ScreenHalfWidth();
    for (int32_t r = 0; r < currentRecords.GetCount(); ++r) {
        const PrintRecord& record = *currentRecords.Get<PrintRecord>(r);
        depth += kDepthStep;
        CTextLabel* label = nullptr;
        for (int32_t i = 0; i < previousLabels.GetCount(); ++i) {
            CTextLabel* candidate = previousLabels.Get<CTextLabel>(i);
            if (candidate->key == record.key) {
                label = candidate;
                // A label leaves the candidates once taken, so two records with the same key get
                // two separate labels.
                previousLabels.RemoveAt(i);
                break;
            }
        }
        if (!label) {
            label = new CTextLabel(font);
            CreateTextLabel(label, record.text.c_str(), record.size.y, record.colour[0], record.colour[1],
                            record.colour[2], record.colour[3], int32_t(record.alignment), -1);
        }
        // Runs for new labels as well: it stores the key that the next update searches for, and
        // sets the position, which creation was not given.
        Refresh(*label, record, halfWidth);
        if (!shownLabels.Add(label)) {
            label->Release();
            delete label;
        }
    }
    // What is left matched no record, so its text is no longer printed.
    ReleaseLabels(previousLabels);
}

void NX_CScriptRenderer::Refresh(CTextLabel& label, const PrintRecord& record, float halfWidth) const {
    // Set before the test for an object, so a label without one can still be matched by key.
    label.key = record.key;
    CGraphicObject* object = label.object;
    if (!object)
        return;
    object->colorRed = record.colour[0];
    object->colorGreen = record.colour[1];
    object->colorBlue = record.colour[2];
    object->alpha = record.colour[3];
    object->overlay = record.anchor == kAnchorWorld ? 0 : 1;
    // Reads the running depth, so Update must have advanced it for this record beforehand.
    object->layer = depth;
    if (record.anchor == kAnchorWorld || record.anchor == kAnchorScreen) {
        object->position = record.position;
    } else {
        const Vec3 point = AnchorPoint(record.anchor, halfWidth);
        // The position is an offset from the anchor point, and its z is dropped. With a half width
        // of 666.7, (10, -20) at the upper left becomes (-656.7, 480).
        object->position = {record.position.x + point.x, record.position.y + point.y, 0.0f};
    }
}

void NX_CScriptRenderer::Clear() {
    ReleaseLabels(shownLabels);
    ReleaseLabels(previousLabels);
    // Records are kept as spares, not freed; the destructor deletes them.
    Recycle(currentRecords);
    Recycle(queuedRecords);
}

void PrintOnGameList(const char* text, uint32_t alignment, const Vec3& position, uint32_t anchor, float size,
                     const float rgba[4]) {
    if (g_Game && g_Game->scriptRenderer)
        g_Game->scriptRenderer->PrintText(text, alignment, position, anchor, size, rgba[0], rgba[1], rgba[2], rgba[3]);
}
