// run_student: everything one student's task does. It picks how the
// student's cases reach an interpreter (StudentInterpreter: a fresh one per
// case, a warm one forking per case, or one shared by all of them) once,
// then for each specification in order: the setup pre-pass (setup steps
// into the setup context), case expansion and oracle completion, then
// either the per-case path (one run per case) or the chain path (one run
// for the whole specification). After the last specification the first
// lint table is run once on the student's first file. Never fails: every
// problem is a case status or an absent value; a student whose run cannot
// start (no scratch directory) gets a report with one `error` case saying
// why.
//
// With a shared interpreter, a case (or chain, or setup step) that failed
// or erred is run again in a fresh child and that result kept, so that
// what one case left behind in a way the interpreter's check cannot see
// never costs the student a case.
//
// Thread safety: runs on one worker thread with its own copies of
// everything it reads.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/student_file.h"
#include "interpreter/python_executor.h"
#include "results/student_report.h"
#include "spec/test_spec.h"

namespace tf {

/// The message of every case not run because a setup step failed; when a
/// setup script failed, the case's details say what it said.
inline constexpr std::string_view kSetupSkippedMessage = "Skipped: setup step failed";

StudentReport run_student(const PythonExecutor& executor, const std::string& student_id,
                          const std::vector<StudentFile>& files, const std::vector<TestSpec>& specs,
                          uint64_t default_timeout);

/// The results of one specification for one student. With `traceback`,
/// what the code raised shows its traceback in the failure's details (a
/// reference solution's run).
TestResult run_spec(const PythonExecutor& executor, const std::vector<StudentFile>& files, const TestSpec& spec,
                    uint64_t default_timeout, bool traceback = false);

/// Whether a specification runs in one chain child: it has teacher imports,
/// or one of its (expanded) cases names its own function.
bool takes_chain_path(const TestSpec& spec, const std::vector<TestCase>& cases);

}  // namespace tf
