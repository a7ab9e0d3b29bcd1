#pragma once
#include <cstdint>

class CGraphicObject;
class CMenu;
class CMenuItem;
class CMenuPanel;

// Audiences of the chat line.
enum ChatMode : uint32_t {
    kChatModeAll = 0,   // "[All] "
    kChatModeTeam = 1,  // "[Team] "; any other value shows no prefix
};

constexpr int32_t kChatTextSize = 253;       // bytes of the typed line, terminator included
constexpr int32_t kChatLineEnded = 1;        // action code of the input item's event
constexpr uint32_t kChatLineConfirmed = 1;   // event parameter: send the line
constexpr uint32_t kChatLineCancelled = 0;   // event parameter: drop it
constexpr float kChatPanelWidth = 837.0f;    // GUI units
constexpr float kChatPanelHeight = 37.0f;

// The one-line chat input of play: a menu of its own with one text-input
// item whose caption is the audience prefix. The play state makes it, opens
// it on the chat actions, updates it every frame and deletes it; a confirmed
// line goes to the online layer's chat. The line never grows wider than the
// box: once the prefix, the text and a margin no longer fit one line, the
// item takes no further character until the text gets shorter.
class CChatBox {
public:
    CChatBox();
    ~CChatBox();
    CChatBox(const CChatBox&) = delete;
    CChatBox& operator=(const CChatBox&) = delete;

    // 1 while the line takes typing.
    uint32_t IsOpen() const;
    // Opens an empty line for the audience; nothing while open. The key bound
    // to the chat action that opened it is not typed into the line.
    void Open(uint32_t mode);
    void SetMode(uint32_t mode);
    // All becomes team; any other mode becomes all.
    void ToggleMode();
    // While open: the next update restarts the typing capture.
    void MarkReopen();
    // Once a frame: the menu's frame, a pending restart, ended lines, the width limit.
    void Update();
    // Ends an open line and sends it (when not empty).
    void Send();
    // Ends an open line without sending it.
    void Close();

    uint32_t mode = kChatModeAll;               // ChatMode
    char inputText[kChatTextSize] = {};         // the line being typed; the input item edits it
    char shownText[kChatTextSize] = {};         // inputText at the last width check
    CMenu* menu = nullptr;                      // owned
    CGraphicObject* background = nullptr;       // owned; shown while the line is open
    CMenuItem* inputItem = nullptr;             // owned by the menu; its caption is the prefix
    uint32_t reopen = 0;                        // 1: restart the typing capture in the next update

private:
    CMenuPanel* Panel() const;
    // Leaves edit mode by the item's own activation, with the parameter in its event.
    void EndLine(uint32_t parameter);
    // Every ended line in the menu's queue: sent when confirmed and not empty; the box empties.
    void TakeEndedLines();
    void RestartCapture();
    void CheckWidth();
    void ShowLine(bool shown);
};
