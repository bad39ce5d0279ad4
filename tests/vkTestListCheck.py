#!/usr/bin/env python3
"""Lists every test ctest knows in a build tree (discovered ones included)
and fails on one without a time limit or without exactly one of the four
labels.

    vkTestListCheck.py CTEST BUILD_DIR
"""

import json
import subprocess
import sys

LABELS = {"logic", "widgets", "gl", "e2e"}


def main():
    ctest, build = sys.argv[1], sys.argv[2]
    listing = subprocess.run([ctest, "--show-only=json-v1", "--test-dir", build],
                             capture_output=True, text=True, check=True)
    tests = json.loads(listing.stdout).get("tests", [])
    faults = []
    for test in tests:
        props = {p["name"]: p["value"] for p in test.get("properties", [])}
        name = test["name"]
        timeout = props.get("TIMEOUT")
        if not timeout or float(timeout) <= 0:
            faults.append(f"{name}: no TIMEOUT")
        labels = set(props.get("LABELS", []))
        if len(labels & LABELS) != 1:
            faults.append(f"{name}: labels {sorted(labels)}, expected one of {sorted(LABELS)}")
    for f in faults:
        print(f)
    if not tests:
        print("ctest lists no tests")
        return 1
    print(f"{len(tests)} tests, {len(faults)} fault(s)")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
