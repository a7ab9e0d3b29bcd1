#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "editor/le_gui.h"
#include "editor/le_hull.h"
#include "editor/le_page_ids.h"
#include "editor/le_tool.h"
#include "editor/level_editor.h"
#include "elements/element_types.h"
#include "elements/enemy.h"
#include "elements/hull.h"
#include "elements/level_geometry.h"
#include "elements/preset.h"
#include "engine/core/byte_reader.h"
#include "engine/core/byte_writer.h"
#include "engine/core/log.h"
#include "engine/core/user_files.h"
#include "files/folder_tree.h"
#include "game/result_code.h"
#include "platform/os/files.h"
#include "platform/os/user_file.h"

namespace {

// Entity presets and wall presets trade values only with their own kind.
bool SamePresetKind(uint32_t a, uint32_t b) {
    const bool wallA = GetElementCategory(a) == 1, wallB = GetElementCategory(b) == 1;
    return (wallA && wallB) || (!wallA && !wallB && IsEntityType(a) && IsEntityType(b));
}

CPreset* FindByName(const NX_CPtrArray& list, const char* name) {
    for (int32_t i = 0; i < list.GetCount(); ++i) {
        CPreset* preset = list.Get<CPreset>(i);
        if (std::strncmp(preset->name, name, kPresetNameSize) == 0)
            return preset;
    }
    return nullptr;
}

bool ListHoldsPreset(const NX_CPtrArray& list, const CPreset* preset) {
    for (int32_t i = 0; i < list.GetCount(); ++i)
        if (list.GetAt(i) == preset)
            return true;
    return false;
}

// Every level object made from the preset takes its values again.
void ReapplyPreset(CLevelEditor& editor, CPreset* preset) {
    const bool wall = GetElementCategory(preset->elementType) == 1;
    if (!wall) {
        for (int32_t i = 0; i < editor.elements.GetCount(); ++i) {
            CEnemy* element = editor.elements.Get<CEnemy>(i);
            if (int32_t(element->presetId) == preset->id)
                element->ApplyPreset(preset);
        }
    } else if (editor.levelGeometry) {
        for (int32_t i = 0; i < editor.levelGeometry->hulls.GetCount(); ++i) {
            CHull* hull = editor.levelGeometry->hulls.Get<CHull>(i);
            if (int32_t(hull->presetId) == preset->id) {
                hull->ApplyPreset(preset);
                hull->dirty = 1;
            }
        }
        if (CLeHull* hulls = GetHullTool(&editor)) {
            hulls->refresh = 1;
            hulls->RebuildDirtyHulls(1);
        }
    }
}

// Reads an editor file bounded; an absent one reads as empty.
OsReadResult ReadEditorFile(const std::string& path, std::vector<uint8_t>& bytes) {
    if (path.empty())
        return OsReadResult::Missing;
    return OsReadUserFile(path, kMaxEditorFileBytes, bytes);
}

}  // namespace

PresetLibraryRead ParsePresetLibrary(const uint8_t* bytes, size_t size, NX_CPtrArray& presets, uint32_t* version) {
    ByteReader reader(bytes, size);
    uint32_t format = 0, recordVersion = 0;
    if (!reader.ReadU32(format) || !reader.ReadU32(recordVersion))
        return PresetLibraryRead::Damaged;
    if (version)
        *version = recordVersion;
    // Versions only grow, a step at a time: words far beyond ours, or
    // below any there was, are damage and not a newer editor's file.
    const bool known = format == kEditorFileFormat && recordVersion >= 1 && recordVersion <= kEditorRecordVersion;
    if (!known) {
        const bool plausible = format >= 1 && format <= kPlausibleEditorFileFormat && recordVersion >= 1 &&
                               recordVersion <= kPlausibleRecordVersion;
        return plausible ? PresetLibraryRead::Newer : PresetLibraryRead::Damaged;
    }
    // 4. Reading stops at the first record that ends early; those before stay.
    while (!reader.IsAtEnd()) {
        CPreset* preset = CPreset::Read(reader, int32_t(recordVersion));
        if (!preset)
            return PresetLibraryRead::Damaged;
        if (!presets.Add(preset))
            delete preset;
    }
    return PresetLibraryRead::Whole;
}

int32_t CLevelEditor::NewLibraryPresetId() const {
    int32_t id = 2;
    auto taken = [this](int32_t candidate) {
        if (FindPresetById(candidate))
            return true;
        for (int32_t i = 0; i < presetLibrary.GetCount(); ++i)
            if (presetLibrary.Get<CPreset>(i)->id == candidate)
                return true;
        return false;
    };
    while (taken(id))
        ++id;
    return id;
}

int32_t CLevelEditor::ReadPresetLibrary() {
    // 1. The library is read once per editor.
    if (presetLibraryLoaded)
        return kResultSuccess;
    presetLibraryLoaded = 1;
    // 2. Its file; a missing one is an empty library.
    const std::string path = PresetLibraryPath();
    std::vector<uint8_t> bytes;
    const OsReadResult read = ReadEditorFile(path, bytes);
    // A dangling link reads as missing, but it is there, and a save would replace it.
    if (read == OsReadResult::Missing && (path.empty() || OsGetPathKind(path) == OsPathKind::Missing))
        return kResultSuccess;
    if (read == OsReadResult::Failed) {
        // A file that cannot be read now is never written over.
        presetLibraryBlocked = 1;
        LogMessagef("Editor: the preset library %s is %s; it is left as it is", path.c_str(), OsReadResultText(read));
        return kResultSuccess;
    }
    uint32_t version = 0;
    const PresetLibraryRead parsed = read != OsReadResult::Ok
                                         ? PresetLibraryRead::Damaged
                                         : ParsePresetLibrary(bytes.data(), bytes.size(), presetLibrary, &version);
    // 3. A library of a newer version is read but never written over.
    if (parsed == PresetLibraryRead::Newer) {
        presetLibraryBlocked = 1;
        LogMessagef("Editor: the preset library %s is of a newer version", path.c_str());
        return kResultNewerFile;
    }
    // 5. A damaged library is kept aside and the editor starts with an empty one.
    if (parsed == PresetLibraryRead::Damaged) {
        std::string aside;
        if (!OsKeepFileAside(path, aside)) {
            LogMessagef("Editor: the preset library %s is damaged and could not be kept aside; it is left as it is",
                        path.c_str());
            presetLibraryBlocked = 1;
            return kResultSuccess;
        }
        LogMessagef("Editor: the preset library %s is damaged; kept as %s", path.c_str(), aside.c_str());
        const std::string text = "The preset library \"" + path.substr(path.rfind('/') + 1) +
                                 "\" was damaged.\nThe presets read before the damage were kept; the file was kept "
                                 "aside as \"" + aside.substr(aside.rfind('/') + 1) + "\".";
        panel->ShowMessage(kLePageMessage, text.c_str());
        WritePresetLibrary();
    } else if (version < kEditorRecordVersion) {
        WritePresetLibrary();
    }
    return kResultSuccess;
}

uint32_t CLevelEditor::WritePresetLibrary() {
    // Adjacent swaps, passes shrinking from the end: equal names keep their order.
    for (int32_t end = presetLibrary.GetCount() - 1; end > 0; --end)
        for (int32_t i = 0; i < end; ++i)
            if (std::memcmp(presetLibrary.Get<CPreset>(i)->name, presetLibrary.Get<CPreset>(i + 1)->name,
                            kPresetNameSize) > 0)
                presetLibrary.Swap(i, i + 1);
    if (presetLibraryBlocked)
        return 0;
    ByteWriter writer;
    writer.WriteU32(kEditorFileFormat);
    writer.WriteU32(kEditorRecordVersion);
    for (int32_t i = 0; i < presetLibrary.GetCount(); ++i) {
        const CPreset* preset = presetLibrary.Get<CPreset>(i);
        if (!preset->builtIn)
            preset->Write(writer);
    }
    const std::string path = PresetLibraryPath();
    return !path.empty() && SaveUserFile(path, writer.GetBytes().data(), writer.GetSize()) ? 1 : 0;
}

void CLevelEditor::AddPresetsToLibrary() {
    bool changed = false;
    const NX_CPtrArray& selection = presetSelection[0];
    for (int32_t i = 0; i < selection.GetCount(); ++i) {
        const CPreset* source = selection.Get<CPreset>(i);
        // 1. A library preset of the name and a compatible kind takes the copy's type and properties.
        if (CPreset* same = FindByName(presetLibrary, source->name)) {
            if (!same->builtIn && SamePresetKind(same->elementType, source->elementType)) {
                same->SetType(source->elementType);
                same->CopyPropertiesFrom(*source);
                changed = true;
            }
            continue;
        }
        // 2. The copy keeps the level preset's id; a library preset that had
        // it takes one that neither the level nor the library uses.
        for (int32_t j = 0; j < presetLibrary.GetCount(); ++j)
            if (presetLibrary.Get<CPreset>(j)->id == source->id)
                presetLibrary.Get<CPreset>(j)->id = NewLibraryPresetId();
        CPreset* copy = source->Clone(kPresetSameName, 0);
        if (!copy)
            continue;
        copy->id = source->id;
        copy->builtIn = 0;
        std::memcpy(copy->baseName, source->baseName, sizeof copy->baseName);
        if (!presetLibrary.Add(copy)) {
            delete copy;
            continue;
        }
        changed = true;
    }
    // 3. Anything changed is written at once.
    if (changed) {
        WritePresetLibrary();
        RefreshPresetLibrary(1);
    }
}

void CLevelEditor::RemovePresetsFromLibrary() {
    bool removed = false;
    NX_CPtrArray& selection = presetSelection[1];
    for (int32_t i = presetLibrary.GetCount() - 1; i >= 0; --i) {
        if (i >= presetLibrary.GetCount())
            continue;
        CPreset* chosen = presetLibrary.Get<CPreset>(i);
        if (!ListHoldsPreset(selection, chosen) || chosen->builtIn)
            continue;
        char name[kPresetNameSize];
        std::memcpy(name, chosen->name, sizeof name);
        // Every user preset of the name goes; built-in ones never do.
        for (int32_t j = presetLibrary.GetCount() - 1; j >= 0; --j) {
            CPreset* preset = presetLibrary.Get<CPreset>(j);
            if (preset->builtIn || std::strncmp(preset->name, name, kPresetNameSize) != 0)
                continue;
            for (int32_t k = selection.GetCount() - 1; k >= 0; --k)
                if (selection.GetAt(k) == preset)
                    selection.RemoveAt(k);
            for (CPreset*& open : openPresets)
                if (open == preset)
                    open = nullptr;
            presetLibrary.RemoveAt(j);
            delete preset;
            removed = true;
            if (j < i)
                --i;
        }
    }
    if (removed)
        WritePresetLibrary();
    RefreshPresetLibrary(1);
}

void CLevelEditor::AddLibraryPresetsToLevel() {
    CPreset* last = nullptr;
    const NX_CPtrArray& selection = presetSelection[1];
    for (int32_t i = 0; i < selection.GetCount(); ++i) {
        const CPreset* source = selection.Get<CPreset>(i);
        // 1. A level preset of the name keeps its own; one of another kind is passed over.
        if (CPreset* same = FindPresetByName(source->name)) {
            if (!SamePresetKind(same->elementType, source->elementType))
                continue;
            same->SetType(source->elementType);
            same->CopyPropertiesFrom(*source);
            ReapplyPreset(*this, same);
            last = same;
            continue;
        }
        // 2. Otherwise a copy enters the level.
        CPreset* copy = source->Clone(kPresetSameName, 0);
        if (!copy)
            continue;
        std::memcpy(copy->baseName, source->baseName, sizeof copy->baseName);
        if (!AddPreset(copy, 1)) {
            delete copy;
            panel->ShowObjectLimitMessage("Preset");
            break;
        }
        last = copy;
    }
    // 3. The last copy becomes the placement preset.
    if (!last)
        return;
    placementPreset = last;
    placementPresetId = last->id;
    placementCategory = GetElementCategory(last->elementType) == 1 ? 1 : 0;
    OnPropertyChanged(kUndoAddPreset);
    RefreshPresetLibrary(1, last);
    panel->FillPlacementList(presets);
}

void CLevelEditor::ClosePresetEditor(uint32_t apply) {
    CPreset* open = OpenPreset();
    if (apply && open) {
        // 1. A preset without a base enters the level unless one of its name is there;
        // an unchanged mutation gives its objects back to its base.
        CPreset* base = open->baseName[0] ? FindPresetByName(open->baseName) : nullptr;
        if (!base) {
            if (!FindPresetByName(open->name) && !ListHoldsPreset(presets, open)) {
                if (open == pendingNewPreset)
                    pendingNewPreset = nullptr;
                if (!AddPreset(open, 1)) {
                    delete open;
                    panel->ShowObjectLimitMessage("Preset");
                }
            }
        } else if (base != open && base->CompareProperties(*open) && !base->IsMutation()) {
            const int32_t tool = GetElementCategory(base->elementType) == 1 ? kEditorToolHull : kEditorToolEntity;
            if (tools[tool])
                tools[tool]->SetCurrentObject(base->id);
            if (ListHoldsPreset(presets, open)) {
                // Objects switched to the unchanged mutation go back to its base first.
                SwitchPresetUsers(open, base);
                RemovePreset(open);
            }
        }
    } else {
        // 2. The preset window shows the result.
        RefreshPresetLibrary(1);
    }
    // 3. Nothing is open any more; the tools reapply their presets.
    openPresets[0] = openPresets[1] = nullptr;
    for (CLeTool* tool : tools)
        if (tool)
            tool->refresh = 1;
    LeavePresetPreview();
    panel->CloseAllPages();
}

void CLevelEditor::CopyPresetParameters() {
    const CPreset* source = OpenPreset();
    if (!source)
        return;
    ByteWriter writer;
    writer.WriteU32(kEditorRecordVersion);
    writer.WriteU32(panel->propertyGroup);
    source->Write(writer);
    const std::string path = ClipboardFilePath();
    if (!path.empty())
        SaveUserFile(path, writer.GetBytes().data(), writer.GetSize());
}

void CLevelEditor::PastePresetParameters() {
    // 1. The clipboard file.
    std::vector<uint8_t> bytes;
    if (ReadEditorFile(ClipboardFilePath(), bytes) != OsReadResult::Ok)
        return;
    ByteReader reader(bytes.data(), bytes.size());
    uint32_t version = 0, group = 0;
    if (!reader.ReadU32(version) || !reader.ReadU32(group))
        return;
    // A clipboard of a newer version pastes nothing.
    if (version > kEditorRecordVersion) {
        LogMessagef("Editor: the preset clipboard is of a newer version (%u)", version);
        return;
    }
    CPreset* read = CPreset::Read(reader, int32_t(version));
    if (!read)
        return;
    // 2, 3. The open preset of the same type takes the copied values.
    CPreset* target = OpenPreset();
    if (target && target->elementType == read->elementType && target->holder && read->holder) {
        target->holder->ApplyPropertyList(*read->holder, kPropertyListPreset, int32_t(group));
        RefreshPropertyMenu();
        ReapplyPreset(*this, target);
        OnPropertyChanged(kUndoParameterPaste);
    }
    // 4. The read preset is ours to free.
    delete read;
}

void CLevelEditor::WritePattern(int32_t slot) {
    // 1. The busy animation covers the write.
    BeginBusy();
    // 2. The selection goes to the pattern's file.
    const std::string path = PatternFilePath(patternBank, slot, 1);
    if (!path.empty()) {
        ByteWriter writer;
        writer.WriteU32(kEditorFileFormat);
        writer.WriteU32(kEditorRecordVersion);
        for (CLeTool* tool : tools)
            if (tool)
                tool->WriteReferencedRecords(writer);
        for (CLeTool* tool : tools)
            if (tool)
                tool->WriteSelection(writer);
        if (!SaveUserFile(path, writer.GetBytes().data(), writer.GetSize()))
            LogMessagef("Editor: pattern %d of bank %d could not be written", int(slot + 1), int(patternBank));
    }
    // 3. Busy ends.
    EndBusy();
}

int32_t CLevelEditor::ReadPatternBytes(const uint8_t* bytes, size_t size) {
    ByteReader reader(bytes, size);
    uint32_t format = 0, version = 0;
    if (!reader.ReadU32(format) || !reader.ReadU32(version))
        return kToolReadOk;  // nothing in it: nothing pasted
    // Earlier files counted their records where the format now stands; both
    // read as format 1 or below.
    if (format > kEditorFileFormat || version > kEditorRecordVersion)
        return kResultNewerFile;
    pasteRemap = new NX_CPtrArray(16);
    pastedPresets = new NX_CPtrArray(16);
    int32_t error = kToolReadOk;
    for (CLeTool* tool : tools)
        if (tool)
            if (const int32_t answer = tool->ReadReferencedRecords(reader, version); answer != kToolReadOk)
                error = answer;
    for (int32_t i = 0; i < kEditorToolCount && error == kToolReadOk; ++i)
        if (tools[i])
            error = tools[i]->ReadSelection(reader, version);
    for (int32_t i = 0; i < kEditorToolCount && error == kToolReadOk; ++i)
        if (tools[i])
            error = tools[i]->Validate();
    return error;
}

void CLevelEditor::LoadPattern(int32_t slot) {
    // 1. Every step of the paste goes into the history the first one went into.
    BeginBusy();
    const int32_t history = ActiveHistory();
    MarkUnsaved();
    if (!PushUndoStep(kUndoPaste, history, 1)) {
        // Without the step before it a failed paste could not be rolled back.
        EndBusy();
        return;
    }
    // 2. Last paste's leftovers go.
    ClearPasteLists();
    pasteLimitType = kElementNoType;
    if (tools[kEditorToolAll])
        tools[kEditorToolAll]->ClearSelection();
    // 3. The pattern file is read by every tool in turn.
    std::vector<uint8_t> bytes;
    int32_t error = kToolReadOk;
    const OsReadResult read = ReadEditorFile(PatternFilePath(patternBank, slot, 0), bytes);
    if (read == OsReadResult::Ok)
        error = ReadPatternBytes(bytes.data(), bytes.size());
    if (error != kToolReadOk) {
        // 4. A refused paste rolls back to the step pushed before it.
        LogMessagef("Editor: pattern %d of bank %d was not pasted (code %d)", int(slot + 1), int(patternBank),
                    int(error));
        // Limits and missing presets have their own message, which lists the
        // presets the level lacks; it must run before the paste lists go.
        if (error >= kToolMessageFirst && error <= kToolMessageLast)
            panel->ShowLimitMessage(error, pastedPresets, pasteLimitType);
        else
            panel->ShowMessage(kLePageMessage, error == kResultNewerFile
                                                   ? "Unable to paste the pattern, invalid file version.\n"
                                                     "Update Kelto Pardovel."
                                                   : "Unable to paste the pattern.");
        ClearPasteLists();
        Undo(history, 1);
    } else {
        // 5. A paste that went in becomes the step of its own.
        DropLastUndoStep(history);
        PushUndoStep(kUndoPatternImport, history, 1);
        panel->FillPlacementList(presets);
    }
    // 6. The remap lists are dropped and the links rebuilt.
    ClearPasteLists();
    MarkLinkedHulls();
    EndBusy();
}
