/* The first process of a jailed child's PID namespace. The kernel shields
 * such a process from every signal its namespace sends it with the default
 * action, so a student's program must not be it: a program that raises
 * SIGSEGV or SIGABRT against itself would live on. This program starts the
 * real one (argv[1] with the rest as its arguments) as the namespace's
 * second process, reaps whatever is handed to it, and when the real program
 * ends writes its raw wait status to descriptor 5 for the host, which
 * reports that status as the child's own.
 *
 * It runs once per jailed start, so it is built without the C library
 * (a few system calls and a page of code): a static program linked with
 * the C library costs three times as much to start here. */

typedef long word;

#if defined(__x86_64__)
enum { kSysWrite = 1, kSysExit = 60, kSysWait4 = 61, kSysPrctl = 157 };

static word sys(word n, word a, word b, word c, word d, word e) {
  word result;
  register word r10 __asm__("r10") = d;
  register word r8 __asm__("r8") = e;
  __asm__ volatile("syscall"
                   : "=a"(result)
                   : "a"(n), "D"(a), "S"(b), "d"(c), "r"(r10), "r"(r8)
                   : "rcx", "r11", "memory");
  return result;
}

__asm__(".text\n.globl _start\n_start:\n  mov %rsp, %rdi\n  and $-16, %rsp\n  call start_c\n  hlt\n");

/* vfork; the child closes descriptor 5 and executes path with argv and
 * envp, or exits with 127. It runs on the parent's stack while the parent
 * waits, so it touches nothing but registers. The parent gets the child's
 * pid or a negated error number. */
__asm__(".text\n.globl spawn_program\nspawn_program:\n"
        "  mov $58, %eax\n"  /* vfork */
        "  syscall\n"
        "  test %rax, %rax\n"
        "  jnz 1f\n"
        "  mov %rdi, %r8\n"
        "  mov $3, %eax\n"  /* close(5) */
        "  mov $5, %edi\n"
        "  syscall\n"
        "  mov %r8, %rdi\n"
        "  mov $59, %eax\n"  /* execve(path, argv, envp) */
        "  syscall\n"
        "  mov $127, %edi\n"
        "  mov $60, %eax\n"  /* exit(127) */
        "  syscall\n"
        "1:\n"
        "  ret\n");
#elif defined(__aarch64__)
enum { kSysWrite = 64, kSysExit = 93, kSysWait4 = 260, kSysPrctl = 167 };

static word sys(word n, word a, word b, word c, word d, word e) {
  register word x8 __asm__("x8") = n;
  register word x0 __asm__("x0") = a;
  register word x1 __asm__("x1") = b;
  register word x2 __asm__("x2") = c;
  register word x3 __asm__("x3") = d;
  register word x4 __asm__("x4") = e;
  __asm__ volatile("svc 0" : "+r"(x0) : "r"(x8), "r"(x1), "r"(x2), "r"(x3), "r"(x4) : "memory");
  return x0;
}

__asm__(".text\n.globl _start\n_start:\n  mov x0, sp\n  bl start_c\n  brk #0\n");

/* As on x86-64, through clone(CLONE_VM | CLONE_VFORK | SIGCHLD) on the
 * same stack. */
__asm__(".text\n.globl spawn_program\nspawn_program:\n"
        "  mov x9, x0\n"
        "  mov x10, x1\n"
        "  mov x11, x2\n"
        "  mov x0, #0x4111\n"  /* CLONE_VM | CLONE_VFORK | SIGCHLD */
        "  mov x1, #0\n"
        "  mov x2, #0\n"
        "  mov x3, #0\n"
        "  mov x4, #0\n"
        "  mov x8, #220\n"  /* clone */
        "  svc #0\n"
        "  cbnz x0, 1f\n"
        "  mov x0, #5\n"
        "  mov x8, #57\n"  /* close(5) */
        "  svc #0\n"
        "  mov x0, x9\n"
        "  mov x1, x10\n"
        "  mov x2, x11\n"
        "  mov x8, #221\n"  /* execve(path, argv, envp) */
        "  svc #0\n"
        "  mov x0, #127\n"
        "  mov x8, #93\n"  /* exit(127) */
        "  svc #0\n"
        "1:\n"
        "  ret\n");
#else
#error "the jail's init program knows the system calls of x86-64 and AArch64 only"
#endif

word spawn_program(const char* path, char** argv, char** envp);

enum { kStatusFd = 5, kExecFailed = 127, kEintr = 4, kPrSetDumpable = 4 };

__attribute__((noreturn)) static void quit(word code) {
  for (;;) sys(kSysExit, code, 0, 0, 0, 0);
}

/* The kernel's initial stack: argc, the argument pointers, a null, the
 * environment pointers, a null. */
__attribute__((noreturn, used)) void start_c(word* stack) {
  const word argc = stack[0];
  char** argv = (char**)(stack + 1);
  char** envp = argv + argc + 1;
  if (argc < 2) quit(kExecFailed);
  /* Not dumpable: the program, which runs as the same user, can neither
   * trace this process nor open its descriptors through /proc, so the
   * status pipe carries only what this process writes. (The program
   * becomes dumpable again when it executes.) */
  if (sys(kSysPrctl, kPrSetDumpable, 0, 0, 0, 0) != 0) quit(kExecFailed);
  /* A vfork, not a fork: copying even these few pages cost about 2 ms per
   * start on a paravirtualised host, more than the rest of the jail, and
   * the program needs none of them. */
  const word program = spawn_program(argv[1], argv + 1, envp);
  if (program < 0) quit(kExecFailed);
  for (;;) {
    int status = 0;
    const word ended = sys(kSysWait4, -1, (word)&status, 0, 0, 0);
    if (ended == -kEintr) continue;
    if (ended < 0) quit(kExecFailed);
    if (ended == program) {
      sys(kSysWrite, kStatusFd, (word)&status, sizeof status, 0, 0);
      quit(0);
    }
  }
}
