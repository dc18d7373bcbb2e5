/*
 * Looks for the first line that starts with "Name:" and settles the result there: if that line is
 * malformed, nothing is returned and later lines are not tried.
 */
#include "discovery/blackboard_receipt.h"

#include "base/text.h"

namespace tf {

std::optional<BlackboardReceipt> parse_blackboard_receipt(std::string_view text) {
  constexpr std::string_view kNameKey = "Name:";
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = trim(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.starts_with(kNameKey)) continue;
    const std::string_view value = trim(line.substr(kNameKey.size()));
    const size_t open = value.rfind('(');
    if (open == std::string_view::npos || !value.ends_with(')')) return std::nullopt;
    // For "Ann (alee)" the size is 10 and open is 4, so 10 - 4 - 2 = 4 characters are taken from
    // position 5.
    const std::string_view user = value.substr(open + 1, value.size() - open - 2);
    if (user.empty()) return std::nullopt;
    return BlackboardReceipt{std::string(trim(value.substr(0, open))), std::string(user)};
  }
  return std::nullopt;
}

}  // namespace tf
