// The settings of a game to host, kept consistent with the chosen level's
// header, and their digit editors.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "elements/labels.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_panel.h"
#include "files/game_values.h"
#include "files/level_file.h"
#include "files/level_collection.h"
#include "files/team_layout.h"
#include "files/value_texts.h"
#include "menus/main_menu.h"
#include "online/net_interface.h"

namespace {

// Keeps the team, player and limit settings in host.block valid for the chosen level, and edits
// the two limits digit by digit. ApplyHostLevel comes first: it loads the header that the other
// team and player methods read, then repairs whatever the new level does not allow. SetTeamMode
// and SelectTeamLayout each set team count, custom index and player count together, and fall back
// on each other when the level lacks what was asked for. The digit editors turn a limit into
// decimal digits, change one and put the number together again.
constexpr int32_t kFreeForAllTeams = 8;
constexpr int32_t kMaxHostPlayers = 8;  // the lobby's slot rows
constexpr int32_t kScoreDigits = 9;
constexpr int32_t kScoreLimitMost = 999999999;
constexpr int32_t kTimeLimitMost = 99 * 60 + 59;

// The order of kTeamModes decides which mode wins when several bits are set; 0 means none is.
int32_t FirstAllowedMode(uint8_t bits) {
    for (int32_t mode : kTeamModes)
        if (bits & mode)
            return mode;
    return 0;
}

// Gives a view into the header, valid only until the header is read anew. An index out of range
// looks like an empty slot, so callers need just one test.
std::string_view Layout(const LevelHeader& header, int32_t index) {
    if (index < 0 || index >= int32_t(kTeamLayoutCount))
        return {};
    const char* text = header.teamLayouts[index];
    return std::string_view(text, strnlen(text, kTeamLayoutSize));
}

void ShowDigit(CMainMenu& menu, CMenuPanel* panel, int32_t value) {
    if (!panel || panel->items->GetCount() == 0)
        return;
    char text[16];
    std::snprintf(text, sizeof text, "%d", int(value));
    menu.SetItemText(panel->items->Get<CMenuItem>(0), text, 1);
}

}  // namespace

int32_t CMainMenu::HostLevelMaxPlayers() const {
    // A header value of 12 becomes 8 and a negative one 0, so callers must cope with a maximum
    // below 2.
    return std::clamp(host.levelHeader.maxPlayers, 0, kMaxHostPlayers);
}

void CMainMenu::ApplyHostLevel(int32_t levelIndex) {
    // 1.
    host.levelName[0] = 0;
    if (!selectedSequence ||
        !selectedSequence->GetLevelName(levelIndex, host.levelName, sizeof host.levelName)) {
        host.levelName[0] = 0;
        return;
    }
    LobbyInfo& block = host.block;
    // 2.
    if (host.useDefaults) {
        // Defaults start from free for all; the later steps replace it if the level does not allow
        // it.
        block.teamCount = kFreeForAllTeams;
        block.teamCustom = 0;
    }
    // 3.
    if (!ReadCollectionLevelHeader(selectedSequence, host.levelName, 0, &host.levelHeader)) {
        // The name was already filled in, so it is emptied again: the host page takes an empty
        // name as no level.
        host.levelName[0] = 0;
        return;
    }
    const LevelHeader& header = host.levelHeader;
    // 4. A remembered layout is found again by its name in the new level.
    if (block.teamCustom < 0 || block.teamCustom > int32_t(kTeamLayoutCount))
        block.teamCustom = 0;
    if (block.teamCustom != 0) {
        const std::string_view current = Layout(header, block.teamCustom - 1);
        const std::string_view remembered(host.layoutName, strnlen(host.layoutName, sizeof host.layoutName));
        bool off = current.empty();
        // The same slot may hold another layout in the new level. If slot 1 was remembered and its
        // name now sits in slot 3, teamCustom moves to 3; if the name is nowhere, the custom
        // choice is dropped.
        if (!off && !remembered.empty() && remembered != current) {
            off = true;
            for (int32_t i = 0; i < int32_t(kTeamLayoutCount); ++i)
                if (i != block.teamCustom - 1 && Layout(header, i) == remembered) {
                    block.teamCustom = i + 1;
                    block.memberLimit = GetLayoutPlayerCount(remembered);
                    off = false;
                    break;
                }
        }
        if (off) {
            block.teamCustom = 0;
            // With the layout gone, the old player count serves as team count, and the next step
            // checks whether that is an allowed mode.
            block.teamCount = block.memberLimit;
        } else {
            const std::string_view layout = Layout(header, block.teamCustom - 1);
            std::snprintf(host.layoutName, sizeof host.layoutName, "%.*s", int(layout.size()), layout.data());
            block.teamCount = GetLayoutTeamCount(layout);
        }
    }
    // 5.
    if (block.teamCustom == 0) {
        block.memberLimit = std::min(block.memberLimit, HostLevelMaxPlayers());
        const int32_t mode = TeamModeForTeamCount(block.teamCount);
        const bool allowed = mode != 0 && (header.teamModes & mode) != 0;
        if (!allowed || block.memberLimit < 2) {
            const int32_t first = FirstAllowedMode(header.teamModes);
            // SetTeamMode also settles the player count and its choices, so only teamChoices is
            // left to set before returning.
            if (block.memberLimit >= 2 && first != 0) {
                SetTeamMode(first);
                host.teamChoices = CountTeamModes(header.teamModes) + CountTeamLayouts(header);
                return;
            }
            // Reached with fewer than two players or no mode at all. A layout brings its own
            // player count, and without one SelectTeamLayout falls back to a mode or free for all.
            SelectTeamLayout(0);
        }
    }
    // 6.
    const bool custom = block.teamCustom != 0;
    const int32_t layoutPlayers = custom ? GetLayoutPlayerCount(Layout(header, block.teamCustom - 1)) : 0;
    // Worked out again because the previous step may have changed the teams.
    const int32_t mode = TeamModeForTeamCount(block.teamCount);
    const bool fits = custom ? block.memberLimit == layoutPlayers : IsPlayerCountEven(block.memberLimit, mode) != 0;
    if (host.useDefaults || !fits) {
        if (custom) {
            block.memberLimit = layoutPlayers;
        } else {
            // Searches down from the maximum, so the largest fitting count wins. If 7 fails and 6
            // passes, a maximum of 7 gives 6; if none passes, the limit stays.
            for (int32_t n = HostLevelMaxPlayers(); n >= 1; --n)
                if (IsPlayerCountEven(n, mode)) {
                    block.memberLimit = n;
                    break;
                }
        }
    }
    // 7.
    host.teamChoices = CountTeamModes(header.teamModes) + CountTeamLayouts(header);
    host.playerChoices = CountPlayerChoices();
}

void CMainMenu::SetTeamMode(int32_t bit) {
    const LevelHeader& header = host.levelHeader;
    LobbyInfo& block = host.block;
    // 1.
    if (!(header.teamModes & bit) || FirstAllowedMode(uint8_t(bit)) != bit) {
        bit = FirstAllowedMode(header.teamModes);
        if (bit == 0) {
            if (CountTeamLayouts(header) > 0) {
                SelectTeamLayout(0);
                return;
            }
            // Neither a mode nor a layout: free for all ends the hand-over.
            block.teamCustom = 0;
            block.teamCount = kFreeForAllTeams;
            block.memberLimit = HostLevelMaxPlayers();
            host.playerChoices = CountPlayerChoices();
            return;
        }
    }
    // 2.
    block.memberLimit = std::min(block.memberLimit, HostLevelMaxPlayers());
    block.teamCustom = 0;
    block.teamCount = GetTeamCount(bit);
    // 3.
    if (!IsPlayerCountEven(block.memberLimit, bit)) {
        // Stepping down from 2 wraps to the maximum at once, so the search finds the largest count
        // that fits. If there is none, 2 remains.
        block.memberLimit = 2;
        StepPlayerCount(bit, 0);
    }
    host.playerChoices = CountPlayerChoices();
}

void CMainMenu::SelectTeamLayout(int32_t index) {
    const LevelHeader& header = host.levelHeader;
    LobbyInfo& block = host.block;
    // An empty or out-of-range slot is replaced by the first filled one.
    if (Layout(header, index).empty()) {
        index = -1;
        for (int32_t i = 0; i < int32_t(kTeamLayoutCount) && index < 0; ++i)
            if (!Layout(header, i).empty())
                index = i;
        if (index < 0) {
            // SetTeamMode is called only when some mode exists. It then finds one even if 1 is not
            // allowed, so the two methods cannot call each other endlessly.
            if (FirstAllowedMode(header.teamModes) != 0) {
                SetTeamMode(1);
            } else {
                block.teamCustom = 0;
                block.teamCount = kFreeForAllTeams;
                block.memberLimit = HostLevelMaxPlayers();
                host.playerChoices = CountPlayerChoices();
            }
            return;
        }
    }
    const std::string_view layout = Layout(header, index);
    std::snprintf(host.layoutName, sizeof host.layoutName, "%.*s", int(layout.size()), layout.data());
    block.teamCount = GetLayoutTeamCount(layout);
    // Stored from 1, as 0 stands for no layout; every reader subtracts 1 again.
    block.teamCustom = index + 1;
    block.memberLimit = GetLayoutPlayerCount(layout);
    host.playerChoices = CountPlayerChoices();
}

int32_t CMainMenu::CountPlayerChoices() const {
    if (host.block.teamCustom != 0)
        return 1;
    const int32_t most = HostLevelMaxPlayers();
    const int32_t mode = TeamModeForTeamCount(host.block.teamCount);
    // Here each count from 2 up is a choice, so a maximum of 8 gives 7. A maximum of 0 is held at
    // 0.
    if (mode == 1)
        return std::max(most - 1, 0);
    if (most < 2)
        return 0;
    int32_t count = 0;
    // Must use the same range and test as ShowPlayerCounts, or the page's link would not match its
    // list.
    for (int32_t n = 2; n <= most; ++n)
        count += IsPlayerCountEven(n, mode) ? 1 : 0;
    return count;
}

void CMainMenu::StepPlayerCount(int32_t bit, uint32_t direction) {
    // At least 2, so that the wrap between 2 and the maximum always has a range.
    const int32_t most = std::max(HostLevelMaxPlayers(), 2);
    int32_t count = host.block.memberLimit;
    // One full pass at most: a level with more teams than players has no even count.
    for (int32_t pass = 0; pass < most; ++pass) {
        if (direction) {
            // Wraps at both ends: up from the maximum goes to 2, down from 2 to the maximum. If no
            // count passes, memberLimit is left alone.
            count = count + 1 > most ? 2 : count + 1;
        } else {
            count = count - 1 < 2 ? most : count - 1;
        }
        if (IsPlayerCountEven(count, bit)) {
            host.block.memberLimit = count;
            return;
        }
    }
}

void CMainMenu::ShowScoreLimitDigits() {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%09d", int(std::clamp(host.block.pointLimit, 0, kScoreLimitMost)));
    // Panels count from the units, the text from the left. For 1500 the text is "000001500", so
    // panel 2 shows 5 and panel 3 shows 1.
    for (int32_t k = 0; k < kScoreDigits; ++k)
        ShowDigit(*this, scoreDigits[k], digits[kScoreDigits - 1 - k] - '0');
}

void CMainMenu::StepScoreLimitDigit(uint32_t direction, uint32_t position) {
    if (position >= uint32_t(kScoreDigits))
        return;
    char digits[16];
    std::snprintf(digits, sizeof digits, "%09d", int(std::clamp(host.block.pointLimit, 0, kScoreLimitMost)));
    // The position counts from the left, unlike the panels. A digit wraps without a carry:
    // position 6 stepped up turns 1500 into 1600, but 1900 into 1000.
    char& d = digits[position];
    if (direction)
        d = d == '9' ? '0' : char(d + 1);
    else
        d = d == '0' ? '9' : char(d - 1);
    int32_t value = 0;
    for (int32_t i = 0; i < kScoreDigits; ++i)
        value = value * 10 + (digits[i] - '0');
    host.block.pointLimit = value;
    ShowScoreLimitDigits();
}

void CMainMenu::ShowTimeLimitDigits() {
    const int32_t seconds = std::clamp(host.block.timeLimit, 0, kTimeLimitMost);
    const int32_t minutes = seconds / 60;
    // Units of seconds first: 754 seconds is 12:34 and gives 4, 3, 2, 1.
    const int32_t values[4] = {seconds % 10, seconds % 60 / 10, minutes % 10, minutes / 10};
    for (int32_t k = 0; k < 4; ++k)
        ShowDigit(*this, timeDigits[k], values[k]);
}

void CMainMenu::StepTimeLimitDigit(uint32_t direction, uint32_t position) {
    if (position >= 4)
        return;
    // m1 m2 s1 s2, as the time's digits-only form writes them.
    const std::string text = FormatTime(std::clamp(host.block.timeLimit, 0, kTimeLimitMost) * 1000, 0, 0, 0);
    char digits[4];
    // A text that is not four characters long counts as all zeros.
    for (int32_t i = 0; i < 4; ++i)
        digits[i] = text.size() == 4 ? text[size_t(i)] : '0';
    // Position 2 is the tens of seconds, which end at 5; the others run to 9.
    const char top = position == 2 ? '5' : '9';
    char& d = digits[position];
    if (direction)
        d = d >= top ? '0' : char(d + 1);
    else
        d = d == '0' ? top : char(d - 1);
    // Tens of seconds count in sixes: 1, 2, 3, 4 gives (12 * 6 + 3) * 10 + 4 = 754 seconds.
    host.block.timeLimit =
        (((digits[0] - '0') * 10 + (digits[1] - '0')) * 6 + (digits[2] - '0')) * 10 + (digits[3] - '0');
    ShowTimeLimitDigits();
}

void CMainMenu::MakeDefaultLobbyName(char* buffer, size_t size) const {
    if (!buffer || size == 0)
        return;
    char name[256] = {};
    if (g_NetInterface)
        g_NetInterface->GetLocalPersonaName(name, sizeof name);
    const size_t length = std::strlen(name);
    std::string text = std::string(name) + "'s Lobby";
    // Tries the name with its ending, then the name alone, then a cut name with dots. "Commander"
    // in a buffer of 8 becomes "Comm...", seven characters and the terminator.
    if (text.size() >= size)
        text = length < size ? std::string(name) : std::string(name, size >= 4 ? size - 4 : 0) + "...";
    std::snprintf(buffer, size, "%s", text.c_str());
}

void CMainMenu::SelectSwapSlot(int32_t slot) {
    // -1 means no slot is waiting. The first call remembers its slot and the second swaps the two;
    // picking the same slot twice just cancels.
    if (host.swapSlot == -1) {
        host.swapSlot = slot;
        return;
    }
    if (host.swapSlot != slot && g_NetInterface)
        g_NetInterface->SwapSlots(host.swapSlot, slot);
    host.swapSlot = -1;
}
