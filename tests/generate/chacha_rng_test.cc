/*
 * Checks the random generator from the bottom up: the ChaCha block function against published
 * vectors, the stream and seed expansion of ChaChaRng, then the draws built on them. The stream
 * tests run two generators in lockstep, one giving raw words or draws and the other the derived
 * value, so they fix how many draws a value takes as well as its result. uniform_below is tested
 * apart with ScriptedDraws, which can force a rejection that a real stream would seldom show.
 * Generated test arguments depend on this exact stream, so a failure here means that existing
 * seeds give other values.
 */
#include "generate/chacha_rng.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace tf {
namespace {

// The four constant words that open a ChaCha state. Aggregate initialization sets the remaining
// twelve, which hold key, counter and nonce, to zero.
constexpr ChaChaState kZeroKeyInput = {0x61707865, 0x3320646e, 0x79622d32, 0x6b206574};

// Keystream bytes of one block as little-endian words, for comparison with
// vectors published as byte strings.
std::string block_hex(const ChaChaState& block) {
  static const char* kDigits = "0123456789abcdef";
  std::string out;
  for (uint32_t word : block) {
    for (int byte = 0; byte < 4; ++byte) {
      // Takes the lowest byte first, so the word 0xade0b876 becomes "76b8e0ad", the start of the
      // 20-round vector below.
      const unsigned v = (word >> (8 * byte)) & 0xff;
      out += kDigits[v >> 4];
      out += kDigits[v & 15];
    }
  }
  return out;
}

TEST(ChaChaBlock, MatchesPublishedVectors) {
  // All-zero key, nonce and counter: RFC 8439 appendix A.1 vector 1 (20
  // rounds) and the 8/12-round vectors of draft-strombergson-chacha-test-vectors TC1.
  struct Row {
    int rounds;
    const char* keystream;
  };
  const Row rows[] = {
      {8, "3e00ef2f895f40d67f5bb8e81f09a5a12c840ec3ce9a7f3b181be188ef711a1e"
          "984ce172b9216f419f445367456d5619314a42a3da86b001387bfdb80e0cfe42"},
      {12, "9bf49a6a0755f953811fce125f2683d50429c3bb49e074147e0089a52eae155f"
           "0564f879d27ae3c02ce82834acfa8c793a629f2ca0de6919610be82f411326be"},
      {20, "76b8e0ada0f13d90405d6ae55386bd28bdd219b8a08ded1aa836efcc8b770dc7"
           "da41597c5157488d7724e03fb8d84a376a43b8f41518a11cc387b669b2ee6586"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(block_hex(chacha_block(kZeroKeyInput, row.rounds)), row.keystream) << row.rounds;
  }
}

TEST(ChaChaBlock, MatchesRfc8439BlockFunctionVector) {
  // RFC 8439 section 2.3.2: key 00..1f, counter 1, nonce 000000090000004a00000000.
  const ChaChaState input = {0x61707865, 0x3320646e, 0x79622d32, 0x6b206574,
                             0x03020100, 0x07060504, 0x0b0a0908, 0x0f0e0d0c,
                             0x13121110, 0x17161514, 0x1b1a1918, 0x1f1e1d1c,
                             0x00000001, 0x09000000, 0x4a000000, 0x00000000};
  const ChaChaState expected = {0xe4e7f110, 0x15593bd1, 0x1fdd0f50, 0xc47120a3,
                                0xc7f4d1c7, 0x0368c033, 0x9aaa2204, 0x4e6cd4c3,
                                0x466482d2, 0x09aa9f07, 0x05d7c214, 0xa2028bd9,
                                0xd19c12b5, 0xb94e16de, 0xe883d0cb, 0x4e3c50a2};
  EXPECT_EQ(chacha_block(input, 20), expected);
}

TEST(ChaChaRng, StreamIsTwelveRoundKeystreamWithCounterInWordTwelve) {
  ChaChaRng rng(std::array<uint32_t, 8>{});
  // The counter starts at 0 and rises by one per block. The 17th word is the first that needs a
  // new block, and nothing but word 12 may change for it.
  ChaChaState second_input = kZeroKeyInput;
  second_input[12] = 1;
  const ChaChaState first = chacha_block(kZeroKeyInput, 12);
  const ChaChaState second = chacha_block(second_input, 12);
  for (uint32_t word : first) EXPECT_EQ(rng.next_u32(), word);
  for (uint32_t word : second) EXPECT_EQ(rng.next_u32(), word);
}

TEST(ChaChaRng, SeedIsExpandedByEightPcg32Steps) {
  // Key words computed independently from the PCG32 recurrence
  // (multiplier 6364136223846793005, increment 11634580027462260723,
  // state advanced before each XSH-RR output).
  const std::array<uint32_t, 8> key0 = {0xf973f2ec, 0x45cdb581, 0x7346f087, 0xad6cad06,
                                        0xe3a3d0d0, 0x67e71733, 0x72ea9bf2, 0xfe7d8ad7};
  const std::array<uint32_t, 8> key1 = {0x721dd8ea, 0x4e10265d, 0xf83b9c89, 0x2e78ce42,
                                        0xda03d3ba, 0xc2d29799, 0xac560212, 0x1bfb6673};
  ChaChaRng seeded0(0), keyed0(key0), seeded1(1), keyed1(key1);
  // 40 draws use 80 words, or five blocks, so the comparison goes well past the first refill.
  for (int i = 0; i < 40; ++i) {
    ASSERT_EQ(seeded0.next_u64(), keyed0.next_u64()) << i;
    ASSERT_EQ(seeded1.next_u64(), keyed1.next_u64()) << i;
  }
}

TEST(ChaChaRng, DrawIsTwoWordsLowFirst) {
  ChaChaRng words(7), draws(7);
  const uint64_t low = words.next_u32();
  const uint64_t high = words.next_u32();
  EXPECT_EQ(draws.next_u64(), (high << 32) | low);
  // The count is in 64-bit draws, not in words: two words were used, but it is 1.
  EXPECT_EQ(draws.draw_count(), 1u);
}

TEST(ChaChaRng, SameSeedSameStreamDifferentSeedDifferentStream) {
  ChaChaRng a(42), b(42), c(43);
  bool any_difference = false;
  for (int i = 0; i < 100; ++i) {
    const uint64_t x = a.next_u64();
    EXPECT_EQ(x, b.next_u64());
    // Single equal draws would be no fault, so one difference in the hundred is enough.
    any_difference |= x != c.next_u64();
  }
  EXPECT_TRUE(any_difference);
}

// Feeds uniform_below a fixed list of draws and records how many it took.
struct ScriptedDraws {
  std::vector<uint64_t> draws;
  size_t used = 0;
  // A draw beyond the list makes at() throw, so an unexpected rejection ends the test and does not
  // read past the end. The tests read the count after the call, so uniform_below has to work on
  // the caller's object and not on a copy.
  uint64_t operator()() { return draws.at(used++); }
};

TEST(UniformBelow, TakesHighWordOfWideningProduct) {
  // range 3: draw d maps to floor(d * 3 / 2^64).
  const uint64_t third = UINT64_MAX / 3 + 1;  // first draw mapping to 1
  struct Row {
    uint64_t draw;
    uint64_t expected;
  };
  // With three times third equal to 2^64 + 2, the high word is 1; one draw less gives 2^64 - 1 and
  // so 0. The low words are all at least 2^64 mod 3 = 1, hence one draw each.
  const Row rows[] = {{third, 1}, {2 * third, 2}, {UINT64_MAX, 2}, {third - 1, 0}};
  for (const Row& row : rows) {
    ScriptedDraws draws{{row.draw}};
    EXPECT_EQ(uniform_below(3, draws), row.expected) << row.draw;
    EXPECT_EQ(draws.used, 1u);
  }
}

TEST(UniformBelow, RejectsDrawsInTheBiasedZone) {
  // range 2^63 + 1: 2^64 mod range = 2^63 - 1, so a draw whose product has
  // a low word below that is rejected. Draw 1 gives low word 2^63 + 1 (kept);
  // draw 2 gives low word 2 (rejected).
  const uint64_t range = (uint64_t{1} << 63) + 1;
  ScriptedDraws kept{{1}};
  EXPECT_EQ(uniform_below(range, kept), 0u);
  EXPECT_EQ(kept.used, 1u);

  // Both 2s are rejected. The last draw gives high word 2^63, which is range - 1, and low word
  // 2^63 - 1. That equals the limit exactly and is kept, as only smaller low words are rejected.
  ScriptedDraws rejected{{2, 2, UINT64_MAX}};
  EXPECT_EQ(uniform_below(range, rejected), range - 1);
  EXPECT_EQ(rejected.used, 3u);
}

TEST(UniformBelow, ZeroRangeMeansEverySixtyFourBitValue) {
  ScriptedDraws draws{{0xdeadbeefcafef00dULL}};
  // The full 64-bit range has 2^64 values, a size that wraps to 0. The draw must then be returned
  // as it is, since multiplying by 0 would always give 0.
  EXPECT_EQ(uniform_below(0, draws), 0xdeadbeefcafef00dULL);
}

TEST(ChaChaRng, UniformIntegersStayInRangeAndCoverIt) {
  ChaChaRng rng(3);
  std::set<int64_t> seen;
  for (int i = 0; i < 2000; ++i) {
    const int64_t v = rng.uniform_i64(-3, 3);
    ASSERT_GE(v, -3);
    ASSERT_LE(v, 3);
    seen.insert(v);
  }
  // Both ends are included, so -3 to 3 makes seven values.
  EXPECT_EQ(seen.size(), 7u);
  EXPECT_EQ(rng.uniform_i64(5, 5), 5);
  // A range of one value at the very top of the type must not overflow when its size is worked
  // out.
  EXPECT_EQ(rng.uniform_u64(UINT64_MAX, UINT64_MAX), UINT64_MAX);
}

TEST(ChaChaRng, FullSixtyFourBitRangesWork) {
  ChaChaRng rng(9);
  bool negative = false, positive = false;
  for (int i = 0; i < 64; ++i) {
    const int64_t v = rng.uniform_i64(INT64_MIN, INT64_MAX);
    negative |= v < 0;
    positive |= v > 0;
  }
  EXPECT_TRUE(negative && positive);
  EXPECT_EQ(rng.draw_count(), 64u);  // a full range never rejects
}

TEST(ChaChaRng, UnitDoubleUsesTopFiftyThreeBits) {
  ChaChaRng raw(11), rng(11);
  for (int i = 0; i < 100; ++i) {
    const uint64_t draw = raw.next_u64();
    const double u = rng.unit_double();
    // Shifting by 11 leaves 53 bits, which a double holds exactly, and the divisor is 2^53. The
    // largest result is (2^53 - 1) / 2^53, still below 1; converting all 64 bits could round up to
    // 1.
    EXPECT_EQ(u, static_cast<double>(draw >> 11) / 9007199254740992.0);
    EXPECT_GE(u, 0.0);
    EXPECT_LT(u, 1.0);
  }
}

TEST(ChaChaRng, CoinIsTopBitOfOneDraw) {
  ChaChaRng raw(12), rng(12);
  int heads = 0;
  for (int i = 0; i < 1000; ++i) {
    const bool expected = (raw.next_u64() >> 63) != 0;
    const bool got = rng.coin();
    EXPECT_EQ(got, expected);
    heads += got;
  }
  // The seed is fixed, so this rough balance check gives the same result on each run.
  EXPECT_GT(heads, 400);
  EXPECT_LT(heads, 600);
  EXPECT_EQ(rng.draw_count(), 1000u);
}

}  // namespace
}  // namespace tf
