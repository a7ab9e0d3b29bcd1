#pragma once
#include <cstddef>
#include <cstdint>

// Picks the contact a solver pass works on: the lowest key, the earliest
// contact among equal keys, exactly as a scan from the first contact that
// replaces its best only on a strictly lower key. A tournament tree over the
// keys of the contacts entered, in contact order: only those that can take
// part in the passes are entered, so a pass over a crowd of near misses plays
// none of them. Changed keys are played up together when the winner is next
// asked for, each match once, so the many contacts one pass touches share
// the matches above them. Keys of +infinity mark contacts out of play.
class ContactTournament {
public:
    // Room for capacity contacts, allocated once.
    explicit ContactTournament(int32_t capacity);
    ~ContactTournament();
    ContactTournament(const ContactTournament&) = delete;
    ContactTournament& operator=(const ContactTournament&) = delete;

    // Starts over for contacts numbered below count, none entered yet.
    void Reset(int32_t count);
    // Enters a contact with its key when `in` holds, else leaves it out;
    // contacts are offered in ascending order, each once, before Build.
    void Enter(int32_t contact, float key, bool in = true) {
        if (contact < 0 || contact >= count)
            return;
        // Written either way and counted only when entered: a crowd of
        // contacts half in and half out costs no mispredicted branch.
        leafOf[contact] = in ? entered : -1;
        nodes[most + entered] = {key, contact};
        entered += in;
    }
    // Plays every match once, after Reset and the entries.
    void Build();
    // A new key for an entered contact (others are out of play and stay out),
    // played up when the winner is next asked for.
    void Update(int32_t contact, float key) {
        if (!Entered(contact))
            return;
        const int32_t node = leaves + leafOf[contact];
        nodes[node].key = key;
        if (pendingCount < leaves)
            pending[pendingCount++] = node;
        else
            replayAll = true;
    }
    bool Entered(int32_t contact) const { return contact >= 0 && contact < count && leafOf[contact] >= 0; }
    // The winning contact, or -1 when every key is +infinity (or none is entered).
    int32_t Winner();

private:
    // A match's result: the winner and its key, kept together so that
    // playing up a path reads no key elsewhere.
    struct Entry {
        float key;
        int32_t contact;
    };
    // The right one (the later contacts) wins only on a strictly lower key.
    static Entry Match(const Entry& left, const Entry& right) { return right.key < left.key ? right : left; }
    void PlayPending();
    void PlayAll();

    int32_t capacity;     // contacts
    int32_t most;         // the leaves of the largest tree: capacity rounded up to a power of two
    int32_t count = 0;    // contacts numbered since Reset
    int32_t entered = 0;  // contacts entered since Reset
    int32_t leaves = 1;   // leaves in use: the power of two at or above the entries
    int32_t* leafOf;      // per contact: its leaf, -1 when not entered
    Entry* nodes;         // 2 x leaves in use: node 1 is the root, leaves from index `leaves`
    int32_t* pending;     // nodes whose matches are to be played again, one level at a time
    int32_t pendingCount = 0;
    bool replayAll = false;  // more changes than pending holds: play every match again
};
