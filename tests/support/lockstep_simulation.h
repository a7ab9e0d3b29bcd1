#pragma once
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "online/action_sync.h"
#include "online/net_interface.h"
#include "online/net_task.h"
#include "platform/os/clock.h"
#include "platform/store/offline/offline_store.h"
#include "tests/support/online_fakes.h"
#include "tests/support/udp_offline_store.h"
#include "tests/support/link_keys.h"

// Several machines of one multiplayer game in one process: each has its own
// store (all on one offline world whose links lose, delay, duplicate and
// reorder packets), online object and lockstep queue, and a stand-in for the
// play state that samples input, reads the queue and counts frames the way
// the game frame does. Everything repeats exactly from the seed, unless the
// packets travel over real sockets (then only the outcome must hold).
struct LockstepPeer {
    LockstepPeer(OfflineStoreWorld& world, OsClock& clock, uint64_t userId, bool realSockets)
        : storeOwned(realSockets ? std::make_unique<UdpOfflineStore>(world, userId, "peer" + std::to_string(userId))
                                 : std::make_unique<OfflineStore>(world, userId, "peer" + std::to_string(userId))),
          store(*storeOwned),
          net(&store, &clock, false),
          sync(net, game, clock) {
        net.SetGame(&game);
    }
    ~LockstepPeer() { net.SetGame(nullptr); }

    std::unique_ptr<OfflineStore> storeOwned;
    OfflineStore& store;
    CNetInterface net;
    FakeOnlineGame game;
    CActionSync sync;
    std::vector<uint64_t> digests;            // per frame: a hash of the entries read and the lead
    std::vector<uint32_t> entryCounts;        // per frame: how many entries were read
    std::vector<uint32_t> leads;              // per frame: the lead it ran with
    std::map<uint32_t, int32_t> intended;     // frame -> parameter this player meant for it
    uint32_t stalledPasses = 0;
    bool left = false;                        // its process ended: it runs no more passes
    std::string wrongInput;                   // the first input that reached the wrong frame, if any
    uint64_t stateHash = 0;                   // every digest so far folded: the stand-in for a state hash
};

class LockstepSimulation {
public:
    static constexpr uint64_t kFirstUser = 1001;

    LockstepSimulation(int players, uint64_t seed, const OfflineLinkConditions& link = {})
        : world(seed), inputSeed(seed * 0x9E3779B97F4A7C15ull + 1) {
        world.SetLinkConditions(link);
        for (int i = 0; i < players; ++i)
            peers.push_back(std::make_unique<LockstepPeer>(world, clock, kFirstUser + uint64_t(i), false));
        for (auto& peer : peers)
            peer->net.StartupNetwork(false);
    }

    // Packets between the machines over the local store's UDP transport on
    // real sockets, every link impaired so; passes then take real time.
    LockstepSimulation(int players, uint64_t seed, const LinkImpairment& impairment)
        : world(seed), inputSeed(seed * 0x9E3779B97F4A7C15ull + 1), passPause(2) {
        std::vector<UdpTransport*> transports;
        for (int i = 0; i < players; ++i) {
            peers.push_back(std::make_unique<LockstepPeer>(world, clock, kFirstUser + uint64_t(i), true));
            UdpTransport& transport = static_cast<UdpOfflineStore&>(peers.back()->store).transport;
            opened = transport.Open() && opened;
            transport.SetImpairment(impairment);
            transport.SeedImpairment(seed + uint64_t(i));
            transports.push_back(&transport);
        }
        for (size_t i = 0; i < transports.size(); ++i)
            for (size_t j = i + 1; j < transports.size(); ++j)
                LinkUdpTransports(*transports[i], *transports[j]);
        for (auto& peer : peers)
            peer->net.StartupNetwork(false);
    }
    ~LockstepSimulation() {
        // Each machine leaves while the others still exist.
        for (auto& peer : peers)
            peer->net.ShutdownNetwork(false);
    }

    // One pump of every machine outside play.
    void PumpAll() {
        for (auto& peer : peers) {
            peer->net.UpdateNetwork(false);
            peer->sync.Step();
        }
        Tick();
    }

    // The lobby road: the first machine hosts, the others join, the host starts
    // once the slots are settled, every machine counts down, exchanges start
    // markers and reports ready. Then every play state starts at frame 0.
    bool StartGame(int maxPumps = 20000) {
        LockstepPeer& host = *peers[0];
        LobbyInfo settings{};
        std::strcpy(settings.lobbyName, "simulation");
        std::strcpy(settings.levelName, "arena");
        settings.memberLimit = int32_t(peers.size());
        host.net.StartNetTask(kNetTaskCreateLobby, &settings, sizeof settings);
        int pumps = 0;
        auto until = [&](const std::function<bool()>& done) {
            while (!done()) {
                if (++pumps > maxPumps)
                    return false;
                PumpAll();
            }
            return true;
        };
        if (!until([&] { return host.net.GetLobbyState() == kLobbyJoined; }))
            return false;
        const uint64_t lobby = host.net.GetLobbyInfo()->lobbyId;
        for (size_t i = 1; i < peers.size(); ++i)
            peers[i]->net.StartNetTask(kNetTaskJoinLobby, &lobby, sizeof lobby);
        if (!until([&] { return host.net.GetLobbyInfo()->memberCount == int32_t(peers.size()) && SlotsSettled(); }))
            return false;
        if (!host.net.StartLobbyGame(false))
            return false;
        if (!until([&] {
                for (auto& peer : peers)
                    if (peer->net.GetLobbyState() != kLobbyGameRunning)
                        return false;
                return true;
            }))
            return false;
        if (!until([&] {
                bool all = true;
                for (auto& peer : peers)
                    all = peer->net.CheckAllReady() && all;
                return all;
            }))
            return false;
        for (auto& peer : peers) {
            const LobbyInfo& mirror = *peer->net.GetLobbyInfo();
            for (uint32_t slot = 0; slot < kMaxPlayerSlots; ++slot)
                if (mirror.slots[slot] != 0)
                    peer->game.players[slot] = mirror.slots[slot];
            peer->game.multiplayer = true;
            peer->game.playing = true;
            peer->game.frame = 0;
            peer->sync.ResetActionSync();
        }
        return true;
    }

    // The slot of a machine's player.
    uint32_t SlotOf(const LockstepPeer& peer) const {
        for (const auto& [slot, id] : peer.game.players)
            if (id == peer.store.GetUserId())
                return slot;
        return kMaxPlayerSlots;
    }

    // What a machine's player does on a frame: always a presence marker and a
    // parameter byte, often axes, sometimes buttons and commands.
    std::vector<CQueuedAction> InputOf(size_t peer, uint32_t frame) const {
        uint64_t x = inputSeed ^ (uint64_t(peer) << 40) ^ frame;
        auto next = [&x] {
            x ^= x >> 12;
            x ^= x << 25;
            x ^= x >> 27;
            return uint32_t((x * 0x2545F4914F6CDD1Dull) >> 32);
        };
        const uint32_t slot = SlotOf(*peers[peer]);
        std::vector<CQueuedAction> input;
        input.push_back({kActionPresence, 0, 0, slot, 0, 0});
        input.push_back({kActionParameter, next() & 0xFF, 0, slot, 0, 0});
        if (next() % 4 != 0) {
            const int32_t vertical = int32_t(next() % 2001) - 1000;
            const int32_t horizontal = int32_t(next() % 2001) - 1000;
            input.push_back({kActionAxis, vertical > 0 ? kAxisVerticalAbove : kAxisVerticalBelow, vertical, slot, 0, 0});
            input.push_back(
                {kActionAxis, horizontal > 0 ? kAxisHorizontalAbove : kAxisHorizontalBelow, horizontal, slot, 0, 0});
        }
        const uint32_t buttons = next();
        for (uint32_t code : {kButtonShoot, kButtonDash, kButtonSpeedUpText, kButtonSkip})
            if (buttons & (1u << code))
                input.push_back({kActionButton, code, 0, slot, 0, 0});
        if (buttons & 0x300)
            input.push_back({kActionButton, kButtonCommand, int32_t((buttons >> 9) & 1), slot, 0, 0});
        return input;
    }

    // One pass of the main loop on every machine, in the order of the game
    // frame, then one tick of the network.
    void Pass() {
        for (size_t i = 0; i < peers.size(); ++i) {
            LockstepPeer& peer = *peers[i];
            if (peer.left)
                continue;
            peer.net.UpdateNetwork(false);
            peer.sync.Step();
            const uint32_t frame = peer.game.frame;
            const uint32_t lead = peer.sync.GetFrameLead();
            const int32_t pendingBefore = peer.sync.GetPendingCount();
            int32_t parameter = -1;
            for (const CQueuedAction& action : InputOf(i, frame)) {
                if (action.kind == kActionParameter)
                    parameter = int32_t(action.subKind);
                peer.sync.QueueAction(action);
            }
            if (peer.sync.GetPendingCount() > pendingBefore) {
                peer.intended[frame + lead] = parameter;
                if (peer.sync.GetLeadChange() == 1)
                    peer.intended[frame + lead - 2] = parameter;
            }
            if (peer.sync.IsFrameReady()) {
                Apply(peer, frame, lead);
                peer.game.frame++;
                peer.stateHash = (peer.stateHash ^ peer.digests.back()) * 1099511628211ull;
                if (exchangeHashes)
                    peer.sync.NoteFrameHash(peer.game.frame, peer.stateHash);
            } else {
                peer.stalledPasses++;
            }
            peer.sync.SendLocalInput();
        }
        Tick();
    }

    // Passes until every machine has run frames frames; false when maxPasses ran out first.
    bool RunFrames(uint32_t frames, uint32_t maxPasses) {
        for (uint32_t pass = 0; pass < maxPasses; ++pass) {
            bool all = true;
            for (auto& peer : peers)
                all = all && (peer->left || peer->game.frame >= frames);
            if (all)
                return true;
            Pass();
        }
        return false;
    }

    OfflineStoreWorld world;
    OsManualClock clock;
    std::vector<std::unique_ptr<LockstepPeer>> peers;
    bool opened = true;  // every real socket could be had
    bool exchangeHashes = false;  // the machines tell one another their state hashes, as the game does

    // A machine's process ends: its lobby hears so, and it runs no more.
    void Leave(size_t peer) {
        peers[peer]->left = true;
        peers[peer]->net.ShutdownNetwork(false);
    }

private:
    // The network's time moves on by one pass.
    void Tick() {
        world.Advance();
        clock.Advance(17 * 1000000);
        if (passPause > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(passPause));
    }

    // What the play state does with a ready frame: reads every entry. Here it
    // hashes them, and checks that each player's parameter is the one that
    // player meant for the frame (a record serves its odd frame and the next).
    void Apply(LockstepPeer& peer, uint32_t frame, uint32_t lead) {
        uint64_t hash = 1469598103934665603ull ^ lead;
        uint32_t count = 0;
        const uint32_t meantFor = frame & 1u ? frame : frame - 1;
        uint32_t parametersPerSlot[kMaxPlayerSlots] = {};
        peer.sync.ResetIteration();
        while (const CQueuedAction* action = peer.sync.NextAction()) {
            const uint8_t* bytes = reinterpret_cast<const uint8_t*>(action);
            for (size_t i = 0; i < sizeof *action; ++i)
                hash = (hash ^ bytes[i]) * 1099511628211ull;
            count++;
            if (action->kind != kActionParameter || !peer.wrongInput.empty())
                continue;
            if (action->player < kMaxPlayerSlots)
                parametersPerSlot[action->player]++;
            for (const auto& owner : peers) {
                if (SlotOf(*owner) != action->player)
                    continue;
                auto meant = owner->intended.find(meantFor);
                if (meant == owner->intended.end() || meant->second != int32_t(action->subKind))
                    peer.wrongInput = "frame " + std::to_string(frame) + " slot " + std::to_string(action->player);
            }
        }
        if (count > 0 && peer.wrongInput.empty())
            for (const auto& [slot, id] : peer.game.players)
                if (parametersPerSlot[slot] != (peer.net.IsLobbyMember(id) ? 1u : 0u) &&
                    !peer.net.IsDeparting(id))
                    peer.wrongInput = "frame " + std::to_string(frame) + ": slot " + std::to_string(slot) + " has " +
                                      std::to_string(parametersPerSlot[slot]) + " records";
        peer.digests.push_back(hash);
        peer.entryCounts.push_back(count);
        peer.leads.push_back(lead);
    }

    bool SlotsSettled() {
        LockstepPeer& host = *peers[0];
        if (!host.net.StartLobbyGame(true))
            return false;
        for (auto& peer : peers) {
            const LobbyInfo& mirror = *peer->net.GetLobbyInfo();
            int placed = 0;
            for (auto& other : peers)
                for (uint64_t slot : mirror.slots)
                    placed += slot == other->store.GetUserId() ? 1 : 0;
            if (placed != int(peers.size()) || peer->net.GetLobbyState() != kLobbyJoined)
                return false;
        }
        return true;
    }

    uint64_t inputSeed;
    int passPause = 0;  // real milliseconds between passes; 0 with the offline world's packets
};
