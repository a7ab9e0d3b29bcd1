#pragma once
#include <cstdint>
#include <string>

#include "game/bounded_log_file.h"

// The menu trace that KELTO_MENU_TRACE names: one line whenever the top page
// or the focused item of the GUI manager's or the main menu's root menu
// changes ("FRAME gui|main PAGE FOCUS"), when the main menu opens a message
// ("FRAME message CODE"), at each state switch ("FRAME state NAME") and
// when a list page is filled ("FRAME list PAGE TEXT": its title, page line
// and entries); the level editor's panel adds "FRAME editor PAGE DIALOG
// MODE" when its open page, dialog or hint-line mode changes, "FRAME
// command CODE W1 W2 W3 W4" for every command it queues and "FRAME list
// editor TEXT" for each line of its check report and the text of each
// message it shows.
// FRAME is the input poll that recorded input counts.
class CMenuTrace {
public:
    ~CMenuTrace() { file.Close(); }
    CMenuTrace(const CMenuTrace&) = delete;
    CMenuTrace& operator=(const CMenuTrace&) = delete;

    // The trace the variable names (made anew, or added to with append), or
    // null when it is unset; a path that is too long or cannot be opened is
    // said on standard error.
    static CMenuTrace* OpenFromEnvironment(bool append = false);
    static CMenuTrace* Open(const std::string& path, bool append = false);

    // page 0: none open; focus "" or null: "-".
    void MenuLine(const char* menuName, int32_t page, const char* focus);
    void MessageLine(int32_t code);
    void StateLine(const char* stateName);
    void ListLine(int32_t page, const std::string& text);
    void EditorLine(int32_t page, int32_t dialog, int32_t mode);
    void CommandLine(uint32_t code, uint32_t word1, uint32_t word2, uint32_t word3, uint32_t word4);
    // What the entity tool's selection holds when its menu is rebuilt
    // ("FRAME selection elements N spawns M").
    void SelectionLine(int32_t elements, int32_t spawns);
    // A line the editor's panel lists ("FRAME list editor TEXT").
    void EditorListLine(const std::string& text);

private:
    explicit CMenuTrace(std::FILE* opened) { file.file = opened; }
    void Line(const char* kind, const char* rest);

    CBoundedLogFile file{"KELTO_MENU_TRACE", uint64_t(64) << 20};
};

// The game object's trace; null without a game object or a trace.
CMenuTrace* GetMenuTrace();
