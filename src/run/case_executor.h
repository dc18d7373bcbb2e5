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
#include "process/exit_status.h"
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
/// the target; else, for a ".py" target, the best fuzzy match among the .py
/// files whose names hold the target's stem (unless `exact_names`), then
/// the first notebook whose name ends with the target's stem and ".ipynb";
/// else, unless `exact_names`, the best fuzzy match of all (numeric
/// prefixes stripped, stem comparison, +200 when the file defines the
/// hinted function).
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

/// A case whose code raised carries the exception's type and the student's
/// traceback, and what the code printed, as fields of the result; every
/// folder of the grading machine the student's files lie in (or the case
/// ran in) is written away in the texts of the result. With `traceback`,
/// the traceback also opens the failure's details (asked for a reference
/// solution, whose failure the teacher reads from its message and details).
CaseResult execute_case(const PythonExecutor& executor, const std::vector<StudentFile>& files,
                        const TestSpec& spec, const TestCase& test_case, uint64_t timeout_secs,
                        bool traceback = false);

/// Judges one harness result object (its text) for a case. When the answer
/// names the function it "matched" instead of `wanted_function`, the
/// result's note says so; an error answer's parts go into the result's
/// fields (record_error_answer).
CaseResult evaluate_function_result(const PythonExecutor& executor, const TestCase& test_case,
                                    std::string_view output, uint64_t elapsed_ms,
                                    std::string_view wanted_function = {});

/// Adds to the result's note each sentence of the answer's "cell_errors"
/// (a notebook's cells that raised while it loaded) it does not hold yet.
void note_cell_errors(CaseResult& result, const Json& answer);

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

/// Keeps the start of what the student's code printed in the result's
/// student_output (nothing when nothing was printed).
void record_student_output(CaseResult& result, std::string_view printed);

/// The parts of a harness error answer ("ok" not true) on the result: the
/// exception type, the student's traceback, whether the file failed to load
/// ("stage"), and for a call of exit() ("exited", or the stage "exit") the
/// failure message exit_sentence says.
void record_error_answer(CaseResult& result, const Json& answer);

/// What a call of exit() with `code` (its text) is reported as: "the code
/// called exit() (SystemExit: 0) instead of returning a value", or, when
/// the file's top-level code called it, that the file called exit() while
/// loading.
std::string exit_sentence(std::string_view code, bool while_loading);

/// How a program crashed, read from its standard error: the program
/// launcher ends an uncaught exception with status 1, its traceback (the
/// student's frames) and the line "<type>: <text>" last.
struct ProgramCrash {
  std::string exception_type;  // the class name, without its module
  std::string traceback;       // from the heading (or the error's own lines) to the end
  std::string printed;         // what the program wrote to standard error before it
};
std::optional<ProgramCrash> program_crash(std::string_view stderr_bytes, const ExitStatus& status);

/// Puts the result's traceback in front of its failure's details.
void traceback_into_details(CaseResult& result);

/// The folders a result's texts must not name: the student's file's folder,
/// its own import directories and modules' folders, the case's working
/// directory.
std::vector<std::string> hidden_folders(const PythonExecutor& executor, const StudentFile& file,
                                        const OwnModules& modules);

/// Writes every folder of `folders` away in the result's texts shown to the
/// student (actual, failure message and details, traceback, student
/// output): "<folder>/" becomes nothing and the folder itself ".".
void hide_folders(CaseResult& result, std::vector<std::string> folders);

/// Bytes as text with invalid UTF-8 replaced, surrounding white space trimmed.
std::string trimmed_output(std::string_view bytes);

}  // namespace tf
