/*
 * Checks how a command is wrapped in a jail, how the probe reports a host or interpreter that will
 * not do, and what a jailed Python program can really see and do. The first tests inspect
 * commands, layouts and notices without running a jailed script. The fixture's tests share one
 * probed configuration and are skipped when the probe gives none. Each sends a script through
 * run_jailed, has it print what it found, and compares that output or the exit status with what
 * the jail promises.
 */
#include "sandbox/jail.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "process/jail_layout.h"
#include "process/process_runner.h"
#include "interpreter/python_executor.h"
#include <sys/syscall.h>
#include <unistd.h>

namespace tf {
namespace {

TEST(JailCommand, KeepsTheInnerCommandAndAddsALayout) {
  JailConfig config;
  config.system_dirs = {"/usr"};
  Command inner("/usr/bin/python3");
  inner.env_clear().env("HOME", "/tmp").arg("-I").arg("-c").arg("pass");
  inner.channel_payload("{}").stdin_text("in");
  Command cmd = jail_command(config, inner, {"/etc/hostname"});
  EXPECT_EQ(cmd.program(), "/usr/bin/python3");
  EXPECT_EQ(cmd.args(), inner.args());
  EXPECT_EQ(cmd.environment()->at("HOME"), "/tmp");
  EXPECT_EQ(cmd.payload(), "{}");
  EXPECT_EQ(cmd.input(), "in");
  ASSERT_NE(cmd.jail(), nullptr);
  // One system directory and one visible path make two binds. The inner command must come out
  // without a jail, which shows that jail_command works on a command of its own and leaves its
  // argument as it was.
  EXPECT_EQ(cmd.jail()->bind_count(), 2u);
  EXPECT_EQ(inner.jail(), nullptr);
}

TEST(JailLayout, LeavesOutWhatDoesNotExist) {
  // Of the four entries one remains: the missing path and the relative one are dropped, and the
  // second "/usr" adds nothing to the first.
  JailLayout layout = JailLayout::make({0, 0}, {"/usr", "/no/such/path", "relative/path", "/usr"}, {});
  EXPECT_EQ(layout.bind_count(), 1u);
}

TEST(ProbeJail, InterpreterThatCannotStartIsAnErrorNotAReasonToGoWithoutTheJail) {
  JailSupport support = probe_jail("/no/such/python3");
  // An empty config alone could also mean that the host offers no namespaces, so a caller has to
  // look at interpreter_error to tell the two apart.
  EXPECT_FALSE(support.config.has_value());
  ASSERT_TRUE(support.interpreter_error.has_value());
  EXPECT_EQ(*support.interpreter_error,
            "the interpreter /no/such/python3 cannot be started: No such file or directory (os error 2)");
}

TEST(JailSupport, NoticeSaysWhyAClassIsGradedWithoutTheSandbox) {
  JailSupport support;
  support.missing = "namespaces cannot be created here (Operation not permitted (os error 1))";
  EXPECT_EQ(support.unsandboxed_notice(),
            "graded without a sandbox: namespaces cannot be created here (Operation not permitted (os error 1))");
  // The presence of a config decides: once it is set the notice is empty, even though missing
  // still carries a text.
  support.config = JailConfig{};
  support.missing = "no cgroup with the pids and memory controllers delegated to this process";
  EXPECT_EQ(support.unsandboxed_notice(), "");
}

// A real jailed interpreter, asked what it can see and do.
class JailedChildTest : public ::testing::Test {
 protected:
  // The probe runs once for the whole suite. If it yields no config, config_ stays null and SetUp
  // skips each test, so run_jailed may dereference it unchecked.
  static void SetUpTestSuite() {
    JailSupport support = probe_jail(resolve_python_path(TF_TEST_PYTHON));
    if (support.config) config_ = new JailConfig(std::move(*support.config));
  }
  void SetUp() override {
    if (config_ == nullptr) GTEST_SKIP() << "no namespaces on this host";
  }

  // Runs the script in the jail with the paths in `visible` bound in beside the system
  // directories. The cleared environment and Python's -I flag keep the host's variables and the
  // user's own packages from affecting the result.
  ChildRunOutcome run_jailed(const std::string& script, const std::vector<std::string>& visible) {
    Command inner(TF_TEST_PYTHON);
    inner.env_clear().env("PATH", "/usr/bin:/bin").arg("-I").arg("-c").arg(script);
    return system_process_runner().run(jail_command(*config_, inner, visible), Deadline::after_seconds(30),
                                       nullptr);
  }

  // Static because GoogleTest builds a new fixture object for each test, while the probed config
  // has to outlast them all.
  static inline JailConfig* config_ = nullptr;
};

TEST_F(JailedChildTest, SeesOnlyWhatItIsShownAndWritesOnlyItsScratch) {
  // The process id in the name keeps test runs going on at the same time out of each other's
  // files.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("tf-jail-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "shown");
  std::filesystem::create_directories(dir / "hidden");
  std::ofstream(dir / "shown" / "mine.py") << "x = 1\n";
  std::ofstream(dir / "hidden" / "secret.txt") << "answer\n";
  // The helper tried turns an attempt into a word: 'yes', or the name of the exception class.
  // Python has subclasses for some errors, such as FileNotFoundError for ENOENT and
  // PermissionError for EACCES and EPERM, while a read-only file system or an unreachable network
  // stays a plain OSError. The expected words therefore tell how an attempt failed. A connection
  // attempt that merely timed out would print another name than OSError and fail the 'out' check.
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
      "print('write shown', tried(lambda: open(d + '/shown/mine.py', 'a')) != 'yes')\n"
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
  // Removed before the assertions, because a failing ASSERT returns from the test at once and
  // would leave the directory behind.
  std::filesystem::remove_all(dir);
  ASSERT_EQ(run.status, RunStatus::kFinished) << run.error.message;
  ASSERT_TRUE(run.output.status.success()) << run.output.stderr_bytes;
  const std::string& out = run.output.stdout_bytes;
  // Each expected line is searched for by itself, so one wrong answer does not hide the others.
  // The newline at the end is part of the match: without it "pid 2 65534 65534" would also be
  // found in front of further digits.
  for (const char* line : {
           "pid 2 65534 65534\n",  // in its own PID namespace, under the jail's init, as nobody
           "host sandbox\n",
           "cwd /tmp\n",
           "procs ['1', '2']\n",  // no process of the host in sight
           "shown x = 1\n",
           "hidden FileNotFoundError\n",
           "write shown True\n",  // read-only file system, and not its file as root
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
    // Code and signal are both compared, so an init that reported a SIGSEGV as a plain exit with
    // 128 plus the signal number would fail here.
    EXPECT_EQ(run.output.status.code(), status.code()) << script;
    EXPECT_EQ(run.output.status.signal(), status.signal()) << script;
  }
}

TEST_F(JailedChildTest, IsNeverTheHostsRootAndCannotChangeTheKernelsSettings) {
  // The attempts are chosen to do no harm if one of them gets through: the sysctl is written with
  // the value just read from it, and the other two files are opened without anything being
  // written.
  const std::string script =
      "import os\n"
      "def tried(f):\n"
      "    try:\n"
      "        f()\n"
      "        return 'yes'\n"
      "    except OSError as e:\n"
      "        return type(e).__name__\n"
      "burst = '/proc/sys/kernel/printk_ratelimit_burst'\n"
      "value = open(burst).read()\n"
      "print('map', open('/proc/self/uid_map').read().split())\n"
      "print('sysctl', tried(lambda: open(burst, 'w').write(value)))\n"
      "print('core_pattern', tried(lambda: open('/proc/sys/kernel/core_pattern', 'w')))\n"
      "print('sysrq', tried(lambda: open('/proc/sysrq-trigger', 'w')) != 'yes')\n"  // absent from some kernels
      "st = os.stat('/tmp')\n"
      "print('scratch', st.st_uid, st.st_gid, tried(lambda: os.mkdir('/tmp/mine')))\n";
  ChildRunOutcome run = run_jailed(script, {});
  ASSERT_EQ(run.status, RunStatus::kFinished) << run.error.message;
  ASSERT_TRUE(run.output.status.success()) << run.output.stderr_bytes;
  // The host ids behind the child's: never root's.
  const std::string host = std::to_string(geteuid() == 0 ? kJailHostId : geteuid());
  // The fields of uid_map are the first id inside, the id it stands for outside, and how many ids
  // are mapped. Run by user 1000, the test expects 65534, 1000 and 1; run by root, the middle one
  // must be kJailHostId instead of 0. The length of 1 means that no other host id is reachable
  // from inside.
  EXPECT_EQ(run.output.stdout_bytes,
            "map ['65534', '" + host + "', '1']\n"
            "sysctl OSError\n"  // read-only
            "core_pattern OSError\n"
            "sysrq True\n"
            "scratch 65534 65534 yes\n");
}

// Each refused call, made from inside the jail with arguments that would
// succeed (or fail otherwise) without the filter, and the error it gets.
TEST_F(JailedChildTest, SystemCallFilterRefusesWhatWouldLeaveOrOutliveTheCase) {
  // One refused call: `args` is Python source pasted into the script behind the call number, and
  // `error` is the errno name the script should print.
  struct Row {
    const char* name;
    long number;
    const char* args;
    const char* error;
  };
  // clone3 alone is expected to fail with ENOSYS. The C library takes that as a kernel without the
  // call and falls back to clone, whose flags a filter can read from a register; clone3 passes
  // them in memory, where a filter cannot look. With EPERM there would be no fallback, and
  // starting a thread would fail.
  const Row rows[] = {
      {"unshare user", SYS_unshare, "0x10000000", "EPERM"},
      {"unshare mount", SYS_unshare, "0x00020000", "EPERM"},
      {"clone user", SYS_clone, "0x10000000 | 17, 0, 0, 0, 0", "EPERM"},
      {"clone3", SYS_clone3, "0, 0", "ENOSYS"},
      {"setns", SYS_setns, "0, 0", "EPERM"},
      {"mount", SYS_mount, "b'none', b'/tmp', b'tmpfs', 0, 0", "EPERM"},
      {"umount2", SYS_umount2, "b'/tmp', 2", "EPERM"},
      {"pivot_root", SYS_pivot_root, "b'.', b'.'", "EPERM"},
      {"open_tree", SYS_open_tree, "-100, b'/usr', 1", "EPERM"},
      {"fsopen", SYS_fsopen, "b'tmpfs', 0", "EPERM"},
      {"keyctl", SYS_keyctl, "0, -4, 1", "EPERM"},  // KEYCTL_GET_KEYRING_ID of the user keyring
      {"add_key", SYS_add_key, "b'user', b'k', b'v', 1, -4", "EPERM"},
      {"msgget", SYS_msgget, "0, 0o1600", "EPERM"},  // IPC_PRIVATE, IPC_CREAT | 0600
      {"semget", SYS_semget, "0, 1, 0o1600", "EPERM"},
      {"shmget", SYS_shmget, "0, 4096, 0o1600", "EPERM"},
      {"mq_open", SYS_mq_open, "b'q', 0o100 | 2, 0o600, 0", "EPERM"},
      {"ptrace", SYS_ptrace, "0, 0, 0, 0", "EPERM"},  // PTRACE_TRACEME
      {"process_vm_readv", SYS_process_vm_readv, "os.getpid(), 0, 0, 0, 0, 0", "EPERM"},
      {"pidfd_getfd", SYS_pidfd_getfd, "os.pidfd_open(os.getpid()), 0, 0", "EPERM"},
      {"bpf", SYS_bpf, "0, 0, 0", "EPERM"},
      {"perf_event_open", SYS_perf_event_open, "0, 0, -1, -1, 0", "EPERM"},
      {"userfaultfd", SYS_userfaultfd, "0", "EPERM"},
      {"reboot", SYS_reboot, "0, 0, 0, 0", "EPERM"},
      {"settimeofday", SYS_settimeofday, "0, 0", "EPERM"},
  };
  // The c_long result type keeps ctypes from cutting the return value down to an int, and
  // use_errno makes get_errno return the error of the call just made. If a clone were let through,
  // the new process would return from it too; comparing its pid with `me` makes it exit silently,
  // so that the rest of the script is not run twice. The original process prints 'allowed', which
  // no expected line contains.
  std::string script =
      "import ctypes, errno, os\n"
      "libc = ctypes.CDLL(None, use_errno=True)\n"
      "libc.syscall.restype = ctypes.c_long\n"
      "def call(name, number, *args):\n"
      "    if libc.syscall(number, *args) >= 0:\n"
      "        os._exit(0) if os.getpid() != me else print(name, 'allowed')\n"
      "    else:\n"
      "        print(name, errno.errorcode[ctypes.get_errno()])\n"
      "me = os.getpid()\n";
  std::string expected;
  for (const Row& row : rows) {
    // The setns row, for example, adds call('setns', N, 0, 0) to the script, N being the
    // platform's own number for the call, and "setns EPERM" to the expected text.
    script += "call('" + std::string(row.name) + "', " + std::to_string(row.number) + ", " + row.args + ")\n";
    expected += std::string(row.name) + " " + row.error + "\n";
  }
  ChildRunOutcome run = run_jailed(script, {});
  ASSERT_EQ(run.status, RunStatus::kFinished) << run.error.message;
  ASSERT_TRUE(run.output.status.success()) << run.output.stderr_bytes;
  // Comparing the whole text also catches a script that stopped early, since the lines of the
  // remaining rows would be absent.
  EXPECT_EQ(run.output.stdout_bytes, expected);
  // An ordinary call still works, threads (clone3, then clone) included.
  ChildRunOutcome threads = run_jailed("import threading\nt = threading.Thread(target=print, args=('ran',))\n"
                                       "t.start(); t.join()\n", {});
  EXPECT_EQ(threads.output.stdout_bytes, "ran\n") << threads.output.stderr_bytes;
}

// Processes of the host whose command line holds `marker`.
int processes_marked(const std::string& marker) {
  int found = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    // An entry that is no process, or a process that ended since the directory was listed, has no
    // readable cmdline. The text is then empty and the entry is not counted.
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
  // The marker is a comment in the script, and the script is an argument of the interpreter. It
  // therefore shows in the command line of the program and of the daemon forked from it, which is
  // how processes_marked finds them from the host.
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
  // The daemon is process 3 and its parent, the program, is 2, the jail's init being 1. The
  // program's short sleep keeps it alive while the daemon asks for its parent; after its end the
  // answer would be another.
  EXPECT_EQ(run.output.stdout_bytes, "3 2\n");
  int left = 1;
  // Processes may take a moment to vanish from /proc, so this looks up to 200 times, 10 ms apart,
  // or about two seconds. That is far less than the daemon's 60 seconds of sleep, so a daemon that
  // escaped would still be found and fail the test.
  for (int i = 0; i < 200 && left > 0; ++i) {
    left = processes_marked(marker);
    if (left > 0) usleep(10000);
  }
  EXPECT_EQ(left, 0);
}

}  // namespace
}  // namespace tf
