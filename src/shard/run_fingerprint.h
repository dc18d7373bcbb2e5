// RunFingerprint: what makes two grading runs comparable. Shards of one
// class are graded by separate jobs, possibly hours apart; merging them is
// only sound when every job read the same tests and ran with the same
// result-changing options. The fingerprint holds a digest of the tests
// folder and those options as text (name without dashes -> value), so a
// mismatch can be named precisely.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "base/expected.h"
#include "json/json_value.h"

namespace tf {

struct RunFingerprint {
  /// "fnv1a64:<16 hex digits>" over the tests folder (see tests_digest).
  std::string tests;
  /// Option name ("timeout", "python", ...) -> value as given.
  std::map<std::string, std::string> options;

  bool operator==(const RunFingerprint&) const = default;
};

/// Digest of every regular file under `dir`, recursively: relative paths
/// and contents, in path order. Hidden entries and `__pycache__` folders
/// are left out: an interpreter may write bytecode beside a teacher module
/// while one shard runs, which must not make the shards disagree. Errors
/// are the operating system's, as text.
Expected<std::string> tests_digest(const std::filesystem::path& dir);

/// The first way two fingerprints differ: the tests, or else the first
/// option (by name) given differently, as each run gave it ("--timeout 10",
/// "no --seed", and for the option "interpreter", which names the
/// interpreter binary, "the interpreter /usr/bin/python3.12").
struct FingerprintDifference {
  bool tests = false;
  std::string first_option;
  std::string other_option;
};

/// Nothing when the fingerprints agree.
std::optional<FingerprintDifference> fingerprint_difference(const RunFingerprint& first, const RunFingerprint& other);

/// {"tests": "fnv1a64:...", "options": {name: value, ...}}: the form
/// partial results and results.json record.
Json fingerprint_to_json(const RunFingerprint& fingerprint);

/// The inverse of fingerprint_to_json; the error says what is missing.
Expected<RunFingerprint> fingerprint_from_json(const Json& json);

/// Why `other` (graded as `other_label`) cannot be merged with `first`
/// (graded as `first_label`): "partial B was graded with other tests than
/// A" or "partial B was graded with --timeout 5, A with --timeout 10".
/// Nothing when they agree.
std::optional<std::string> fingerprint_mismatch(const std::string& first_label, const RunFingerprint& first,
                                                const std::string& other_label, const RunFingerprint& other);

}  // namespace tf
