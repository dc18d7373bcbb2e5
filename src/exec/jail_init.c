/* The first process of a jailed child's PID namespace. The kernel shields
 * such a process from every signal its namespace sends it with the default
 * action, so a student's program must not be it: a program that raises
 * SIGSEGV or SIGABRT against itself would live on. This program starts the
 * real one (argv[1] with the rest as its arguments) as the namespace's
 * second process, reaps whatever is handed to it, and when the real program
 * ends writes its raw wait status to descriptor 5 for the host, which
 * reports that status as the child's own. Built static: it runs inside a
 * jail that holds no loader of its own choosing, started from memory. */
#include <errno.h>
#include <sys/wait.h>
#include <unistd.h>

enum { kStatusFd = 5, kExecFailed = 127 };

int main(int argc, char** argv) {
  if (argc < 2) return kExecFailed;
  const pid_t program = fork();
  if (program < 0) return kExecFailed;
  if (program == 0) {
    close(kStatusFd);
    execv(argv[1], argv + 1);
    _exit(kExecFailed);
  }
  for (;;) {
    int status = 0;
    const pid_t ended = wait(&status);
    if (ended < 0 && errno == EINTR) continue;
    if (ended < 0) return kExecFailed;
    if (ended == program) {
      (void)!write(kStatusFd, &status, sizeof status);
      _exit(0);
    }
  }
}
