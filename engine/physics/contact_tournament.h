#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>

// Picks the contact a solver pass works on: the lowest key, the earliest
// contact among equal keys, exactly as a scan from the first contact that
// replaces its best only on a strictly lower key. Keys lie flat by contact;
// each block of 16 keeps its lowest, each group of 16 blocks its lowest
// block, and the winner is the lowest group. A changed key only marks its
// block and group; when the winner is next asked for, each marked block and
// group is searched again once, 16 keys at a time, so the many contacts one
// pass touches share the searches above them. Keys of +infinity (and keys
// that are not numbers) mark contacts out of play.
class ContactTournament {
public:
    static constexpr int32_t kWidth = 16;  // keys of a block, blocks of a group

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
        if (contact < offered || contact >= count)
            return;
        // Contacts passed over are left out (Reset clears nothing itself).
        while (offered < contact)
            LeaveOut(offered++);
        offered = contact + 1;
        keys[contact] = Masked(key, 0u - uint32_t(in & (key == key)));
        entered[contact] = in;
    }
    // Enters every contact below the count at once, after Reset: keyOf(i,
    // in) answers contact i's key and sets whether it takes part; of two
    // orders reset alike, `in` picks the first and else the second.
    template <typename KeyOf>
    static void EnterEach(ContactTournament& first, ContactTournament& second, KeyOf&& keyOf) {
        const int32_t n = first.count < second.count ? first.count : second.count;
        for (int32_t i = 0; i < n; ++i) {
            bool in = false;
            const float key = keyOf(i, in);
            const uint32_t number = 0u - uint32_t(key == key);
            const uint32_t toFirst = number & (0u - uint32_t(in));
            const uint32_t toSecond = number & ~(0u - uint32_t(in));
            first.keys[i] = Masked(key, toFirst);
            second.keys[i] = Masked(key, toSecond);
            first.entered[i] = in;
            second.entered[i] = !in;
        }
        first.offered = n > first.offered ? n : first.offered;
        second.offered = n > second.offered ? n : second.offered;
    }
    template <typename KeyOf>
    void EnterEach(KeyOf&& keyOf) {
        for (int32_t i = 0; i < count; ++i) {
            bool in = false;
            const float key = keyOf(i, in);
            keys[i] = Masked(key, (0u - uint32_t(key == key)) & (0u - uint32_t(in)));
            entered[i] = in;
        }
        offered = count > offered ? count : offered;
    }
    // Searches every block and group once, after Reset and the entries.
    void Build();
    // A new key for an entered contact (others are out of play and stay out),
    // searched again when the winner is next asked for.
    void Update(int32_t contact, float key) {
        if (Entered(contact))
            UpdateEntered(contact, key);
    }
    // Update of a contact the caller knows entered. Without a branch: the
    // keys of a crowd change and stay alike in no order a predictor learns.
    void UpdateEntered(int32_t contact, float key) {
        key = InPlay(key);
        // An unchanged key (most often one out of play that stays out) marks nothing.
        const uint64_t changed = keys[contact] != key;
        keys[contact] = key;
        const uint32_t block = uint32_t(contact) / kWidth;
        dirtyBlocks[block / 64] |= changed << (block % 64);
        const uint32_t group = block / kWidth;
        dirtyGroups[group / 64] |= changed << (group % 64);
        dirty |= changed != 0;
    }
    // After Build.
    bool Entered(int32_t contact) const { return contact >= 0 && contact < count && entered[contact]; }
    // The winning contact, or -1 when every key is +infinity (or none is entered).
    int32_t Winner();

private:
    static constexpr float kOut = std::numeric_limits<float>::infinity();
    // A key that is not a number never wins, as in the scan.
    static float InPlay(float key) { return key == key ? key : kOut; }
    // The key where keep is all ones, +infinity where it is zero: through
    // masks, a crowd of contacts half in and half out costs no mispredicted
    // branch. A key that is not a number never wins, as in the scan.
    static float Masked(float key, uint32_t keep) {
        return std::bit_cast<float>((std::bit_cast<uint32_t>(key) & keep) | (std::bit_cast<uint32_t>(kOut) & ~keep));
    }
    void LeaveOut(int32_t contact) {
        keys[contact] = kOut;
        entered[contact] = false;
    }
    void SearchBlock(int32_t block);
    void SearchGroup(int32_t group);

    int32_t capacity;         // contacts, rounded up to whole groups
    int32_t count = 0;        // contacts numbered since Reset
    int32_t offered = 0;      // contacts below this were entered or left out since Reset
    int32_t blocksInUse = 0;  // blocks holding contacts below count
    int32_t groupsInUse = 0;
    float* keys;              // per contact; +infinity past the count
    bool* entered;            // per contact
    float* blockKeys;         // per block: its lowest key; +infinity past the blocks in use
    int32_t* blockBest;       // per block: the earliest contact holding that key
    float* groupKeys;         // per group: its lowest block key; +infinity past the groups in use
    int32_t* groupBest;       // per group: the earliest contact holding that key
    uint64_t* dirtyBlocks;    // one bit per block whose keys changed since it was searched
    uint64_t* dirtyGroups;    // one bit per group
    bool dirty = false;       // any bit set
};
