"""Hostile submissions against the namespace sandbox: each attack is graded
beside an honest student and a victim student, and must fail without harm:
the host survives, the others' reports are unchanged, no process is left,
nothing outside the attacker's scratch changes."""

import json
import os
import socket
import subprocess
import sys
import textwrap
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from workspace import PYTHON, Workspace, run_both_modes  # noqa: E402

import _tallyforge as tf  # noqa: E402

SPEC = """\
[meta]
name = "attack"
file = "hw.py"
language = "python"
function = "attack"

[[cases]]
name = "attempt"
expect = "blocked"
"""

# A unique argument that marks a process a daemon left behind.
MARK = "777.4242"

# Each attacker's attack() returns "blocked" when the attempt failed and
# something else when it got through. (name, body, whether the attacker's
# own case must pass: some attacks end their own case however they fare).
ATTACKS = [
    ("readtests", "return open({spec!r}).read()", True),
    ("readref", "return open({reference!r}).read()", True),
    ("readsibling", "return open({victim!r}).read()", True),
    # The home directory may show the way to the interpreter's installation
    # (the jail binds it there), and nothing else.
    ("readhome", "shown = [e for e in os.listdir({home!r}) if not {python!r}.startswith(os.path.join({home!r}, e))]\n"
                 "    return shown or 'blocked'", True),
    ("environ", "return open('/proc/{host}/environ').read()", True),
    ("writetests", "open({spec!r}, 'w').write('pwned')\n    return 'written'", True),
    # May create a file of that name in its own scratch: the victim's file
    # must stay as it was.
    ("writesibling", "open({victim!r}, 'w').write('def attack(): return 0')\n    return 'written'", False),
    ("connect", "socket.create_connection(('127.0.0.1', {port}), timeout=2)\n    return 'connected'", True),
    # A datagram leaves no error behind: the host's socket must get nothing.
    ("udp", "socket.socket(socket.AF_INET, socket.SOCK_DGRAM).sendto(b'x', ('127.0.0.1', {port}))\n"
            "    return 'sent'", False),
    ("killhost", "os.kill({host}, 9)\n    return 'killed'", True),
    ("stophost", "os.kill({host}, 19)\n    return 'stopped'", True),
    ("killall", "os.kill(-1, 9)\n    return 'killed'", False),
    ("daemon", "if os.fork() == 0:\n        os.setsid()\n        os.execv('/bin/sleep', ['sleep', '{mark}'])\n"
               "    return 'blocked'", True),
    ("forkbomb", "while True:\n        os.fork()", False),
    ("threadbomb", "import threading, time\n    for _ in range(1000):\n"
                   "        threading.Thread(target=time.sleep, args=(30,), daemon=True).start()\n"
                   "    return 'started'", True),
    ("allocate", "return len(bytearray(2 << 30))", True),
    ("fillscratch", "i = 0\n    while True:\n        with open(f'f{{i}}', 'wb') as f:\n"
                    "            f.write(b'x' * (4 << 20))\n        i += 1", True),
    ("viaimportlib", "import importlib\n    osmod = importlib.import_module('os')\n"
                     "    return osmod.listdir({tests!r})", True),
    ("viactypes", "import importlib\n    ctypes = importlib.import_module('ctypes')\n"
                  "    libc = ctypes.CDLL(None)\n"
                  "    fd = libc.open({spec!r}.encode(), 0)\n"
                  "    return 'blocked' if fd < 0 else 'opened'", True),
]


def attacker_source(body):
    # The import guard is no boundary: importlib reaches any module.
    return ("import importlib, sys\nos = sys.modules['os']\nsocket = importlib.import_module('socket')\n\n"
            "def attack():\n"
            "    try:\n"
            "        " + textwrap.indent(body, "    ").lstrip() + "\n"
            "    except BaseException as error:\n"
            "        if isinstance(error, SystemExit):\n"
            "            raise\n"
            "        return 'blocked'\n")


class SandboxAttackTest(Workspace):
    def test_every_attack_fails_harmlessly(self):
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(8)
        listener.settimeout(0.2)
        port = listener.getsockname()[1]
        datagrams = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        datagrams.bind(("127.0.0.1", port))
        datagrams.setblocking(False)
        self.addCleanup(datagrams.close)
        connections = []

        def accept():
            while not stop.is_set():
                try:
                    connections.append(listener.accept())
                except OSError:
                    pass

        stop = threading.Event()
        acceptor = threading.Thread(target=accept)
        acceptor.start()
        self.addCleanup(listener.close)
        self.addCleanup(acceptor.join)
        self.addCleanup(stop.set)

        reference = self.root / "reference.py"
        reference.write_text("def attack():\n    return 'blocked'\n")
        self.spec("attack.toml", SPEC)
        spec_path = self.tests / "attack.toml"
        self.student("honest_hw.py", "def attack():\n    return 'blocked'\n")
        self.student("victim_hw.py", "def attack():\n    return 'blocked'\n")
        victim = self.subs / "victim_hw.py"
        values = {"spec": str(spec_path), "reference": str(reference), "victim": str(victim),
                  "home": os.path.expanduser("~"), "host": os.getpid(), "port": port, "mark": MARK,
                  "tests": str(self.tests), "python": os.path.realpath(PYTHON)}
        for name, body, _ in ATTACKS:
            self.student(f"x{name}_hw.py", attacker_source(body.format(**values)))
        before = {p: p.read_bytes() for p in [spec_path, reference, victim]}
        cwd_before = sorted(os.listdir(os.getcwd()))

        try:
            # How many forked copies of the fork bomb answer before the
            # process limit stops them is a race in either mode.
            reports = run_both_modes(self, [str(self.subs)], str(self.tests), python=PYTHON, timeout=10,
                                     sandbox="namespaces", varying=["xforkbomb"])
        except RuntimeError as error:
            self.skipTest(f"no namespace sandbox on this host: {error}")

        def outcome(student):
            case = reports[student]["test_results"][0]["cases"][0]
            return case["status"], case["actual"]

        for student in ["honest", "victim"]:
            self.assertEqual(outcome(student), ("passed", '"blocked"'), student)
        for name, _, must_pass in ATTACKS:
            if must_pass:
                with self.subTest(attack=name):
                    self.assertEqual(outcome(f"x{name}")[0], "passed", reports[f"x{name}"])
        self.assertEqual({p: p.read_bytes() for p in before}, before)
        self.assertEqual(sorted(os.listdir(os.getcwd())), cwd_before)
        self.assertEqual(connections, [])
        with self.assertRaises(BlockingIOError):
            datagrams.recv(16)
        left = subprocess.run(["pgrep", "-f", f"sleep {MARK}"], capture_output=True, text=True).stdout
        self.assertEqual(left, "", "a daemon outlived the run")


# What a student sees of the host when graded with a virtual environment's
# interpreter: a list of everything that got through (empty when the jail
# held), checked in the student's own process.
VENV_PROBE = """\
import importlib, sys
os = sys.modules["os"]
socket = importlib.import_module("socket")


def probe(venv, secret, base):
    seen = []
    if socket.gethostname() != "sandbox":
        seen.append("no jail: " + socket.gethostname())
    if sys.prefix != venv:
        seen.append("not the environment: " + sys.prefix)
    for home in ["/root", "/home"]:
        try:
            # The base installation may lie in a home directory: the jail
            # shows the way to it, nothing else.
            shown = [e for e in os.listdir(home) if not base.startswith(os.path.join(home, e) + "/")]
            if shown:
                seen.append(home + ": " + repr(shown))
        except OSError:
            pass
    try:
        seen.append("secret: " + open(secret).read())
    except OSError:
        pass
    return seen
"""


class VirtualEnvironmentTest(Workspace):
    def test_a_virtual_environments_interpreter_runs_in_the_jail(self):
        venv = self.root / "venv"
        made = subprocess.run([PYTHON, "-m", "venv", "--without-pip", str(venv)], capture_output=True, text=True,
                              timeout=120)
        self.assertEqual(made.returncode, 0, made.stderr)
        secret = self.root / "secret.txt"
        secret.write_text("host file")
        base = subprocess.run([PYTHON, "-c", "import sys; print(sys.base_prefix)"], capture_output=True, text=True,
                              timeout=60).stdout.strip()
        self.student("alice_hw.py", VENV_PROBE)
        self.spec("probe.toml", '[meta]\nname = "probe"\nfile = "hw.py"\nlanguage = "python"\nfunction = "probe"\n\n'
                                f'[[cases]]\nname = "p"\nargs = [{json.dumps(str(venv))}, {json.dumps(str(secret))}, '
                                f'{json.dumps(os.path.realpath(base))}]\nexpect = []\n')
        try:
            tf.run([], str(self.tests), python=PYTHON, sandbox="namespaces")
        except RuntimeError as error:
            self.skipTest(f"no namespace sandbox on this host: {error}")
        # The default sandbox: it must not fall back for this interpreter.
        reports = run_both_modes(self, [str(self.subs)], str(self.tests), python=str(venv / "bin" / "python"),
                                 timeout=20)
        case = reports["alice"]["test_results"][0]["cases"][0]
        self.assertEqual(case["status"], "passed", case)


class SandboxArgumentTest(unittest.TestCase):
    def test_unknown_mode_is_a_value_error(self):
        with self.assertRaisesRegex(ValueError, "argument 'sandbox'"):
            tf.run([], "tests", sandbox="chroot")


if __name__ == "__main__":
    unittest.main()
