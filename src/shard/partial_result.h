// PartialResult: what `tallyforge grade --shard K/N --out DIR` leaves in
// DIR for `tallyforge merge`: the ungraded reports of the shard's students
// and everything merge needs to check that the shards belong together and
// to redo what a single run does after grading (the curve, the outputs).
//
// The file is DIR/partial.json, one JSON object (keys sorted):
//   "format":      "tallyforge-partial", "version": 1
//   "shard":       {"index": K, "count": N}
//   "fingerprint": {"tests": "fnv1a64:...", "options": {"fast": ...,
//                   "policy": ..., "python": ..., "sandbox": ...,
//                   "timeout": ...}} (see RunFingerprint)
//   "tests":       absolute path of the tests folder graded with
//   "submissions": absolute paths of the submission folders, in order
//   "class":       {"students": how many students discovery found in the
//                   whole class, "digest": "fnv1a64:..." of their sorted
//                   ids}, so shards that saw different classes are caught
//   "reports":     student id -> the report in the form of results.json,
//                   final_grade null (merge grades the whole class)
// Errors are values: the operating system's as text, or what is wrong in
// the file with its path.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/expected.h"
#include "results/student_report.h"
#include "shard/run_fingerprint.h"
#include "shard/shard.h"

namespace tf {

/// The file a partial result lives in, inside its folder.
inline constexpr const char* kPartialFileName = "partial.json";
/// Bumped whenever the layout changes; merge refuses other versions.
inline constexpr int kPartialVersion = 1;

struct ClassIdentity {
  size_t students = 0;
  std::string digest;

  bool operator==(const ClassIdentity&) const = default;
};

/// The identity of the class made of `student_ids`.
ClassIdentity class_identity(const std::set<std::string>& student_ids);

struct PartialResult {
  Shard shard;
  RunFingerprint fingerprint;
  std::string tests;
  std::vector<std::string> submissions;
  ClassIdentity whole_class;
  /// Ungraded: final_grade is not written.
  std::map<std::string, StudentReport> reports;
};

/// Creates `dir` when needed and writes DIR/partial.json.
Expected<bool> write_partial(const std::filesystem::path& dir, const PartialResult& partial);

/// Reads DIR/partial.json; "X is not a partial result of tallyforge grade
/// --shard" when the file is missing or of another format.
Expected<PartialResult> read_partial(const std::filesystem::path& dir);

}  // namespace tf
