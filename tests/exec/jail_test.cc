#include "exec/jail.h"

#include <gtest/gtest.h>

#include <algorithm>


namespace tf {
namespace {

bool has_sequence(const std::vector<std::string>& args, const std::vector<std::string>& seq) {
  return std::search(args.begin(), args.end(), seq.begin(), seq.end()) != args.end();
}

TEST(JailCommand, WrapsTheInterpreterWithNamespacesAndOnlyWhatItMaySee) {
  JailConfig config;
  config.bwrap = "/usr/bin/bwrap";
  config.system_dirs = {"/usr", "/opt/py"};
  config.root_links = {{"/lib", "usr/lib"}};
  Command inner("/opt/py/bin/python3");
  inner.env_clear().env("HOME", "/tmp").arg("-I").arg("-c").arg("pass").working_directory("/host/cwd");
  inner.channel_payload("{}").stdin_text("in");
  Command cmd = jail_command(config, inner, {"/subs/alice_hw.py"});
  const auto& args = cmd.args();
  EXPECT_EQ(cmd.program(), "/usr/bin/bwrap");
  for (const char* flag : {"--unshare-user", "--unshare-pid", "--unshare-net", "--unshare-ipc", "--unshare-uts",
                           "--die-with-parent"}) {
    EXPECT_TRUE(has_sequence(args, {flag})) << flag;
  }
  EXPECT_TRUE(has_sequence(args, {"--uid", "65534", "--gid", "65534"}));
  EXPECT_TRUE(has_sequence(args, {"--ro-bind", "/usr", "/usr"}));
  EXPECT_TRUE(has_sequence(args, {"--ro-bind", "/opt/py", "/opt/py"}));
  EXPECT_TRUE(has_sequence(args, {"--symlink", "usr/lib", "/lib"}));
  EXPECT_TRUE(has_sequence(args, {"--ro-bind-try", "/subs/alice_hw.py", "/subs/alice_hw.py"}));
  EXPECT_TRUE(has_sequence(args, {"--size", std::to_string(config.scratch_bytes), "--tmpfs", "/tmp", "--chdir", "/tmp"}));
  EXPECT_TRUE(has_sequence(args, {"--remount-ro", "/", "--", "/opt/py/bin/python3", "-I", "-c", "pass"}));
  // The host's working directory is not the child's, and nothing binds it.
  EXPECT_FALSE(cmd.working_directory());
  EXPECT_FALSE(has_sequence(args, {"/host/cwd"}));
  EXPECT_EQ(cmd.environment()->at("HOME"), "/tmp");
  EXPECT_EQ(cmd.payload(), "{}");
  EXPECT_EQ(cmd.input(), "in");
}

TEST(SandboxMode, ParsesTheThreeNames) {
  EXPECT_EQ(parse_sandbox_mode("auto"), SandboxMode::kAuto);
  EXPECT_EQ(parse_sandbox_mode("namespaces"), SandboxMode::kNamespaces);
  EXPECT_EQ(parse_sandbox_mode("none"), SandboxMode::kNone);
  EXPECT_FALSE(parse_sandbox_mode("Auto"));
  EXPECT_FALSE(parse_sandbox_mode(""));
}

}  // namespace
}  // namespace tf
