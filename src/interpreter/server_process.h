// ServerProcess: a student's interpreter server (the warm or the shared
// one) as a child of the host, with its control group and control socket.
// It starts the server text in the student's sandbox (the jail and control
// group every student child gets, with room for the server itself), sends
// it its config and waits for "ready"; it hands a case's descriptors over
// with a request, passes packets both ways and retires the server. What a
// server does with a case, and what its answers mean, is up to the
// interpreter that owns it (WarmInterpreter, SharedInterpreter).
//
// A shared server of a run without the namespace sandbox is forked from
// the thread's ServerTemplate when one is running (or can be started),
// which spares the server an interpreter start; it is then held by a
// pidfd rather than as a child, and everything else is the same.
//
// RAII: the server, its group and its socket live as long as the object
// or until retire(); retiring closes the control socket (which ends the
// server), kills and reaps the server and removes its group (and, in the
// jail, the PID namespace with everything a case left in it).
//
// The packets and the config every server reads are described in
// docs/harness-protocol.md.
//
// Thread safety: one ServerProcess per student interpreter, used by the
// thread that grades that student.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "interpreter/harness_command.h"
#include "interpreter/python_executor.h"
#include "interpreter/server_template.h"
#include "json/json_value.h"
#include "process/child_process.h"
#include "process/deadline.h"
#include "process/process_error.h"
#include "sandbox/child_cgroup.h"

namespace tf {

/// How long a server may take to start and import what it imports before
/// its first case.
inline constexpr int kServerStartMillis = 30'000;
/// What a server itself may hold in its control group besides a case, so a
/// case has the memory a case of the default way has.
inline constexpr uint64_t kServerMemory = uint64_t{256} << 20;
/// How long a server may take to check and tidy up after a case (a case
/// may leave many files behind).
inline constexpr int kServerCheckMillis = 30'000;
/// After this many servers that failed, a student's cases run in fresh
/// children.
inline constexpr int kMaxServerFailures = 3;

/// A case handed to the server: the host's ends of its pipes, its deadline
/// (counted from the request) and when the host began preparing it.
struct ServerCase {
  ChildPipes pipes;
  Deadline deadline;
  std::chrono::steady_clock::time_point begin;
};

class ServerProcess {
 public:
  /// A server running `text` with `executor`'s interpreter and sandbox
  /// (without its CPU limit: the server's own time grows with every case),
  /// whose jail shows `visible` (absolute paths) and whose control group
  /// holds `server_memory` bytes besides a case's bound. Not started yet.
  /// With kFromTemplate, the server is forked from the thread's template
  /// when the run has no namespace sandbox (`text` must be the shared
  /// server's).
  enum class Start { kSpawn, kFromTemplate };
  ServerProcess(const PythonExecutor& executor, const std::string& text, std::vector<std::string> visible,
                uint64_t server_memory, Start how = Start::kSpawn);
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;
  ~ServerProcess() { retire(); }

  /// The harness command behind `cmd` when this server can run it: a
  /// harness command of the executor's interpreter, passing no descriptor
  /// of its own, needing only files the server's jail shows (`visible`).
  std::optional<HarnessCommand> program_of(const Command& cmd, const std::vector<std::string>& visible) const;

  /// Starts the server, sends it `config` (with "jailed" added) and waits
  /// up to `start_millis` for its "ready". False, with nothing left
  /// running, when it could not be started or did not get ready.
  bool start(Json config, int start_millis);
  /// How many of the servers started were forked from a template.
  size_t forked_starts() const { return forked_starts_; }
  bool running() const { return child_.has_value() || forked_.has_value(); }
  /// Ends the server (see above); nothing when none is running.
  void retire();

  /// The number the running server knows `text` by, and whether the
  /// request must carry the text (the server has not compiled it yet).
  std::pair<int, bool> code_of(const std::string& text);

  /// Makes `cmd`'s pipes and sends `request` with sys.argv of `program`,
  /// whether the case has private channels, and the case's descriptors; the
  /// deadline of `timeout_secs` counts from the request. nullopt when the
  /// pipes could not be made, or when the request could not be sent: then
  /// the server is retired.
  std::optional<ServerCase> send_case(const Command& cmd, const HarnessCommand& program, Json request,
                                      uint64_t timeout_secs);

  /// Waits up to `millis` for the server's next packet; nullopt when none
  /// came or the server is not running.
  std::optional<Json> await(int millis) const;

  /// The control socket (-1 when no server runs), for driving a case.
  int control() const { return control_.get(); }
  /// Kills the running server (and, in the jail, everything in it) and
  /// waits until it has ended; retire() still follows.
  void kill();

  /// How often a server was started.
  size_t starts() const { return starts_; }

 private:
  PythonExecutor executor_;
  std::string text_;
  std::vector<std::string> visible_;
  uint64_t server_memory_;

  std::optional<ChildCgroup> group_;
  Start how_ = Start::kSpawn;
  std::optional<ChildProcess> child_;
  std::optional<ForkedServer> forked_;
  UniqueFd control_;
  // Program texts the running server has compiled, by text.
  std::unordered_map<std::string, int> codes_;
  size_t starts_ = 0;
  size_t forked_starts_ = 0;

  /// start() through the thread's template; false when there is none or
  /// the forked server did not get ready.
  bool start_forked(const Json& config, int start_millis);
};

/// The server's answer to a case, read once its control socket is
/// readable: nullopt when no packet has come after all; an error when the
/// server ended or sent what is no JSON object.
Expected<std::optional<Json>, ProcessError> case_answer(int control);

/// Whether a server's answer after a case says it is "clean": true only
/// for a boolean true.
bool answered_clean(const Json& answer);

}  // namespace tf
