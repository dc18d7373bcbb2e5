/*
 * Assigns students to shards by hash and reads the K/N form of a shard. fnv1a_64 takes its
 * starting state as an argument, so a caller can hash data in pieces by passing each result on to
 * the next call.
 */
#include "shard/shard.h"

#include <charconv>
#include <cstdio>
#include <optional>

namespace tf {

namespace {

constexpr uint64_t kFnvPrime = 0x100000001b3ULL;

// A decimal number that is the whole of `text`, without sign or spaces.
std::optional<size_t> whole_number(std::string_view text) {
  size_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check rejects trailing text such as "3x", and ec rejects a number too large for
  // size_t.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::string Shard::text() const { return std::to_string(index) + "/" + std::to_string(count); }

uint64_t fnv1a_64(std::string_view bytes, uint64_t seed) {
  uint64_t hash = seed;
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= kFnvPrime;
  }
  return hash;
}

std::string fnv1a_64_text(uint64_t hash) {
  char text[32];
  std::snprintf(text, sizeof text, "fnv1a64:%016llx", static_cast<unsigned long long>(hash));
  return text;
}

// The remainder runs from 0 to count - 1, hence the + 1: hash 10 with 4 shards gives shard 3. A
// count of 0 would divide by zero.
size_t shard_of(std::string_view student_id, size_t count) { return fnv1a_64(student_id) % count + 1; }

Expected<Shard> parse_shard(std::string_view text) {
  const size_t slash = text.find('/');
  const auto index = slash == std::string_view::npos ? std::nullopt : whole_number(text.substr(0, slash));
  const auto count = slash == std::string_view::npos ? std::nullopt : whole_number(text.substr(slash + 1));
  if (!index || !count || *index < 1 || *index > *count) {
    return unexpected("--shard must be K/N with 1 <= K <= N (got `" + std::string(text) + "`)");
  }
  if (*count > kMaxShards) return unexpected("--shard: at most " + std::to_string(kMaxShards) + " shards");
  return Shard{*index, *count};
}

}  // namespace tf
