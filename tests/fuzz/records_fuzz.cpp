// Reads arbitrary bytes as the packets a peer sends during a multiplayer game:
// each chunk (a length byte, then that many bytes) is one packet, from the peer
// or, with the length byte's top bit, from a stranger; a zero length runs one
// frame. A third player sends nothing, so the peer's words may agree on his
// departure. The transport and the lockstep queue must take what is whole,
// drop the rest, and keep every frame's entries in bounds.
#include <cstdint>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "engine/core/folders.h"
#include "platform/os/files.h"
#include "tests/support/online_fakes.h"
#include "platform/store/offline/offline_store.h"
#include "platform/os/clock.h"

namespace {

struct Workspace {
    std::string root;
    Workspace() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kelto-fuzz-XXXXXX").string();
        root = mkdtemp(pattern.data()) ? pattern : "/tmp";
        SetEngineFolders(root, root);
    }
    ~Workspace() { OsDeleteTree(root); }
};

void Frame(CNetInterface& net, CActionSync& sync, FakeOnlineGame& game) {
    net.UpdateNetwork(false);
    sync.Step();
    sync.QueueAction(CQueuedAction{kActionPresence, 0, 0, 0, 0, 0});
    if (sync.IsFrameReady()) {
        sync.ResetIteration();
        int32_t entries = 0;
        while (const CQueuedAction* action = sync.NextAction()) {
            if (action->player >= kMaxPlayerSlots || action->kind > kActionParameter)
                __builtin_trap();
            entries++;
        }
        // At most one record per player and frame: two axes, six buttons, a parameter.
        if (entries > int32_t(kMaxPlayerSlots) * 9)
            __builtin_trap();
        game.frame++;
    }
    sync.SendLocalInput();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Workspace workspace;
    OfflineStoreWorld world;
    OfflineStore local(world, 1, "local"), peer(world, 2, "peer"), stranger(world, 3, "stranger"),
        quiet(world, 4, "quiet");
    peer.Start();
    stranger.Start();
    quiet.Start();
    OsManualClock clock;
    FakeOnlineGame game;
    game.playing = true;
    game.multiplayer = true;
    game.players = {{0, 1}, {1, 2}, {2, 4}};
    CNetInterface net(&local, &clock, false);
    net.SetGame(&game);
    net.StartupNetwork(false);
    NetInterfaceProbe::EnterGame(net, {1, 2, 4});
    net.StartP2P();
    CActionSync sync(net, game, clock);
    size_t at = 0;
    while (at < size) {
        const uint8_t head = data[at++];
        const size_t length = head & 0x7F;
        if (length == 0 || at + length > size) {
            Frame(net, sync, game);
            continue;
        }
        ((head & 0x80) ? stranger : peer)
            .SendPacket(1, data + at, uint32_t(length), StoreSendType::Reliable, 0);
        at += length;
    }
    Frame(net, sync, game);
    net.SetGame(nullptr);
    return 0;
}
