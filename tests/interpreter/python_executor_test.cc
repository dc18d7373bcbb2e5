/*
 * Tests PythonExecutor by running real child interpreters and judging them by what they print or
 * by how they fail. A test that changes the executor's fields does so before it builds the
 * command, then passes the command to spawn_with_timeout. The free functions that turn an
 * interpreter name or a wrapper script into a path are checked here as well.
 */
#include "interpreter/python_executor.h"

#include <gtest/gtest.h>

#include <set>

#include "process/child_test_support.h"
#include "json/json_text.h"
#include "sandbox/jail.h"

namespace tf {
namespace {

class PythonExecutorTest : public testing::NoChildLeft {
 protected:
  // GoogleTest builds a new fixture object for every test, so fields changed in one test do not
  // carry over to the next.
  PythonExecutor py{TF_TEST_PYTHON};

  // Returns what the script printed. Any text on standard error fails the test, so a Python
  // traceback shows up in the report instead of just a missing result.
  std::string run_sandboxed(const std::string& script) {
    Command cmd = py.sandboxed_cmd();
    cmd.arg("-c").arg(script);
    auto r = py.spawn_with_timeout(cmd, 60);
    EXPECT_EQ(r.status, RunStatus::kFinished) << r.error.message;
    EXPECT_EQ(r.output.stderr_bytes, "");
    return r.output.stdout_bytes;
  }
};

// A path with a slash comes back as it is, and so does a bare name that is not found, which leaves
// the error to the attempt to start it. For sh only the two ends are checked, since its directory
// differs between hosts.
TEST_F(PythonExecutorTest, ResolvesBareNamesOnTheHostPath) {
  EXPECT_EQ(resolve_python_path("/no/such/python3"), "/no/such/python3");
  EXPECT_EQ(resolve_python_path("./venv/bin/python"), "./venv/bin/python");
  EXPECT_EQ(resolve_python_path("no-such-interpreter-name"), "no-such-interpreter-name");
  EXPECT_EQ(resolve_python_path(""), "");
  const std::string sh = resolve_python_path("sh");
  ASSERT_FALSE(sh.empty());
  EXPECT_EQ(sh[0], '/');
  EXPECT_EQ(sh.substr(sh.size() - 3), "/sh");
}

TEST_F(PythonExecutorTest, SandboxAsSeenFromInsideTheChild) {
  const std::string report = run_sandboxed(
      "import json, os, resource, sys\n"
      "names = ['RLIMIT_CPU', 'RLIMIT_FSIZE', 'RLIMIT_NOFILE', 'RLIMIT_NPROC', 'RLIMIT_DATA']\n"
      "print(json.dumps({'env': dict(os.environ), 'safe_path': sys.flags.safe_path,\n"
      "  'no_user_site': sys.flags.no_user_site, 'cwd': os.getcwd(),\n"
      "  'bytecode': sys.dont_write_bytecode,\n"
      "  'limits': {n: list(resource.getrlimit(getattr(resource, n))) for n in names}}))");
  auto parsed = parse_json(report);
  ASSERT_TRUE(parsed.ok()) << parsed.error() << report;
  const Json& env = (*parsed)["env"];
  EXPECT_EQ(env["PATH"], kSandboxPath);
  EXPECT_EQ(env["HOME"], "/tmp");
  EXPECT_EQ(env["PYTHONDONTWRITEBYTECODE"], "1");
  EXPECT_EQ(env["PYTHONHASHSEED"], "0");
  // The interpreter itself may add LC_CTYPE when it coerces the C locale.
  const std::set<std::string> allowed = {"PATH", "HOME", "PYTHONDONTWRITEBYTECODE", "PYTHONHASHSEED", "LC_CTYPE"};
  // Checks the other direction as well: a variable of the test process that leaked into the child
  // would have a name outside this list.
  for (const auto& [name, value] : env.items()) EXPECT_TRUE(allowed.count(name)) << "unexpected variable " << name;

  const Json& limits = (*parsed)["limits"];
  // The pairs are the soft and the hard limit. As they are equal, the child has no room to raise
  // its soft limit. 10485760 is 10 * 1024 * 1024 bytes, and 2147483648 is 2 * 1024^3.
  EXPECT_EQ(limits["RLIMIT_CPU"], Json::array({30, 30}));
  EXPECT_EQ(limits["RLIMIT_FSIZE"], Json::array({10485760, 10485760}));
  EXPECT_EQ(limits["RLIMIT_NOFILE"], Json::array({64, 64}));
  EXPECT_EQ(limits["RLIMIT_NPROC"], Json::array({64, 64}));
  EXPECT_EQ(limits["RLIMIT_DATA"], Json::array({2147483648LL, 2147483648LL}));
  EXPECT_EQ((*parsed)["safe_path"], true);
  // Python reports this flag as an integer but safe_path as a boolean, and JSON keeps the two
  // apart, hence 1 here and true above.
  EXPECT_EQ((*parsed)["no_user_site"], 1);
  EXPECT_EQ((*parsed)["bytecode"], true);
  EXPECT_EQ((*parsed)["cwd"], std::filesystem::current_path().string());  // no work directory set
}

// The hash seed takes effect: the same seed gives the same string hashes
// (and so the same set order) in every child, another seed other hashes.
TEST_F(PythonExecutorTest, StringHashesFollowTheSeed) {
  // Prints a hash as well as the set, because two different seeds could still leave six letters in
  // the same order.
  const char* script = "print(hash('tallyforge'), list({'a', 'b', 'c', 'd', 'e', 'f'}))";
  py.hash_seed = 7;
  const std::string first = run_sandboxed(script);
  EXPECT_EQ(run_sandboxed(script), first);
  py.hash_seed = 8;
  EXPECT_NE(run_sandboxed(script), first);
}

// The size limit is set in units of 1024 * 1024 bytes, so 1 becomes 1048576 in the child.
TEST_F(PythonExecutorTest, LimitsFollowTheExecutorsFields) {
  py.cpu_limit_secs = 7;
  py.file_size_limit_mb = 1;
  const std::string report = run_sandboxed(
      "import resource\n"
      "print(resource.getrlimit(resource.RLIMIT_CPU), resource.getrlimit(resource.RLIMIT_FSIZE))");
  EXPECT_EQ(report, "(7, 7) (1048576, 1048576)\n");
}

TEST_F(PythonExecutorTest, BareInterpreterNameIsFoundThroughTheSandboxPath) {
  PythonExecutor bare("python3");
  Command cmd = bare.sandboxed_cmd();
  cmd.arg("-c").arg("import os; print(os.environ['PATH'])");
  auto r = bare.spawn_with_timeout(cmd, 60);
  ASSERT_EQ(r.status, RunStatus::kFinished) << r.error.message;
  EXPECT_EQ(r.output.stdout_bytes, std::string(kSandboxPath) + "\n");
}

// A wrapper is replaced by the interpreter behind it. One that fails, or a path that does not
// exist, is returned unchanged.
TEST_F(PythonExecutorTest, WrapperScriptsAreAskedOnceForTheirInterpreter) {
  testing::ScratchDir dir{"tf_wrapper_"};
  // The expected path has its symbolic links resolved, because that is the form in which the
  // interpreter behind the shim is returned.
  const std::string real = std::filesystem::canonical(TF_TEST_PYTHON).string();
  // A shim as version managers write them: a shell script that execs the
  // interpreter with the arguments it got.
  const auto shim = dir.write("python3", "#!/bin/sh\nexec '" + real + "' \"$@\"\n");
  // Without execute permission the script could not be run, and the shim would look like the
  // broken wrapper below.
  std::filesystem::permissions(shim, std::filesystem::perms::owner_all);
  const auto broken = dir.write("broken", "#!/bin/sh\nexit 1\n");
  std::filesystem::permissions(broken, std::filesystem::perms::owner_all);
  EXPECT_EQ(resolve_interpreter_binary(shim.string()), real);
  EXPECT_EQ(resolve_interpreter_binary(real), real);  // a binary is kept
  EXPECT_EQ(resolve_interpreter_binary(broken.string()), broken.string());
  EXPECT_EQ(resolve_interpreter_binary("/no/such/python"), "/no/such/python");
}

TEST_F(PythonExecutorTest, WorkDirectoryIsTheChildsCurrentDirectory) {
  testing::ScratchDir scratch{"tf_work_"};
  py.work_dir = scratch.path().string();
  // os.getcwd() reports a path without symbolic links, so the comparison needs a scratch path that
  // has none either.
  EXPECT_EQ(run_sandboxed("import os; print(os.getcwd())"), scratch.path().string() + "\n");
}

// The child reads the payload from descriptor 3 and writes its answer to descriptor 4, which
// arrives in result_bytes. Standard output stays empty, and sys.argv[1:] shows that the payload is
// not passed as an argument.
TEST_F(PythonExecutorTest, HarnessCommandHandsThePayloadOverOnItsChannel) {
  auto r = py.spawn_with_timeout(
      py.harness_cmd("import os, sys\n"
                     "payload = open(3, 'rb').read()\n"
                     "open(4, 'w').write(repr((sys.argv[1:], payload)))",
                     "{\"a\":1}"),
      60);
  ASSERT_EQ(r.status, RunStatus::kFinished) << r.output.stderr_bytes;
  EXPECT_EQ(r.output.result_bytes, "([], b'{\"a\":1}')");
  EXPECT_EQ(r.output.stdout_bytes, "");
}

// An interpreter that cannot be started gives kFailed with the system's error, not a finished run
// with an exit code.
TEST_F(PythonExecutorTest, MissingInterpreterFailsToStart) {
  PythonExecutor missing("/no/such/python3");
  auto r = missing.spawn_with_timeout(missing.sandboxed_cmd(), 60);
  ASSERT_EQ(r.status, RunStatus::kFailed);
  EXPECT_EQ(r.error.message, "No such file or directory (os error 2)");
}

// The jail comes from probe_jail and works on this host; only its control group root is swapped
// for a path that does not exist. The spawn must then be refused instead of going on without the
// group, and the empty output shows that the script did not run.
TEST_F(PythonExecutorTest, JailedChildWithoutItsControlGroupIsNotStarted) {
  JailSupport support = probe_jail(resolve_python_path(TF_TEST_PYTHON));
  if (!support.config) GTEST_SKIP() << "no namespace jail on this host";
  JailConfig config = std::move(*support.config);
  // Control groups the host claims but where none can be made.
  config.cgroups = CgroupRoot{CgroupRoot::Version::kV2, {"/nonexistent-cgroup-root"}, nullptr};
  py.jail = std::make_shared<const JailConfig>(std::move(config));
  Command cmd = py.sandboxed_cmd();
  cmd.arg("-c").arg("print('ran')");
  ChildRunOutcome r = py.spawn_with_timeout(cmd, 60);
  ASSERT_EQ(r.status, RunStatus::kFailed);
  EXPECT_EQ(r.error.code, ProcessErrorCode::kSpawn);
  EXPECT_EQ(r.error.message, "cannot create the control group: No such file or directory (os error 2)");
  EXPECT_EQ(r.output.stdout_bytes, "");
}

}  // namespace
}  // namespace tf
