// Case execution: one test case of one specification against one student's
// files, producing one CaseResult. A specification without a function runs
// the student's file as a whole program and compares its standard output
// (an I/O test); otherwise the single-call harness loads the student's
// module in a sandboxed child, calls the function once and prints one JSON
// result object, which evaluate_function_result judges. Each case's child
// starts in a fresh working directory (fresh_workspace).
//
// Nothing here fails: every problem is a CaseResult status with a message.
// Thread safety: stateless; each call owns its child and buffers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/student_file.h"
#include "interpreter/harness_text.h"
#include "interpreter/python_executor.h"
#include "run/harness_payload.h"
#include "sandbox/scratch_directory.h"
#include "results/case_result.h"
#include "spec/test_spec.h"

namespace tf {

/// An executor for one case's children and the working directory it owns.
struct CaseWorkspace {
  PythonExecutor executor;
  std::optional<ScratchDirectory> scratch;
};

/// `executor` with a fresh, empty working directory for one case (removed
/// with the returned value), so that every case starts with the student's
/// scratch as it was before the first case, whatever an earlier case wrote.
/// A jailed child gets a fresh scratch from its jail, and a warm
/// interpreter restores its own after every case: those are left as they
/// are. When no directory can be made the executor's own is kept.
CaseWorkspace fresh_workspace(const PythonExecutor& executor);

/// The student's file for a target name: the first whose name ends with
/// the target, else for a ".py" target the first notebook whose name ends
/// with the target's stem and ".ipynb", else, unless `exact_names`, the best
/// fuzzy match (numeric prefixes stripped, stem comparison, +200 when the
/// file defines the hinted function).
std::optional<StudentFile> find_student_file_with_hint(const std::vector<StudentFile>& files,
                                                       std::string_view target,
                                                       std::optional<std::string_view> hint,
                                                       bool exact_names = false);

/// When more than one of the student's files could serve `target` (a
/// name ending with the target, or, unless `exact_names`, holding its stem,
/// with the target's ending or a notebook's), the sentence naming them and
/// the one find_student_file_with_hint grades; nullopt otherwise.
std::optional<std::string> several_files_note(const std::vector<StudentFile>& files, std::string_view target,
                                              std::optional<std::string_view> hint, bool exact_names = false);

/// With `traceback`, a function call that raises shows the traceback in the
/// failure's details (asked for a reference solution, whose failure the
/// teacher must be able to read).
CaseResult execute_case(const PythonExecutor& executor, const std::vector<StudentFile>& files,
                        const TestSpec& spec, const TestCase& test_case, uint64_t timeout_secs,
                        bool traceback = false);

/// Judges one harness result object (its text) for a case. When the answer
/// names the function it "matched" instead of `wanted_function`, the
/// result's note says so; a "traceback" the answer carries opens the
/// failure's details.
CaseResult evaluate_function_result(const PythonExecutor& executor, const TestCase& test_case,
                                    std::string_view output, uint64_t elapsed_ms,
                                    std::string_view wanted_function = {});

/// The note for a file chosen by a similar name: nullopt when `file` is the
/// file `target` names (its name ends with it, or it is the notebook of a
/// ".py" target).
std::optional<std::string> file_match_note(const StudentFile& file, std::string_view target);

/// The note for a function called by a similar name.
std::string function_match_note(std::string_view used, std::string_view wanted);

/// Records a file chosen by a similar name on the result, when `file` is
/// not the one `target` names: the note for the student (first) and a
/// NameMatch for the teacher (first).
void note_file_match(CaseResult& result, const StudentFile& file, std::string_view target);

/// Records a function called by a similar name (`used` for `wanted`; an
/// empty or equal `used` records nothing): the note and a NameMatch.
void note_function_match(CaseResult& result, std::string_view used, std::string_view wanted);

/// Adds one sentence to the result's note, after what it holds or, with
/// `first`, before it.
void add_note(CaseResult& result, const std::string& sentence, bool first = false);

/// The compact JSON text of the case's expected value, when it has one.
std::optional<std::string> expect_text(const TestCase& test_case);

/// The text member `key` of a JSON object, or `fallback` when it is missing
/// or not text.
std::string text_member(const Json& obj, const char* key, const std::string& fallback);

/// Milliseconds of a duration as reports show them: truncated.
uint64_t whole_millis(std::chrono::nanoseconds elapsed);

/// The directories a student's file may import its siblings from: its own
/// directory when that is an unpacked archive's (it holds only this
/// student's files); none for a loose file beside other students' files.
std::vector<std::string> own_import_dirs(const std::filesystem::path& file);

/// The student's other Python files as the modules `file` may import, by
/// the names they have on the student's machine: the file's stem, without
/// the prefix a submission folder put before every name (the part of
/// `file`'s name before `target`, "alice_" for alice_hw1.py). Names that are
/// not identifiers are left out; of two files with one name the first in
/// list order wins.
OwnModules own_modules(const StudentFile& file, const std::vector<StudentFile>& files, std::string_view target);

/// What a jailed child running `file` may see: the file, its own import
/// directories and its own modules, as absolute paths.
std::vector<std::string> visible_to_student(const std::filesystem::path& file, const OwnModules& modules = {});

/// `detail` with the start of what the student printed appended after a
/// blank line and "student output:" (nothing when nothing was printed).
FailureDetail with_student_output(FailureDetail detail, std::string_view printed);

/// Bytes as text with invalid UTF-8 replaced, surrounding white space trimmed.
std::string trimmed_output(std::string_view bytes);

}  // namespace tf
