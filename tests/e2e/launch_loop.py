#!/usr/bin/env python3
"""Launches the installed application again and again, as a fresh user each
time, on a loaded machine, and keeps the stack of every launch that ends in
a signal. Not part of the suite: a hunt for a rare start-up fault.

    launch_loop.py --build BUILD [--launches 600] [--jobs 4] [--load 8]
                   [--artifacts DIR] [--cmake cmake]

Each launch gets a home of its own and one of two command lines: a text
file named x.pxi, or no file. It counts as started once the application
shows a window (the startup dialog, or the box that refuses x.pxi); it is
then killed. A launch that ends by itself in a signal leaves its core dump
(core dumps are turned on for it) and `gdb -batch` writes its backtrace to
the artefacts folder. --load starts that many busy processes beside the
launches. The figures are printed at the end.
"""

import argparse
import collections
import glob
import multiprocessing
import multiprocessing.pool
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import time

from vkE2E import Display, busy, install_bundle, user_environment, visible_windows


def enable_cores():
    resource.setrlimit(resource.RLIMIT_CORE, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))


def launch(index, executable, root, display, artifacts, timeout):
    home = os.path.join(root, "launch-%05d" % index)
    os.makedirs(home)
    env = user_environment(home, display)
    args = [executable]
    if index % 2 == 0:
        text = os.path.join(home, "x.pxi")
        with open(text, "w") as f:
            f.write("not a project\n")
        args.append(text)
    started = time.monotonic()
    with open(os.path.join(home, "console.log"), "w") as log:
        process = subprocess.Popen(args, cwd=home, env=env, stdout=log, stderr=subprocess.STDOUT,
                                   stdin=subprocess.DEVNULL, preexec_fn=enable_cores)
        outcome = "timeout"
        while time.monotonic() - started < timeout:
            code = process.poll()
            if code is not None:
                outcome = "signal %d" % -code if code < 0 else "exit %d" % code
                break
            if visible_windows(env, pid=process.pid):
                outcome = "window"
                break
            time.sleep(0.05)
        if process.poll() is None:
            process.kill()
            process.wait()
    if outcome != "window":
        keep = os.path.join(artifacts, "launch-%05d" % index)
        os.makedirs(keep, exist_ok=True)
        shutil.copy(os.path.join(home, "console.log"), keep)
        for core in glob.glob(os.path.join(home, "core*")):
            trace = subprocess.run(["gdb", "-batch", "-ex", "thread apply all bt", executable, core],
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True).stdout
            with open(os.path.join(keep, "backtrace.txt"), "w") as f:
                f.write(trace)
            os.remove(core)
    shutil.rmtree(home, ignore_errors=True)
    return index, outcome, time.monotonic() - started


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", required=True)
    parser.add_argument("--cmake", default="cmake")
    parser.add_argument("--launches", type=int, default=600)
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--load", type=int, default=os.cpu_count())
    parser.add_argument("--timeout", type=float, default=60)
    parser.add_argument("--artifacts", default=os.path.join("test-artifacts", "launch-loop"))
    options = parser.parse_args()

    artifacts = os.path.abspath(options.artifacts)
    os.makedirs(artifacts, exist_ok=True)
    root = tempfile.mkdtemp(prefix="vk-launch-loop-")
    load = []
    display = None
    try:
        executable = install_bundle(options.cmake, options.build, os.path.join(root, "bundle"))
        display = Display(root)
        load = [multiprocessing.Process(target=busy, daemon=True) for _ in range(options.load)]
        for p in load:
            p.start()
        outcomes = collections.Counter()
        with multiprocessing.pool.ThreadPool(options.jobs) as pool:
            jobs = [pool.apply_async(launch, (i, executable, root, display.name, artifacts, options.timeout))
                    for i in range(options.launches)]
            for job in jobs:
                index, outcome, seconds = job.get()
                outcomes[outcome] += 1
                if outcome != "window":
                    print("launch %d: %s after %.1f s" % (index, outcome, seconds), flush=True)
        print("%d launches, %d busy processes beside them:" % (options.launches, options.load))
        for outcome, count in outcomes.most_common():
            print("  %-12s %d" % (outcome, count))
        print("Backtraces and console output of the others: %s" % artifacts)
        return 0 if set(outcomes) == {"window"} else 1
    finally:
        for p in load:
            p.terminate()
        if display:
            display.stop()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
