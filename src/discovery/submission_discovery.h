// Submission discovery: turns submission directories into a map from
// student id to that student's source files. Loose files carry the id at
// the start of their name (alice_hw1.py); zip archives named the same way
// are unpacked first (see archive_extractor.h) and their files belong to
// the archive's student. Each directory is read once and never
// recursively; ids and languages come from names alone, never from file
// contents. Stateless: every call scans afresh.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/expected.h"
#include "discovery/discovery_error.h"
#include "discovery/student_file.h"

namespace tf {

/// Student id -> that student's files, each list non-empty and sorted by
/// path component by component.
using SubmissionMap = std::map<std::string, std::vector<StudentFile>>;

/// Student id -> what that student (and the teacher) should be told about
/// the submission as discovery found it: links refused, archives that
/// could not be read. One sentence each, in the order met.
using SubmissionNotes = std::map<std::string, std::vector<std::string>>;

/// Discovery of the flat layout with what it has to say about each
/// student. A student whose work discovery had to refuse (an archive that
/// cannot be read, a link leading out of the submission) is present, with
/// an empty list when nothing else of theirs was found, and with notes
/// saying why.
struct FlatDiscovery {
  SubmissionMap files;
  SubmissionNotes notes;
  /// What the teacher should know about the scan (files passed over,
  /// archives unreadable or cut short, links refused), one sentence each
  /// without a prefix, in the order met. Discovery prints nothing.
  std::vector<std::string> warnings;
};

/// discover_submissions with the notes and the students left without files.
/// A symbolic link is taken as the file it leads to when that file is one
/// of the same student's (directly in the same folder, or in the same
/// unpacked archive); any other link is refused with a warning and a note.
Expected<FlatDiscovery, DiscoveryError> discover_flat(
    const std::vector<std::filesystem::path>& inputs,
    const std::optional<std::vector<std::string>>& extensions = std::nullopt);

/// Unpacks the zip archives of every input (all of them before any input is
/// checked), then scans the inputs in order followed by the extraction
/// directories. Only files whose extension is in `extensions` (exact,
/// without the dot) are taken when it is given; otherwise every extension
/// detect_language knows. The first unreadable or missing directory ends
/// the call with its error. Students without files are left out, and so
/// are the warnings: discover_flat returns them.
Expected<SubmissionMap, DiscoveryError> discover_submissions(
    const std::vector<std::filesystem::path>& inputs,
    const std::optional<std::vector<std::string>>& extensions = std::nullopt);

/// Student id from a file or directory name: its stem up to the first
/// underscore ("alice_hw1.py" -> "alice"). Nothing for an empty id or a
/// stem that is not valid UTF-8.
std::optional<std::string> extract_sid(std::string_view name);

/// The language of a file that may be a submission, judged by its name: a
/// UTF-8 name whose extension passes the filter (when given) and that
/// detect_language knows.
std::optional<std::string> submission_language(
    std::string_view name, const std::optional<std::vector<std::string>>& extensions = std::nullopt);

/// Language name for a file extension given without the dot, compared
/// exactly ("py" -> "python"; "PY" and "h" -> nothing).
std::optional<std::string> detect_language(std::string_view extension);

}  // namespace tf
