// Other players' lobby data as the menus read it: arbitrary bytes fill the
// lobby list's entries and the joined lobby's record (members, slots, team
// count, custom team, names, level id, limits, owner and local index), the
// custom layout's name and the start countdown; the lobby browser and the
// lobby page are built from them. No division by zero and no index outside
// the arrays (the sanitizers watch), every text ends inside its element,
// the page keeps its rows, and names stand as they came, never read as a format.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "online/lobby_info.h"
#include "platform/store/offline/offline_store.h"
#include "tests/menus/multiplayer_fixture.h"

namespace {

constexpr int32_t kMostListed = 12;

// The multiplayer menu of the menu tests over an online object of its own.
class LobbyMenus : public MultiplayerMenuTest {
public:
    LobbyMenus() {
        SetUp();
        hostNet.StartupNetwork(false);
        g_NetInterface = &hostNet;
        Make();
        Sequence("Arena", 8, 1 | 4 | 8 | 16, {"2v1", "1v1v1v1"});
    }
    ~LobbyMenus() override {
        ClearList();
        TearDown();
        hostNet.ShutdownNetwork();
    }
    void TestBody() override {}

    void ClearList() {
        NX_CPtrArray* list = hostNet.GetLobbyList();
        for (int32_t i = 0; i < list->GetCount(); ++i)
            delete list->Get<LobbyInfo>(i);
        list->RemoveAll();
    }

    CMainMenu& Menu() { return *menu; }

    OfflineStoreWorld world;
    OfflineStore hostStore{world, 1, "Ann"};
    CNetInterface hostNet{&hostStore, &clock, false};
};

// Bytes taken from the input in turn; zeros once it is used up.
struct Bytes {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    void Fill(void* out, size_t length) {
        const size_t taken = std::min(length, size - at);
        std::memcpy(out, data + at, taken);
        std::memset(static_cast<uint8_t*>(out) + taken, 0, length - taken);
        at += taken;
    }
    uint8_t Byte() {
        uint8_t b = 0;
        Fill(&b, 1);
        return b;
    }
};

void CheckTexts(const CMenuPanel* panel) {
    for (int32_t i = 0; panel && i < panel->items->GetCount(); ++i) {
        const MenuItemDesc& desc = panel->items->Get<CMenuItem>(i)->desc;
        if (strnlen(desc.text, sizeof desc.text) == sizeof desc.text)
            __builtin_trap();
    }
}

// The field's text as a text element shows it: up to its end, cut to the element.
template <size_t N>
std::string Shown(const char (&field)[N]) {
    return std::string(field, std::min<size_t>(strnlen(field, N), size_t(kItemTextLength) - 1));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static LobbyMenus* menus = new LobbyMenus;
    CMainMenu& menu = menus->Menu();
    Bytes in{data, size};

    menus->ClearList();
    const int32_t listed = in.Byte() % (kMostListed + 1);
    for (int32_t i = 0; i < listed; ++i) {
        auto* lobby = new LobbyInfo;
        in.Fill(lobby, sizeof *lobby);
        menus->hostNet.GetLobbyList()->Add(lobby);
    }
    menu.RefreshLobbyBrowser();
    CheckTexts(menu.lobbyButtons);
    CheckTexts(menu.lobbyList);
    // A header row, then a row per lobby, and blank rows up to ten lobbies.
    if (menu.lobbyList->items->GetCount() != 5 * (1 + std::max(listed, 10)))
        __builtin_trap();
    if (listed > 0 && menu.rootMenu->FindItemByName("MO First")->desc.text !=
                          Shown(menus->hostNet.GetLobbyList()->Get<LobbyInfo>(0)->lobbyName))
        __builtin_trap();

    LobbyInfo& lobby = NetInterfaceProbe::Lobby(menus->hostNet);
    in.Fill(&lobby, sizeof lobby);
    in.Fill(menu.lobbyLayout, sizeof menu.lobbyLayout);
    NetInterfaceProbe::StartCountdown(menus->hostNet) = int32_t(in.Byte()) - 1;
    NetInterfaceProbe::LobbyState(menus->hostNet) = kLobbyJoined;
    menu.host.swapSlot = int32_t(in.Byte() % 10) - 1;
    menu.BuildLobbyPage(1);
    for (const CMenuPanel* panel : {menu.playerList, menu.lobbySettings, menu.lobbyActions, menu.lobbyAbout})
        CheckTexts(panel);
    // The lobby's name, at most eight slots, and blank rows: nine rows.
    if (menu.playerList->items->GetCount() != 9 || menu.lobbySettings->items->GetCount() != 5 ||
        menu.lobbyActions->items->GetCount() > 3)
        __builtin_trap();
    if (menu.playerList->items->Get<CMenuItem>(0)->desc.text != Shown(lobby.lobbyName))
        __builtin_trap();
    NetInterfaceProbe::LobbyState(menus->hostNet) = kLobbyNone;
    return 0;
}
