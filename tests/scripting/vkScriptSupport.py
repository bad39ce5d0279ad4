"""What the script tests share: a PNG reader and writer of the standard
library's zlib, the standard error of native code captured, the folders the runner
hands over, the driver's GL limits."""

import contextlib
import os
import re
import struct
import subprocess
import tempfile
import zlib


def fixture(name):
    return os.path.join(os.environ["VK_SCRIPT_FIXTURES"], name)


def artifact(name):
    folder = os.environ.get("VK_SCRIPT_ARTIFACTS") or tempfile.gettempdir()
    return os.path.join(folder, name)


def write_artifact(name, data):
    path = artifact(name)
    with open(path, "wb") as f:
        f.write(data)
    return path


class Captured:
    text = ""


@contextlib.contextmanager
def captured_stderr():
    """What native code writes to file descriptor 2 inside the block."""
    captured = Captured()
    with tempfile.TemporaryFile() as sink:
        saved = os.dup(2)
        os.dup2(sink.fileno(), 2)
        try:
            yield captured
        finally:
            os.dup2(saved, 2)
            os.close(saved)
            sink.seek(0)
            captured.text = sink.read().decode("utf-8", "replace")


def _unfilter(rows, width, height, bpp):
    stride = width * bpp
    out = bytearray()
    previous = bytearray(stride)
    pos = 0
    for _ in range(height):
        kind = rows[pos]
        line = bytearray(rows[pos + 1:pos + 1 + stride])
        pos += 1 + stride
        for i in range(stride):
            left = line[i - bpp] if i >= bpp else 0
            up = previous[i]
            corner = previous[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + ((left + up) >> 1)) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                predictor = left if pa <= pb and pa <= pc else (up if pb <= pc else corner)
                line[i] = (line[i] + predictor) & 0xFF
        out += line
        previous = line
    return bytes(out)


def decode_png(data):
    """(width, height, rows of RGBA tuples of 0..255) of an 8- or 16-bit,
    non-interlaced grey, RGB or RGBA PNG."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    pos = 8
    idat = b""
    width = height = depth = colour = None
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if interlace:
                raise ValueError("interlaced PNG")
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    channels = {0: 1, 2: 3, 4: 2, 6: 4}[colour]
    sample = depth // 8
    raw = _unfilter(zlib.decompress(idat), width, height, channels * sample)
    pixels = []
    step = channels * sample
    for y in range(height):
        row = []
        base = y * width * step
        for x in range(width):
            p = raw[base + x * step:base + (x + 1) * step]
            values = [p[i * sample] for i in range(channels)]  # high byte of 16-bit samples
            if channels == 1:
                values = [values[0]] * 3 + [255]
            elif channels == 2:
                values = [values[0]] * 3 + [values[1]]
            elif channels == 3:
                values = values + [255]
            row.append(tuple(values))
        pixels.append(row)
    return width, height, pixels


def _png_chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def _png_header(width, height, colour_type=0):
    return b"\x89PNG\r\n\x1a\n" + _png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0,
                                                                   0))


def encode_png(width, height, grey=128, alpha=None):
    """An 8-bit grey PNG of one shade, with an alpha channel of one value
    when alpha is given."""
    pixel = bytes([grey]) if alpha is None else bytes([grey, alpha])
    rows = (b"\x00" + pixel * width) * height
    header = _png_header(width, height, 0 if alpha is None else 4)
    return header + _png_chunk(b"IDAT", zlib.compress(rows)) + _png_chunk(b"IEND", b"")


def png_header_only(width, height):
    """The start of an 8-bit grey PNG of that size, cut off at the start of
    its pixel data: the header tells the size, decoding fails."""
    return _png_header(width, height) + struct.pack(">I", 1 << 20) + b"IDAT" + zlib.compress(b"")[:2]


def gl_size_limit():
    """The largest image side qel takes on the driver on DISPLAY, as glxinfo
    reads the limits now: the smallest of GL_MAX_TEXTURE_SIZE,
    GL_MAX_RENDERBUFFER_SIZE and both GL_MAX_VIEWPORT_DIMS, which a texture,
    an output buffer and a viewport of that side must all fit. The limits of
    the context a program gets without asking for a profile, as qel does;
    where glxinfo lists only other profiles, the larger of theirs."""
    limits = subprocess.run(["glxinfo", "-l"], capture_output=True, text=True, check=True, timeout=120).stdout
    # ["before", title, section, title, section, ...]
    parts = re.split(r"^(OpenGL (?:[\w ]+ )?limits):[ \t]*$", limits, flags=re.M)
    sides = {}
    for title, section in zip(parts[1::2], parts[2::2]):
        found = [re.search(r"\b%s\s*=\s*(\d+)" % name, section)
                 for name in ("GL_MAX_TEXTURE_SIZE", "GL_MAX_RENDERBUFFER_SIZE")]
        viewport = re.search(r"\bGL_MAX_VIEWPORT_DIMS\s*=\s*(\d+),\s*(\d+)", section)
        if all(found) and viewport:
            sides[title] = min([int(m.group(1)) for m in found] + [int(v) for v in viewport.groups()])
    if not sides:
        raise AssertionError("glxinfo -l gives no texture, renderbuffer and viewport limits:\n" + limits)
    return sides.get("OpenGL limits", max(sides.values()))
