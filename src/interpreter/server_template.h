// ServerTemplate: the shared server of a worker thread's students when the
// run has no namespace sandbox. It is one interpreter, started like a
// student's server (the sandbox's environment and resource limits), that
// imports once what every student's server imports and then forks, on the
// host's request, each student's server: the fork leads a session of its
// own, dies with the template, works in the student's folder and from then
// on is that student's shared server, speaking on the control socket the
// host handed over with the request. A student's server thus starts
// without an interpreter start of its own.
//
// Only without the sandbox: in the namespace sandbox each student's server
// is its jail's first program, which a fork of a process outside the jail
// could not become; there ServerProcess starts every server itself.
//
// The forked server is not the host's child: the host holds it by a pidfd
// and ends it with its process group; the template reaps it when asked
// for the next one (until then its number stays taken, so the group the
// host kills is its own).
//
// RAII: a template lives as long as its thread's slot (for_thread) and
// ends with the thread, its servers with it.
//
// Thread safety: each thread has its own template; one is used only by the
// thread that owns it.
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>

#include "base/unique_fd.h"
#include "interpreter/python_executor.h"
#include "json/json_value.h"
#include "process/child_process.h"

namespace tf {

/// A student's server forked by the template.
struct ForkedServer {
  pid_t pid = -1;
  UniqueFd pidfd;

  /// Kills the server and its process group and waits until the server
  /// has ended.
  void kill_and_wait();
};

class ServerTemplate {
 public:
  /// The calling thread's template running `text` (the shared server's)
  /// for `executor`'s interpreter and limits, started on first use and
  /// started again when the executor's settings differ from those it was
  /// started with or it has ended; null when it cannot start (the caller
  /// then starts the server itself). Never for a jailed executor.
  static ServerTemplate* for_thread(const PythonExecutor& executor, const std::string& text, int start_millis);

  ServerTemplate(const ServerTemplate&) = delete;
  ServerTemplate& operator=(const ServerTemplate&) = delete;
  ~ServerTemplate();

  /// Forks a student's server working in `cwd`, configured by `config`
  /// (the config a started server reads first), speaking on `server_fd`.
  /// nullopt, with the template ended, when it did not answer.
  std::optional<ForkedServer> fork_server(const Json& config, const std::string& cwd, int server_fd, int millis);

  /// How many servers this template has forked.
  size_t forks() const { return forks_; }

 private:
  ServerTemplate(ChildProcess child, UniqueFd control) : child_(std::move(child)), control_(std::move(control)) {}
  static std::unique_ptr<ServerTemplate> launch(const PythonExecutor& executor, const std::string& text,
                                                int start_millis);

  ChildProcess child_;
  UniqueFd control_;
  size_t forks_ = 0;
};

}  // namespace tf
