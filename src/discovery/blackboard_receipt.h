// BlackboardReceipt: what Blackboard's ".txt" receipt beside a student's
// attempt says about the student. Its first line reads
// "Name: Full Name (username)"; the username in parentheses is the only
// certain way to split "Assignment_user" when either part holds an
// underscore. The rest of the receipt (dates, comments, file list) is not
// read.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tf {

struct BlackboardReceipt {
  std::string display_name;
  std::string user;
};

/// Nothing when no "Name: ... (user)" line is found.
std::optional<BlackboardReceipt> parse_blackboard_receipt(std::string_view text);

}  // namespace tf
