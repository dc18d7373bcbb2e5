#include "interpreter/server_process.h"

#include <gtest/gtest.h>

#include <string>

#include "interpreter/server_test_support.h"
#include "json/json_text.h"

namespace tf {
namespace {

// A server that answers its config with "ready" (and the config it got),
// and every request with the request and what its descriptors are.
const std::string kEchoServer =
    "import json, os, socket, stat\n"
    "control = socket.socket(fileno=3)\n"
    "config = json.loads(control.recv(65536))\n"
    "control.send(json.dumps({'ready': True, 'config': config}).encode())\n"
    "while True:\n"
    "    packet, fds, _, _ = socket.recv_fds(control, 65536, 5)\n"
    "    if not packet:\n"
    "        break\n"
    "    kinds = ['pipe' if stat.S_ISFIFO(os.fstat(fd).st_mode) else 'other' for fd in fds]\n"
    "    for fd in fds:\n"
    "        os.close(fd)\n"
    "    control.send(json.dumps({'clean': True, 'request': json.loads(packet), 'fds': kinds}).encode())\n";

class ServerProcessTest : public testing::ServerInterpreterTest<ServerProcess> {};

TEST_P(ServerProcessTest, StartsSendsCasesAndRetires) {
  ServerProcess server(py_, kEchoServer, {}, 0);
  Json config = Json::object();
  config["cpu"] = 3;
  // The config answer is read by start(); an echo of it follows nothing.
  ASSERT_TRUE(server.start(config, 30'000));
  EXPECT_TRUE(server.running());
  Command cmd = harness("pass\n", "payload");
  cmd.arg("first").stdin_text("typed\n");
  auto program = server.program_of(cmd, {});
  ASSERT_TRUE(program);
  EXPECT_EQ(server.code_of("a"), std::make_pair(0, true));
  EXPECT_EQ(server.code_of("b"), std::make_pair(1, true));
  EXPECT_EQ(server.code_of("a"), std::make_pair(0, false));
  Json request = Json::object();
  request["run"] = 1;
  auto sent = server.send_case(cmd, *program, request, 20);
  ASSERT_TRUE(sent);
  auto answer = server.await(10'000);
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answered_clean(*answer));
  EXPECT_EQ(to_json_text((*answer)["request"]), R"({"argv":["-c","first"],"channels":true,"run":1})");
  EXPECT_EQ(to_json_text((*answer)["fds"]), R"(["pipe","pipe","pipe","pipe","pipe"])");
  // Retiring ends the server and forgets the texts it compiled.
  server.retire();
  EXPECT_FALSE(server.running());
  EXPECT_FALSE(server.await(100));
  ASSERT_TRUE(server.start(Json::object(), 30'000));
  EXPECT_EQ(server.code_of("b"), std::make_pair(0, true));
  EXPECT_EQ(server.starts(), 2u);
}

TEST_P(ServerProcessTest, ServerThatNeverGetsReadyIsNotLeftRunning) {
  for (const char* text : {"import sys\nsys.exit(0)\n", "import socket\nsocket.socket(fileno=3).send(b'[1]')\n"}) {
    SCOPED_TRACE(text);
    ServerProcess server(py_, text, {}, 0);
    EXPECT_FALSE(server.start(Json::object(), 30'000));
    EXPECT_FALSE(server.running());
  }
}

// A jailed server whose control group cannot be made is not started: its
// cases would run without their memory and process bounds.
TEST_P(ServerProcessTest, JailedServerWithoutItsControlGroupIsNotStarted) {
  if (!GetParam()) GTEST_SKIP() << "control groups come with the jail";
  JailConfig config = *jail_;
  config.cgroups = CgroupRoot{CgroupRoot::Version::kV2, {"/nonexistent-cgroup-root"}, nullptr};
  py_.jail = std::make_shared<const JailConfig>(std::move(config));
  ServerProcess server(py_, kEchoServer, {}, 0);
  EXPECT_FALSE(server.start(Json::object(), 30'000));
  EXPECT_FALSE(server.running());
  EXPECT_EQ(server.starts(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Sandbox, ServerProcessTest, ::testing::Values(false, true), testing::sandbox_name);

}  // namespace
}  // namespace tf
