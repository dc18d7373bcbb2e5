/*
 * Runs a child process with its standard output connected to a pipe, reads the pipe to its end and
 * only then collects the exit status. Reading first matters: a child that prints more than the
 * pipe holds would block while its parent waited for it to exit.
 */
#include "shard/command_output.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "base/text.h"
#include "base/unique_fd.h"

extern char** environ;

namespace tf {

Expected<std::string> command_output(const std::vector<std::string>& argv) {
  if (argv.empty()) return unexpected(std::string("no program to run"));
  const std::string& name = argv.front();
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return unexpected("cannot run " + name + ": " + os_error_text(errno));
  UniqueFd read_end(fds[0]);
  UniqueFd write_end(fds[1]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Both pipe ends are close-on-exec; the copy made here is not, so the program keeps the pipe
  // only as its standard output.
  posix_spawn_file_actions_adddup2(&actions, write_end.get(), STDOUT_FILENO);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, name.c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // While this process holds a write end too, read never reports end of file and the loop below
  // would hang.
  write_end.reset();
  // posix_spawnp returns the error number instead of setting errno.
  if (spawned != 0) return unexpected("cannot run " + name + ": " + os_error_text(spawned));

  std::string output;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(read_end.get(), buffer, sizeof buffer);
    if (got > 0) {
      output.append(buffer, static_cast<size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return unexpected("cannot wait for " + name + ": " + os_error_text(errno));
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return output;
  if (WIFEXITED(status)) return unexpected(name + " exited with status " + std::to_string(WEXITSTATUS(status)));
  return unexpected(name + " was killed by signal " + std::to_string(WTERMSIG(status)));
}

}  // namespace tf
