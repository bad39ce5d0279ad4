#!/usr/bin/env python3
"""Kills the running application and starts two launches at once, again and
again, and counts the files that no window ever opened and the processes
that stay without a window. Not part of the suite: a hunt for a race in the
hand-over between launches.

    handover_loop.py --build BUILD [--trials 100] [--load 0] [--timeout 60]
                     [--artifacts DIR] [--cmake cmake]

Every trial runs as one user (one HOME and TMPDIR for all trials, so the
single-instance queue's segment is the same one throughout): a launch
without files shows its startup dialog and is killed with SIGKILL, which
leaves its segment behind; then A.pxi and B.pxi (copies of the bundled
sample) are launched at the same moment. A trial passes when windows titled
A and B show, one launch runs on with a window and the other has ended
with 0. The survivors are killed, and the next trial starts from their
segment. The figures are printed at the end; the console output of a failed
trial is kept in the artefacts folder. --load starts that many busy
processes beside the launches, which widens a race between them.
"""

import argparse
import collections
import multiprocessing
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from vkE2E import Display, busy, install_bundle, user_environment, visible_windows


class Launch:
    def __init__(self, executable, args, home, env, log):
        self.log = open(log, "w")
        self.process = subprocess.Popen([executable] + args, cwd=home, env=env, stdout=self.log,
                                        stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)

    def has_window(self, env):
        return bool(visible_windows(env, pid=self.process.pid))

    def kill(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGKILL)
        self.process.wait()
        self.log.close()


def trial(executable, home, env, logs, timeout):
    """What went wrong in the trial: the files whose window never showed
    ("lost"), the launches still running without a window ("windowless"),
    more than one launch running on ("instances"), other exit statuses
    ("exits"). Empty when nothing did."""
    first = Launch(executable, [], home, env, os.path.join(logs, "first.log"))
    deadline = time.monotonic() + timeout
    while not first.has_window(env):
        if first.process.poll() is not None or time.monotonic() > deadline:
            first.kill()
            return {"no first window": ["first %d" % first.process.returncode]}
        time.sleep(0.05)
    first.kill()

    launches = {name: Launch(executable, [os.path.join(home, name + ".pxi")], home, env,
                             os.path.join(logs, name + ".log"))
                for name in ("A", "B")}
    deadline = time.monotonic() + timeout
    while True:
        shown = [name for name in launches if visible_windows(env, "^%s$" % name)]
        settled = all(l.process.poll() == 0 or (l.process.poll() is None and l.has_window(env))
                      for l in launches.values())
        if (len(shown) == len(launches) and settled) or time.monotonic() > deadline:
            break
        time.sleep(0.05)
    faults = {
        "lost": [name for name in launches if name not in shown],
        "windowless": [name for name, l in launches.items() if l.process.poll() is None and not l.has_window(env)],
        "exits": ["%s %d" % (name, l.process.returncode) for name, l in launches.items()
                  if l.process.poll() not in (None, 0)],
    }
    running = [name for name, l in launches.items() if l.process.poll() is None]
    if len(running) > 1:
        faults["instances"] = running
    for l in launches.values():
        l.kill()
    return {kind: names for kind, names in faults.items() if names}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", required=True)
    parser.add_argument("--cmake", default="cmake")
    parser.add_argument("--trials", type=int, default=100)
    parser.add_argument("--load", type=int, default=0)
    parser.add_argument("--timeout", type=float, default=60)
    parser.add_argument("--artifacts", default=os.path.join("test-artifacts", "handover-loop"))
    options = parser.parse_args()

    artifacts = os.path.abspath(options.artifacts)
    os.makedirs(artifacts, exist_ok=True)
    root = tempfile.mkdtemp(prefix="vk-handover-loop-")
    display = None
    load = []
    try:
        executable = install_bundle(options.cmake, options.build, os.path.join(root, "bundle"))
        display = Display(root)
        load = [multiprocessing.Process(target=busy, daemon=True) for _ in range(options.load)]
        for p in load:
            p.start()
        home = os.path.join(root, "home")
        os.makedirs(home)
        env = user_environment(home, display.name)
        for name in ("A", "B"):
            shutil.copyfile(os.path.join(root, "bundle", "Resources", "Sample.pxi"), os.path.join(home, name + ".pxi"))
        tally = collections.Counter()
        failed = 0
        for index in range(options.trials):
            logs = os.path.join(root, "logs")
            shutil.rmtree(logs, ignore_errors=True)
            os.makedirs(logs)
            faults = trial(executable, home, env, logs, options.timeout)
            for kind, names in faults.items():
                tally[kind] += len(names)
            if faults:
                failed += 1
                print("trial %d: %s" % (index, "; ".join("%s: %s" % (k, " ".join(v)) for k, v in faults.items())),
                      flush=True)
                shutil.copytree(logs, os.path.join(artifacts, "trial-%03d" % index), dirs_exist_ok=True)
        print("%d trials beside %d busy processes, %d failed: %d files lost, %d windowless launches, "
              "%d trials with two instances, %d other exit statuses" %
              (options.trials, options.load, failed, tally["lost"], tally["windowless"], tally["instances"] // 2,
               tally["exits"]))
        if tally["no first window"]:
            print("%d trials whose first launch showed no window" % tally["no first window"])
        print("Console output of the failed trials: %s" % artifacts)
        return 0 if failed == 0 else 1
    finally:
        for p in load:
            p.terminate()
        if display:
            display.stop()
        remove_segments(os.path.join(root, "home", "tmp"))
        shutil.rmtree(root, ignore_errors=True)


def remove_segments(folder):
    """The segments and semaphores that the last killed launches left, found
    by their key files as System V names them (ftok with the id 'Q')."""
    if not os.path.isdir(folder):
        return
    for name in os.listdir(folder):
        kind = "-M" if name.startswith("qipc_sharedmemory_") else "-S" if name.startswith("qipc_systemsem_") else None
        if kind is None or "." in name:
            continue
        info = os.stat(os.path.join(folder, name))
        key = (ord("Q") << 24) | ((info.st_dev & 0xff) << 16) | (info.st_ino & 0xffff)
        subprocess.run(["ipcrm", kind, "0x%08x" % key], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


if __name__ == "__main__":
    sys.exit(main())
