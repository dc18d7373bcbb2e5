// Regrading in place: `tallyforge grade ... --student ID --out OUT` where OUT
// holds the results of an earlier grade of the class. The named students
// are graded again; their reports replace the earlier ones (or join them,
// for a student the earlier run did not have), and the folder is written
// whole again from every report, except the other students' feedback
// pages, which stay as they are. Their rows come out as before, because a
// report's grade depends on nothing but the report and the curve.
//
// A regrade is refused when the tests, the interpreter or a result-changing
// option differ from the earlier run's, as merge refuses shards:
// results.json records the earlier run's RunFingerprint, and one folder
// must never mix two gradings. The fingerprint also names the interpreter
// binary --python led to (option "interpreter"), so that `python3`
// upgraded in between is caught too. Without an earlier results.json, --student grades just those
// students into OUT, as it always did.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/expected.h"
#include "cli/run_options.h"
#include "results/student_report.h"
#include "shard/run_fingerprint.h"

namespace tf {

/// The class an earlier grade left in a report folder.
struct EarlierClass {
  RunFingerprint fingerprint;
  /// Graded, by student id.
  std::map<std::string, StudentReport> reports;
};

/// The class in `out`'s results.json; nullopt when there is no such file.
/// Errors name the file: unreadable, not results of tallyforge grade, no
/// fingerprint (written before grades recorded one), a report that does
/// not read back.
Expected<std::optional<EarlierClass>> read_earlier_class(const std::filesystem::path& out);

/// Why students graded with `now` cannot join the class `out` holds,
/// graded with `earlier`: other tests, or an option given otherwise.
/// Nothing when they agree.
std::optional<std::string> regrade_refusal(const std::string& out, const RunFingerprint& earlier,
                                           const RunFingerprint& now);

/// The interpreter binary `python` (as --python gives it) leads to, its
/// symbolic links resolved: the same name may lead to another interpreter
/// later. `python` itself when it cannot be resolved.
std::string interpreter_identity(const std::string& python);

/// The fingerprint of grading the tests whose digest is `tests_digest`
/// with `options`: the result-changing options, and the interpreter
/// (interpreter_identity) as option "interpreter". Shards and report
/// folders record it alike, so a merged class records what one run does.
RunFingerprint grading_fingerprint(const std::string& tests_digest, const RunOptions& options);

/// What a grade with --out needs to know before it runs.
struct ReportFolderPlan {
  /// This run's fingerprint; absent when the tests folder cannot be read
  /// for it (results.json then records none).
  std::optional<RunFingerprint> fingerprint;
  /// The class to regrade students into; absent for a first grade.
  std::optional<EarlierClass> earlier;
};

/// For `grade --out OUT` with the tests folder `tests` and `options`:
/// the fingerprint, and, when `some_students` (--student) and OUT holds
/// an earlier class, that class, checked against this run. Errors are
/// read_earlier_class's and regrade_refusal's.
Expected<ReportFolderPlan> plan_report_folder(const std::filesystem::path& out, const std::filesystem::path& tests,
                                              const RunOptions& options, bool some_students);

/// The class to publish once this run's `graded` reports are in: them,
/// or, regrading, the earlier class (with the grades it recorded) with
/// each of them in place of its student's, sorted by id.
std::vector<StudentReport> class_to_publish(ReportFolderPlan plan, std::vector<StudentReport> graded);

/// The students whose feedback pages a regrade writes (those of `graded`);
/// nullopt, every student's, for a first grade.
std::optional<std::set<std::string>> pages_to_write(const ReportFolderPlan& plan,
                                                    const std::vector<StudentReport>& graded);

}  // namespace tf
