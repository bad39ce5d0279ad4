"""Project and ProjectRenderer on small generated projects: opening,
failures, the objects a project makes, the renderer's arguments and the
thread rule."""

import os
import re
import threading
import unittest

import qel
from vkScriptSupport import captured_stderr, decode_png, fixture


class OpeningTest(unittest.TestCase):
    def test_a_missing_file_raises_and_reports(self):
        with captured_stderr() as err:
            with self.assertRaisesRegex(OSError, "Failed to open"):
                qel.Project(fixture("Missing.pxi"))
        self.assertIn("Can't read the project XML: Failed to open the project file.\nError:", err.text)

    def test_a_damaged_project_xml_reports_its_line_and_opens(self):
        with captured_stderr() as err:
            project = qel.Project(fixture("Damaged.pxi"))
        self.assertIn("Can't read the project XML: An error occurred\nLine 4: ", err.text)
        self.assertIsInstance(project.name(), str)

    def test_a_project_reads_its_properties(self):
        project = qel.Project(fixture("Small.pxi"))
        self.assertEqual(project.size, (96, 64))
        self.assertEqual(project.name(), "Pump Bottle")
        self.assertEqual(len(project.parts), 3)
        self.assertTrue(all(isinstance(p, qel.Part) for p in project.parts))
        self.assertIsInstance(project.look, qel.Look)
        self.assertIsInstance(project.look.parts[0], qel.PartState)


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

    def test_looks_and_imports(self):
        look = self.project.create_look()
        self.assertRegex(look.name, r"^Look \d+$")
        self.assertNotIn(look.name, [l.name for l in self.project.looks])
        with captured_stderr():
            self.assertIsNone(self.project.import_project(fixture("Missing.lkx")))


class RendererTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.project = qel.Project(fixture("Small.pxi"))
        cls.renderer = cls.project.create_renderer(0, 0)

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
        self.assertEqual(self.renderer.render(format="nope"), b"")

    def test_the_watermark(self):
        with open("bad.png", "w") as f:
            f.write("no image")
        with self.assertRaises(OSError):
            self.renderer.set_watermark_image("bad.png")
        plain = self.renderer.render()
        self.renderer.set_watermark_image(None)
        self.assertEqual(self.renderer.render(), plain)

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
        cases = [("Project", qel.Project, self.pipe, not_file),
                 ("Project through a link", qel.Project, self.link, not_file),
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
                with self.assertRaisesRegex(OSError, text + re.escape(path) + "$"):
                    call(path)
                self.assertEqual(len(self.project.textures), textures)


if __name__ == "__main__":
    unittest.main(verbosity=2)
