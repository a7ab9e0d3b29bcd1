#pragma once
#include <cstddef>
#include <cstdint>

// Picks the contact a solver pass works on: the lowest key, the earliest
// contact among equal keys, exactly as a scan from the first contact that
// replaces its best only on a strictly lower key. A tournament tree over the
// contacts' keys: a key that changes is played up again in log2(count) steps,
// so a pass costs the contacts it touched, not a scan of every contact.
// Keys of +infinity mark contacts that take no part.
class ContactTournament {
public:
    // Room for capacity contacts, allocated once.
    explicit ContactTournament(int32_t capacity);
    ~ContactTournament();
    ContactTournament(const ContactTournament&) = delete;
    ContactTournament& operator=(const ContactTournament&) = delete;

    // Starts over with count contacts; their keys are set with SetKey before Build.
    void Reset(int32_t count);
    void SetKey(int32_t contact, float key) { keys[contact] = key; }
    float GetKey(int32_t contact) const { return keys[contact]; }
    // Plays every match once, after Reset and the keys.
    void Build();
    // A new key for one contact, played up to the root.
    void Update(int32_t contact, float key);
    // The winning contact, or -1 when every key is +infinity (or there are none).
    int32_t Winner() const;

private:
    // A match's result: the winner and its key, kept together so that
    // playing up a path reads no key elsewhere.
    struct Entry {
        float key;
        int32_t contact;
    };
    // The right one (the later contacts) wins only on a strictly lower key.
    static Entry Match(const Entry& left, const Entry& right) { return right.key < left.key ? right : left; }

    int32_t capacity;    // contacts
    int32_t leaves = 1;  // leaves in use: the power of two at or above the count
    float* keys;         // capacity rounded up to a power of two
    Entry* nodes;        // 2 x leaves in use: node 1 is the root, leaves from index `leaves`
};
