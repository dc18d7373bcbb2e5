/*
 * Runs one long-lived interpreter process that takes a student's cases as JSON packets over a
 * control socket. A start first tries a fork of the thread's template and otherwise spawns a
 * sandboxed child; either way control_ ends up as the host's end of the socket pair. A case then
 * goes through program_of, code_of and send_case, and its answer comes back through case_answer or
 * await. retire() clears all state tied to one server, so start() begins with it.
 */
#include "interpreter/server_process.h"

#include <sys/resource.h>

#include <cerrno>
#include <filesystem>

#include "interpreter/control_socket.h"
#include "json/json_text.h"

namespace tf {

ServerProcess::ServerProcess(const PythonExecutor& executor, const std::string& text,
                             std::vector<std::string> visible, uint64_t server_memory, Start how)
    : executor_(executor), text_(text), visible_(std::move(visible)), server_memory_(server_memory), how_(how) {
  // The server's own CPU time grows with every case; each case gets its
  // limit from the server.
  executor_.cpu_limit_secs = RLIM_INFINITY;
  // The copied executor may share ownership of the interpreter that holds this very object;
  // keeping that pointer could form a cycle that is never freed.
  executor_.interpreter.reset();
}

bool ServerProcess::start_forked(const Json& config, int start_millis) {
  if (how_ != Start::kFromTemplate || executor_.jail) return false;
  ServerTemplate* from = ServerTemplate::for_thread(executor_, text_, start_millis);
  auto pair = make_control_pair();
  if (!from || !pair) return false;
  std::error_code ec;
  // Absolute, because the template runs in "/" and would resolve a relative folder against that.
  const std::string cwd = executor_.work_dir.empty() ? std::filesystem::current_path(ec).string()
                                                     : std::filesystem::absolute(executor_.work_dir, ec).string();
  Json student = config;
  student["jailed"] = false;
  auto forked = from->fork_server(student, cwd, pair->server.get(), start_millis);
  // While the host keeps its copy of the server's end open, it cannot see the socket close when
  // the server dies.
  pair->server.reset();
  if (!forked) return false;
  forked_ = std::move(*forked);
  control_ = std::move(pair->host);
  if (!await_ready(control_.get(), start_millis)) {
    retire();
    return false;
  }
  ++forked_starts_;
  return true;
}

// Leaves child_, forked_ and control_ set, so running() stays true until retire().
void ServerProcess::kill() {
  if (child_) (void)child_->kill_and_reap();
  if (forked_) forked_->kill_and_wait();
}

std::optional<HarnessCommand> ServerProcess::program_of(const Command& cmd,
                                                        const std::vector<std::string>& visible) const {
  if (cmd.passed_descriptor() >= 0 || !all_within(visible, visible_)) return std::nullopt;
  return harness_command_of(cmd, executor_.python_path, executor_.programs.get());
}

bool ServerProcess::start(Json config, int start_millis) {
  retire();
  // Counts attempts: a failed start counts too, and a fork that falls back to a spawn counts once.
  ++starts_;
  if (start_forked(config, start_millis)) return true;
  auto pair = make_control_pair();
  if (!pair) return false;
  // The run's compiled server, when it has one: the same code, without
  // compiling it at every start.
  Command cmd = executor_.program_cmd(text_);
  cmd.pass_descriptor(pair->server.get());
  ConfinedCommand confined = executor_.confined(cmd, visible_, server_memory_);
  // A jailed server without its control group would run the student's
  // cases without their bounds: it is not started.
  if (!confined.group_error.empty()) return false;
  auto child = spawn_child(confined.command);
  pair->server.reset();
  if (!child) return false;
  child_ = std::move(*child);
  group_ = std::move(confined.group);
  control_ = std::move(pair->host);
  config["jailed"] = executor_.jail != nullptr;
  // A forked server got its config inside the fork request; a spawned one reads it as its first
  // packet.
  if (!send_packet(control_.get(), to_json_text(config), nullptr, 0) || !await_ready(control_.get(), start_millis)) {
    retire();
    return false;
  }
  return true;
}

void ServerProcess::retire() {
  // Closing the control socket ends the server; killing its group (and the
  // jail's namespace with it) makes sure of it.
  control_.reset();
  if (child_) (void)child_->kill_and_reap();
  child_.reset();
  if (forked_) forked_->kill_and_wait();
  forked_.reset();
  // Only after the kills, since a control group that still has processes cannot be removed.
  group_.reset();
  // The numbers belong to the ended server; a new one has compiled nothing and must get each text
  // again.
  codes_.clear();
}

std::pair<int, bool> ServerProcess::code_of(const std::string& text) {
  // The size is read before the insertion: the first text gets 0, the second 1, and the first
  // again gives {0, false}.
  auto [known, fresh] = codes_.try_emplace(text, static_cast<int>(codes_.size()));
  return {known->second, fresh};
}

std::optional<ServerCase> ServerProcess::send_case(const Command& cmd, const HarnessCommand& program, Json request,
                                                   uint64_t timeout_secs) {
  const auto begin = std::chrono::steady_clock::now();
  auto made = make_child_pipes(cmd);
  if (!made) return std::nullopt;
  auto& [pipes, ends] = *made;
  // sys.argv as the interpreter would set it.
  request["argv"] = program.argv(cmd);
  const bool channels = cmd.payload().has_value();
  request["channels"] = channels;
  int fds[5];
  const size_t nfds = channels ? 5 : 3;
  for (size_t i = 0; i < nfds; ++i) fds[i] = ends.fds[i].get();
  // The case starts now.
  const Deadline deadline = Deadline::after_seconds(timeout_secs);
  if (!send_packet(control_.get(), to_json_text(request), fds, nfds)) {
    retire();
    return std::nullopt;
  }
  ends = ChildEnds{};  // the server holds them now
  return ServerCase{std::move(pipes), deadline, begin};
}

std::optional<Json> ServerProcess::await(int millis) const {
  if (!running()) return std::nullopt;
  return await_packet(control_.get(), millis);
}

Expected<std::optional<Json>, ProcessError> case_answer(int control) {
  bool would_block = false;
  auto answer = receive_packet(control, &would_block);
  if (answer) return answer;
  if (would_block) return std::optional<Json>();
  // A closed socket and an unreadable packet give the same error, on which SharedCase counts the
  // server as ended.
  return unexpected(ProcessError::wait(EPIPE));
}

bool answered_clean(const Json& answer) {
  auto clean = answer.find("clean");
  // A missing "clean", or a 1 in its place, counts as not clean, and SharedInterpreter::settle
  // then replaces the server.
  return clean != answer.end() && clean->is_boolean() && clean->get<bool>();
}

}  // namespace tf
