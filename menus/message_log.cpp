#include "menus/gui_manager.h"

#include <string>
#include <utility>

#include "engine/core/ptr_array.h"
#include "engine/gui/menu_build.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_panel.h"

namespace {

constexpr int32_t kLogRowsShown = 6;
constexpr float kLogRowHeight = 120.0f;
constexpr float kLogTextSize = 30.0f;

}  // namespace

void CGuiManager::AddLogMessage(std::string name, std::string text) {
    if (messageLog.GetCount() >= kMessageLogLines) {
        delete messageLog.Get<std::string>(0);
        messageLog.RemoveAt(0);
    }
    auto* line = new std::string(std::move(name));
    *line += ": ";
    *line += text;
    if (!messageLog.Add(line))
        delete line;
}

void CGuiManager::ClearMessageLog() {
    for (int32_t i = 0; i < messageLog.GetCount(); ++i)
        delete messageLog.Get<std::string>(i);
    messageLog.RemoveAll();
}

void CGuiManager::ShowMessageLog() {
    CMenuPanel& list = *botLogPanel;
    list.DeleteItems();
    for (int32_t i = 0; i < messageLog.GetCount(); ++i) {
        std::string& line = *messageLog.Get<std::string>(i);
        if (line.size() > kMessageLogLineLength)
            line.resize(kMessageLogLineLength);
        CMenuItem* item = AddMenuItem(&list, line.c_str(), kItemTextLine, 0, 0, 0, "");
        item->desc.style = list.desc.style;
        item->desc.style.ownStyle = 1;
        item->desc.style.textSize = kLogTextSize;
        // A long speech line wraps within its row rather than shrinking to one line.
        item->desc.style.textMode = 2;
    }
    if (list.items->GetCount() == 0)
        AddMenuItem(&list, "No entries available.", kItemTextLine, 0, 0, 0, "");

    const int32_t count = list.items->GetCount();
    const int32_t rows = count < kLogRowsShown ? count : kLogRowsShown;
    list.desc.columns = 1;
    list.desc.visibleRows = uint32_t(rows);
    list.scrollIndex = count > kLogRowsShown ? count - kLogRowsShown : 0;
    const float height = kLogRowHeight * float(rows);
    CMenuPanel& back = *botLogBackPanel;
    list.desc.size = {kBotLogWidth, height, 0.0f};
    list.desc.position = {0.0f, back.desc.size.y / 2.0f, 0.0f};
    back.desc.position = {list.desc.position.x, list.desc.position.y - (height + back.desc.size.y) / 2.0f, 0.0f};
    list.Update();
    back.Update();
}
