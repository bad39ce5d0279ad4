#!/usr/bin/env python3
"""Kills the running application and starts two launches at once, again and
again, and counts the files that no window ever opened and the processes
that stay without a window. Not part of the suite: a hunt for a race in the
hand-over between launches.

    handover_loop.py --build BUILD [--trials 100] [--load 0] [--timeout 60]
                     [--quit] [--artifacts DIR] [--cmake cmake]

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

With --quit the running application is not killed but quits: it has P.pxi
open, gets Ctrl+Q, and A.pxi and B.pxi are launched at once 0 to 1.4 s
later (a step of 0.2 s from trial to trial), while it closes its window and
ends. A file handed over too late for it waits in the queue for the next
owner: when the quitting one has ended and no launch runs on, one more
launch without files is made, and a file that opens there counts as
handed over late, not lost. A trial passes when A and B show in some
window and no two launches run on.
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


def quit_trial(executable, home, env, logs, timeout, delay):
    """What went wrong in a trial whose running application quits while A
    and B are launched, as trial() says; "late" names the files that only
    the launch after the others opened."""
    first = Launch(executable, [os.path.join(home, "P.pxi")], home, env, os.path.join(logs, "first.log"))
    deadline = time.monotonic() + timeout
    windows = []
    while not windows:
        windows = visible_windows(env, "^P$", pid=first.process.pid)
        if first.process.poll() is not None or time.monotonic() > deadline:
            first.kill()
            return {"no first window": ["first %d" % first.process.returncode]}
        time.sleep(0.05)
    # No window manager: the keyboard goes where the focus is set.
    subprocess.run(["xdotool", "windowfocus", "--sync", windows[0], "key", "ctrl+q"], env=env,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)
    time.sleep(delay)

    launches = {name: Launch(executable, [os.path.join(home, name + ".pxi")], home, env,
                             os.path.join(logs, name + ".log"))
                for name in ("A", "B")}
    deadline = time.monotonic() + timeout
    while True:
        shown = [name for name in launches if visible_windows(env, "^%s$" % name)]
        settled = first.process.poll() is not None and all(
            l.process.poll() == 0 or (l.process.poll() is None and l.has_window(env)) for l in launches.values())
        nobody = first.process.poll() is not None and all(l.process.poll() is not None for l in launches.values())
        if (len(shown) == len(launches) and settled) or nobody or time.monotonic() > deadline:
            break
        time.sleep(0.05)
    late = []
    if len(shown) < len(launches) and nobody:
        after = Launch(executable, [], home, env, os.path.join(logs, "after.log"))
        launches["after"] = after
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline and after.process.poll() is None:
            late = [name for name in ("A", "B") if name not in shown and visible_windows(env, "^%s$" % name)]
            if len(shown) + len(late) == 2:
                break
            time.sleep(0.1)
    faults = {
        "lost": [name for name in ("A", "B") if name not in shown and name not in late],
        "late": late,
        "windowless": [name for name, l in launches.items()
                       if name != "after" and l.process.poll() is None and not l.has_window(env)],
        "exits": ["%s %d" % (name, l.process.returncode) for name, l in launches.items()
                  if name != "after" and l.process.poll() not in (None, 0)],
        "first": [] if first.process.poll() == 0 else ["first %s" % first.process.poll()],
    }
    running = [name for name, l in launches.items() if name != "after" and l.process.poll() is None]
    if len(running) > 1:
        faults["instances"] = running
    first.kill()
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
    parser.add_argument("--quit", action="store_true", help="the running application quits instead of being killed")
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
        for name in ("A", "B", "P"):
            shutil.copyfile(os.path.join(root, "bundle", "Resources", "Sample.pxi"), os.path.join(home, name + ".pxi"))
        tally = collections.Counter()
        failed = 0
        for index in range(options.trials):
            logs = os.path.join(root, "logs")
            shutil.rmtree(logs, ignore_errors=True)
            os.makedirs(logs)
            if options.quit:
                faults = quit_trial(executable, home, env, logs, options.timeout, (index % 8) * 0.2)
            else:
                faults = trial(executable, home, env, logs, options.timeout)
            for kind, names in faults.items():
                tally[kind] += len(names)
            if faults:
                print("trial %d: %s" % (index, "; ".join("%s: %s" % (k, " ".join(v)) for k, v in faults.items())),
                      flush=True)
            if set(faults) - {"late"}:
                failed += 1
                shutil.copytree(logs, os.path.join(artifacts, "trial-%03d" % index), dirs_exist_ok=True)
        print("%d trials beside %d busy processes, %d failed: %d files lost, %d windowless launches, "
              "%d trials with two instances, %d other exit statuses" %
              (options.trials, options.load, failed, tally["lost"], tally["windowless"], tally["instances"] // 2,
               tally["exits"]))
        if options.quit:
            print("%d files opened only by the launch after the others, %d quits with another exit status" %
                  (tally["late"], tally["first"]))
        if tally["no first window"]:
            print("%d trials whose first launch showed no window" % tally["no first window"])
        print("Console output of the failed trials: %s" % artifacts)
        return 0 if failed == 0 else 1
    finally:
        for p in load:
            p.terminate()
        if display:
            display.stop()
        remove_segments(os.path.join(root, "home", ".TavrineLumidor-ipc"))
        shutil.rmtree(root, ignore_errors=True)


def remove_segments(folder):
    """The segments that the last killed launches left, found by their key
    files in the lock folder as System V names them (ftok with the id 'Q');
    the lock files beside them name none."""
    if not os.path.isdir(folder):
        return
    for name in os.listdir(folder):
        if name.endswith((".lock", ".owner", ".access")):
            continue
        info = os.stat(os.path.join(folder, name))
        key = (ord("Q") << 24) | ((info.st_dev & 0xff) << 16) | (info.st_ino & 0xffff)
        subprocess.run(["ipcrm", "-M", "0x%08x" % key], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


if __name__ == "__main__":
    sys.exit(main())
