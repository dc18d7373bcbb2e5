#include "generate/chacha_rng.h"

namespace tf {

namespace {

// "expand 32-byte k" as four little-endian words.
constexpr std::array<uint32_t, 4> kSigma = {0x61707865, 0x3320646e, 0x79622d32, 0x6b206574};

// PCG32 constants (the multiplier and increment of the PCG reference).
constexpr uint64_t kPcgMultiplier = 6364136223846793005ULL;
constexpr uint64_t kPcgIncrement = 11634580027462260723ULL;

uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

uint32_t rotr(uint32_t x, unsigned n) { return (x >> (n & 31)) | (x << ((32 - n) & 31)); }

void quarter_round(ChaChaState& s, int a, int b, int c, int d) {
  s[a] += s[b]; s[d] ^= s[a]; s[d] = rotl(s[d], 16);
  s[c] += s[d]; s[b] ^= s[c]; s[b] = rotl(s[b], 12);
  s[a] += s[b]; s[d] ^= s[a]; s[d] = rotl(s[d], 8);
  s[c] += s[d]; s[b] ^= s[c]; s[b] = rotl(s[b], 7);
}

/// One PCG32 step: advance the state, then the XSH-RR output of the new state.
uint32_t pcg32_step(uint64_t& state) {
  state = state * kPcgMultiplier + kPcgIncrement;
  const uint32_t xorshifted = static_cast<uint32_t>(((state >> 18) ^ state) >> 27);
  return rotr(xorshifted, static_cast<unsigned>(state >> 59));
}

std::array<uint32_t, 8> key_from_seed(uint64_t seed) {
  std::array<uint32_t, 8> key{};
  for (uint32_t& word : key) word = pcg32_step(seed);
  return key;
}

}  // namespace

ChaChaState chacha_block(const ChaChaState& input, int rounds) {
  ChaChaState s = input;
  for (int i = 0; i < rounds; i += 2) {
    quarter_round(s, 0, 4, 8, 12);
    quarter_round(s, 1, 5, 9, 13);
    quarter_round(s, 2, 6, 10, 14);
    quarter_round(s, 3, 7, 11, 15);
    quarter_round(s, 0, 5, 10, 15);
    quarter_round(s, 1, 6, 11, 12);
    quarter_round(s, 2, 7, 8, 13);
    quarter_round(s, 3, 4, 9, 14);
  }
  for (int i = 0; i < 16; ++i) s[i] += input[i];
  return s;
}

ChaChaRng::ChaChaRng(uint64_t seed) : ChaChaRng(key_from_seed(seed)) {}

ChaChaRng::ChaChaRng(const std::array<uint32_t, 8>& key) {
  for (int i = 0; i < 4; ++i) input_[i] = kSigma[i];
  for (int i = 0; i < 8; ++i) input_[4 + i] = key[i];
  // Words 12-13: 64-bit block counter; words 14-15: nonce. All start at 0.
}

void ChaChaRng::refill() {
  block_ = chacha_block(input_, kRounds);
  if (++input_[12] == 0) ++input_[13];
  next_word_ = 0;
}

uint32_t ChaChaRng::next_u32() {
  if (next_word_ == 16) refill();
  return block_[next_word_++];
}

uint64_t ChaChaRng::next_u64() {
  ++draws_;
  const uint64_t low = next_u32();
  const uint64_t high = next_u32();
  return (high << 32) | low;
}

uint64_t ChaChaRng::offset_up_to(uint64_t span) {
  // span + 1 wraps to 0 exactly for the full 64-bit range.
  return uniform_below(span + 1, [this] { return next_u64(); });
}

uint64_t ChaChaRng::uniform_u64(uint64_t lo, uint64_t hi) { return lo + offset_up_to(hi - lo); }

int64_t ChaChaRng::uniform_i64(int64_t lo, int64_t hi) {
  // Two's complement: the unsigned difference of the bounds is the span,
  // and adding the offset to lo modulo 2^64 lands inside [lo, hi].
  const uint64_t base = static_cast<uint64_t>(lo);
  return static_cast<int64_t>(base + offset_up_to(static_cast<uint64_t>(hi) - base));
}

double ChaChaRng::unit_double() {
  return static_cast<double>(next_u64() >> 11) * 0x1.0p-53;
}

bool ChaChaRng::coin() { return (next_u64() >> 63) != 0; }

}  // namespace tf
