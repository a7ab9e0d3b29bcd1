#pragma once
#include <cstdint>
#include <string>

// What the transport does to a link's outgoing datagrams, since the kernel's
// traffic shaping is not there for tests. Applies to unreliable packets and to
// the first transmission of reliable ones; retransmissions and acknowledgements
// always go straight out, so reliable traffic gets through whatever is set.
struct LinkImpairment {
    uint32_t loss = 0;       // percent of datagrams dropped
    uint32_t delay = 0;      // milliseconds every datagram is held back
    uint32_t jitter = 0;     // up to this many milliseconds more, drawn per datagram
    uint32_t duplicate = 0;  // percent of datagrams sent twice
    uint32_t reorder = 0;    // percent of datagrams held back behind the ones that follow
    uint32_t firstLoss = 0;  // percent of reliable first transmissions dropped besides: only retransmissions bring them
    bool Any() const { return loss || delay || jitter || duplicate || reorder || firstLoss; }
};

constexpr uint32_t kMaxImpairmentDelay = 10000;  // ms, for delay and jitter alike
constexpr size_t kMaxImpairmentText = 256;

// Reads "loss=20,delay=150,jitter=10,dup=5,reorder=10,firstloss=10": any of the
// keys, in any order, percentages 0..100 and milliseconds 0..kMaxImpairmentDelay.
// False with a reason in error (and impairment untouched) for anything else.
bool ParseImpairment(const char* text, LinkImpairment& impairment, std::string& error);

// Reads a generator seed: a decimal 64-bit number.
bool ParseImpairmentSeed(const char* text, uint64_t& seed, std::string& error);

// Reads the user whose link alone is impaired: a decimal id other than 0.
bool ParseImpairedUser(const char* text, uint64_t& user, std::string& error);

// The impairment's own generator: never the gameplay one, so impaired runs
// leave the game's draws alone, and repeatable from its seed.
class ImpairmentRandom {
public:
    explicit ImpairmentRandom(uint64_t seed = 1) { Seed(seed); }
    void Seed(uint64_t seed) { state = seed ^ 0x9E3779B97F4A7C15ull; }
    uint64_t Next() {
        // splitmix64: any seed, 0 included, gives a good stream.
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // True with the given chance in percent.
    bool Percent(uint32_t percent) { return percent > 0 && Next() % 100 < percent; }
    // 0 .. limit inclusive.
    uint32_t UpTo(uint32_t limit) { return limit == 0 ? 0 : uint32_t(Next() % (uint64_t(limit) + 1)); }

private:
    uint64_t state;
};
