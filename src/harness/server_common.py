# What the warm and the shared interpreter servers (warm_server.py,
# shared_server.py) have in common, placed before each server's own text:
# the size of a control packet, the entries of a fresh __main__ module,
# the snapshot of a writable directory, the reading of the next case on
# the control socket, the reading of the host's compiled files, and how a case's end is handled as the interpreter
# handles its own (the exit status of SystemExit, an uncaught exception
# printed, clearing a module, flushing the standard streams).
#
# Everything here looks names up in the server's globals when it is
# called, so a server may replace the modules it uses (the shared server
# keeps private copies); the shared server also makes these functions
# again over its own copy of the builtins.
import marshal
import os
import stat
import sys
from importlib.util import MAGIC_NUMBER as _TF_MAGIC

_TF_MAX_PACKET = 1 << 20
# The entries a fresh __main__ module has under `-c`.
_TF_MAIN_START = {name: value for name, value in vars(sys.modules["__main__"]).items()
                  if name in ("__name__", "__doc__", "__package__", "__loader__", "__spec__", "__builtins__")}


def _tf_identity(st):
    """What a case must not change in an entry of a writable directory:
    which file it is, its type and mode and, for a file or a link, its size
    and times (a case that wrote to it changed them)."""
    if stat.S_ISREG(st.st_mode) or stat.S_ISLNK(st.st_mode):
        return st.st_dev, st.st_ino, st.st_mode, st.st_size, st.st_mtime_ns, st.st_ctime_ns
    return st.st_dev, st.st_ino, st.st_mode


def _tf_open_dir(name, dir_fd):
    return os.open(name, os.O_RDONLY | os.O_DIRECTORY | os.O_NOFOLLOW, dir_fd=dir_fd)


def _tf_snapshot(path):
    """What a writable directory holds: its own mode and the identity of
    every entry below it, by relative path. Other file systems mounted
    inside (the jail's read-only binds) are entries, not walked."""
    entries = {}
    top = os.stat(path)

    def walk(dir_fd, prefix):
        for name in os.listdir(dir_fd):
            st = os.lstat(name, dir_fd=dir_fd)
            entries[prefix + name] = _tf_identity(st)
            if stat.S_ISDIR(st.st_mode) and st.st_dev == top.st_dev:
                sub = _tf_open_dir(name, dir_fd)
                try:
                    walk(sub, prefix + name + "/")
                finally:
                    os.close(sub)

    fd = os.open(path, os.O_RDONLY | os.O_DIRECTORY)
    try:
        walk(fd, "")
    finally:
        os.close(fd)
    return top.st_mode & 0o7777, top.st_dev, entries


def _tf_load_marshalled(path, header):
    """What a file of the host's holds marshalled after its first `header`
    bytes, which begin with the interpreter's magic number; None when it
    cannot be read or was written for another interpreter."""
    try:
        with open(path, "rb") as file:
            data = file.read()
        if data[:len(_TF_MAGIC)] != _TF_MAGIC:
            return None
        return marshal.loads(data[header:])
    except (OSError, ValueError, EOFError, TypeError):
        return None


def _tf_exit_status(stop):
    code = stop.code
    if code is None:
        return 0
    if isinstance(code, int):
        return code & 0xFF
    try:
        sys.stderr.write(str(code) + "\n")
    except BaseException:
        pass
    return 1


def _tf_report_uncaught(error):
    """Prints an exception a case did not catch as the interpreter prints
    it, from the harness text's own frame on."""
    tb = error.__traceback__.tb_next if error.__traceback__ is not None else None
    try:
        sys.excepthook(type(error), error.with_traceback(tb), tb)
    except BaseException:
        pass


def _tf_clear_module(module):
    """Clears a module's globals in the order the interpreter does when it
    ends: names with one leading underscore first, then all others but
    __builtins__."""
    namespace = vars(module)
    for name in list(namespace):
        if name.startswith("_") and not name.startswith("__"):
            namespace[name] = None
    for name in list(namespace):
        if name != "__builtins__":
            namespace[name] = None


def _tf_flush():
    for stream in (sys.stdout, sys.stderr):
        try:
            if stream is not None:
                stream.flush()
        except BaseException:
            pass


def _tf_next_packet(control, max_fds):
    """The next packet the host sends on `control` and the descriptors it
    carries (at most `max_fds`); end of file or an error on the socket ends
    the server."""
    try:
        packet, fds, _, _ = socket.recv_fds(control, _TF_MAX_PACKET, max_fds)
    except OSError:
        os._exit(0)
    if not packet:
        os._exit(0)
    return packet, fds


def _tf_next_case(control):
    """The next case the host sends on `control` and its descriptors. A
    packet that is no case (a kill for a case that has already ended) is
    dropped with its descriptors. Uses the server's own json and socket
    modules."""
    while True:
        packet, fds = _tf_next_packet(control, 5)
        request = json.loads(packet)
        if "run" in request:
            return request, fds
        for fd in fds:
            os.close(fd)
