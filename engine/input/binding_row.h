#pragma once
#include <cstdint>

class CInput;

// Where one button of the controls screen leads.
struct BindingRowLink {
    int32_t targetPage;     // page opened when pressed
    int32_t actionCode;     // event action code; 0 posts nothing
    uint32_t remember;      // 1: the page being left remembers the button
};

// What the controls screen keeps for ShowBindingRow: its page id and, per
// device kind (0 keyboard, 1 pad), where "Apply" (A) and "Cancel" (B) lead.
// The screen copies each link into its item after the call.
struct ControlsScreenRecord {
    int32_t basePageId;         // the controls page; the warning pages follow it
    BindingRowLink apply[2];    // item A of each device kind
    BindingRowLink cancel[2];   // item B of each device kind
};

constexpr int32_t kBindingApplyAction = -93;
constexpr int32_t kBindingCancelAction = -94;

// 1 when no action of the device kind has the edited code 0.
uint32_t AllActionsBound(const CInput& input, uint32_t deviceKind);

// Sets the kind's "Apply": straight to the controls page (action -93) when
// every action of the kind is bound, else to the page warning of unbound
// actions (base + kind + 1). Sets its "Cancel": to the page asking to confirm
// (base + kind + 3) when an edited code differs from its bound code, else
// straight back (action -94). The binding-free callback decides "bound"; with
// none set, AllActionsBound does.
void ShowBindingRow(ControlsScreenRecord& screen, uint32_t deviceKind, const CInput& input);
