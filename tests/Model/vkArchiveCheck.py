#!/usr/bin/env python3
"""Reads and writes archives with nothing but the standard library and the
sqlcipher command-line tool, to check the application's archive code from
the outside.

  check  ARCHIVE MAGIC SALT ENTRY EXPECTED   header, key, schema, entry bytes
  plain  ARCHIVE MAGIC                       unencrypted database after the header
  make   ARCHIVE SALT ENTRY CONTENT          builds a project archive
"""
import hashlib
import os
import struct
import subprocess
import sys
import tempfile

HEADER = 64
SCHEMA = "CREATE TABLE files (id INTEGER PRIMARY KEY AUTOINCREMENT,path VARCHAR(256),data BLOB)"


def fail(message):
    print(message, file=sys.stderr)
    sys.exit(1)


def derive_key(key_material, salt, magic):
    if magic != b"QMRX":
        salt = salt + magic
    return hashlib.pbkdf2_hmac("sha1", key_material, salt, 8, 32)


def sql_text(text):
    return "'" + text.replace("'", "''") + "'"


def run_cli(script):
    result = subprocess.run(["sqlcipher", ":memory:"], input=script, capture_output=True, text=True)
    if result.returncode != 0 or result.stderr:
        fail("sqlcipher failed: " + result.stderr)
    return result.stdout


def strip_header(archive):
    with open(archive, "rb") as f:
        data = f.read()
    if len(data) < HEADER:
        fail("archive shorter than its header")
    handle, path = tempfile.mkstemp(suffix=".db")
    with os.fdopen(handle, "wb") as f:
        f.write(data[HEADER:])
    return data[:HEADER], path


def check(archive, magic, salt, entry, expected):
    header, database = strip_header(archive)
    try:
        if header[0:4] != magic:
            fail("magic %r, expected %r" % (header[0:4], magic))
        (version,) = struct.unpack(">I", header[8:12])
        if version != 4:
            fail("version %d, expected 4" % version)
        key = derive_key(header[16:48], salt, magic)
        with open(expected, "rb") as f:
            wanted = f.read()
        out = run_cli(
            "ATTACH DATABASE %s AS a KEY x'%s';\n"
            "SELECT sql FROM a.sqlite_master WHERE type='table' AND name='files';\n"
            "SELECT hex(data) FROM a.files WHERE path=%s;\n"
            % (sql_text(database), key.hex(), sql_text(entry)))
        lines = out.splitlines()
        if len(lines) != 2:
            fail("unexpected output: %r" % out[:200])
        if lines[0] != SCHEMA:
            fail("schema %r" % lines[0])
        if bytes.fromhex(lines[1]) != wanted:
            fail("entry bytes differ")
    finally:
        os.remove(database)
    print("ok")


def plain(archive, magic):
    header, database = strip_header(archive)
    try:
        if header[0:4] != magic:
            fail("magic %r, expected %r" % (header[0:4], magic))
        out = run_cli("ATTACH DATABASE %s AS a KEY '';\nSELECT count(*) FROM a.sqlite_master;\n"
                      % sql_text(database))
        print("tables", out.strip())
    finally:
        os.remove(database)


def make(archive, salt, entry, content):
    magic = b"QMRX"
    key_material = os.urandom(32)
    key = derive_key(key_material, salt, magic)
    with open(content, "rb") as f:
        data = f.read()
    handle, database = tempfile.mkstemp(suffix=".db")
    os.close(handle)
    os.remove(database)
    try:
        run_cli(
            "ATTACH DATABASE %s AS a KEY x'%s';\n%s;\nINSERT INTO a.files(path, data) VALUES(%s, x'%s');\n"
            % (sql_text(database), key.hex(), SCHEMA.replace("TABLE files", "TABLE a.files"),
               sql_text(entry), data.hex()))
        with open(database, "rb") as f:
            image = f.read()
    finally:
        if os.path.exists(database):
            os.remove(database)
    header = magic + os.urandom(4) + struct.pack(">I", 4) + os.urandom(4) + key_material + os.urandom(16)
    with open(archive, "wb") as f:
        f.write(header + image)
    print("ok")


def main(argv):
    if len(argv) == 7 and argv[1] == "check":
        check(argv[2], argv[3].encode("ascii"), argv[4].encode("ascii"), argv[5], argv[6])
    elif len(argv) == 4 and argv[1] == "plain":
        plain(argv[2], argv[3].encode("ascii"))
    elif len(argv) == 6 and argv[1] == "make":
        make(argv[2], argv[3].encode("ascii"), argv[4], argv[5])
    else:
        fail(__doc__)


if __name__ == "__main__":
    main(sys.argv)
