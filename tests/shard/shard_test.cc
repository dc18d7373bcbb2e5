/*
 * Pins down how a class is split: parse_shard reads a K/N text, and shard_of places a student by
 * the remainder of a hash of the id. Both count shards from 1.
 */
#include "shard/shard.h"

#include <gtest/gtest.h>

#include <map>

namespace tf {
namespace {

TEST(Shard, ParsesKOfN) {
  struct Case {
    const char* text;
    size_t index;
    size_t count;
  };
  for (const Case& c : {Case{"1/1", 1, 1}, Case{"2/3", 2, 3}, Case{"3/3", 3, 3}, Case{"10000/10000", 10000, 10000}}) {
    auto shard = parse_shard(c.text);
    ASSERT_TRUE(shard.ok()) << c.text << ": " << shard.error();
    EXPECT_EQ(*shard, (Shard{c.index, c.count})) << c.text;
    EXPECT_EQ(shard->text(), c.text);
  }
}

TEST(Shard, RefusesWhatIsNotKOfN) {
  // Signs and spaces are refused although common number parsers accept them. The last text has an
  // index too large for 64 bits.
  for (const char* text : {"", "3", "0/3", "4/3", "1/0", "/3", "1/", "-1/3", "+1/3", " 1/3", "1/3 ", "1/3/3", "a/b",
                           "99999999999999999999/1"}) {
    auto shard = parse_shard(text);
    ASSERT_FALSE(shard.ok()) << text;
    EXPECT_EQ(shard.error(), "--shard must be K/N with 1 <= K <= N (got `" + std::string(text) + "`)");
  }
  // One past the limit; 10000/10000 is accepted above.
  EXPECT_EQ(parse_shard("1/10001").error(), "--shard: at most 10000 shards");
}

TEST(Shard, HashIsFnv1a64OfTheUtf8Bytes) {
  // Published FNV-1a 64 test vectors: a job on another machine, or another
  // build, must put every student in the same shard.
  EXPECT_EQ(fnv1a_64(""), 0xcbf29ce484222325ULL);
  EXPECT_EQ(fnv1a_64("a"), 0xaf63dc4c8601ec8cULL);
  EXPECT_EQ(fnv1a_64("foobar"), 0x85944171f73967e8ULL);
  // The second argument is the hash so far, so a text hashed in pieces gives the same value as the
  // whole.
  EXPECT_EQ(fnv1a_64("bar", fnv1a_64("foo")), fnv1a_64("foobar"));
  // The remainder runs from 0 to 6, and adding 1 gives shards 1 to 7.
  EXPECT_EQ(shard_of("a", 7), 0xaf63dc4c8601ec8cULL % 7 + 1);
  EXPECT_EQ(fnv1a_64_text(0xaf63dc4c8601ec8cULL), "fnv1a64:af63dc4c8601ec8c");
}

TEST(Shard, SpreadsAClassOverEveryShard) {
  std::map<size_t, size_t> sizes;
  // The ids s100000 to s102999 differ only in their last digits. An even split would be 1000 per
  // shard.
  for (int i = 0; i < 3000; ++i) sizes[shard_of("s" + std::to_string(100000 + i), 3)]++;
  ASSERT_EQ(sizes.size(), 3u);
  for (const auto& [shard, size] : sizes) {
    EXPECT_GE(shard, 1u);
    EXPECT_LE(shard, 3u);
    EXPECT_GT(size, 900u) << "shard " << shard;
  }
}

}  // namespace
}  // namespace tf
