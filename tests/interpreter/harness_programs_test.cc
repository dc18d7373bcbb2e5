/*
 * Tests HarnessPrograms, which compiles the harness texts with a given interpreter and maps each
 * text to its file and back. One test runs the launcher as text and as a compiled file and
 * compares what the two print. The other loads the split files, in which the definitions and the
 * last statement are stored as two code objects.
 */
#include "interpreter/harness_programs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>

#include "interpreter/harness_text.h"
#include "interpreter/python_executor.h"
#include "sandbox/scratch_directory.h"

namespace tf {
namespace {

TEST(HarnessPrograms, CompiledHarnessRunsLikeItsText) {
  const std::string python = resolve_python_path(TF_TEST_PYTHON);
  auto programs = HarnessPrograms::compile(python);
  ASSERT_TRUE(programs.ok()) << programs.error();
  for (const std::string* text : {&single_call_harness_text(), &chain_harness_text(), &program_launcher_text()}) {
    const std::string* file = (*programs)->file_of(*text);
    ASSERT_NE(file, nullptr);
    // Compares pointers, not contents: text_of must return the very string object that the
    // accessor refers to, so an equal copy would fail.
    EXPECT_EQ((*programs)->text_of(*file), text);
    struct stat st;
    ASSERT_EQ(stat(file->c_str(), &st), 0);
    // Mode 0444 means that the files can be read by everyone and have no write bit set.
    EXPECT_EQ(st.st_mode & 0777, 0444u);
  }
  EXPECT_EQ((*programs)->file_of("print(1)"), nullptr);
  EXPECT_EQ((*programs)->split_file_of("print(1)"), nullptr);
  EXPECT_EQ((*programs)->text_of("/elsewhere/0.pyc"), nullptr);

  // The launcher, compiled and as text, runs a crashing program alike.
  auto scratch = ScratchDirectory::create();
  ASSERT_TRUE(scratch.ok());
  const std::string program = scratch->path() + "/prog.py";
  // Prints its double-underscore globals and its arguments and then crashes, so a difference in
  // namespace, sys.argv or traceback between the two forms shows up in the compared output.
  std::ofstream(program) << "print(sorted(k for k in vars() if k.startswith('__')))\nimport sys\nprint(sys.argv)\n1 / 0\n";
  PythonExecutor py(python);
  std::string outputs[2];
  for (int compiled = 0; compiled < 2; ++compiled) {
    py.programs = compiled ? *programs : nullptr;
    Command cmd = py.program_cmd(program_launcher_text());
    // Without programs the launcher's text is passed with -c; with them that option must be gone,
    // which proves that the second round really uses the compiled file.
    EXPECT_EQ(cmd.args()[2] == "-c", !compiled);
    cmd.arg(program);
    ChildRunOutcome r = py.spawn_with_timeout(cmd, 30);
    ASSERT_EQ(r.status, RunStatus::kFinished);
    EXPECT_EQ(r.output.status, ExitStatus::exited(1));
    outputs[compiled] = r.output.stdout_bytes + r.output.stderr_bytes;
  }
  EXPECT_EQ(outputs[0], outputs[1]);
  EXPECT_NE(outputs[1].find("ZeroDivisionError"), std::string::npos) << outputs[1];
}

TEST(HarnessPrograms, SplitFileHoldsDefinitionsAndTheLastLineWithTheTextsLineNumbers) {
  const std::string python = resolve_python_path(TF_TEST_PYTHON);
  auto programs = HarnessPrograms::compile(python);
  ASSERT_TRUE(programs.ok()) << programs.error();
  // Runs the definitions without calling anything, then names the functions
  // the last statement calls and the line it stands on.
  const std::string check = R"py(
import importlib.util, marshal, sys
data = open(sys.argv[1], "rb").read()
magic = importlib.util.MAGIC_NUMBER
assert data.startswith(magic)
definitions, call = marshal.loads(data[len(magic):])
namespace = {"__name__": "__main__"}
exec(definitions, namespace)
lines = sorted({line for _, _, line in call.co_lines() if line})
print(lines, [name for name in call.co_names if callable(namespace.get(name))])
)py";
  for (const std::string* text : {&single_call_harness_text(), &chain_harness_text(), &program_launcher_text()}) {
    const std::string* split = (*programs)->split_file_of(*text);
    ASSERT_NE(split, nullptr);
    struct stat st;
    ASSERT_EQ(stat(split->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    const std::string body = text->substr(0, text->find_last_not_of("\n") + 1);
    const size_t last_line = static_cast<size_t>(std::count(body.begin(), body.end(), '\n')) + 1;
    const std::string last = body.substr(body.rfind('\n') + 1);
    const std::string called = last.substr(0, last.find('('));
    Command cmd(python);
    cmd.arg("-I").arg("-c").arg(check).arg(*split);
    ChildRunOutcome r = system_process_runner().run(cmd, Deadline::after_seconds(30), nullptr);
    ASSERT_EQ(r.status, RunStatus::kFinished);
    // A single line number shows that the second code object holds nothing but the last statement
    // and that it keeps its line from the full text, so tracebacks still match. The name must be
    // callable after the definitions alone have run.
    EXPECT_EQ(r.output.stdout_bytes, "[" + std::to_string(last_line) + "] ['" + called + "']\n")
        << r.output.stderr_bytes;
  }
}

}  // namespace
}  // namespace tf
