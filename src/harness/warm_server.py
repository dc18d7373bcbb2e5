# The warm interpreter of one student: started once (inside the student's
# sandbox), it imports what the harnesses need and then, for each case the
# host sends, forks a child that runs one harness text exactly as a fresh
# `python -I -B -c <text> <args>` would: a new __main__ module, the case's
# own standard streams and private channels, its own process group and CPU
# limit. The fork happens here, in Python, so the interpreter's after-fork
# handling runs (the random module is reseeded as in a fresh start).
#
# Control: descriptor 3 is a packet socket to the host. The first packet is
# the configuration {"jailed": bool, "cpu": seconds}; the server answers
# {"ready": true}. A jailed server makes itself not dumpable first (each
# case's child is dumpable again), so a case cannot reach its memory or
# descriptors through /proc. A case is a JSON packet {"run": id, "argv": [...],
# "channels": bool}, with "text" (the program text), "split",
# "student_main" and, when the host has it, "compiled" (see _tf_prepare)
# the first time an id is used, carrying
# the descriptors that become 0, 1, 2 (and 3, 4 with channels) in the child.
# When the child has exited, everything it left is killed and the server
# answers {"code": n} or {"signal": n}; then it brings the writable
# directories back to how they were at every depth and answers
# {"clean": bool}. A packet
# {"kill": true} kills the running case; one that arrives after the case
# ended is ignored. End of file on the control socket ends the server.
#
# A case's child leaves _tf_serve() and runs the case at the top level,
# then ends the way the interpreter ends (threads waited for, exit
# functions, streams flushed, the case's modules cleared) without tearing
# the inherited modules down.
import __future__
import builtins
import copy
import importlib.machinery
import importlib.util
import json
import linecache
import os
import re
import stat
import sys
import types

# What only the server uses: kept out of sys.modules (the server holds them
# by name), so a case sees the modules a fresh harness run would, and its
# child need not remove them, which would write to pages it shares with
# the server. A case that imports one gets a fresh copy.
_tf_harness_modules = set(sys.modules)
import array
import ast
import atexit
import gc
import resource
import select
import socket


def _tf_hide_modules(before):
    """Takes the modules imported since `before` (a set of names) out of
    sys.modules."""
    for name in sys.modules.keys() - before:
        del sys.modules[name]


_tf_hide_modules(_tf_harness_modules)
# ctypes and the C library (_tf_c_library), for prctl and mprotect.
_tf_libc = None
# The modules a case's child starts with, by name; made again whenever the
# server has imported more (preparing a harness text may).
_tf_case_modules = frozenset()


def _tf_remove_tree(dir_fd, name):
    """Removes `name` in `dir_fd` whatever it is, making directories the
    case left unwritable or unreadable usable again first."""
    st = os.lstat(name, dir_fd=dir_fd)
    if not stat.S_ISDIR(st.st_mode):
        os.unlink(name, dir_fd=dir_fd)
        return
    os.chmod(name, 0o700, dir_fd=dir_fd)
    sub = os.open(name, os.O_RDONLY | os.O_DIRECTORY | os.O_NOFOLLOW, dir_fd=dir_fd)
    try:
        for entry in os.listdir(sub):
            _tf_remove_tree(sub, entry)
    finally:
        os.close(sub)
    os.rmdir(name, dir_fd=dir_fd)


def _tf_restore(path, snapshot):
    """Brings the directory `path` back to its snapshot, at every depth:
    modes of its directories restored, every entry a case added removed.
    False when that failed, or an entry of the snapshot was removed,
    replaced or written to."""
    mode, device, entries = snapshot
    seen = set()

    def restore(dir_fd, prefix):
        clean = True
        for name in os.listdir(dir_fd):
            rel = prefix + name
            known = entries.get(rel)
            if known is None:
                try:
                    _tf_remove_tree(dir_fd, name)
                except OSError:
                    clean = False
                continue
            seen.add(rel)
            st = os.lstat(name, dir_fd=dir_fd)
            if not (stat.S_ISDIR(st.st_mode) and st.st_dev == device):
                clean = clean and _tf_identity(st) == known
                continue
            if (st.st_dev, st.st_ino) != known[:2] or stat.S_IFMT(known[2]) != stat.S_IFDIR:
                clean = False
                continue
            os.chmod(name, stat.S_IMODE(known[2]), dir_fd=dir_fd)
            sub = _tf_open_dir(name, dir_fd)
            try:
                clean = restore(sub, rel + "/") and clean
            finally:
                os.close(sub)
        return clean

    try:
        os.chmod(path, mode)
        fd = os.open(path, os.O_RDONLY | os.O_DIRECTORY)
    except OSError:
        return False
    try:
        return restore(fd, "") and seen == set(entries)
    except OSError:
        return False
    finally:
        os.close(fd)


def _tf_serve():
    """Serves cases until the host closes the control socket. Returns only
    in a forked child: the prepared text (see _tf_prepare) and the argv of
    the case it is to run."""
    control = socket.socket(fileno=3)
    config = json.loads(control.recv(_TF_MAX_PACKET))
    jailed = bool(config.get("jailed")) and os.getpid() == 2 and os.getppid() == 1
    cpu = int(config.get("cpu") or 0)
    if jailed:
        # Not dumpable: a case, which runs as the same user, can neither
        # open this process's memory or descriptors through /proc nor
        # attach to it, so the next case starts from this server as it
        # was. Without that the server does not start (and the host runs
        # the cases the default way).
        _tf_set_dumpable(False)
    # The directories a case can write to, restored after every case: the
    # working directory and, in the jail, its own /dev (with /dev/shm).
    writable = [os.getcwd()] + (["/dev"] if jailed else [])
    snapshots = [(path, _tf_snapshot(path)) for path in writable]
    codes = {}
    _tf_share_code_pages()
    control.send(b'{"ready": true}')
    while True:
        request, fds = _tf_next_case(control)
        prepared = codes.get(request["run"])
        if prepared is None:
            prepared = codes[request["run"]] = _tf_prepare(request["text"], bool(request.get("split")),
                                                           bool(request.get("student_main")),
                                                           request.get("compiled"))
        _tf_note_case_modules()
        # Everything the server holds moves out of the collector's sight, so
        # a collection in the child never writes to the pages it shares with
        # the server.
        gc.freeze()
        pid = os.fork()
        if pid == 0:
            if jailed:
                # The case's own memory is its own, as in a fresh process.
                _tf_set_dumpable(True)
            _tf_enter_case(control, fds, bool(request.get("channels")), cpu)
            return prepared, request["argv"]
        for fd in fds:
            os.close(fd)
        try:
            os.setpgid(pid, pid)
        except OSError:
            pass  # the child has done it, or has already exited
        # The case's end first, so that tidying up is not counted in its
        # time; the host waits for the second answer before the next case.
        control.send(json.dumps(_tf_wait_case(control, pid, jailed)).encode())
        clean = all([_tf_restore(path, snapshot) for path, snapshot in snapshots])
        control.send(json.dumps({"clean": clean}).encode())


def _tf_note_case_modules():
    """Takes the names of sys.modules again when the server has imported a
    module since it last did."""
    global _tf_case_modules
    if len(_tf_case_modules) != len(sys.modules):
        _tf_case_modules = frozenset(sys.modules)


def _tf_c_library():
    """(ctypes, the C library); raises OSError when the interpreter was
    built without ctypes."""
    global _tf_libc
    if _tf_libc is None:
        before = set(sys.modules)
        try:
            import ctypes
        except ImportError:
            raise OSError("no ctypes module to call the C library with") from None
        finally:
            _tf_hide_modules(before)
        libc = ctypes.CDLL(None, use_errno=True)
        libc.mprotect.argtypes = (ctypes.c_void_p, ctypes.c_size_t, ctypes.c_int)
        _tf_libc = ctypes, libc
    return _tf_libc


def _tf_set_dumpable(dumpable):
    """prctl(PR_SET_DUMPABLE, dumpable); raises OSError when it fails (an
    interpreter built without ctypes cannot call it: no jailed server)."""
    ctypes, libc = _tf_c_library()
    if libc.prctl(4, int(dumpable), 0, 0, 0) != 0:  # PR_SET_DUMPABLE
        raise OSError(ctypes.get_errno(), "prctl")


def _tf_share_code_pages():
    """Lets every case's child inherit the server's page tables of the
    interpreter's and the libraries' code and read-only data. A fork copies
    the page table of a mapping only when the mapping holds private memory
    of its own; one read straight from a file is left out, and the child
    then takes a page fault for every stretch of code it runs, again in
    every case. Writing one byte of each such mapping back with the value
    it holds gives it that private memory (one page), its protection
    restored at once. Done before any case exists, so student code never
    runs beside a mapping that is writable and executable. A mapping the
    kernel will not make writable, or any failure, leaves things as they
    are: the cases only cost more."""
    try:
        ctypes, libc = _tf_c_library()
        with open("/proc/self/maps", "rb") as maps:
            lines = maps.read().splitlines()
    except OSError:
        return
    for line in lines:
        fields = line.split(None, 5)
        if len(fields) < 6 or not fields[5].startswith(b"/") or fields[5].endswith(b" (deleted)"):
            continue
        perms = fields[1]
        if perms[1:2] == b"w" or perms[3:4] != b"p" or perms[0:1] != b"r":
            continue
        try:
            # The first page must lie within the file: one past its end
            # cannot be read.
            if os.stat(fields[5]).st_size <= int(fields[2], 16):
                continue
        except OSError:
            continue
        start, end = (int(bound, 16) for bound in fields[0].split(b"-"))
        prot = 1 | (4 if perms[2:3] == b"x" else 0)  # PROT_READ, PROT_EXEC
        if libc.mprotect(start, end - start, prot | 2) != 0:  # PROT_WRITE
            continue
        byte = ctypes.c_ubyte.from_address(start)
        byte.value = byte.value
        if libc.mprotect(start, end - start, prot) != 0:
            # Never left writable: the host runs the cases the default way.
            os._exit(1)


def _tf_wait_case(control, pid, jailed):
    """Waits for the case's child to exit (killing it on the host's word),
    ends whatever it left running and reaps it; returns its status."""
    pidfd = os.pidfd_open(pid)
    poller = select.poll()
    poller.register(pidfd, select.POLLIN)
    poller.register(control, select.POLLIN)
    try:
        ended = False
        while not ended:
            for fd, _ in poller.poll():
                if fd == pidfd:
                    ended = True
                    continue
                packet = control.recv(_TF_MAX_PACKET)
                if not packet:  # the host is gone
                    _tf_kill_group(pid)
                    os._exit(0)
                _tf_kill_group(pid)
    finally:
        os.close(pidfd)
    # Exited but not reaped: its group id is still its own.
    _tf_kill_group(pid)
    if jailed:
        try:
            os.kill(-1, 9)  # everything else in this PID namespace
        except OSError:
            pass
    _, wait_status = os.waitpid(pid, 0)
    if os.WIFSIGNALED(wait_status):
        return {"signal": os.WTERMSIG(wait_status)}
    return {"code": os.waitstatus_to_exitcode(wait_status)}


def _tf_kill_group(pid):
    for target in (-pid, pid):
        try:
            os.kill(target, 9)
        except OSError:
            pass


def _tf_enter_case(control, fds, channels, cpu):
    """In the forked child: takes the case's descriptors, its own process
    group and CPU limit, and leaves no trace of the server's machinery."""
    try:
        os.setpgid(0, 0)
    except OSError:
        pass
    control.close()
    targets = len(fds)
    for target, fd in enumerate(fds):
        os.dup2(fd, target)
    os.closerange(targets, 1 << 16)
    if not channels:
        os.closerange(3, 5)
    if cpu > 0:
        resource.setrlimit(resource.RLIMIT_CPU, (cpu, cpu))


def _tf_prepare(text, split, student_main, compiled=None):
    """A program text made ready to run in a fresh __main__ module. With
    `split` (the host says so of its own harness texts only, which define
    functions and then call one), the definitions (every statement but the
    last) run here, once, and the child runs the last statement, compiled
    on its own; both keep the text's line numbers, so a traceback reads as
    from `python -c`. Any other text runs whole in the child. `compiled`:
    a file holding the text split and compiled already (HarnessPrograms).
    `student_main`: student code runs in the text's __main__ (a whole
    program), so the end of a case clears it too."""
    main = types.ModuleType("__main__")
    vars(main).update(_TF_MAIN_START)
    vars(main)["__annotations__"] = {}
    if not split:
        return main, compile(text, "<string>", "exec"), student_main
    definitions, call = _tf_load_split(compiled) if compiled else (None, None)
    if definitions is None:
        definitions, call = _tf_split_last_line(text)
    if definitions is None:
        tree = ast.parse(text, "<string>")
        last = tree.body.pop()
        definitions = compile(tree, "<string>", "exec")
        call = compile(ast.Module([last], []), "<string>", "exec")
    exec(definitions, vars(main))
    return main, call, student_main


def _tf_load_split(path):
    """The pair of code objects a split file holds (the interpreter's magic
    number, then the marshalled pair); (None, None) when it cannot be read
    or holds anything else."""
    pair = _tf_load_marshalled(path, len(_TF_MAGIC))
    if type(pair) is not tuple or len(pair) != 2 or not all(type(code) is types.CodeType for code in pair):
        return None, None
    return pair


def _tf_split_last_line(text):
    """(the code of every line but the last, the code of the last line)
    when the last line is a statement of its own at the top level (our
    harness texts end with one call), each compiled with the text's line
    numbers; (None, None) otherwise. Compiling the text as it is saves the
    syntax tree's Python objects that splitting it by statements costs."""
    head, _, last = text.rstrip().rpartition("\n")
    if not last or last[0].isspace() or last.endswith(("\\", ":")):
        return None, None
    try:
        definitions = compile(head + "\n", "<string>", "exec")
        call = compile("\n" * head.count("\n") + "\n" + last + "\n", "<string>", "exec")
    except SyntaxError:
        return None, None
    return definitions, call


def _tf_run_case(prepared, argv):
    """Runs a prepared harness text as the __main__ module and ends the
    process as the interpreter would after `python -c`."""
    main, code, student_main = prepared
    sys.modules["__main__"] = main
    sys.argv = list(argv)
    status = 0
    try:
        exec(code, vars(main))
    except SystemExit as stop:
        status = _tf_exit_status(stop)
    except BaseException as error:
        _tf_report_uncaught(error)
        status = 1
    # A harness's own __main__ holds only the server's definitions: clearing
    # it would write to every one of them for nothing.
    _tf_finish(status, main if student_main else None, _tf_case_modules)


def _tf_finish(status, main, modules_before):
    """The observable part of the interpreter's end: non-daemon threads are
    waited for, exit functions run, the streams are flushed, and the modules
    the case created (and `main`, unless None) are cleared, so objects they
    hold are finalized and may still print; then the process ends without
    tearing down the modules it inherited."""
    try:
        threading = sys.modules.get("threading")
        if threading is not None:
            threading._shutdown()
    except BaseException:
        pass
    try:
        atexit._run_exitfuncs()
    except BaseException:
        pass
    _tf_flush()
    try:
        # By name first: module names are immortal strings, so listing them
        # writes to none of the pages the child shares with the server.
        created = [sys.modules[name] for name in list(sys.modules) if name not in modules_before]
        for module in reversed(created):
            if isinstance(module, types.ModuleType):
                _tf_clear_module(module)
        if main is not None:
            _tf_clear_module(main)
        # What the case left in reference cycles is finalized. Everything
        # the server held is frozen; a full collection would also empty the
        # interpreter's free lists, writing to pages shared with the
        # server, so it runs only when the case's own objects have reached
        # the oldest generation.
        gc.collect(1)
        if gc.get_objects(2):
            gc.collect()
    except BaseException:
        pass
    _tf_flush()
    os._exit(status)


_tf_case = _tf_serve()
_tf_run_case(*_tf_case)
