/*
 * Builds audit findings, counts them by severity and renders them as console text or JSON. Both
 * outputs take the severity from the finding itself, so the message is stored without any prefix.
 */
#include "results/audit_finding.h"

#include <algorithm>

namespace tf {

std::string_view severity_name(Severity severity) { return kSeverityNames.name(severity); }

std::string AuditFinding::text() const { return severity == Severity::kWarning ? "warning: " + message : message; }

AuditFinding audit_error(std::string message, std::string file, std::optional<std::string> case_name) {
  // The initializer follows the field order of AuditFinding, where the message comes last, not the
  // parameter order.
  return AuditFinding{Severity::kError, std::move(file), std::move(case_name), std::move(message)};
}

AuditFinding audit_warning(std::string message, std::string file, std::optional<std::string> case_name) {
  return AuditFinding{Severity::kWarning, std::move(file), std::move(case_name), std::move(message)};
}

size_t count_severity(const std::vector<AuditFinding>& findings, Severity severity) {
  return static_cast<size_t>(
      std::count_if(findings.begin(), findings.end(), [&](const AuditFinding& f) { return f.severity == severity; }));
}

Json findings_to_json(const std::vector<AuditFinding>& findings) {
  Json list = Json::array();
  for (const AuditFinding& finding : findings) {
    Json item = Json::object();
    item["severity"] = std::string(severity_name(finding.severity));
    // An empty file name becomes null, so readers of the JSON need not treat an empty string as a
    // special case.
    item["file"] = finding.file.empty() ? Json(nullptr) : Json(finding.file);
    item["case"] = finding.case_name ? Json(*finding.case_name) : Json(nullptr);
    item["message"] = finding.message;
    list.push_back(std::move(item));
  }
  return list;
}

}  // namespace tf
