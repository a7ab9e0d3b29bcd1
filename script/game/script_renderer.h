#pragma once
#include <cstdint>
#include <string>

#include "engine/core/ptr_array.h"
#include "engine/maths/vector.h"
#include "online/online_game.h"
#include "script/script_object.h"

class CFont;
class CTextLabel;

// Where a printed text stands.
enum PrintAnchor : uint32_t {
    kAnchorWorld = 0,        // world coordinates
    kAnchorScreen = 1,       // the screen's centre
    kAnchorUpperLeft = 2,
    kAnchorUpperMiddle = 3,
    kAnchorUpperRight = 4,
    kAnchorMiddleLeft = 5,
    kAnchorMiddleRight = 6,
    kAnchorLowerLeft = 7,
    kAnchorLowerMiddle = 8,
    kAnchorLowerRight = 9,
};

// How a printed text lies on its position.
enum PrintAlignment : uint32_t {
    kAlignLeft = 0,
    kAlignCentre = 1,
    kAlignRight = 2,
};

// Timed texts (the lockstep wait message) queued at most until the next update.
constexpr int32_t kMaxTimedTexts = 100;

// One text for one frame.
struct PrintRecord {
    uint32_t kind = 1;           // always 1
    std::string text;
    uint32_t alignment = 0;      // 0 left, 1 centre, 2 right
    Vec3 position;               // world coordinates for anchor 0, else screen units from the anchor point
    Vec3 size;                   // (0, text size, 0)
    float colour[4] = {};        // red, green, blue, alpha
    uint32_t anchor = kAnchorWorld;
    uint32_t key = 0;            // label key: CRC-32 of text, size, alignment and kind
};

// The label key of a record: the CRC-32 from 0 of the text's bytes, the 12
// bytes of the size vector, the alignment and the kind. Position, colour and
// anchor are not part of it.
uint32_t ComputePrintKey(const PrintRecord& record, std::string& scratch);

// The script object "screen" (tag "Renderer"): texts on the screen or in the
// world, one frame at a time. Scripts print with "print"; game code queues
// into the same list (chat lines, name labels, pop-up texts, the lockstep
// wait message). Each update turns the records into text labels; a record
// whose text, size and alignment match a label of the previous update takes
// that label over, so a text printed every frame is not drawn into a new
// text mesh every frame.
class NX_CScriptRenderer : public NX_CScriptObject, public IChatPrinter {
public:
    // Registers under the tag "Renderer" and the name; new labels get the
    // font; the first label of each update lies at baseDepth + 0.0001.
    NX_CScriptRenderer(NX_CScriptEngine* engine, std::string name, CFont* font, float baseDepth);
    ~NX_CScriptRenderer() override;

    // "print" (text, anchor, alignment, size, red, green, blue, alpha, x, y [, z]).
    const ScriptMethodTable* Methods() const override;
    std::string ExecuteMethod(int32_t methodId, const std::string& method, const NX_CPtrArray& arguments) override;

    // Appends a record to this frame's texts; no limit.
    void PrintText(const char* text, uint32_t alignment, const Vec3& position, uint32_t anchor, float size,
                   float red, float green, float blue, float alpha);
    // The lockstep wait message: queued for the next update with a red from
    // the cosmetic random table, every shown record of the same text flickers
    // too, and a text shown twice already is dropped, as is any text while
    // kMaxTimedTexts are queued.
    void AddTimedText(const char* text, uint32_t alignment, const Vec3& position, uint32_t anchor, float size,
                      float red, float green, float blue, float alpha);
    // This frame's texts are dropped (right before the script threads step).
    void ClearShown();
    // The labels of this frame's texts; labels not taken over are released.
    void Update();
    // Every label released, every record dropped.
    void Clear();

    // Chat lines: flags is the alignment.
    void PrintText(const char* text, int32_t flags, float x, float y, float z, int32_t anchor, float size,
                   const float colour[4]) override;

    int32_t GetRecordCount() const { return currentRecords.GetCount(); }
    const PrintRecord* GetRecordAt(int32_t index) const { return currentRecords.Get<PrintRecord>(index); }
    int32_t GetQueuedCount() const { return queuedRecords.GetCount(); }
    const PrintRecord* GetQueuedAt(int32_t index) const { return queuedRecords.Get<PrintRecord>(index); }
    int32_t GetLabelCount() const { return shownLabels.GetCount(); }
    CTextLabel* GetLabelAt(int32_t index) const { return shownLabels.Get<CTextLabel>(index); }

private:
    PrintRecord* MakeRecord(const char* text, uint32_t alignment, const Vec3& position, uint32_t anchor, float size,
                            float red, float green, float blue, float alpha);
    // Records are kept for reuse rather than freed, so printing every frame
    // allocates nothing once the lists have grown.
    void Recycle(NX_CPtrArray& records);
    void Refresh(CTextLabel& label, const PrintRecord& record, float halfWidth) const;

    NX_CPtrArray shownLabels{64};     // CTextLabel, owned: on screen since the last update
    NX_CPtrArray previousLabels{64};  // CTextLabel, owned: of the last update, free to be taken over
    NX_CPtrArray currentRecords{64};  // PrintRecord, owned: this frame's texts
    NX_CPtrArray queuedRecords{64};   // PrintRecord, owned: timed texts for the next update
    NX_CPtrArray spareRecords{64};    // PrintRecord, owned: dropped records kept for reuse
    CFont* font;                      // not owned; handed to every new label
    float baseDepth;                  // depth of the first label of an update, less 0.0001
    float depth;                      // running depth of the update
    std::string keyScratch;           // bytes the key is computed over
};

// Queues a text on this frame's print list of the game object's "screen"
// module (NX_CScriptRenderer::PrintText); nothing while there is none.
void PrintOnGameList(const char* text, uint32_t alignment, const Vec3& position, uint32_t anchor, float size,
                     const float rgba[4]);
