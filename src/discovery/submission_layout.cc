/*
 * Turns layouts into the names users write and back, and words the error for an unknown name, all
 * from kLayoutNames, so the accepted names and the listed ones agree.
 */
#include "discovery/submission_layout.h"

namespace tf {

std::string_view layout_name(SubmissionLayout layout) { return kLayoutNames.name(layout); }

std::optional<SubmissionLayout> parse_layout(std::string_view name) { return kLayoutNames.parse(name); }

std::string unknown_layout_message(std::string_view name) {
  std::string message = "unknown layout '" + std::string(name) + "' (expected one of: ";
  for (std::string_view layout : kLayoutNames.all()) {
    if (layout != kLayoutNames.all().front()) message += ", ";
    message += layout;
  }
  return message + ")";
}

}  // namespace tf
