/*
 * Turns the state of one device kind's bindings into the links of its two buttons. It only reads
 * the actions and writes the record, so the result holds until a code changes and the row must be
 * shown again.
 */
#include "engine/input/binding_row.h"

#include "engine/input/input.h"

uint32_t AllActionsBound(const CInput& input, uint32_t deviceKind) {
    for (int32_t i = 0; i < input.GetActionCount(); ++i) {
        const CInputAction* action = input.GetAction(i);
        if (action->deviceKind == deviceKind && action->editedCode == 0)
            return 0;
    }
    // A kind without actions also counts as bound.
    return 1;
}

void ShowBindingRow(ControlsScreenRecord& screen, uint32_t deviceKind, const CInput& input) {
    if (deviceKind > 1)
        return;
    const int32_t kind = static_cast<int32_t>(deviceKind);
    // A callback replaces the scan entirely; its answer stands whatever the edited codes are.
    const uint32_t allBound = input.bindingFreeCallback ? input.bindingFreeCallback(deviceKind)
                                                        : AllActionsBound(input, deviceKind);
    // With base page 40 and the pad, kind 1, the warning is page 42 and the confirmation below
    // page 44.
    BindingRowLink& apply = screen.apply[kind];
    if (allBound)
        apply = {screen.basePageId, kBindingApplyAction, 0};
    else
        apply = {screen.basePageId + kind + 1, 0, 1};

    bool changed = false;
    for (int32_t i = 0; i < input.GetActionCount(); ++i) {
        const CInputAction* action = input.GetAction(i);
        if (action->deviceKind == deviceKind && action->editedCode != action->boundCode)
            changed = true;
    }
    BindingRowLink& cancel = screen.cancel[kind];
    if (changed)
        cancel = {screen.basePageId + kind + 3, 0, 1};
    else
        cancel = {screen.basePageId, kBindingCancelAction, 0};
}
