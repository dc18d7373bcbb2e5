/*
 * Runs real Python children inside cgroups and checks that the limits hold, that an emptied group
 * is used again, and that groups are removed when they should be. The fixture looks up a cgroup
 * root before each test and skips the test where there is none. A test then creates a group from
 * that root, wraps a script with joining and hands the command to the system process runner.
 * Several checks concern what happens when a group or root is destroyed, so the inner blocks and
 * the order of declarations in them are part of the test.
 */
#include "sandbox/child_cgroup.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "process/child_process.h"
#include "process/child_test_support.h"
#include "process/process_runner.h"

namespace tf {
namespace {

class ChildCgroupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto found = CgroupRoot::find();
    // A skip here returns from SetUp and keeps the test body from running, so the bodies can use
    // root_ unchecked.
    if (!found) GTEST_SKIP() << found.error();
    root_ = std::move(*found);
  }

  // The hook joins the group before the exec, so the script runs under the limits from its first
  // line. It works with descriptors obtained from the group, so keep the group alive until the run
  // is over.
  static Command joining(const ChildCgroup& group, const std::string& script) {
    PreExecHook hook;
    hook.join_cgroups(group.procs_fd(0), group.procs_fd(1));
    Command cmd = testing::python_script(script);
    cmd.pre_exec(hook);
    return cmd;
  }

  // Reads the first line without its newline, so a file holding "6\n" compares equal to "6". A
  // file that cannot be opened gives an empty string.
  static std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::string text;
    std::getline(in, text);
    return text;
  }

  CgroupRoot root_;
};

TEST_F(ChildCgroupTest, BoundsTheProcessesOfItsChild) {
  auto group = ChildCgroup::create(root_, 4, uint64_t{512} << 20);
  ASSERT_TRUE(group) << group.error();
  // At the limit fork fails with EAGAIN, which Python raises as BlockingIOError. Of the ten
  // attempts three succeed and seven are refused; the forked processes sleep so that they still
  // count while the loop goes on.
  ChildRunOutcome run = system_process_runner().run(joining(*group,
                                                            "import os\n"
                                                            "made = 0\n"
                                                            "for _ in range(10):\n"
                                                            "    try:\n"
                                                            "        if os.fork() == 0:\n"
                                                            "            import time; time.sleep(2); os._exit(0)\n"
                                                            "        made += 1\n"
                                                            "    except BlockingIOError:\n"
                                                            "        pass\n"
                                                            "print(made)\n"),
                                                    Deadline::after_seconds(30), nullptr);
  ASSERT_EQ(run.status, RunStatus::kFinished) << run.error.message;
  EXPECT_EQ(run.output.stdout_bytes, "3\n");  // the child itself is the fourth
}

TEST_F(ChildCgroupTest, AnEmptyGroupServesTheNextChildWithItsOwnLimits) {
  std::vector<std::string> first_dirs;
  {
    auto first = ChildCgroup::create(root_, 8, uint64_t{512} << 20);
    ASSERT_TRUE(first) << first.error();
    first_dirs = first->dirs();
    ChildRunOutcome run = system_process_runner().run(joining(*first, "pass"), Deadline::after_seconds(30), nullptr);
    ASSERT_EQ(run.status, RunStatus::kFinished);
  }
  auto second = ChildCgroup::create(root_, 6, uint64_t{256} << 20);
  ASSERT_TRUE(second) << second.error();
  // The same directories show that the group was reused, and 6 in place of the earlier 8 shows
  // that its limits were written anew.
  EXPECT_EQ(second->dirs(), first_dirs);
  EXPECT_EQ(read_text(std::filesystem::path(second->dirs().front()) / "pids.max"), "6");
}

TEST_F(ChildCgroupTest, AGroupStillHoldingAProcessIsEndedAndNotReused) {
  std::vector<std::string> dirs;
  pid_t sleeper = -1;
  {
    auto group = ChildCgroup::create(root_, 8, uint64_t{512} << 20);
    ASSERT_TRUE(group) << group.error();
    dirs = group->dirs();
    // A process that left its parent's group but not the cgroup.
    ChildRunOutcome run = system_process_runner().run(
        joining(*group,
                "import os, sys, time\n"
                "if os.fork() == 0:\n"
                "    os.setsid(); print(os.getpid(), flush=True); sys.stdout.close(); time.sleep(60); os._exit(0)\n"
                "time.sleep(0.2)\n"),
        Deadline::after_seconds(30), nullptr);
    ASSERT_EQ(run.status, RunStatus::kFinished);
    sleeper = std::stoi(run.output.stdout_bytes);
    // Signal 0 delivers nothing and just tests that the process exists. This proves that the end
    // of the run left it alive, so its end below is due to the group's destruction.
    ASSERT_EQ(kill(sleeper, 0), 0) << "the process should still be running";
  }
  EXPECT_TRUE(testing::process_gone(sleeper));
  for (const std::string& dir : dirs) EXPECT_FALSE(std::filesystem::exists(dir)) << dir;
  auto next = ChildCgroup::create(root_, 8, uint64_t{512} << 20);
  ASSERT_TRUE(next) << next.error();
  EXPECT_NE(next->dirs(), dirs);
}

TEST_F(ChildCgroupTest, ThePoolRemovesItsGroupsWithTheLastRoot) {
  std::vector<std::string> dirs;
  {
    CgroupRoot root = root_;
    // Clearing the fixture's copy leaves the local root as the last one. The group, declared after
    // it, is destroyed first, then the root, and by then the directories must be gone.
    root_ = CgroupRoot{};
    auto group = ChildCgroup::create(root, 8, uint64_t{512} << 20);
    ASSERT_TRUE(group) << group.error();
    dirs = group->dirs();
    for (const std::string& dir : dirs) EXPECT_TRUE(std::filesystem::exists(dir)) << dir;
  }
  for (const std::string& dir : dirs) EXPECT_FALSE(std::filesystem::exists(dir)) << dir;
}

}  // namespace
}  // namespace tf
