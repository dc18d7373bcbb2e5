// Shard: one slice K of N of a class, for grading a class too large for one
// machine as N independent jobs. A student belongs to the shard given by a
// stable hash of their id (FNV-1a 64 of its UTF-8 bytes, modulo N), so the
// assignment needs no shared state between jobs, never depends on which
// other students exist, and adding a student moves no one else. Pure
// functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/expected.h"

namespace tf {

struct Shard {
  /// 1-based: 1 <= index <= count.
  size_t index = 1;
  size_t count = 1;

  /// "K/N", the form the command line and messages use.
  std::string text() const;
  bool operator==(const Shard&) const = default;
};

/// Most shards of one class: far more than any cluster grants one array,
/// few enough that a typo (a student count for a shard count) is caught.
constexpr size_t kMaxShards = 10'000;

/// FNV-1a 64 of `bytes`, continuing from `seed`. Also the hash of the
/// fingerprints, whose digests read "fnv1a64:" and 16 hex digits.
uint64_t fnv1a_64(std::string_view bytes, uint64_t seed = 0xcbf29ce484222325ULL);
std::string fnv1a_64_text(uint64_t hash);

/// The 1-based shard of `student_id` among `count` shards.
size_t shard_of(std::string_view student_id, size_t count);

/// Parses "K/N". Errors read "--shard must be K/N with 1 <= K <= N (got `x`)"
/// or name the bound on N.
Expected<Shard> parse_shard(std::string_view text);

}  // namespace tf
