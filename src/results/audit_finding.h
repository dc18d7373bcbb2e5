// AuditFinding: one thing the audit found wrong or doubtful in a teacher's
// inputs (a specification, the tests folder, the interpreter, a reference
// solution). An error means grading would give wrong or meaningless grades
// and stops `tallyforge grade`; a warning is shown (on the console and at
// the top of report.html) and grading goes on. The message is one whole
// sentence naming the file and the place in it, and the fix when there is
// an obvious one; `file` and `case_name` repeat the place as data for the
// Python API.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/enum_names.h"
#include "json/json_value.h"

namespace tf {

enum class Severity { kError, kWarning };

/// "error" or "warning", as results.json and the module write them.
inline constexpr EnumNames<Severity, 2> kSeverityNames{{"error", "warning"}};

/// "error" or "warning".
std::string_view severity_name(Severity severity);

struct AuditFinding {
  Severity severity = Severity::kError;
  /// The specification's file name ("02_mean.toml"); empty when the finding
  /// is about the tests folder or the run as a whole.
  std::string file;
  /// The `name` of the case the finding is about, when it is about one.
  std::optional<std::string> case_name;
  std::string message;

  /// The line printed for it: the message, after "warning: " for a warning.
  std::string text() const;
};

/// What the audit leaves for the report of a run that went ahead: its
/// findings (warnings, and errors too when --force overrode them) and
/// whether it was forced.
struct AuditNotes {
  std::vector<AuditFinding> findings;
  bool forced = false;
};

AuditFinding audit_error(std::string message, std::string file = "",
                         std::optional<std::string> case_name = std::nullopt);
AuditFinding audit_warning(std::string message, std::string file = "",
                           std::optional<std::string> case_name = std::nullopt);

/// The findings as data: one object each with "severity" ("error" or
/// "warning"), "file" (null when about no one file), "case" (the case's
/// name, or null) and "message".
Json findings_to_json(const std::vector<AuditFinding>& findings);

size_t count_severity(const std::vector<AuditFinding>& findings, Severity severity);

}  // namespace tf
