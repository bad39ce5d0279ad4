#!/usr/bin/env python3
"""Runs one Python test script against the module "qel" with the
interpreter that runs this runner (the system's, pinned by the build), in an
environment like the GL tests': DISPLAY from the Xvfb fixture, the X11 GL
integration, temporary HOME and XDG folders, C.UTF-8.

    vkScriptRunner.py --display-file FILE (--module-dir DIR | --install CMAKE BUILD)
                      [--fixtures TOOL] [--artifacts DIR] [--sample PXI] SCRIPT

--install installs the build into a temporary prefix first and runs the
script against that bundle's python/ folder, as a user would. The script
reads the folders it is given from VK_SCRIPT_FIXTURES, VK_SCRIPT_ARTIFACTS,
VK_SCRIPT_BUNDLE and VK_SAMPLE_PROJECT.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--display-file", required=True)
    parser.add_argument("--module-dir")
    parser.add_argument("--install", nargs=2, metavar=("CMAKE", "BUILD"))
    parser.add_argument("--fixtures")
    parser.add_argument("--artifacts")
    parser.add_argument("--sample")
    parser.add_argument("script")
    args = parser.parse_args()
    # The script runs in a folder of its own.
    for name in ("module_dir", "fixtures", "artifacts", "sample", "script"):
        if getattr(args, name):
            setattr(args, name, os.path.abspath(getattr(args, name)))

    try:
        with open(args.display_file) as f:
            display = f.read().strip()
    except OSError:
        display = ""
    if not display:
        print("the script tests need an X display: run them through ctest, which starts Xvfb")
        return 1

    root = tempfile.mkdtemp(prefix="vk-script-")
    try:
        env = {k: v for k, v in os.environ.items() if not k.startswith(("PYTHON", "QT_", "XDG_"))}
        for variable, folder in (("HOME", "home"), ("XDG_CONFIG_HOME", "config"), ("XDG_CACHE_HOME", "cache"),
                                 ("XDG_DATA_HOME", "data"), ("XDG_RUNTIME_DIR", "runtime")):
            path = os.path.join(root, folder)
            os.makedirs(path, mode=0o700)
            env[variable] = path
        env.update({"DISPLAY": display, "QT_QPA_PLATFORM": "xcb", "QT_XCB_GL_INTEGRATION": "xcb_glx",
                    "LIBGL_ALWAYS_SOFTWARE": "1", "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8",
                    "PYTHONDONTWRITEBYTECODE": "1"})

        if args.install:
            cmake, build = args.install
            prefix = os.path.join(root, "bundle")
            install = subprocess.run([cmake, "--install", build, "--prefix", prefix],
                                     capture_output=True, text=True)
            if install.returncode != 0:
                print(install.stdout + install.stderr)
                print("cmake --install failed")
                return 1
            env["VK_SCRIPT_BUNDLE"] = prefix
            env["PYTHONPATH"] = os.path.join(prefix, "python")
        else:
            env["PYTHONPATH"] = args.module_dir

        if args.fixtures:
            fixtures = os.path.join(root, "fixtures")
            made = subprocess.run([args.fixtures, fixtures], capture_output=True, text=True, env=env)
            if made.returncode != 0:
                print(made.stdout + made.stderr)
                print("the fixture projects could not be made")
                return 1
            env["VK_SCRIPT_FIXTURES"] = fixtures
        if args.artifacts:
            shutil.rmtree(args.artifacts, ignore_errors=True)
            os.makedirs(args.artifacts)
            env["VK_SCRIPT_ARTIFACTS"] = args.artifacts
        if args.sample:
            env["VK_SAMPLE_PROJECT"] = args.sample

        work = os.path.join(root, "work")
        os.makedirs(work)
        return subprocess.run([sys.executable, args.script], cwd=work, env=env).returncode
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
