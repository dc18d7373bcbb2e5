// Merging partial results: checks that the partials of `tallyforge merge`
// are the N shards of one grading of one class, then joins their reports.
// Every refusal names the culprit, because the teacher has to find the
// job that went wrong among N: "shard 2/3 is missing", "shard 1/3 given
// twice: A and B", "partial B was graded with other tests than A",
// "student alice appears in A and B". Pure function.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "base/expected.h"
#include "results/student_report.h"
#include "shard/partial_result.h"

namespace tf {

/// A partial with the name messages give it (the folder as given).
struct LabeledPartial {
  std::string label;
  PartialResult partial;
};

struct MergedClass {
  RunFingerprint fingerprint;
  /// The tests folder the first partial was graded with.
  std::string tests;
  /// Every student of the class, ungraded.
  std::map<std::string, StudentReport> reports;
};

/// Checks, in this order: the fingerprints, the shard counts, the
/// submission folders and the classes the partials saw agree with the
/// first partial's; every shard 1..N is there once; no student is in two
/// partials; every student is in the shard their id hashes to; and the
/// partials together hold the whole class.
Expected<MergedClass> merge_partials(std::vector<LabeledPartial> partials);

}  // namespace tf
