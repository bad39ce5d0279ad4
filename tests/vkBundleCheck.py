#!/usr/bin/env python3
"""Installs the build into a temporary prefix with cmake --install and
checks the bundle: the files it must hold, and that every library of ours
the installed programs, libraries and the Python module need resolves
inside the prefix (ldd, with no library path set from outside).

    vkBundleCheck.py CMAKE BUILD_DIR FILE...

FILE: a path relative to the prefix that must exist; a trailing "/" asks
for a folder.
"""

import os
import shutil
import subprocess
import sys
import tempfile


def elf_files(folder):
    for dirpath, dirnames, filenames in os.walk(folder):
        # Qt's plug-in folders are links into the system's Qt.
        dirnames[:] = [d for d in dirnames if not os.path.islink(os.path.join(dirpath, d))]
        for name in sorted(filenames):
            path = os.path.join(dirpath, name)
            if os.path.islink(path) or not os.path.isfile(path):
                continue
            with open(path, "rb") as f:
                if f.read(4) == b"\x7fELF":
                    yield path


def check(prefix, expected):
    faults = []
    for rel in expected:
        path = os.path.join(prefix, rel)
        if rel.endswith("/"):
            if not os.path.isdir(path):
                faults.append(f"missing folder {rel}")
        elif not os.path.isfile(path):
            faults.append(f"missing file {rel}")

    ours = {os.path.basename(p) for p in elf_files(prefix) if os.path.basename(p).startswith("lib")}
    env = {k: v for k, v in os.environ.items() if k not in ("LD_LIBRARY_PATH", "LD_PRELOAD")}
    checked = 0
    for path in elf_files(prefix):
        rel = os.path.relpath(path, prefix)
        result = subprocess.run(["ldd", path], capture_output=True, text=True, env=env)
        if result.returncode != 0:
            faults.append(f"{rel}: ldd failed: {result.stderr.strip()}")
            continue
        checked += 1
        for line in result.stdout.splitlines():
            line = line.strip()
            if "=>" not in line:
                continue
            name, _, where = line.partition("=>")
            name, where = name.strip(), where.strip()
            if where.startswith("not found"):
                faults.append(f"{rel}: {name} not found")
            elif name in ours:
                resolved = os.path.realpath(where.split(" (")[0])
                if not resolved.startswith(os.path.realpath(prefix) + os.sep):
                    faults.append(f"{rel}: {name} resolves outside the bundle, to {resolved}")
    return faults, checked


def main():
    cmake, build, expected = sys.argv[1], sys.argv[2], sys.argv[3:]
    prefix = tempfile.mkdtemp(prefix="vk-bundle-")
    try:
        install = subprocess.run([cmake, "--install", build, "--prefix", prefix],
                                 capture_output=True, text=True)
        if install.returncode != 0:
            print(install.stdout + install.stderr)
            print("cmake --install failed")
            return 1
        faults, checked = check(prefix, expected)
        for f in faults:
            print(f)
        if faults:
            print(f"the bundle installed into {prefix} has {len(faults)} fault(s)")
            return 1
        print(f"bundle of {len(expected)} expected entries; {checked} programs and libraries resolve inside it")
        return 0
    finally:
        shutil.rmtree(prefix, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
