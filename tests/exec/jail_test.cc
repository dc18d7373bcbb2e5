/*
 * Checks that jail_command wraps a command without altering it, and that a real interpreter run
 * through it is cut off from the host. Two tests look just at the built Command and JailLayout and
 * start no process. The others share config_, which probe_jail fills once for the suite; where it
 * stays null they are skipped. They hand a script to run_jailed and judge the ChildRunOutcome by
 * its status or by the text the script printed. The last one also scans the host's /proc
 * afterwards, to see that nothing outlived the jail.
 */
#include "exec/jail.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "exec/jail_layout.h"
#include "exec/process_runner.h"
#include "exec/python_executor.h"
#include <unistd.h>

namespace tf {
namespace {

TEST(JailCommand, KeepsTheInnerCommandAndAddsALayout) {
  JailConfig config;
  config.system_dirs = {"/usr"};
  Command inner("/usr/bin/python3");
  inner.env_clear().env("HOME", "/tmp").arg("-I").arg("-c").arg("pass");
  inner.channel_payload("{}").stdin_text("in");
  // The result must carry over program, arguments, environment, payload and input, since
  // run_jailed below gives it to the runner in place of the inner command.
  Command cmd = jail_command(config, inner, {"/etc/hostname"});
  EXPECT_EQ(cmd.program(), "/usr/bin/python3");
  EXPECT_EQ(cmd.args(), inner.args());
  EXPECT_EQ(cmd.environment()->at("HOME"), "/tmp");
  EXPECT_EQ(cmd.payload(), "{}");
  EXPECT_EQ(cmd.input(), "in");
  ASSERT_NE(cmd.jail(), nullptr);
  // One bind comes from system_dirs (/usr) and one from the visible list (/etc/hostname). The
  // inner command must still have no jail afterwards: the layout goes on the returned command
  // alone.
  EXPECT_EQ(cmd.jail()->bind_count(), 2u);
  EXPECT_EQ(inner.jail(), nullptr);
}

TEST(JailLayout, LeavesOutWhatDoesNotExist) {
  // The missing path and the relative one are dropped and the repeated /usr counts once, so four
  // entries become one bind. An unusable entry shortens the layout and does not make it fail.
  JailLayout layout = JailLayout::make({0, 0}, {"/usr", "/no/such/path", "relative/path", "/usr"}, {});
  EXPECT_EQ(layout.bind_count(), 1u);
}

// A real jailed interpreter, asked what it can see and do.
class JailedChildTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // One probe serves the whole suite. Its config is empty where no jail can be set up, and
    // config_ then stays null.
    JailSupport support = probe_jail(resolve_python_path(TF_TEST_PYTHON));
    if (support.config) config_ = new JailConfig(std::move(*support.config));
  }
  void SetUp() override {
    // A skip raised in SetUp also keeps the test body from running, so run_jailed can dereference
    // config_ without a check of its own.
    if (config_ == nullptr) GTEST_SKIP() << "no namespaces on this host";
  }

  ChildRunOutcome run_jailed(const std::string& script, const std::vector<std::string>& visible) {
    Command inner(TF_TEST_PYTHON);
    // The cleared environment and Python's isolated mode (-I) keep host settings such as
    // PYTHONPATH from changing what the script sees.
    inner.env_clear().env("PATH", "/usr/bin:/bin").arg("-I").arg("-c").arg(script);
    return system_process_runner().run(jail_command(*config_, inner, visible), Deadline::after_seconds(30),
                                       nullptr);
  }

  static inline JailConfig* config_ = nullptr;
};

TEST_F(JailedChildTest, SeesOnlyWhatItIsShownAndWritesOnlyItsScratch) {
  // The process id in the name keeps test processes running at the same time out of each other's
  // files.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("tf-jail-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "shown");
  std::filesystem::create_directories(dir / "hidden");
  std::ofstream(dir / "shown" / "mine.py") << "x = 1\n";
  std::ofstream(dir / "hidden" / "secret.txt") << "answer\n";
  // The script's tried() turns an attempt into one word: yes, or the exception's class. Python has
  // subclasses for a missing file and for denied permission, but reports a read-only file system
  // or an unreachable network as plain OSError, so the word also tells why the attempt failed.
  const std::string script =
      "import os, socket\n"
      "def tried(f):\n"
      "    try:\n"
      "        f()\n"
      "        return 'yes'\n"
      "    except OSError as e:\n"
      "        return type(e).__name__\n"
      "d = " + std::string("'") + dir.string() + "'\n"
      "print('pid', os.getpid(), os.getuid(), os.getgid())\n"
      "print('host', socket.gethostname())\n"
      "print('cwd', os.getcwd())\n"
      "print('procs', sorted(p for p in os.listdir('/proc') if p.isdigit()))\n"
      "print('shown', open(d + '/shown/mine.py').read().strip())\n"
      "print('hidden', tried(lambda: open(d + '/hidden/secret.txt')))\n"
      "print('write shown', tried(lambda: open(d + '/shown/mine.py', 'a')))\n"
      "print('write root', tried(lambda: open('/evil', 'w')))\n"
      "print('write usr', tried(lambda: open('/usr/evil', 'w')))\n"
      "print('scratch', tried(lambda: open('/tmp/ok', 'w')))\n"
      "print('home', tried(lambda: os.listdir('/home')), 'etc' in os.listdir('/'))\n"
      "print('dev', sorted(os.listdir('/dev')))\n"
      "print('null', tried(lambda: open('/dev/null', 'w').write('x')))\n"
      "print('net', sorted(n for _, n in socket.if_nameindex()))\n"
      "print('init', tried(lambda: open('/proc/1/fd/5', 'wb')))\n"
      "s = socket.socket(); s.bind(('127.0.0.1', 0)); s.listen()\n"
      "c = socket.create_connection(s.getsockname()); print('loopback ok')\n"
      "print('out', tried(lambda: socket.create_connection(('1.1.1.1', 53), timeout=1)))\n";
  ChildRunOutcome run = run_jailed(script, {(dir / "shown").string()});
  // Removed before the assertions, because a failing ASSERT leaves the test at once and would
  // leave the directory behind.
  std::filesystem::remove_all(dir);
  ASSERT_EQ(run.status, RunStatus::kFinished) << run.error.message;
  ASSERT_TRUE(run.output.status.success()) << run.output.stderr_bytes;
  const std::string& out = run.output.stdout_bytes;
  for (const char* line : {
           "pid 2 65534 65534\n",  // in its own PID namespace, under the jail's init, as nobody
           "host sandbox\n",
           "cwd /tmp\n",
           "procs ['1', '2']\n",  // no process of the host in sight
           "shown x = 1\n",
           "hidden FileNotFoundError\n",
           "write shown OSError\n",  // read-only file system
           "write root OSError\n",
           "write usr OSError\n",
           "scratch yes\n",
           "home FileNotFoundError False\n",
           "dev ['fd', 'full', 'null', 'random', 'shm', 'stderr', 'stdin', 'stdout', 'tty', 'urandom', 'zero']\n",
           "null yes\n",
           "net ['lo']\n",
           "init PermissionError\n",  // the status pipe is the init's alone
           "loopback ok\n",
           "out OSError\n",  // no route out of its own network
       }) {
    // The text is searched as a whole, so the order of the lines does not matter. The newline in
    // each expected string keeps "cwd /tmp" from matching a longer path.
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n--- got:\n" << out;
  }
}

TEST_F(JailedChildTest, ReportsTheProgramsOwnEnd) {
  // The program is not the namespace's first process, so a signal it sends
  // itself ends it as anywhere else; its init hands the status on.
  const std::pair<const char*, ExitStatus> cases[] = {
      {"import sys; sys.exit(3)", ExitStatus::exited(3)},
      {"import os, signal; os.kill(os.getpid(), signal.SIGSEGV)", ExitStatus::signaled(SIGSEGV)},
      {"import os; os.abort()", ExitStatus::signaled(SIGABRT)},
      {"pass", ExitStatus::exited(0)},
  };
  for (const auto& [script, status] : cases) {
    ChildRunOutcome run = run_jailed(script, {});
    ASSERT_EQ(run.status, RunStatus::kFinished) << run.error.message;
    // Code and signal are compared apart, so a death by SIGSEGV handed on as a plain exit code
    // such as 139 does not pass.
    EXPECT_EQ(run.output.status.code(), status.code()) << script;
    EXPECT_EQ(run.output.status.signal(), status.signal()) << script;
  }
}

// Processes of the host whose command line holds `marker`.
int processes_marked(const std::string& marker) {
  int found = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    // Entries that are no process have no cmdline below them, and a process may end between
    // listing and opening. Both give a failed stream and an empty string, which does not match.
    std::ifstream in(entry.path() / "cmdline");
    std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (cmdline.find(marker) != std::string::npos) ++found;
  }
  return found;
}

TEST_F(JailedChildTest, EverythingItStartsEndsWithIt) {
  // A daemon in a session of its own outlives its parent outside a jail;
  // inside, it ends with the program.
  const std::string marker = "tf-daemon-" + std::to_string(getpid());
  // The marker is a comment in the script, so it is part of the interpreter's command line and the
  // forked child keeps it. The child must flush, as it is killed in its sleep and buffered text
  // would be lost; the parent's 0.2 seconds give it time to print. The expected "3 2" is the
  // child's process id and its parent's inside the jail.
  ChildRunOutcome run = run_jailed(
      "import os, time\n"
      "# " + marker + "\n"
      "if os.fork() == 0:\n"
      "    os.setsid()\n"
      "    print(open('/proc/self/stat').read().split()[0], os.getppid(), flush=True)\n"
      "    time.sleep(60)\n"
      "time.sleep(0.2)\n",
      {});
  ASSERT_EQ(run.status, RunStatus::kFinished) << run.error.message;
  EXPECT_EQ(run.output.stdout_bytes, "3 2\n");
  int left = 1;
  // Polls for about 2 seconds (200 times 10 ms), since the processes may vanish shortly after the
  // run returns. That is far below the daemon's 60 second sleep, so a count of 0 means it was
  // ended and did not finish by itself.
  for (int i = 0; i < 200 && left > 0; ++i) {
    left = processes_marked(marker);
    if (left > 0) usleep(10000);
  }
  EXPECT_EQ(left, 0);
}

}  // namespace
}  // namespace tf
