"""Project and ProjectRenderer on small generated projects: opening,
failures, the objects a project makes, the renderer's arguments and the
thread rule."""

import os
import pathlib
import re
import struct
import subprocess
import sys
import threading
import unittest
import zlib

import qel
from vkScriptSupport import (captured_stderr, decode_png, encode_png, fixture, gl_size_limit,
                             png_header_only, write_artifact)


def _tiff_tiled_rgb(width, height, tile):
    """An uncompressed RGB TIFF in tiles of tile x tile, its directory
    first and its tiles after it."""
    across, down = -(-width // tile), -(-height // tile)
    tiles = []
    for ty in range(down):
        for tx in range(across):
            data = bytearray(tile * tile * 3)
            for y in range(min(tile, height - ty * tile)):
                for x in range(min(tile, width - tx * tile)):
                    at = (y * tile + x) * 3
                    data[at:at + 3] = bytes(((tx * tile + x) * 9 % 256, (ty * tile + y) * 13 % 256, 90))
            tiles.append(bytes(data))
    count = len(tiles)
    entries = 11
    directory = 8
    arrays = directory + 2 + entries * 12 + 4
    bits_at = arrays
    offsets_at = bits_at + 6
    counts_at = offsets_at + 4 * count
    data_at = counts_at + 4 * count
    offsets = [data_at + i * len(tiles[0]) for i in range(count)]
    entry = lambda tag, kind, n, value: struct.pack("<HHII", tag, kind, n, value)
    out = b"II*\0" + struct.pack("<I", directory) + struct.pack("<H", entries)
    out += entry(256, 4, 1, width) + entry(257, 4, 1, height) + entry(258, 3, 3, bits_at)
    out += entry(259, 3, 1, 1) + entry(262, 3, 1, 2) + entry(277, 3, 1, 3) + entry(284, 3, 1, 1)
    out += entry(322, 3, 1, tile) + entry(323, 3, 1, tile)
    out += entry(324, 4, count, offsets_at) + entry(325, 4, count, counts_at) + struct.pack("<I", 0)
    out += struct.pack("<HHH", 8, 8, 8) + struct.pack("<%dI" % count, *offsets)
    out += struct.pack("<%dI" % count, *[len(t) for t in tiles])
    return out + b"".join(tiles)


def _mng_of(png):
    """An MNG of the one PNG's chunks."""
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    width, height = struct.unpack(">II", png[16:24])
    header = struct.pack(">IIIIIII", width, height, 1, 1, 1, 0, 0)
    return b"\x8aMNG\r\n\x1a\n" + chunk(b"MHDR", header) + png[8:] + chunk(b"MEND", b"")


_SVG = (b'<?xml version="1.0"?>\n<svg xmlns="http://www.w3.org/2000/svg" width="12" height="8">'
        b'<rect width="6" height="8" fill="#c03020"/><rect x="6" width="6" height="8" fill="#2040d0"/></svg>\n')

# "0x" in a comment and in the names before the values.
_XBM = (b"/* drawn by 0xTool */\n#define icon_10x10_width 10\n#define icon_10x10_height 10\n"
        b"static char icon_10x10_bits[] = {\n"
        + b", ".join(b"0x%02x" % (i * 37 % 256) for i in range(20)) + b" };\n")

OPEN_FAILED = "Can't read the project XML: Failed to open the project file.\nError:"


class OpeningTest(unittest.TestCase):
    def test_a_missing_file_raises_and_reports(self):
        with captured_stderr() as err:
            with self.assertRaisesRegex(OSError, "Failed to open"):
                qel.Project(fixture("Missing.pxi"))
        self.assertIn("Can't read the project XML: Failed to open the project file.\nError:", err.text)

    def test_every_file_that_does_not_open_reports_its_reason_alike(self):
        folder = os.path.abspath("folder.pxi")
        os.makedirs(folder, exist_ok=True)
        pipe = os.path.abspath("pipe.pxi")
        if not os.path.lexists(pipe):
            os.mkfifo(pipe)
        with open("text.pxi", "w") as f:
            f.write("no project")
        cases = [("missing file", fixture("Missing.pxi"), ""),
                 ("text file", os.path.abspath("text.pxi"), ""),
                 ("folder", folder, "Not a readable regular file: " + folder),
                 ("pipe", pipe, "Not a readable regular file: " + pipe)]
        for name, path, reason in cases:
            with self.subTest(name):
                with captured_stderr() as err:
                    with self.assertRaises(OSError) as raised:
                        qel.Project(path)
                text = str(raised.exception)
                self.assertTrue(text.startswith(OPEN_FAILED), text)
                self.assertGreater(len(text), len(OPEN_FAILED), "no reason given")
                if reason:
                    self.assertEqual(text, OPEN_FAILED + reason)
                self.assertIn(text + "\n", err.text)

    def test_a_document_that_does_not_read_is_named_with_its_line_and_the_project_opens(self):
        # The views come from Assets.xml: without Project.xml the project
        # still renders.
        cases = [("Project.xml broken on line 4", "Damaged.pxi", r"Project\.xml: Line 4: ", True),
                 ("no Project.xml", "NoProjectXml.pxi", r"Project\.xml: Line 1: Premature end of document\.\n",
                  True),
                 ("Project.xml cut short", "CutProjectXml.pxi",
                  r"Project\.xml: Line [1-9]\d*: Premature end of document\.\n", True),
                 ("empty Assets.xml", "NoView.pxi", r"Assets\.xml: Line 1: Premature end of document\.\n", False)]
        for name, file, text, renders in cases:
            with self.subTest(name):
                with captured_stderr() as err:
                    project = qel.Project(fixture(file))
                    if renders:
                        self.assertEqual(decode_png(project.create_renderer(8, 8).render())[:2], (8, 8))
                self.assertRegex(err.text, re.escape("Can't read the project XML: An error occurred\n") + text)
                self.assertIsInstance(project.name(), str)

    def test_a_project_reads_its_properties(self):
        project = qel.Project(fixture("Small.pxi"))
        self.assertEqual(project.size, (96, 64))
        self.assertEqual(project.name(), "Pump Bottle")
        self.assertEqual(len(project.parts), 3)
        self.assertTrue(all(isinstance(p, qel.Part) for p in project.parts))
        self.assertIsInstance(project.look, qel.Look)
        self.assertIsInstance(project.look.parts[0], qel.PartState)

    def test_a_project_another_process_has_open_for_writing_opens_to_be_read(self):
        # The application's window holds the file's lock while it has the
        # file open; a script only reads, and is not kept out.
        path = fixture("Small.pxi")
        before = pathlib.Path(path).read_bytes()
        holder = subprocess.Popen(
            [sys.executable, "-c",
             "import fcntl, sys, time\n"
             "f = open(sys.argv[1])\n"
             "fcntl.flock(f, fcntl.LOCK_EX | fcntl.LOCK_NB)\n"
             "print('held', flush=True)\n"
             "time.sleep(600)\n", path],
            stdout=subprocess.PIPE)
        try:
            self.assertEqual(holder.stdout.readline(), b"held\n")
            project = qel.Project(path)
            self.assertEqual(project.size, (96, 64))
            self.assertEqual(len(project.parts), 3)
        finally:
            holder.kill()
            holder.wait()
            holder.stdout.close()
        self.assertEqual(pathlib.Path(path).read_bytes(), before)


class ProjectMethodsTest(unittest.TestCase):
    def setUp(self):
        self.project = qel.Project(fixture("Small.pxi"))
        self.png = os.path.abspath("swatch.png")
        renderer = qel.ProjectRenderer(self.project, 4, 2)
        with open(self.png, "wb") as f:
            f.write(renderer.render_object_ids())

    def test_textures_are_numbered_and_added(self):
        before = len(self.project.textures)
        first = self.project.create_texture(self.png)
        second = self.project.create_texture(self.png.encode())
        self.assertEqual((first.name, second.name), ("Texture 1", "Texture 2"))
        self.assertNotEqual(first.identifier, second.identifier)
        self.assertEqual([t.name for t in self.project.textures[before:]], ["Texture 1", "Texture 2"])

    def test_a_file_that_is_no_image_adds_no_texture(self):
        before = len(self.project.textures)
        with open("notes.txt", "w") as f:
            f.write("not an image")
        for path in ["notes.txt", "missing.png"]:
            with self.subTest(path=path):
                with self.assertRaises(OSError):
                    self.project.create_texture(path)
                self.assertEqual(len(self.project.textures), before)

    def test_a_jpeg_cut_short_adds_no_texture(self):
        with open(fixture("Photo.jpg"), "rb") as f:
            whole = f.read()
        # What follows the end of the image is no part of it.
        with open("trailed.jpg", "wb") as f:
            f.write(whole + b"\0" * 64 + b"appended")
        before = len(self.project.textures)
        for path in [fixture("Photo.jpg"), "trailed.jpg"]:
            with self.subTest(path=path):
                self.project.create_texture(path)
        self.assertEqual(len(self.project.textures), before + 2)
        with captured_stderr():
            with self.assertRaisesRegex(OSError, r"^Cannot read the image .*Cut\.jpg: .*cut short"):
                self.project.create_texture(fixture("Cut.jpg"))
        self.assertEqual(len(self.project.textures), before + 2)

    def test_a_whole_image_is_taken_and_a_cut_one_refused_in_every_format(self):
        # Each reader reads these its own way: the SVG reader to the end,
        # libmng ahead, the TIFF reader through a memory map.
        png = encode_png(16, 12, grey=90)
        cases = [("svg", _SVG, len(_SVG) - 12),
                 ("tif", _tiff_tiled_rgb(40, 20, 16), 600),
                 ("tif", _tiff_tiled_rgb(50, 50, 48), 5000),
                 ("mng", _mng_of(png), len(png)),
                 ("xbm", _XBM, len(_XBM) - 16)]
        renderer = self.project.create_renderer(0, 0)
        before = len(self.project.textures)
        for suffix, whole, cut_at in cases:
            with self.subTest(suffix, size=len(whole)):
                with open("whole." + suffix, "wb") as f:
                    f.write(whole)
                with open("cut." + suffix, "wb") as f:
                    f.write(whole[:cut_at])
                self.project.create_texture("whole." + suffix)
                renderer.set_watermark_image("whole." + suffix)
                with captured_stderr():
                    with self.assertRaises(OSError):
                        self.project.create_texture("cut." + suffix)
                    with self.assertRaises(OSError):
                        renderer.set_watermark_image("cut." + suffix)
        self.assertEqual(len(self.project.textures), before + len(cases))

    def test_looks_and_imports(self):
        look = self.project.create_look()
        self.assertRegex(look.name, r"^Look \d+$")
        self.assertNotIn(look.name, [l.name for l in self.project.looks])
        with captured_stderr():
            self.assertIsNone(self.project.import_project(fixture("Missing.lkx")))


class CreatedTextureTest(unittest.TestCase):
    """A texture a script makes, drawn by the renderer it had and by those
    it makes afterwards."""

    def setUp(self):
        self.project = qel.Project(fixture("Small.pxi"))
        self.kept = self.project.create_renderer(0, 0)
        self.plain = self.kept.render()
        self.png = os.path.abspath("dark.png")
        with open(self.png, "wb") as f:
            f.write(encode_png(8, 8, grey=20))
        self.texture = self.project.create_texture(self.png)
        self.material = self.project.look.parts[0].material

    def renderers(self):
        """The kept renderer and those made now in each way a script has."""
        reset = self.project.create_renderer(1, 1)
        reset.set_project(self.project)
        reset.set_output_size(*self.project.size)
        with captured_stderr() as err:
            made = [("kept", self.kept), ("create_renderer", self.project.create_renderer(0, 0)),
                    ("ProjectRenderer", qel.ProjectRenderer(self.project, 0, 0)), ("set_project", reset)]
        self.assertNotIn("Can't read image", err.text)
        return made

    def assertEveryRendererDraws(self, expected, what):
        for name, renderer in self.renderers():
            with self.subTest(what, renderer=name):
                image = renderer.render()
                if image != expected:
                    write_artifact("texture-%s-%s.png" % (what.replace(" ", "_"), name), image)
                self.assertEqual(image, expected)

    def test_every_renderer_draws_the_texture_a_script_gave_and_took_back(self):
        self.material.texture = self.texture
        textured = self.kept.render()
        self.assertNotEqual(textured, self.plain)
        self.assertEveryRendererDraws(textured, "given")
        self.material.texture = None
        self.assertEqual(self.kept.render(), self.plain)
        self.assertEveryRendererDraws(self.plain, "taken back")
        self.material.texture = self.texture
        self.assertEveryRendererDraws(textured, "given again")

    def test_a_texture_numbered_0_draws_as_none_on_every_renderer(self):
        self.material.texture = self.texture
        textured = self.kept.render()
        identifier = self.texture.identifier
        self.texture.identifier = 0
        absent = self.project.create_renderer(0, 0).render()
        self.assertNotEqual(absent, textured)
        self.assertEveryRendererDraws(absent, "numbered 0")
        self.texture.identifier = identifier
        self.assertEveryRendererDraws(textured, "numbered again")


class TextureDrawnAsStoredTest(unittest.TestCase):
    """A texture a script makes from an image draws as the project's stored
    texture of that same image does: the stored one is the expectation."""

    def test_a_script_texture_draws_as_the_stored_texture_of_its_bytes(self):
        cases = [("the small project's stored texture", "Small.pxi", "SmallTexture.img"),
                 ("a 37x23 image, no power of two", "OddTexture.pxi", "OddTexture.png")]
        for name, project_file, image in cases:
            with self.subTest(name):
                project = qel.Project(fixture(project_file))
                renderer = project.create_renderer(0, 0)
                material = project.look.parts[0].material
                plain = renderer.render()
                stored = [t for t in project.textures if t.identifier != 0][0]
                material.texture = stored
                expected = renderer.render()
                self.assertNotEqual(expected, plain, "the stored texture does not show")
                material.texture = project.create_texture(fixture(image))
                for kind, drawn in [("kept renderer", renderer), ("new renderer", project.create_renderer(0, 0))]:
                    actual = drawn.render()
                    if actual != expected:
                        tag = project_file.replace(".", "_") + "-" + kind.replace(" ", "_")
                        write_artifact("script-texture-%s-expected.png" % tag, expected)
                        write_artifact("script-texture-%s-actual.png" % tag, actual)
                    self.assertEqual(actual, expected, kind)

    def test_a_transparent_watermark_leaves_the_picture_as_it_is(self):
        project = qel.Project(fixture("Small.pxi"))
        renderer = project.create_renderer(0, 0)
        plain = renderer.render()
        with open("clear.png", "wb") as f:
            f.write(encode_png(37, 23, grey=0, alpha=0))
        renderer.set_watermark_image("clear.png")
        self.assertEqual(renderer.render(), plain)


class SmallProjectCase(unittest.TestCase):
    """The small project and a renderer at its size, for a class's tests."""

    @classmethod
    def setUpClass(cls):
        cls.project = qel.Project(fixture("Small.pxi"))
        cls.renderer = cls.project.create_renderer(0, 0)


class RendererTest(SmallProjectCase):

    def test_size_zero_renders_at_the_project_size(self):
        width, height, _ = decode_png(self.renderer.render())
        self.assertEqual((width, height), (96, 64))

    def test_wrong_objects_raise_with_their_type(self):
        r = self.renderer
        cases = [(lambda: qel.ProjectRenderer(5, 8, 8), "Expected Project object, int found"),
                 (lambda: r.set_project(None), "Expected Project object, NoneType found"),
                 (lambda: r.render(look=1.5), "Expected Look object, float found"),
                 (lambda: r.render(qel.Part()), "Expected Look object, qel.Part found"),
                 (lambda: r.set_filter(1), "Expected Filter object, int found"),
                 (lambda: r.render_part_mask(part=self.project.look), "Expected Part object, qel.Look found")]
        for call, text in cases:
            with self.subTest(text=text):
                with self.assertRaisesRegex(TypeError, "^%s$" % text):
                    call()
        with self.assertRaises(TypeError):
            r.render_part_mask()
        with self.assertRaises(TypeError):
            r.render(output="5")

    def test_a_renderer_without_a_project(self):
        renderer = qel.ProjectRenderer(None, 8, 8)
        with self.assertRaisesRegex(RuntimeError, "has no project"):
            renderer.render()
        renderer.set_project(self.project)
        self.assertEqual(decode_png(renderer.render())[:2], (8, 8))

    def test_outputs_and_part_masks(self):
        part = self.project.parts[0]
        width, height, mask = decode_png(self.renderer.render_part_mask(part))
        self.assertEqual((width, height), (96, 64))
        values = {pixel[0] for row in mask for pixel in row}
        self.assertTrue(values <= {0, 255} and len(values) == 2, values)
        ids = decode_png(self.renderer.render_object_ids())[2]
        reds = {pixel[0] for row in ids for pixel in row}
        self.assertTrue({0, 1, 2, 3} >= reds and len(reds) > 1, reds)
        self.assertNotEqual(self.renderer.render(output=5), self.renderer.render())

    def test_the_watermark(self):
        renderer = self.project.create_renderer(0, 0)
        plain = renderer.render()
        with open("bad.png", "w") as f:
            f.write("no image")
        with self.assertRaises(OSError):
            renderer.set_watermark_image("bad.png")
        with open("mark.png", "wb") as f:
            f.write(encode_png(96, 64, grey=255))
        renderer.set_watermark_image("mark.png")
        self.assertNotEqual(renderer.render(), plain, "the watermark did not show")
        renderer.set_watermark_image(None)
        self.assertEqual(renderer.render(), plain)

    def test_a_watermark_that_cannot_be_drawn_raises_and_keeps_the_last(self):
        renderer = self.project.create_renderer(0, 0)
        plain = renderer.render()
        with open("mark.png", "wb") as f:
            f.write(encode_png(96, 64, grey=255))
        renderer.set_watermark_image("mark.png")
        marked = renderer.render()
        self.assertNotEqual(marked, plain)
        side = gl_size_limit() + 1
        with open("wide.png", "wb") as f:
            f.write(encode_png(side, 1, grey=255))
        with open("huge.png", "wb") as f:
            f.write(png_header_only(side, side))
        cases = [("wider than the GL limit", "wide.png", r"is %dx1 pixels, larger than the GL limit of %d a side"
                  % (side, side - 1)),
                 ("a header beyond the GL limit", "huge.png", r"is %dx%d pixels, larger than the GL limit"
                  % (side, side)),
                 ("a JPEG cut short", fixture("Cut.jpg"), "cut short")]
        for name, path, text in cases:
            with self.subTest(name):
                with captured_stderr():
                    with self.assertRaisesRegex(OSError, "^.*watermark image .*" + text):
                        renderer.set_watermark_image(path)
                self.assertEqual(renderer.render(), marked)

    def test_render_utility_documents_its_output_choice(self):
        self.assertEqual(qel.ProjectRenderer.render_utility.__doc__,
                         "render_utility(output=0, format='png', quality=100)\n\n"
                         "    Utility render method; output chooses which utility image is rendered.")

    def test_a_light_set_back_renders_the_first_bytes(self):
        project = qel.Project(fixture("Small.pxi"))
        renderer = project.create_renderer(0, 0)
        state = project.look.lights[0]
        colour = state.color
        state.intensity = 1.0
        first = renderer.render()
        # Several changes of one light in a row, as a drag would make them.
        steps = [("intensity", 0.0, False), ("intensity", 1.0, True), ("intensity", 0.0, False),
                 ("intensity", 1.0, True), ("color", (0.2, 0.4, 0.9), False), ("color", colour, True)]
        for i, (key, value, back) in enumerate(steps):
            setattr(state, key, value)
            image = renderer.render()
            with self.subTest(step=i, key=key, value=value):
                if back:
                    self.assertEqual(image, first)
                else:
                    self.assertNotEqual(image, first)
        self.assertEqual(project.create_renderer(0, 0).render(), first)

    def test_a_part_opacity_set_after_a_render_is_drawn_at_the_next(self):
        project = qel.Project(fixture("Small.pxi"))
        renderer = project.create_renderer(0, 0)
        parts = [state.part for state in project.look.parts]
        transparent = [part for part in parts if part.opacity < 1.0]
        opaque = [part for part in parts if part.opacity == 1.0]
        self.assertTrue(len(transparent) == 1 and opaque, [part.opacity for part in parts])
        first = renderer.render()
        # The third step leaves no part transparent and the fourth makes one
        # so again: whether the project has transparent parts follows them.
        steps = [(opaque[0], 0.5), (transparent[0], 1.0), (opaque[0], 1.0), (opaque[0], 0.25),
                 (transparent[0], transparent[0].opacity), (opaque[0], 1.0)]
        previous = first
        for part, opacity in steps:
            part.opacity = opacity
            image = renderer.render()
            with self.subTest(part=part.name, opacity=opacity):
                self.assertAlmostEqual(part.opacity, opacity, places=6)
                fresh = project.create_renderer(0, 0).render()
                self.assertNotEqual(fresh, previous, "the step changes nothing")
                previous = fresh
                if image != fresh:
                    write_artifact("opacity-%s-%s-kept.png" % (part.name, opacity), image)
                    write_artifact("opacity-%s-%s-fresh.png" % (part.name, opacity), fresh)
                self.assertEqual(image, fresh)
        self.assertEqual(renderer.render(), first)

    def test_gl_work_from_another_thread_raises(self):
        failures = []

        def work():
            for call in (lambda: self.project.create_renderer(8, 8), self.renderer.render,
                         lambda: self.renderer.set_output_size(8, 8), qel.load_effects):
                try:
                    call()
                    failures.append("no exception")
                except RuntimeError as e:
                    failures.append(str(e))

        thread = threading.Thread(target=work)
        thread.start()
        thread.join()
        self.assertEqual(len(failures), 4)
        for text in failures:
            self.assertIn("GL work must run on the thread", text)
        self.assertEqual(decode_png(self.renderer.render())[:2], (96, 64))


class PathTest(unittest.TestCase):
    """A path is checked before it is opened: a pipe would block the reader
    with the interpreter lock held, and a file is no folder of effects."""

    def setUp(self):
        self.project = qel.Project(fixture("Small.pxi"))
        self.renderer = self.project.create_renderer(8, 8)
        self.folder = os.path.abspath("paths")
        os.makedirs(self.folder, exist_ok=True)
        self.pipe = os.path.join(self.folder, "pipe")
        self.link = os.path.join(self.folder, "link")
        self.file = os.path.join(self.folder, "notes.txt")
        for path in (self.pipe, self.link):
            if os.path.lexists(path):
                os.remove(path)
        os.mkfifo(self.pipe)
        os.symlink(self.pipe, self.link)
        with open(self.file, "w") as f:
            f.write("not a folder")

    def test_what_is_no_regular_file_or_folder_raises_before_it_is_opened(self):
        not_file = "^Not a readable regular file: "
        project_not_file = "^" + re.escape(OPEN_FAILED) + "Not a readable regular file: "
        cases = [("Project", qel.Project, self.pipe, project_not_file),
                 ("Project through a link", qel.Project, self.link, project_not_file),
                 ("create_texture", self.project.create_texture, self.pipe, not_file),
                 ("create_texture of a folder", self.project.create_texture, self.folder, not_file),
                 ("set_watermark_image", self.renderer.set_watermark_image, self.pipe, not_file),
                 ("import_project", self.project.import_project, self.pipe, not_file),
                 ("import_project through a link", self.project.import_project, self.link, not_file),
                 ("load_effects of a pipe", qel.load_effects, self.pipe, "^Not a folder: "),
                 ("load_effects of a file", qel.load_effects, self.file, "^Not a folder: ")]
        textures = len(self.project.textures)
        for name, call, path, text in cases:
            with self.subTest(name):
                with captured_stderr():
                    with self.assertRaisesRegex(OSError, text + re.escape(path) + "$"):
                        call(path)
                self.assertEqual(len(self.project.textures), textures)

    def test_a_path_of_another_type_names_the_call(self):
        cases = [("Project:__init__", qel.Project, 5, "str, bytes or os.PathLike", "int"),
                 ("create_texture", self.project.create_texture, 1.5, "str, bytes or os.PathLike", "float"),
                 ("create_texture", self.project.create_texture, None, "str, bytes or os.PathLike", "NoneType"),
                 ("import_project", self.project.import_project, 7, "str, bytes, os.PathLike or None", "int"),
                 ("set_watermark_image", self.renderer.set_watermark_image, [], "str, bytes, os.PathLike or None",
                  "list"),
                 ("load_effects", qel.load_effects, 3, "str, bytes or os.PathLike", "int")]
        for function, call, value, expected, found in cases:
            with self.subTest(function=function, value=value):
                with self.assertRaisesRegex(TypeError, r"^%s\(\) argument 1 must be %s, not %s$"
                                            % (re.escape(function), re.escape(expected), found)):
                    call(value)
        # A path-like object is a path.
        self.assertIsInstance(self.project.create_texture(pathlib.Path(fixture("Photo.jpg"))), qel.Texture)


class ErrorsTest(SmallProjectCase):
    """Bad input raises, with the renderer and project left as they were."""

    def test_output_sizes_outside_the_gl_limit(self):
        project, renderer = self.project, self.renderer
        cases = [("create_renderer huge", lambda: project.create_renderer(100000, 100000)),
                 ("create_renderer wide", lambda: project.create_renderer(100000, 8)),
                 ("ProjectRenderer huge", lambda: qel.ProjectRenderer(project, 8, 100000)),
                 ("set_output_size negative", lambda: renderer.set_output_size(-5, -5)),
                 ("set_output_size zero", lambda: renderer.set_output_size(0, 0)),
                 ("set_output_size zero width", lambda: renderer.set_output_size(0, 8)),
                 ("set_output_size huge", lambda: renderer.set_output_size(100000, 100000))]
        for name, call in cases:
            with self.subTest(name):
                with self.assertRaisesRegex(ValueError, r"outside 1 to \d+ pixels a side, the GL limit"):
                    call()
        self.assertEqual(decode_png(renderer.render())[:2], (96, 64))

    def test_a_project_size_no_renderer_takes(self):
        project = qel.Project(fixture("Small.pxi"))
        for size in [(0, 0), (-5, 7), (100000, 64)]:
            with self.subTest(size=size):
                project.size = size
                with self.assertRaisesRegex(ValueError, "GL limit"):
                    project.create_renderer(0, 0).render()
        project.size = (48, 32)
        self.assertEqual(decode_png(project.create_renderer(0, 0).render())[:2], (48, 32))

    def test_unknown_formats(self):
        r = self.renderer
        cases = [("render empty", lambda: r.render(format="")), ("render nope", lambda: r.render(format="nope")),
                 ("thumbnail", lambda: r.render_thumbnail(format="")),
                 ("utility", lambda: r.render_utility(0, "gif89"))]
        for name, call in cases:
            with self.subTest(name):
                with self.assertRaisesRegex(ValueError, "Unknown image format"):
                    call()
        self.assertEqual(decode_png(r.render(format="PNG"))[:2], (96, 64))

    def test_outputs_outside_their_tables(self):
        r = self.renderer
        cases = [("render 99", lambda: r.render(output=99), "0 to 10"),
                 ("render -1", lambda: r.render(output=-1), "0 to 10"),
                 ("render 11", lambda: r.render(output=11), "0 to 10"),
                 ("utility 99", lambda: r.render_utility(99), "0 to 6"),
                 ("utility 7", lambda: r.render_utility(output=7), "0 to 6"),
                 ("utility -1", lambda: r.render_utility(-1), "0 to 6")]
        for name, call, text in cases:
            with self.subTest(name):
                with self.assertRaisesRegex(ValueError, "^output must be %s" % text):
                    call()
        self.assertNotEqual(r.render_utility(6), r.render())

    def test_nothing_to_render(self):
        with captured_stderr():
            viewless = qel.Project(fixture("NoView.pxi"))
        part = self.project.parts[0]
        without_project = qel.ProjectRenderer(None, 8, 8)
        without_view = viewless.create_renderer(8, 8)
        for renderer, text in [(without_project, "The renderer has no project"),
                               (without_view, "The project has no view")]:
            cases = [("render", renderer.render), ("render_object_ids", renderer.render_object_ids),
                     ("render_thumbnail", renderer.render_thumbnail),
                     ("render_part_mask", lambda: renderer.render_part_mask(part)),
                     ("render_utility", renderer.render_utility)]
            for name, call in cases:
                with self.subTest(text=text, call=name):
                    with self.assertRaisesRegex(RuntimeError, "^" + text):
                        call()

    def test_a_project_without_a_view_names_the_document_that_failed(self):
        cases = [("empty Assets.xml", "NoView.pxi", "Assets.xml"),
                 ("damaged Assets.xml page", "DamagedAssets.xml.pxi", "Assets.xml"),
                 ("damaged Project.xml page", "DamagedProject.xml.pxi", "Project.xml")]
        for name, file, document in cases:
            with self.subTest(name):
                with captured_stderr() as err:
                    project = qel.Project(fixture(file))
                    renderer = project.create_renderer(8, 8)
                if file.startswith("Damaged"):
                    self.assertIn("its document %s could not be read" % document, err.text)
                with self.assertRaisesRegex(RuntimeError, r"^The project has no view to render \(its %s is missing "
                                            r"or damaged\)$" % re.escape(document)):
                    renderer.render()

    def test_an_image_header_beyond_the_gl_limit_is_refused_before_decoding(self):
        project = qel.Project(fixture("Small.pxi"))
        side = gl_size_limit() + 1
        # Headers whose pixels are missing: decoded, they would fail as no image.
        cases = [("wide", side, 1), ("huge", 100000, 100000)]
        before = len(project.textures)
        for name, width, height in cases:
            with self.subTest(name):
                with open(name + ".png", "wb") as f:
                    f.write(png_header_only(width, height))
                with captured_stderr():
                    with self.assertRaisesRegex(OSError, r"is %dx%d pixels, larger than the GL limit of %d a side$"
                                                % (width, height, side - 1)):
                        project.create_texture(name + ".png")
                self.assertEqual(len(project.textures), before)

    def test_a_stored_texture_beyond_the_gl_limit_is_named_when_the_project_loads(self):
        project = qel.Project(fixture("WideTexture.pxi"))
        with captured_stderr() as err:
            project.create_renderer(8, 8)
        self.assertRegex(err.text, r"Can't use image for texture .+: The image is 100000x2 pixels, larger than the "
                                   r"GL limit of \d+ a side")

    def test_an_image_beyond_the_gl_limit_adds_no_texture(self):
        project = qel.Project(fixture("Small.pxi"))
        # One pixel beyond what this driver takes, whatever its limit.
        wide = gl_size_limit() + 1
        with open("wide.png", "wb") as f:
            f.write(encode_png(wide, 1))
        with open("narrow.png", "wb") as f:
            f.write(encode_png(4, 2))
        before = len(project.textures)
        with self.assertRaisesRegex(OSError, r"is %dx1 pixels, larger than the GL limit of \d+ a side" % wide):
            project.create_texture("wide.png")
        self.assertEqual(len(project.textures), before)
        project.create_texture("narrow.png")
        self.assertEqual(len(project.textures), before + 1)


class ViewsTest(unittest.TestCase):
    def test_a_view_of_the_project_renders(self):
        project = qel.Project(fixture("TwoViews.pxi"))
        first, second = project.views
        existing = project.create_renderer(0, 0)
        before = existing.render()
        project.view = second
        self.assertEqual(project.view.name, second.name)
        after = project.create_renderer(0, 0).render()
        self.assertNotEqual(after, before)
        self.assertEqual(existing.render(), after)
        existing.set_project(project)
        self.assertEqual(existing.render(), after)
        project.view = first
        self.assertEqual(project.create_renderer(0, 0).render(), before)

    def test_a_kept_renderer_draws_the_view_and_frame_the_project_has_now(self):
        project = qel.Project(fixture("TwoViews.pxi"))
        first, second = project.views
        kept = project.create_renderer(0, 0)
        # Every call that draws, after each change of view or frame.
        calls = [("render", lambda r: r.render()),
                 ("render_object_ids", lambda r: r.render_object_ids()),
                 ("render_utility", lambda r: r.render_utility(output=3)),
                 ("render_thumbnail", lambda r: r.render_thumbnail(object=project.parts[0])),
                 ("render", lambda r: r.render())]
        steps = [("first view", lambda: None),
                 ("second view", lambda: setattr(project, "view", second)),
                 ("next frame", lambda: setattr(project, "frame", project.frame + 1)),
                 ("first view again", lambda: setattr(project, "view", first)),
                 ("frame back", lambda: setattr(project, "frame", project.frame - 1))]
        previous = None
        for step, change in steps:
            change()
            fresh = project.create_renderer(0, 0)
            fresh_image = fresh.render()
            with self.subTest(step=step, view=project.view.name, frame=project.frame):
                self.assertNotEqual(fresh_image, previous, "the step changes nothing")
                for name, call in calls:
                    image = call(kept)
                    if name == "render" and image != fresh_image:
                        write_artifact("kept-%s-%d.png" % (project.view.name, project.frame), image)
                        write_artifact("fresh-%s-%d.png" % (project.view.name, project.frame), fresh_image)
                    self.assertEqual(image, call(fresh), name)
            previous = fresh_image

    def test_a_frame_outside_the_views_frames_raises_and_keeps_the_frame(self):
        # TwoViews.pxi: frames 1 and 2 in each view.
        project = qel.Project(fixture("TwoViews.pxi"))
        renderer = project.create_renderer(0, 0)
        project.frame = 2
        last = renderer.render()
        cases = [("before the first", -1), ("zero", 0), ("one past the last", 3), ("large", 10 ** 6),
                 ("past 32 bits", 2 ** 31), ("1 once wrapped to 32 bits", 2 ** 32 + 1),
                 ("negative past 64 bits", -2 ** 70)]
        for name, frame in cases:
            with self.subTest(name, frame=frame):
                with self.assertRaisesRegex(ValueError, r"^frame must be 1 to 2 \(the frames of the view .+\), "
                                                        r"not %s$" % re.escape(repr(frame))):
                    project.frame = frame
                self.assertEqual(project.frame, 2)
                self.assertEqual(renderer.render(), last)
        with self.subTest("deletion"):
            with self.assertRaisesRegex(ValueError, r"^frame must be 1 to 2 .*, not a deletion$"):
                del project.frame
            self.assertEqual(project.frame, 2)
        # Only an int is a frame: nothing is rounded, parsed or wrapped.
        for value in ["1", b"1", 1.0, 1.5, 0.5, True, "4294967297", None]:
            with self.subTest("not an int", value=value):
                with self.assertRaisesRegex(TypeError, r"^frame expects an int, %s found$" % type(value).__name__):
                    project.frame = value
                self.assertEqual(project.frame, 2)
        # The view's own frames are taken, the first and the last.
        for frame in (1, 2):
            with self.subTest("in range", frame=frame):
                project.frame = frame
                self.assertEqual(project.frame, frame)
        self.assertEqual(renderer.render(), last)

    def test_anything_else_raises_and_keeps_the_view(self):
        project = qel.Project(fixture("TwoViews.pxi"))
        other = qel.Project(fixture("TwoViews.pxi"))
        shown = project.view.name
        for value in [qel.View(), other.views[1], 1, None, "View 2", project.look]:
            with self.subTest(value=repr(value)):
                with self.assertRaisesRegex(TypeError, "^view expects one of the project's views"):
                    project.view = value
                self.assertEqual(project.view.name, shown)


if __name__ == "__main__":
    unittest.main(verbosity=2)
