#include "interpreter/shared_interpreter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>
#include <memory>
#include <string>

#include "base/text.h"
#include "interpreter/server_test_support.h"
#include "sandbox/scratch_directory.h"

namespace tf {
namespace {

class SharedInterpreterTest : public testing::ServerInterpreterTest<SharedInterpreter> {};

TEST_P(SharedInterpreterTest, CaseHasItsOwnChannelsStreamsArgvAndMain) {
  SharedInterpreter shared(py_, {});
  const std::string text =
      "import sys\n"
      "payload = open(3).read()\n"
      "print('out', sys.argv[1:], input(), __name__, 'seen' in globals())\n"
      "seen = True\n"
      "print('err', file=sys.stderr)\n"
      "open(4, 'w').write(payload[::-1])\n"
      "import atexit\n"
      "atexit.register(print, 'at exit')\n";
  for (const char* word : {"one", "two"}) {
    Command cmd = harness(text, "abc");
    cmd.arg(word).arg("second").stdin_text(std::string(word) + "\n");
    ChildRunOutcome r = run(shared, cmd);
    EXPECT_EQ(r.status, RunStatus::kFinished);
    EXPECT_EQ(r.output.result_bytes, "cba");
    EXPECT_EQ(r.output.stdout_bytes,
              "out ['" + std::string(word) + "', 'second'] " + word + " __main__ False\nat exit\n");
    EXPECT_EQ(r.output.stderr_bytes, "err\n");
    EXPECT_TRUE(r.output.status.success());
  }
  // A program run without channels finds descriptors 3 and 4 closed; its
  // exit status is the case's.
  ChildRunOutcome r = run(shared, channel_probe());
  EXPECT_EQ(r.output.stdout_bytes, "3 closed\n4 closed\n");
  EXPECT_EQ(r.output.status, ExitStatus::exited(7));
  EXPECT_EQ(shared.starts(), 1u);
  EXPECT_EQ(shared.replaced(), 0u);
}

// A case that changes what the next could see, what the check calls the
// change, and a probe that prints "clean" when the next case does not see
// it (empty: the probe depends on the sandbox).
struct Leak {
  const char* name;
  const char* change;
  const char* found;
  const char* probe;
};

const Leak kLeaks[] = {
    {"module attribute", "import json\njson.mark = 1\n", "module json",
     "import json\nprint('left' if hasattr(json, 'mark') else 'clean')\n"},
    {"builtin rebound", "import builtins\nbuiltins.len = lambda value: 0\n", "module builtins",
     "print('clean' if len('ab') == 2 else 'left')\n"},
    {"recursion limit", "import sys\nsys.setrecursionlimit(321)\n", "recursion limit",
     "import sys\nprint('left' if sys.getrecursionlimit() == 321 else 'clean')\n"},
    {"trace function", "import sys\nsys.settrace(lambda *a: None)\n", "trace function",
     "import sys\nprint('left' if sys.gettrace() else 'clean')\n"},
    {"environment", "import os\nos.environ['LEFT'] = '1'\n", "environment",
     "import os\nprint('left' if 'LEFT' in os.environ else 'clean')\n"},
    {"working directory", "import os\nos.mkdir('sub')\nos.chdir('sub')\n", "working directory",
     "import os\nprint('left' if os.getcwd().endswith('/sub') else 'clean')\n"},
    {"signal handler", "import signal\nsignal.signal(signal.SIGUSR1, lambda *a: None)\n", "signals",
     "import signal\nprint('left' if callable(signal.getsignal(signal.SIGUSR1)) else 'clean')\n"},
    {"thread", "import threading, time\nthreading.Thread(target=time.sleep, args=(30,), daemon=True).start()\n",
     "threads", "import threading\nprint('left' if threading.active_count() > 1 else 'clean')\n"},
    {"open file", "import os\nos.open('/dev/null', os.O_RDONLY)\n", "open files", ""},
    // A double-forked daemon that left the case's process group, its parent
    // reaped: still found, and ended after the case.
    {"daemon",
     "import os, time\npid = os.fork()\nif pid == 0:\n    if os.fork() == 0:\n        os.setsid()\n"
     "        time.sleep(30)\n    os._exit(0)\nos.waitpid(pid, 0)\n",
     "processes", ""},
    {"scratch file", "open('left.txt', 'w').write('x')\n", "files in ", ""},
    {"exit", "raise SystemExit(3)\n", "ended early", ""},
    {"standard module", "import fractions\n", "modules imported: ", ""},
};

TEST_P(SharedInterpreterTest, CaseThatLeavesATraceGetsItsServerReplaced) {
  for (const Leak& leak : kLeaks) {
    SCOPED_TRACE(leak.name);
    SharedInterpreter shared(py_, {});
    EXPECT_EQ(run(shared, harness("x = 1\n")).status, RunStatus::kFinished);
    run(shared, harness(leak.change));
    ChildRunOutcome next = run(shared, harness(*leak.probe ? leak.probe : "print('clean')\n"));
    EXPECT_EQ(next.output.stdout_bytes, "clean\n");
    const auto& changes = shared.last_changes();
    EXPECT_TRUE(std::any_of(changes.begin(), changes.end(),
                            [&](const std::string& change) { return change.starts_with(leak.found); }))
        << "found: " << ::testing::PrintToString(changes);
    EXPECT_EQ(shared.replaced(), 1u);
    EXPECT_EQ(shared.starts(), 2u);
  }
}

TEST_P(SharedInterpreterTest, CleanCasesShareOneServer) {
  SharedInterpreter shared(py_, {});
  // Reseeded per case as a fresh interpreter is: a seed a case sets is no
  // trace, and two cases draw different numbers.
  const std::string text =
      "import random\nprint(random.getstate() == random.Random(7).getstate(), random.getrandbits(64))\n"
      "random.seed(7)\n";
  ChildRunOutcome first = run(shared, harness(text));
  ChildRunOutcome second = run(shared, harness(text));
  EXPECT_TRUE(first.output.stdout_bytes.starts_with("False ")) << first.output.stdout_bytes;
  EXPECT_TRUE(second.output.stdout_bytes.starts_with("False ")) << second.output.stdout_bytes;
  EXPECT_NE(first.output.stdout_bytes, second.output.stdout_bytes);
  // A standard module a case imported replaces the server once; the next
  // server has it from its start, and cases importing it share that server.
  for (int i = 0; i < 3; ++i) run(shared, harness("import fractions\nprint(fractions.Fraction(1, 2))\n"));
  run(shared, harness("pass\n"));
  EXPECT_EQ(shared.replaced(), 1u);
  EXPECT_EQ(shared.starts(), 2u);
}

TEST_P(SharedInterpreterTest, ModulesOfTheCasesOwnFilesAreLoadedAfresh) {
  auto dir = ScratchDirectory::create();
  ASSERT_TRUE(dir.ok());
  const std::string own = dir->path();
  // Readable by the jail's own user.
  std::filesystem::permissions(own, std::filesystem::perms(0755));
  {
    FILE* f = std::fopen((own + "/helper.py").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("COUNT = 0\n", f);
    std::fclose(f);
  }
  SharedInterpreter shared(py_, {own});
  const std::string text = "import sys\nsys.path.append(" + ::testing::PrintToString(own) +
                           ")\nimport helper\nhelper.COUNT += 1\nprint(helper.COUNT)\n";
  for (int i = 0; i < 3; ++i) EXPECT_EQ(run(shared, harness(text)).output.stdout_bytes, "1\n") << i;
  EXPECT_EQ(shared.starts(), 1u) << ::testing::PrintToString(shared.last_changes());
}

TEST_P(SharedInterpreterTest, StoppedOrBrokenCaseEndsItsServer) {
  py_.cpu_limit_secs = 1;
  SharedInterpreter shared(py_, {});
  ChildRunOutcome slow = run(shared, harness("import time\ntime.sleep(30)\n"), 1);
  EXPECT_EQ(slow.status, RunStatus::kTimedOut);
  EXPECT_LT(slow.elapsed, std::chrono::seconds(10));
  ChildRunOutcome loud = run(shared, harness("import sys\nsys.stdout.write('x' * (9 << 20))\n"));
  EXPECT_EQ(loud.status, RunStatus::kOutputLimit);
  // Each case gets the whole CPU limit: three cases of 0.6 s all finish in
  // one server.
  for (int i = 0; i < 3; ++i) {
    ChildRunOutcome busy = run(shared, harness("import time\nend = time.process_time() + 0.6\n"
                                               "while time.process_time() < end: pass\nprint('done')\n"));
    EXPECT_EQ(busy.output.stdout_bytes, "done\n") << i;
  }
  EXPECT_EQ(shared.starts(), 3u);
  // Past the CPU limit, or ending its process, a case takes the server with
  // it and is given back for a fresh child.
  EXPECT_FALSE(shared.run(harness("while True: pass\n"), 30, {}).has_value());
  EXPECT_FALSE(shared.run(harness("import os\nos._exit(0)\n"), 20, {}).has_value());
  EXPECT_EQ(run(shared, harness("print('alive')")).output.stdout_bytes, "alive\n");
  EXPECT_EQ(shared.starts(), 5u);
}

// Without the sandbox, the students a thread grades get servers forked from
// one template: each in its own folder, none seeing what another left.
TEST_P(SharedInterpreterTest, StudentsOfAThreadForkFromOneTemplateWithoutTheSandbox) {
  const bool forked = !GetParam();
  const std::string fixture_folder = py_.work_dir;
  const std::string look = "import builtins, os\nprint(hasattr(builtins, 'leftover'), os.getcwd())\n"
                           "builtins.leftover = 1\n";
  for (int student = 0; student < 2; ++student) {
    auto folder = ScratchDirectory::create();
    ASSERT_TRUE(folder.ok());
    py_.work_dir = folder->path();
    SharedInterpreter shared(py_, {});
    ChildRunOutcome first = run(shared, harness(look));
    ChildRunOutcome second = run(shared, harness(look));
    if (forked) {
      EXPECT_EQ(first.output.stdout_bytes, "False " + folder->path() + "\n") << student;
      EXPECT_EQ(second.output.stdout_bytes, first.output.stdout_bytes) << student;
    } else {
      // A jailed server works in its jail's scratch.
      EXPECT_TRUE(first.output.stdout_bytes.starts_with("False ")) << first.output.stdout_bytes;
      EXPECT_EQ(second.output.stdout_bytes, first.output.stdout_bytes) << student;
    }
    EXPECT_EQ(shared.starts(), 2u) << student;
    EXPECT_EQ(shared.forked_starts(), forked ? 2u : 0u) << student;
  }
  // A server forked from the template is not the host's child: a case that
  // stops it (its deadline) still ends it and what it started.
  py_.work_dir = fixture_folder;
  SharedInterpreter shared(py_, {});
  ChildRunOutcome slow = run(shared, harness("import subprocess, time\n"
                                             "print(subprocess.Popen(['sleep', '60']).pid, flush=True)\n"
                                             "time.sleep(60)\n"), 1);
  EXPECT_EQ(slow.status, RunStatus::kTimedOut);
  EXPECT_EQ(run(shared, harness("print('next')\n")).output.stdout_bytes, "next\n");
  if (!forked) return;  // in the jail, the number is the jail's own
  const std::string stat = "/proc/" + std::string(trim(slow.output.stdout_bytes)) + "/stat";
  ASSERT_FALSE(trim(slow.output.stdout_bytes).empty());
  bool ended = false;
  for (int i = 0; i < 100 && !ended; ++i) {
    std::ifstream in(stat);
    std::string pid, name, state;
    ended = !(in >> pid >> name >> state) || state == "Z";
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(ended) << "the case's process outlived its server";
}

TEST_P(SharedInterpreterTest, CasesHashStringsWithTheRunsSeed) { expect_hashes_as_a_fresh_child(); }

TEST_P(SharedInterpreterTest, RunsOnlyHarnessCommandsOverWhatItShows) {
  expect_runs_only_harness_commands_over_what_it_shows();
}

INSTANTIATE_TEST_SUITE_P(Sandbox, SharedInterpreterTest, ::testing::Values(false, true), testing::sandbox_name);

}  // namespace
}  // namespace tf
