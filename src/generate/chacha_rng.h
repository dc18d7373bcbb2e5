// ChaChaRng: the seeded pseudo-random generator behind parametrized cases.
// It is the ChaCha12 stream cipher run as a keystream generator: the 64-bit
// seed is expanded into the 256-bit key by eight steps of the PCG32 output
// function, the block counter starts at 0 and the nonce is 0. Every value it
// hands out is computed with fixed-width integer arithmetic only, so a seed
// yields the same values on every platform and with every compiler; no
// standard-library distribution is involved.
//
// A draw is one 64-bit word: two consecutive 32-bit keystream words, the
// first as the low half. All sampling methods below are defined in terms of
// draws. A ChaChaRng is a plain value owned by one case expansion; it is not
// safe to share between threads.
#pragma once

#include <array>
#include <cstdint>

namespace tf {

/// The 16-word ChaCha input block: constants, key, counter and nonce words.
using ChaChaState = std::array<uint32_t, 16>;

/// One ChaCha block: `rounds` rounds (an even number, two per double round)
/// over `input`, then the input added word-wise. The caller lays out the
/// counter and nonce words, so both the 64-bit-counter layout used here and
/// the 32-bit-counter layout of RFC 8439 can be computed.
ChaChaState chacha_block(const ChaChaState& input, int rounds);

/// Uniform integer in [0, range), or over all 64-bit values when range is
/// 0, by Lemire's widening multiply: the high word of draw x range is the
/// result; draws whose low word falls below 2^64 mod range are rejected and
/// redrawn, which removes the modulo bias.
template <class NextDraw>
uint64_t uniform_below(uint64_t range, NextDraw&& next_draw) {
  if (range == 0) return next_draw();
  unsigned __int128 product = static_cast<unsigned __int128>(next_draw()) * range;
  uint64_t low = static_cast<uint64_t>(product);
  if (low < range) {
    const uint64_t threshold = (0 - range) % range;
    while (low < threshold) {
      product = static_cast<unsigned __int128>(next_draw()) * range;
      low = static_cast<uint64_t>(product);
    }
  }
  return static_cast<uint64_t>(product >> 64);
}

class ChaChaRng {
 public:
  static constexpr int kRounds = 12;

  /// Keyed from `seed` by eight PCG32 steps (state advanced first, then the
  /// XSH-RR output taken), each output becoming one little-endian key word.
  explicit ChaChaRng(uint64_t seed);

  /// Keyed directly with eight key words (counter 0, nonce 0).
  explicit ChaChaRng(const std::array<uint32_t, 8>& key);

  /// The next 32-bit keystream word.
  uint32_t next_u32();

  /// One draw: two keystream words, the first as the low half.
  uint64_t next_u64();

  /// Uniform over [lo, hi], both included; lo <= hi is required. Offsets from
  /// lo are sampled with uniform_below, so full 64-bit ranges work.
  uint64_t uniform_u64(uint64_t lo, uint64_t hi);

  /// Uniform over [lo, hi] for signed bounds, via the unsigned offset hi - lo.
  int64_t uniform_i64(int64_t lo, int64_t hi);

  /// Uniform in [0, 1): the top 53 bits of one draw times 2^-53.
  double unit_double();

  /// True or false with probability one half: the top bit of one draw.
  bool coin();

  /// Number of draws taken so far (rejected ones included).
  uint64_t draw_count() const { return draws_; }

 private:
  void refill();
  /// Uniform over [0, span].
  uint64_t offset_up_to(uint64_t span);

  ChaChaState input_{};
  ChaChaState block_{};
  int next_word_ = 16;  // index into block_; 16 means "block used up"
  uint64_t draws_ = 0;
};

}  // namespace tf
