#!/usr/bin/env python3
"""Checks a whole project archive from the outside, with the standard
library and the sqlcipher command-line tool only (through the helpers of
tests/Model/vkArchiveCheck.py).

  entries ARCHIVE MAGIC SALT MANIFEST

MANIFEST holds one line per entry the archive must hold and nothing else:
the SHA-256 of the expected bytes in hex, or "-" where only the presence of
a non-empty entry is checked, a tab, and the entry name.
"""
import hashlib
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Model"))
import vkArchiveCheck as archive  # noqa: E402


def entries(path, magic, salt, manifest):
    expected = {}
    with open(manifest, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line:
                continue
            digest, name = line.split("\t", 1)
            expected[name] = digest
    header, database = archive.strip_header(path)
    try:
        if header[0:4] != magic:
            archive.fail("magic %r, expected %r" % (header[0:4], magic))
        (version,) = struct.unpack(">I", header[8:12])
        if version != 4:
            archive.fail("version %d, expected 4" % version)
        key = archive.derive_key(header[16:48], salt, magic)
        out = archive.run_cli(
            "ATTACH DATABASE %s AS a KEY x'%s';\n"
            "SELECT sql FROM a.sqlite_master WHERE type='table' AND name='files';\n"
            "SELECT path || '|' || hex(data) FROM a.files ORDER BY path;\n"
            % (archive.sql_text(database), key.hex()))
    finally:
        os.remove(database)
    lines = out.splitlines()
    if not lines or lines[0] != archive.SCHEMA:
        archive.fail("schema %r" % (lines[0] if lines else None))
    found = {}
    for line in lines[1:]:
        name, data = line.rsplit("|", 1)
        if name in found:
            archive.fail("entry %s stored twice" % name)
        found[name] = bytes.fromhex(data)
    missing = sorted(set(expected) - set(found))
    extra = sorted(set(found) - set(expected))
    if missing or extra:
        archive.fail("missing %r, unexpected %r" % (missing[:10], extra[:10]))
    for name, digest in sorted(expected.items()):
        data = found[name]
        if not data:
            archive.fail("entry %s is empty" % name)
        if digest != "-" and hashlib.sha256(data).hexdigest() != digest:
            archive.fail("entry %s holds other bytes" % name)
    print("ok %d entries" % len(found))


def main(argv):
    if len(argv) == 6 and argv[1] == "entries":
        entries(argv[2], argv[3].encode("ascii"), argv[4].encode("ascii"), argv[5])
    else:
        archive.fail(__doc__)


if __name__ == "__main__":
    main(sys.argv)
