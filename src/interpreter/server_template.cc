#include "interpreter/server_template.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "interpreter/control_socket.h"
#include "json/json_text.h"

namespace tf {
namespace {

// What a template was started for: a template serves a thread's students
// only while every setting a student's server gets from its start is the
// same.
std::string settings_key(const PythonExecutor& executor, const std::string& text) {
  const SandboxLimits limits = executor.limits();
  std::string key = executor.python_path;
  for (uint64_t value : {static_cast<uint64_t>(executor.hash_seed), limits.cpu_secs, limits.file_size_bytes,
                         limits.open_files, limits.processes, limits.data_bytes}) {
    key += '\n' + std::to_string(value);
  }
  key += '\n' + (executor.programs ? executor.programs->dir() : std::string());
  key += '\n' + std::to_string(reinterpret_cast<uintptr_t>(text.data()));
  return key;
}

struct Slot {
  std::string key;
  std::unique_ptr<ServerTemplate> server;
};

}  // namespace

void ForkedServer::kill_and_wait() {
  if (pid <= 0) return;
  // The group first: the server leads it, and its number stays taken until
  // the template reaps the server.
  (void)::kill(-pid, SIGKILL);
  if (pidfd) {
    (void)syscall(SYS_pidfd_send_signal, pidfd.get(), SIGKILL, nullptr, 0);
    pollfd p{pidfd.get(), POLLIN, 0};
    while (poll(&p, 1, -1) < 0 && errno == EINTR) {
    }
  }
  pidfd.reset();
  pid = -1;
}

std::unique_ptr<ServerTemplate> ServerTemplate::launch(const PythonExecutor& executor, const std::string& text,
                                                       int start_millis) {
  auto pair = make_control_pair();
  if (!pair) return nullptr;
  Command cmd = executor.program_cmd(text);
  // Each server it forks moves to its student's folder.
  cmd.working_directory("/");
  cmd.pass_descriptor(pair->server.get());
  auto child = spawn_child(cmd);
  pair->server.reset();
  if (!child) return nullptr;
  std::unique_ptr<ServerTemplate> made(new ServerTemplate(std::move(*child), std::move(pair->host)));
  if (!send_packet(made->control_.get(), R"({"template": true})", nullptr, 0) ||
      !await_ready(made->control_.get(), start_millis)) {
    return nullptr;
  }
  return made;
}

ServerTemplate* ServerTemplate::for_thread(const PythonExecutor& executor, const std::string& text,
                                           int start_millis) {
  if (executor.jail) return nullptr;
  thread_local Slot slot;
  const std::string key = settings_key(executor, text);
  if (slot.server && (slot.key != key || !slot.server->control_)) slot.server.reset();
  if (!slot.server) {
    slot.server = launch(executor, text, start_millis);
    slot.key = key;
  }
  return slot.server.get();
}

ServerTemplate::~ServerTemplate() {
  // Closing the socket ends the template; its servers die with it.
  control_.reset();
  (void)child_.kill_and_reap();
}

std::optional<ForkedServer> ServerTemplate::fork_server(const Json& config, const std::string& cwd, int server_fd,
                                                        int millis) {
  if (!control_) return std::nullopt;
  Json request = Json::object();
  request["fork"] = Json::object();
  request["fork"]["cwd"] = cwd;
  request["fork"]["config"] = config;
  std::optional<Json> answer;
  if (send_packet(control_.get(), to_json_text(request), &server_fd, 1)) answer = await_packet(control_.get(), millis);
  const Json* pid = nullptr;
  if (answer) {
    if (auto found = answer->find("pid"); found != answer->end()) pid = &*found;
  }
  if (!pid || !pid->is_number_integer() || pid->get<int64_t>() <= 0) {
    // A template that does not answer as it should serves no one again.
    control_.reset();
    return std::nullopt;
  }
  ForkedServer forked;
  forked.pid = static_cast<pid_t>(pid->get<int64_t>());
  forked.pidfd = UniqueFd(static_cast<int>(syscall(SYS_pidfd_open, forked.pid, 0)));
  if (!forked.pidfd) {
    (void)::kill(-forked.pid, SIGKILL);
    (void)::kill(forked.pid, SIGKILL);
    return std::nullopt;
  }
  ++forks_;
  return forked;
}

}  // namespace tf
