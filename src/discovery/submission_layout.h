// SubmissionLayout: how the files of a class are laid out on disk, which
// decides how each file is mapped to a student. "flat" is the historical
// rule (the id starts each file or archive name); "folders" gives each
// student a folder; the others read the bulk downloads of the learning
// platforms, whose names carry the platform's user id and often the
// student's display name. docs/layouts.md shows each layout's file names.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/enum_names.h"

namespace tf {

enum class SubmissionLayout {
  kFlat,
  kFolders,
  kCanvas,
  kMoodle,
  kGradescope,
  kBlackboard,
  kGithubClassroom,
};

/// The layouts' names as users write them, in enumerator order.
inline constexpr EnumNames<SubmissionLayout, 7> kLayoutNames{
    {"flat", "folders", "canvas", "moodle", "gradescope", "blackboard", "github-classroom"}};

/// The layout's name as users write it ("flat", "github-classroom", ...).
std::string_view layout_name(SubmissionLayout layout);

/// The layout of a name, compared exactly; nothing for an unknown name.
std::optional<SubmissionLayout> parse_layout(std::string_view name);

/// "unknown layout '{name}' (expected one of: flat, folders, ...)".
std::string unknown_layout_message(std::string_view name);

}  // namespace tf
