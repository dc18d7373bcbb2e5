"""Grades a small class on a real Slurm cluster: a single node on this
machine, with MUNGE and the Slurm daemons started from a temporary folder
(key, configuration, state and logs) and all stopped at the end, whatever
happens. `tallyforge slurm --submit` sends a 3-shard job array and its merge
job; the merged report must equal an unsharded run's, timings aside.

Exit status: 0 passed, 1 failed, 77 skipped (no Slurm here and none can be
installed, or the daemons cannot start), which ctest shows as skipped with
the reason printed last.

Environment: TF_TALLYFORGE (the program), TF_TEST_PYTHON (the interpreter
for students' code), TF_SOURCE_DIR (the repository)."""

import os
import pathlib
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import textwrap
import time

SOURCE = pathlib.Path(os.environ.get("TF_SOURCE_DIR", pathlib.Path(__file__).resolve().parents[2]))
sys.path.insert(0, str(SOURCE / "tests" / "cli"))
from test_shard import CLASS, SPECS, report_difference  # noqa: E402

TALLYFORGE = os.path.abspath(os.environ.get("TF_TALLYFORGE", "build/tallyforge"))
PYTHON = os.environ.get("TF_TEST_PYTHON", sys.executable)
SKIP = 77
PROGRAMS = ["munged", "slurmctld", "slurmd", "sbatch", "scontrol", "sinfo"]
# Bounds on waiting: the node coming up, and the whole class graded (two
# cores, seven students).
NODE_READY_SECONDS = 60
JOBS_DONE_SECONDS = 300


class Skip(Exception):
    """Slurm cannot run here; the message says why."""


def program(name):
    for folder in [*os.environ.get("PATH", "").split(os.pathsep), "/usr/sbin", "/sbin"]:
        path = pathlib.Path(folder) / name
        if path.is_file() and os.access(path, os.X_OK):
            return str(path)
    return None


def install_slurm():
    if all(program(p) for p in PROGRAMS):
        return
    result = subprocess.run([str(SOURCE / "tools" / "bootstrap.sh"), "--slurm"], capture_output=True, text=True)
    missing = [p for p in PROGRAMS if not program(p)]
    if result.returncode != 0 or missing:
        raise Skip(f"cannot install slurm-wlm and munge (missing {', '.join(missing) or 'nothing'}): "
                   f"{result.stderr.strip()[-500:]}")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def slurm_conf(tmp, host):
    return f"""\
ClusterName=tallyforge
SlurmctldHost={host}
SlurmUser=root
SlurmdUser=root
SlurmctldPort={free_port()}
SlurmdPort={free_port()}
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket={tmp}/munge/munge.socket
StateSaveLocation={tmp}/state
SlurmdSpoolDir={tmp}/spool
SlurmctldPidFile={tmp}/slurmctld.pid
SlurmdPidFile={tmp}/slurmd.pid
SlurmctldLogFile={tmp}/slurmctld.log
SlurmdLogFile={tmp}/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
SchedulerType=sched/builtin
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
MpiDefault=none
ReturnToService=2
SlurmdParameters=config_overrides
NodeName={host} CPUs=2 State=UNKNOWN
PartitionName=main Nodes={host} Default=YES MaxTime=INFINITE State=UP
"""


class Cluster:
    """MUNGE, slurmctld and slurmd started from `tmp`; stop() ends each
    process this object started, by its own handle."""

    def __init__(self, tmp):
        self.tmp = tmp
        self.processes = []
        self.host = subprocess.run(["hostname", "-s"], capture_output=True, text=True).stdout.strip()
        self.conf = tmp / "slurm.conf"
        self.env = dict(os.environ, SLURM_CONF=str(self.conf))

    def start(self):
        for d in ["munge", "state", "spool"]:
            (self.tmp / d).mkdir(mode=0o700)
        key = self.tmp / "munge.key"
        key.write_bytes(os.urandom(1024))
        key.chmod(0o400)
        self.conf.write_text(slurm_conf(self.tmp, self.host))
        self.spawn([program("munged"), "--foreground", "--force", "--key-file", str(key),
                    "--socket", str(self.tmp / "munge" / "munge.socket"), "--pid-file", str(self.tmp / "munged.pid"),
                    "--log-file", str(self.tmp / "munged.log"), "--seed-file", str(self.tmp / "munged.seed")],
                   "munged")
        self.wait_for(lambda: (self.tmp / "munge" / "munge.socket").exists(), 20, "munged did not start")
        self.spawn([program("slurmctld"), "-D", "-c", "-f", str(self.conf)], "slurmctld")
        self.spawn([program("slurmd"), "-D", "-f", str(self.conf)], "slurmd")
        self.wait_for(self.node_idle, NODE_READY_SECONDS, f"node {self.host} did not come up")

    def spawn(self, argv, name):
        log = open(self.tmp / f"{name}.out", "wb")
        self.processes.append((name, subprocess.Popen(argv, stdout=log, stderr=subprocess.STDOUT, env=self.env,
                                                      start_new_session=True)))
        log.close()

    def node_idle(self):
        result = subprocess.run([program("sinfo"), "-h", "-N", "-o", "%T"], capture_output=True, text=True,
                                env=self.env)
        return result.returncode == 0 and result.stdout.strip() in ("idle", "mixed", "allocated")

    def wait_for(self, ready, seconds, what):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            for name, process in self.processes:
                if process.poll() is not None:
                    raise Skip(f"{name} exited with status {process.returncode}: {self.logs()}")
            if ready():
                return
            time.sleep(0.5)
        raise Skip(f"{what} within {seconds}s: {self.logs()}")

    def job_state(self, job_id):
        result = subprocess.run([program("scontrol"), "-o", "show", "job", job_id], capture_output=True, text=True,
                                env=self.env)
        states = {f.split("=", 1)[1] for line in result.stdout.splitlines() for f in line.split()
                  if f.startswith("JobState=")}
        return states

    def logs(self):
        tails = []
        for name in ["munged.out", "munged.log", "slurmctld.out", "slurmctld.log", "slurmd.out", "slurmd.log"]:
            path = self.tmp / name
            if path.exists():
                lines = path.read_text(errors="replace").splitlines()[-6:]
                tails.append(f"--- {name}\n" + "\n".join(lines))
        return "\n".join(tails)

    def stop(self):
        for name, process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()


def write_class(root):
    subs, tests = root / "subs", root / "tests"
    subs.mkdir()
    tests.mkdir()
    for name, text in SPECS.items():
        (tests / name).write_text(textwrap.dedent(text))
    for name, source in CLASS:
        (subs / f"{name}_hw.py").write_text(textwrap.dedent(source))
    return subs, tests


def run(tmp):
    install_slurm()
    cluster = Cluster(tmp / "cluster")
    (tmp / "cluster").mkdir()
    try:
        cluster.start()
        subs, tests = write_class(tmp)
        out = tmp / "sharded"
        submitted = subprocess.run([TALLYFORGE, "slurm", str(subs), "--tests", str(tests), "--shards", "3",
                                    "--out", str(out), "--python", PYTHON, "--submit"],
                                   capture_output=True, text=True, env=cluster.env, cwd=tmp)
        if submitted.returncode != 0:
            return f"tallyforge slurm --submit failed: {submitted.stderr}"
        ids = dict(line.split(": ", 1) for line in submitted.stdout.splitlines() if ": " in line)
        array_id, merge_id = ids["grading array job"], ids["merge job"]
        deadline = time.monotonic() + JOBS_DONE_SECONDS
        while True:
            states = cluster.job_state(merge_id)
            if states and states <= {"COMPLETED"}:
                break
            if states & {"FAILED", "CANCELLED", "TIMEOUT", "NODE_FAIL", "OUT_OF_MEMORY"} or \
                    "DependencyNeverSatisfied" in str(states) or time.monotonic() > deadline:
                logs = "\n".join(f"--- {p.name}\n{p.read_text(errors='replace')[-800:]}"
                                 for p in sorted((out / "slurm" / "logs").glob("*")))
                return (f"merge job {merge_id} ended {states or 'unknown'} (array {array_id}: "
                        f"{cluster.job_state(array_id)})\n{logs}\n{cluster.logs()}")
            time.sleep(1)
        single = tmp / "single"
        graded = subprocess.run([TALLYFORGE, "grade", str(subs), "--tests", str(tests), "--python", PYTHON,
                                 "--out", str(single)], capture_output=True, text=True, cwd=tmp)
        if graded.returncode != 0:
            return f"unsharded grade failed: {graded.stderr}"
        partials = sorted(p.name for p in (out / "partials").iterdir())
        if partials != ["shard-1", "shard-2", "shard-3"]:
            return f"partials: {partials}"
        return report_difference(single, out)
    finally:
        subprocess.run([program("scancel") or "scancel", "--user=root"], env=cluster.env, capture_output=True)
        cluster.stop()


def main():
    # ctest ends a test that overruns with SIGTERM: stop the daemons first.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    tmp = pathlib.Path(tempfile.mkdtemp(prefix="tf-slurm-"))
    try:
        problem = run(tmp)
    except Skip as skip:
        print(f"SKIPPED: {skip}")
        return SKIP
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    if problem:
        print(f"FAILED: {problem}")
        return 1
    print("passed: the merged report of a 3-shard Slurm array equals one run's")
    return 0


if __name__ == "__main__":
    sys.exit(main())
