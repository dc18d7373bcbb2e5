// ExportName: what the name of a file or folder in a platform's bulk
// download says about its student. Canvas, Moodle and Blackboard put the
// student in front of each name they write; the readers below split such a
// name into the student's id, the display name where the platform writes
// one, the key shared by every name of one submission, and the student's
// own file name that follows. Names are plain text here: nothing is looked
// up on disk, and a name that does not follow the platform's form gives
// nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tf {

struct ExportName {
  std::string id;
  std::optional<std::string> display_name;
  /// Equal for every name of one submission (all its files, its folder,
  /// its receipt), different for two submissions.
  std::string submission;
  /// The student's own file name after the platform's prefix; empty for a
  /// folder name or a receipt.
  std::string rest;
  /// The platform marked the file late (Canvas's LATE_).
  bool late = false;
};

/// Canvas: "name_[LATE_]userid_submissionid_filename", the ids decimal. The
/// name is Canvas's squashed form of the student's name ("smithjohn").
/// With anonymous grading: "[LATE_]anon_anonymousid_submissionid_filename";
/// the id is the anonymous id (letters and digits), and there is no name.
/// The late mark is read in any case.
std::optional<ExportName> parse_canvas_name(std::string_view name);

/// Moodle: "Full Name_id_assignsubmission_plugin_[filename]", as a folder
/// name (nothing after the plugin) or a file name prefix.
std::optional<ExportName> parse_moodle_name(std::string_view name);

/// Blackboard: "Assignment_user_attempt_YYYY-MM-DD-HH-MM-SS_filename" for a
/// file, "Assignment_user_attempt_YYYY-MM-DD-HH-MM-SS.txt" for the receipt.
/// The user is read as the text after the last underscore before
/// "_attempt_"; the receipt, when there is one, says it for certain.
std::optional<ExportName> parse_blackboard_name(std::string_view name);

/// True for a Blackboard receipt name (no student file after the prefix).
bool is_blackboard_receipt(std::string_view name);

/// Gradescope: the submission id of a "submission_<digits>" folder name.
std::optional<std::string> parse_gradescope_folder(std::string_view name);

/// True when `text` is one or more ASCII digits.
bool is_decimal(std::string_view text);

}  // namespace tf
