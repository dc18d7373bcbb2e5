// The folder `grade --out DIR` writes: grades.csv, results.json,
// report.html and feedback/<id>.html for every student (or, when a regrade
// names them, for some). Files are replaced whole; other files in the
// folder are left alone. Errors are the
// operating system's, as text.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "results/audit_finding.h"
#include "base/expected.h"
#include "report/class_results.h"
#include "report/test_suite.h"

namespace tf {

/// Writes `text` to `path` (created or truncated).
Expected<bool> write_text_file(const std::filesystem::path& path, const std::string& text);

/// Writes every file; the result is the path of report.html. `audit` goes
/// to the top of report.html and into results.json. With `pages`, only
/// those students' feedback pages are written; the others stay as they are.
Expected<std::filesystem::path> write_report_folder(const std::filesystem::path& dir, const ClassResults& results,
                                                    const TestSuite& suite, const AuditNotes& audit = {},
                                                    const std::optional<std::set<std::string>>& pages = std::nullopt);

}  // namespace tf
