// Class discovery: the submissions of a class in any layout
// (submission_layout.h), as a map from student id to files plus the
// display names the export carries. The flat layout is
// discover_submissions exactly, names absent. Every other layout maps each
// folder or file of the export to one student and refuses to merge two
// students: two sources giving one id (two folders, two name prefixes, two
// input directories holding the same student) are a kCollision error naming
// both. Zip archives anywhere in an export are unpacked with the defensive
// extractor. A symbolic link is read as the file it leads to when that file
// is the same student's; any other link is refused, and the student's
// notes say so. A student whose work was all refused is kept, with no file
// and the notes: graded as an empty submission, never dropped.
// Stateless: every call scans afresh.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/expected.h"
#include "discovery/discovery_error.h"
#include "discovery/submission_discovery.h"
#include "discovery/submission_layout.h"

namespace tf {

struct ClassDiscovery {
  SubmissionMap files;
  /// Student id -> display name, for the students whose export carries one.
  std::map<std::string, std::string> names;
  /// What each student should be told about their submission as it was
  /// found (links refused, archives unreadable): shown on the student's
  /// page and in the teacher's report.
  SubmissionNotes notes;
  /// The students whose export marked their submission late (Canvas).
  std::set<std::string> late;
  /// What the teacher should know about the scan (files no student could
  /// be given, archives unreadable or cut short, links refused, students
  /// left out), one sentence each without a prefix, in the order met.
  /// Discovery prints nothing: its callers show these.
  std::vector<std::string> warnings;
};

/// Students found in `inputs`, read in the given layout. A missing input is
/// kNotADirectory, an unreadable folder kIo; a student whose submission holds
/// no source file and nothing refused is left out with a warning.
Expected<ClassDiscovery, DiscoveryError> discover_class(const std::vector<std::filesystem::path>& inputs,
                                                        SubmissionLayout layout);

/// The layout `inputs` most likely follow, judged from the names directly
/// in them: the layout that accounts for most entries (the more specific
/// one on a tie); flat when none does.
SubmissionLayout guess_layout(const std::vector<std::filesystem::path>& inputs);

}  // namespace tf
