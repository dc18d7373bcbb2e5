# The shared interpreter of one student: started once (inside the student's
# sandbox), it runs that student's cases one after another in this same
# process, each as a fresh `python -sP -B -c <text> <args>` would run it: a
# new __main__ module, sys.argv, its own standard streams and private
# channels, the random module reseeded, its own CPU limit (the soft limit
# raised to what was used plus the case's limit). After each case it ends
# the case as the interpreter ends (non-daemon threads waited for, exit
# functions run, the case's modules and __main__ cleared so finalizers run,
# streams flushed), puts back what the harnesses themselves change
# (builtins.__import__ and input, sys.path, sys.meta_path, the streams) and
# drops the modules loaded from the student's or the teacher's files. Then
# it checks whether anything else the case could leave for the next one
# differs from the state found before the first case (_tf_leaks): any
# difference and the host starts a new server for the next case.
#
# Control: descriptor 3 is a packet socket to the host; the server moves it
# above the descriptors a case uses. The first packet is the configuration
# {"jailed": bool, "cpu": seconds, "own": [paths], "preload": [modules]}:
# "own" are the files and folders whose modules belong to a case (the
# student's files, teacher modules), "preload" the modules earlier servers
# saw cases import, imported here before the first case so that importing
# them is no change. The server answers {"ready": true}. A first packet
# {"template": true} makes it a worker's template instead (_tf_template),
# which forks each student's server with its configuration. A case is a packet
# {"run": id, "argv": [...], "channels": bool}, with "text" the first time
# an id is used (and "compiled", when the host has the text compiled
# already: a bytecode file the server loads instead of compiling the
# text), carrying the descriptors that become 0, 1, 2 (and 3, 4 with
# channels) for the case. When the case has ended and its descriptors are
# closed, the server answers {"code": n}; then it checks and answers
# {"clean": bool, "added": [modules], "changed": [what]}. The host kills the
# whole server to stop a case (a deadline, an output bound); a case that
# ends the process (os._exit, a crash, the memory bound) ends the server.
#
# Nothing here is a security boundary: the case runs in this process and
# could reach the server's own state. What keeps students apart is the
# sandbox around the server, one per student; the check keeps one student's
# honest cases from seeing each other's traces.
import builtins
import sys
import types

# The server's own code keeps working whatever a case rebinds in builtins
# or in the modules the server uses: its functions look built-in names up in
# a copy of the builtins taken now, and its modules are copies of their
# namespaces taken now (the objects in them are the modules' own).
__builtins__ = dict(vars(builtins))
# The functions of the common part (server_common.py) were made before this
# copy: made again here, they look built-in names up in it too.
for _tf_name, _tf_function in list(globals().items()):
    if isinstance(_tf_function, types.FunctionType):
        globals()[_tf_name] = types.FunctionType(_tf_function.__code__, globals(), _tf_function.__name__,
                                                 _tf_function.__defaults__, _tf_function.__closure__)
del _tf_name, _tf_function


def _tf_private(module):
    return types.SimpleNamespace(**vars(module))


import atexit
import fcntl
import gc
import io
import itertools
import json
import marshal
import operator
import os
import random
import resource
import signal
import socket
import stat
import threading

import _signal

atexit, fcntl, gc, io, itertools, json, marshal, operator, os, random, resource, signal, _signal, socket, stat, \
    types = map(_tf_private, (atexit, fcntl, gc, io, itertools, json, marshal, operator, os, random, resource,
                              signal, _signal, socket, stat, types))

# The descriptor the control socket moves to: above the five a case uses,
# below the sandbox's bound on open files.
_TF_CONTROL_FD = 9
# What the harness texts import, loaded before the first case.
_TF_HARNESS_IMPORTS = ("__future__", "copy", "importlib.machinery", "importlib.util", "json", "linecache", "re",
                       "traceback", "types")
# Built-in names the harnesses set for each case.
_TF_HARNESS_BUILTINS = ("__import__", "input", "get_ipython", "checker")
# Limits a case may lower (the CPU limit is the server's to set).
_TF_LIMITS = [getattr(resource, name) for name in ("RLIMIT_FSIZE", "RLIMIT_NOFILE", "RLIMIT_NPROC", "RLIMIT_DATA",
                                                   "RLIMIT_STACK", "RLIMIT_AS", "RLIMIT_CORE")
              if hasattr(resource, name)]
_tf_missing = object()
# How many generations of processes a case left the server ends before it
# leaves the rest to the host (a fork bomb).
_TF_KILL_ROUNDS = 50
# Set by the audit hook when a case adds an audit hook (which nothing can
# remove).
_tf_audit_hooks_added = []


def _tf_audit(event, args):
    if event == "sys.addaudithook":
        _tf_audit_hooks_added.append(True)


def _tf_open_fds():
    """The open descriptors (the one listing them included, which takes the
    lowest free number: the same in every listing of the same table)."""
    try:
        return set(os.listdir("/proc/self/fd"))
    except OSError:
        pass
    bound = resource.getrlimit(resource.RLIMIT_NOFILE)[0]
    if bound == resource.RLIM_INFINITY or bound > 1024:
        bound = 1024
    found = set()
    for fd in range(bound):
        try:
            os.fstat(fd)
        except OSError:
            continue
        found.add(fd)
    return found


def _tf_thread_count():
    try:
        return len(os.listdir("/proc/self/task"))
    except OSError:
        return threading.active_count()


# The signal numbers whose handlers are compared (through the C module:
# the signal module's wrappers turn every number into an enum member).
_TF_SIGNALS = tuple(sorted(_signal.valid_signals()))


def _tf_signal_state():
    handlers = tuple(map(_signal.getsignal, _TF_SIGNALS))
    timers = tuple(_signal.getitimer(which) for which in (_signal.ITIMER_REAL, _signal.ITIMER_VIRTUAL,
                                                            _signal.ITIMER_PROF))
    return handlers, timers, frozenset(_signal.pthread_sigmask(_signal.SIG_BLOCK, []))


def _tf_environment():
    """The environment as os.environ holds it (its encoded entries, copied
    without decoding each)."""
    data = getattr(os.environ, "_data", None)
    return dict(data) if type(data) is dict else dict(os.environ)


def _tf_settings():
    """The interpreter's and the process's settings a case could change,
    as one comparable tuple of named values."""
    monitoring = getattr(sys, "monitoring", None)
    tools = tuple(monitoring.get_tool(i) for i in range(6)) if monitoring is not None else ()
    umask = os.umask(0o022)
    os.umask(umask)
    settings = {
        "recursion limit": sys.getrecursionlimit(),
        "trace function": sys.gettrace(),
        "profile function": sys.getprofile(),
        "monitoring tools": tools,
        "integer digits": sys.get_int_max_str_digits(),
        "switch interval": sys.getswitchinterval(),
        "dlopen flags": sys.getdlopenflags(),
        "working directory": os.getcwd(),
        "umask": umask,
        "environment": _tf_environment(),
        "limits": tuple(resource.getrlimit(limit) for limit in _TF_LIMITS),
        "hard CPU limit": resource.getrlimit(resource.RLIMIT_CPU)[1],
        "garbage collector": (gc.isenabled(), gc.get_threshold()),
        "signals": _tf_signal_state(),
        "exit functions": atexit._ncallbacks(),
    }
    warnings = sys.modules.get("warnings")
    if warnings is not None:
        settings["warning filters"] = list(warnings.filters)
    decimal = sys.modules.get("decimal")
    if decimal is not None:
        settings["decimal context"] = (repr(decimal.getcontext()), repr(decimal.DefaultContext))
    locale = sys.modules.get("_locale")
    if locale is not None:
        settings["locale"] = locale.setlocale(locale.LC_ALL)
    faulthandler = sys.modules.get("faulthandler")
    if faulthandler is not None:
        settings["fault handler"] = faulthandler.is_enabled()
    return settings


def _tf_same(a, b):
    """Whether two values of _tf_settings are the same: identical objects,
    or containers holding identical objects (no __eq__ of a case's object is
    trusted)."""
    if a is b:
        return True
    if type(a) is not type(b):
        return False
    if type(a) in (list, tuple):
        return len(a) == len(b) and all(map(_tf_same, a, b))
    if type(a) is dict:
        return len(a) == len(b) and all(k in b and _tf_same(v, b[k]) for k, v in a.items())
    if type(a) in (int, float, str, bytes, bool, frozenset):
        return a == b
    return False


class _TfState:
    """What the server looked like before the first case: every module and
    its namespace, the harness-touched names, the settings, the open
    descriptors, the writable directories."""

    def __init__(self, writable):
        self.modules = dict(sys.modules)
        self.namespaces = {name: (list(vars(module)), list(vars(module).values()))
                           for name, module in self.modules.items() if isinstance(module, types.ModuleType)}
        # The same, flat, for the quick comparison after every case: the
        # modules by name, their namespaces, how many names each holds,
        # and every name and value one after another.
        self.module_names = tuple(self.modules)
        self.module_objects = tuple(self.modules.values())
        self.module_dicts = tuple(vars(self.modules[name]) for name in self.namespaces)
        self.namespace_sizes = list(map(len, self.module_dicts))
        self.all_names = list(itertools.chain.from_iterable(self.module_dicts))
        self.all_values = list(itertools.chain.from_iterable(map(dict.values, self.module_dicts)))
        self.builtins = {name: vars(builtins).get(name, _tf_missing) for name in _TF_HARNESS_BUILTINS}
        self.path = list(sys.path)
        self.meta_path = list(sys.meta_path)
        self.path_hooks = list(sys.path_hooks)
        self.importer_cache = set(sys.path_importer_cache)
        linecache = sys.modules.get("linecache")
        self.line_cache = set(linecache.cache) if linecache is not None else set()
        self.argv = sys.argv
        self.streams = (sys.stdin, sys.stdout, sys.stderr, sys.__stdin__, sys.__stdout__, sys.__stderr__)
        self.settings = _tf_settings()
        self.fds = _tf_open_fds()
        # A case that changed one leaves its server to be replaced, not
        # tidied: the next server then finds the directory as a fresh child
        # of the default way would (a jailed server's is its jail's own,
        # gone with it).
        self.directories = [(path, _tf_snapshot(path)) for path in writable]


def _tf_put_back(state):
    """Puts back what the harnesses change for every case, whoever changed
    it last: none of it is a trace of the case."""
    for name, value in state.builtins.items():
        if value is _tf_missing:
            vars(builtins).pop(name, None)
        else:
            setattr(builtins, name, value)
    sys.path[:] = state.path
    sys.meta_path[:] = state.meta_path
    sys.path_hooks[:] = state.path_hooks
    for key in set(sys.path_importer_cache) - state.importer_cache:
        del sys.path_importer_cache[key]
    linecache = sys.modules.get("linecache")
    if linecache is not None:
        for key in set(linecache.cache) - state.line_cache:
            del linecache.cache[key]
    sys.argv = state.argv
    (sys.stdin, sys.stdout, sys.stderr, sys.__stdin__, sys.__stdout__, sys.__stderr__) = state.streams
    sys.modules["__main__"] = state.modules["__main__"]


def _tf_modules_unchanged(state):
    """Whether every module is the one found before the first case, with the
    same names bound to the same objects (compared by identity, so no
    object of a case's is asked whether it equals another), in a few passes
    the interpreter makes without a Python-level loop."""
    modules = sys.modules
    if not all(map(operator.is_, map(modules.get, state.module_names), state.module_objects)):
        return False
    dicts = state.module_dicts
    return (list(map(len, dicts)) == state.namespace_sizes and
            all(map(operator.is_, itertools.chain.from_iterable(dicts), state.all_names)) and
            all(map(operator.is_, itertools.chain.from_iterable(map(dict.values, dicts)), state.all_values)))


def _tf_changed_modules(state):
    """The modules removed, replaced or changed since before the first case,
    as short names."""
    changed = []
    for name, module in state.modules.items():
        if sys.modules.get(name, _tf_missing) is not module:
            changed.append("module " + name + " removed or replaced")
            continue
        saved = state.namespaces.get(name)
        if saved is None:
            continue
        namespace = vars(module)
        keys, values = saved
        if len(namespace) != len(keys) or not all(map(operator.is_, namespace, keys)) or \
                not all(map(operator.is_, namespace.values(), values)):
            changed.append("module " + name)
    return changed


def _tf_leaks(state, added):
    """What the case left that the next case could see, as short names;
    empty when the server is as it was before the first case. `added`: the
    modules the case imported from outside the student's and teacher's
    files (a fresh interpreter would not have them)."""
    changed = []
    if added:
        changed.append("modules imported: " + ", ".join(added))
    if not _tf_modules_unchanged(state):
        changed += _tf_changed_modules(state) or ["modules"]
    now = _tf_settings()
    for key, value in state.settings.items():
        if not _tf_same(value, now.get(key, _tf_missing)):
            changed.append(key)
    if _tf_audit_hooks_added:
        changed.append("audit hooks")
    if _tf_thread_count() != 1:
        changed.append("threads")
    if _tf_open_fds() != state.fds:
        changed.append("open files")
    for path, snapshot in state.directories:
        try:
            same = _tf_snapshot(path) == snapshot
        except OSError:
            same = False
        if not same:
            changed.append("files in " + path)
    return changed


def _tf_become_subreaper():
    """Makes the server the reaper of every process its cases leave
    (PR_SET_CHILD_SUBREAPER), so that a process that left the case's process
    group (a daemon) is still found and ended after the case. False when it
    cannot (no ctypes, another system)."""
    try:
        import ctypes
        return ctypes.CDLL(None, use_errno=True).prctl(36, 1, 0, 0, 0) == 0  # PR_SET_CHILD_SUBREAPER
    except (ImportError, OSError, AttributeError):
        return False


def _tf_children():
    """The server's child processes, or None when /proc cannot tell."""
    pids = set()
    try:
        for task in os.listdir("/proc/self/task"):
            with open(f"/proc/self/task/{task}/children") as listing:
                pids.update(int(pid) for pid in listing.read().split())
    except OSError:
        return None
    return pids


def _tf_end_processes(jailed, subreaper):
    """Ends every process the case left; True when there was one (or one
    may be left: the host then ends the server with its process group)."""
    left = False
    if not jailed and subreaper:
        # Each round ends the server's children; their own children then
        # become the server's, for the next round.
        for _ in range(_TF_KILL_ROUNDS):
            children = _tf_children()
            if not children:
                break
            left = True
            for pid in children:
                try:
                    os.kill(pid, signal.SIGKILL)
                except OSError:
                    pass
            for pid in children:
                try:
                    os.waitpid(pid, 0)
                except OSError:
                    pass
        else:
            return True
    if jailed:
        # Everything else in the jail's PID namespace (its init excepted).
        try:
            os.kill(-1, signal.SIGKILL)
            left = True
        except OSError:
            pass
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG if not jailed else 0)
        except ChildProcessError:
            return left
        if pid == 0:
            # A child still running outside the jail: the host ends the
            # whole server with its process group.
            return True
        left = True


def _tf_std_stream(fd, mode, model):
    """A standard stream on `fd` as the interpreter makes one at its start,
    with the encoding, error handler and buffering of `model`."""
    raw = io.FileIO(fd, mode, closefd=False)
    raw.name = model.name
    size = io.DEFAULT_BUFFER_SIZE
    try:
        if os.fstat(fd).st_blksize > 1:
            size = os.fstat(fd).st_blksize
    except OSError:
        pass
    buffered = io.BufferedReader(raw, size) if mode == "rb" else io.BufferedWriter(raw, size)
    return io.TextIOWrapper(buffered, encoding=model.encoding, errors=model.errors, newline="\n",
                            line_buffering=model.line_buffering, write_through=model.write_through)


# The run's compiled harnesses a template loaded before forking, by path:
# its student servers share them instead of each reading its own.
_tf_loaded_codes = {}


def _tf_load_compiled(path):
    """The code object a bytecode file of the host's holds (the
    interpreter's magic number, a header, the marshalled code), or None when
    there is none or it cannot be read."""
    if not isinstance(path, str):
        return None
    if path in _tf_loaded_codes:
        return _tf_loaded_codes[path]
    # A bytecode file's header: the magic number and twelve more bytes.
    code = _tf_load_marshalled(path, 16)
    return code if isinstance(code, types.CodeType) else None


def _tf_owned(module, own):
    """Whether a module the case imported is the student's or the teacher's
    (loaded from one of the `own` files or folders)."""
    if module is None:
        return True
    path = getattr(module, "__file__", None)
    if not isinstance(path, str):
        spec = getattr(module, "__spec__", None)
        path = getattr(spec, "origin", None)
    if not isinstance(path, str):
        return False
    return any(path == place or path.startswith(place.rstrip("/") + "/") for place in own)


class _TfServer:
    def __init__(self, control, config):
        self.control = control
        self.jailed = bool(config.get("jailed")) and os.getpid() == 2 and os.getppid() == 1
        self.cpu = int(config.get("cpu") or 0)
        self.own = [place for place in config.get("own") or [] if isinstance(place, str)]
        self.codes = {}
        # The harnesses' student files compiled by earlier cases (see
        # harness_common.py), handed to each case's __main__.
        self.compiled_files = {}
        self.state = None
        self.pid = os.getpid()
        self.subreaper = False

    def prepare(self, preload):
        if not self.jailed:
            self.subreaper = _tf_become_subreaper()
        _tf_import_all(preload)
        # The harnesses' own modules are found by the host's paths; none is
        # loaded yet.
        for name in ("student_mod", "teacher_mod"):
            sys.modules.pop(name, None)
        writable = [os.getcwd()] + (["/dev"] if self.jailed else [])
        self.state = _TfState(writable)
        # Everything the server holds is old: a case's collections walk only
        # what the case made.
        gc.collect()
        gc.freeze()

    def serve(self):
        while True:
            request, fds = _tf_next_case(self.control)
            code = self.codes.get(request["run"])
            if code is None:
                code = _tf_load_compiled(request.get("compiled"))
                if code is None:
                    code = compile(request["text"], "<string>", "exec")
                self.codes[request["run"]] = code
            status, ended_cleanly, owned, added = self.run_case(code, request, fds)
            if os.getpid() != self.pid:
                # A process the case forked, at the end of the case's code:
                # it ends as a forked fresh interpreter would.
                os._exit(status["code"])
            for name in owned:
                sys.modules.pop(name, None)
            _tf_put_back(self.state)
            # The case's end first, so that checking is not counted in its
            # time; the host waits for the second answer before the next case.
            self.control.send(json.dumps(status).encode())
            changed = _tf_leaks(self.state, added)
            if _tf_end_processes(self.jailed, self.subreaper):
                changed.append("processes")
            if not ended_cleanly:
                changed.append("ended early")
            self.control.send(json.dumps({"clean": not changed, "added": added, "changed": changed}).encode())

    def run_case(self, code, request, fds):
        """Runs one case; returns its exit status answer, whether it ran to
        its end (no exit, no uncaught exception), and the names of the
        modules it loaded from its own files and from elsewhere."""
        channels = bool(request.get("channels"))
        # Above every target first, so that no descriptor is overwritten
        # before it has been moved.
        sources = []
        for fd in fds:
            sources.append(fcntl.fcntl(fd, fcntl.F_DUPFD_CLOEXEC, 10))
            os.close(fd)
        for target, fd in enumerate(sources):
            os.dup2(fd, target)
            os.close(fd)
        models = self.state.streams
        sys.stdin = sys.__stdin__ = _tf_std_stream(0, "rb", models[3])
        sys.stdout = sys.__stdout__ = _tf_std_stream(1, "wb", models[4])
        sys.stderr = sys.__stderr__ = _tf_std_stream(2, "wb", models[5])
        main = types.ModuleType("__main__")
        vars(main).update(_TF_MAIN_START)
        vars(main)["__annotations__"] = {}
        vars(main)["_tf_compiled_files"] = self.compiled_files
        sys.modules["__main__"] = main
        sys.argv = list(request["argv"])
        modules_before = set(sys.modules)
        threads_before = set(threading.enumerate())
        # As a fresh interpreter's: seeded from the system's randomness.
        random.seed()
        if self.cpu > 0:
            usage = resource.getrusage(resource.RUSAGE_SELF)
            used = int(usage.ru_utime + usage.ru_stime) + 1
            resource.setrlimit(resource.RLIMIT_CPU, (used + self.cpu, resource.RLIM_INFINITY))
        status = 0
        ended_cleanly = True
        try:
            exec(code, vars(main))
        except SystemExit as stop:
            status = _tf_exit_status(stop)
            ended_cleanly = False
        except BaseException as error:
            _tf_report_uncaught(error)
            error = None
            status = 1
            ended_cleanly = False
        owned, added = self.finish(main, modules_before, threads_before)
        if self.cpu > 0:
            resource.setrlimit(resource.RLIMIT_CPU, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
        # The case's descriptors are closed, so the host sees the end of its
        # output; the standard ones read and write nothing until the next.
        null = os.open(os.devnull, os.O_RDWR)
        for target in (0, 1, 2):
            os.dup2(null, target)
        os.close(null)
        if channels:
            for fd in (3, 4):
                try:
                    os.close(fd)
                except OSError:
                    pass
        return {"code": status}, ended_cleanly, owned, added

    def finish(self, main, modules_before, threads_before):
        """The observable part of the interpreter's end: non-daemon threads
        are waited for, exit functions run, the streams are flushed, and the
        modules the case loaded from the student's or teacher's files and
        its __main__ are cleared, so objects they hold are finalized and may
        still print. Returns the names of the modules the case loaded from
        its own files and from elsewhere."""
        for thread in threading.enumerate():
            if thread not in threads_before and not thread.daemon:
                try:
                    thread.join()
                except BaseException:
                    pass
        try:
            if atexit._ncallbacks() != self.state.settings["exit functions"]:
                atexit._run_exitfuncs()
        except BaseException:
            pass
        _tf_flush()
        owned = []
        added = []
        try:
            for name in [name for name in list(sys.modules) if name not in modules_before]:
                module = sys.modules[name]
                if name in ("student_mod", "teacher_mod") or _tf_owned(module, self.own):
                    owned.append(name)
                else:
                    added.append(name)
            for name in reversed(owned):
                module = sys.modules.get(name)
                if isinstance(module, types.ModuleType):
                    _tf_clear_module(module)
            _tf_clear_module(main)
            gc.collect()
        except BaseException:
            pass
        _tf_flush()
        return owned, added


def _tf_import_all(preload):
    """Imports what the harness texts import and the modules `preload`
    names (one that fails to import is left out)."""
    for name in _TF_HARNESS_IMPORTS + tuple(preload):
        if isinstance(name, str) and name not in sys.modules:
            try:
                __import__(name)
            except BaseException:
                pass


def _tf_reap_servers():
    """Reaps the student servers that have ended (the host has killed them
    before it asks for the next one)."""
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return
        if pid == 0:
            return


def _tf_immortalize(ctypes):
    """Makes every object the template holds immortal, as the interpreter's
    own static objects are: their reference counts are never written again,
    so a forked student's server, which reads and counts references to them
    in every check, shares their pages with the template instead of copying
    each on its first touch. Only for CPython 3.12 (whose immortal count, on
    a 64-bit machine, is the low 32 bits all set); the objects are the
    template's, never a student's, and live as long as the process anyway."""
    if sys.implementation.name != "cpython" or sys.version_info[:2] != (3, 12) or sys.maxsize < 2 ** 63 - 1:
        return
    gc.collect()
    tracked = gc.get_objects()
    seen = set()
    for item in itertools.chain(tracked, itertools.chain.from_iterable(map(gc.get_referents, tracked))):
        address = id(item)
        if address in seen:
            continue
        seen.add(address)
        count = ctypes.c_ssize_t.from_address(address)
        if count.value < 0xFFFFFFFF:
            count.value = 0xFFFFFFFF


def _tf_template(control, config):
    """The template of a worker's students, without the namespace sandbox:
    it imports what every student's server imports once, then forks each
    student's server on the host's request {"fork": {"cwd": folder,
    "config": {...}}}, which carries the new server's end of its own control
    socket; it answers {"pid": n} (0 when the request was no such request).
    Returns only in the forked child: that socket and the student's config.
    The template imports nothing a student's cases asked for (the child
    does, from its config's "preload"), so what a student's server holds
    never depends on which students the worker served before. The child
    leads a session of its own (the host ends it with its process group),
    dies with the template and works in the student's folder; its limits
    and environment are the template's, which the host started with the
    student servers' own."""
    _tf_import_all(config.get("preload") or [])
    # Started from the run's compiled files, the template finds the
    # harnesses compiled beside its own.
    folder = os.path.dirname(sys.argv[0]) if sys.argv and sys.argv[0].endswith(".pyc") else ""
    if folder:
        try:
            names = os.listdir(folder)
        except OSError:
            names = []
        for name in names:
            if name.endswith(".pyc"):
                path = os.path.join(folder, name)
                code = _tf_load_compiled(path)
                if code is not None:
                    _tf_loaded_codes[path] = code
    # Imported once here: each student's server calls the C library through
    # it (to reap what its cases leave) and the forked child asks for its
    # parent's death signal.
    try:
        import ctypes
        libc = ctypes.CDLL(None, use_errno=True)
    except (ImportError, OSError):
        libc = None
    if libc is not None:
        _tf_immortalize(ctypes)
    template = os.getpid()
    control.send(b'{"ready": true}')
    while True:
        packet, fds = _tf_next_packet(control, 1)
        _tf_reap_servers()
        try:
            request = json.loads(packet)
            student = request["fork"]
            cwd = student["cwd"]
            student_config = student["config"]
            ok = len(fds) == 1 and isinstance(cwd, str) and isinstance(student_config, dict)
        except (ValueError, KeyError, TypeError):
            ok = False
        if not ok:
            for fd in fds:
                os.close(fd)
            control.send(b'{"pid": 0}')
            continue
        # What the template holds is old: the student's collections never
        # walk it, nor write to the pages it shares with the template.
        gc.collect()
        gc.freeze()
        pid = os.fork()
        if pid == 0:
            try:
                os.setsid()
                if libc is not None:
                    libc.prctl(1, 9, 0, 0, 0)  # PR_SET_PDEATHSIG, SIGKILL
                if os.getppid() != template:
                    os._exit(1)
                control.close()
                own = socket.socket(fileno=os.dup2(fds[0], _TF_CONTROL_FD, inheritable=False))
                os.close(fds[0])
                os.chdir(cwd)
            except BaseException:
                os._exit(1)
            return own, student_config
        os.close(fds[0])
        control.send(json.dumps({"pid": pid}).encode())


def _tf_main():
    control = socket.socket(fileno=os.dup2(3, _TF_CONTROL_FD, inheritable=False))
    os.close(3)
    null = os.open(os.devnull, os.O_RDWR)
    for target in (0, 1, 2):
        os.dup2(null, target)
    os.close(null)
    config = json.loads(control.recv(_TF_MAX_PACKET))
    if config.get("template"):
        control, config = _tf_template(control, config)
    server = _TfServer(control, config)
    sys.addaudithook(_tf_audit)
    server.prepare(config.get("preload") or [])
    control.send(b'{"ready": true}')
    server.serve()


_tf_main()
