// GradescopeMetadata: who handed in each folder of a Gradescope submission
// export, read from the export's "submission_metadata.yml". The file is
// YAML written by Gradescope in one fixed shape: one top-level key per
// submission folder, each with a list of submitters carrying a name, a
// student id (sid) and an email:
//
//   :submission_123:
//     :submitters:
//     - :name: Alice Smith
//       :sid: '1001'
//       :email: alice@example.edu
//
// Only that shape is read (keys with or without their leading colon, values
// plain, single- or double-quoted); everything else in the file is passed
// over. The file comes with the export and is trusted no more than the
// names beside it: nothing in it is used but as text.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tf {

struct GradescopeSubmitter {
  std::string name;
  std::string sid;
  std::string email;
};

/// Submission id ("123" of "submission_123") -> its submitters in file order.
using GradescopeMetadata = std::map<std::string, std::vector<GradescopeSubmitter>>;

/// Name of the metadata file at the top of an export.
inline constexpr std::string_view kGradescopeMetadataName = "submission_metadata.yml";

GradescopeMetadata parse_gradescope_metadata(std::string_view text);

}  // namespace tf
