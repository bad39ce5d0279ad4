"""A user's script on the installed bundle: the system's interpreter opens
the bundled sample, changes a material and writes the images a person can
look at (the test's artefact folder keeps them); the README's example runs
as its reader would run it."""

import os
import re
import subprocess
import sys
import tempfile
import threading
import unittest

import qel
from vkScriptSupport import decode_png, write_artifact

WIDTH, HEIGHT = 480, 270


class BundleScriptTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        bundle = os.environ["VK_SCRIPT_BUNDLE"]
        # The module must be the bundle's, not one from the build tree.
        assert os.path.dirname(qel.__file__) == os.path.join(bundle, "python"), qel.__file__
        qel.load_effects()
        cls.project = qel.Project(os.path.join(bundle, "Resources", "Sample.pxi"))
        cls.renderer = cls.project.create_renderer(WIDTH, HEIGHT)

    def test_images_of_the_sample(self):
        r = self.renderer
        before = r.render()
        material = self.project.look.parts[0].material
        material.color = (0.9, 0.1, 0.1, 1.0)
        after = r.render()
        self.assertNotEqual(decode_png(before)[2], decode_png(after)[2])
        look = self.project.looks[0]
        images = {
            "working-look-before": before,
            "working-look": after,
            "look-" + look.name: r.render(look),
            "part-mask-" + self.project.parts[0].name: r.render_part_mask(self.project.parts[0]),
            "utility-normals": r.render_utility(output=3),
            "object-ids": r.render_object_ids(),
        }
        for name, data in images.items():
            with self.subTest(image=name):
                width, height, _ = decode_png(data)
                self.assertEqual((width, height), (WIDTH, HEIGHT))
                write_artifact(name.replace(" ", "_") + ".png", data)

    def test_a_look_renders_as_the_renderer_renders_it(self):
        look = self.project.looks[-1]
        through_render = decode_png(self.renderer.render(look))
        through_thumbnail = decode_png(self.renderer.render_thumbnail(object=look))
        self.assertEqual(through_render, through_thumbnail)

    def test_cancel_from_a_second_thread(self):
        done = threading.Event()

        def cancel():
            while not done.is_set():
                self.renderer.cancel_rendering()

        self.renderer.set_output_size(WIDTH + 2, HEIGHT)  # a new size: the whole render runs again
        thread = threading.Thread(target=cancel)
        thread.start()
        try:
            self.renderer.render()
        finally:
            done.set()
            thread.join()
        self.assertTrue(self.renderer.was_cancelled())
        self.renderer.set_output_size(WIDTH, HEIGHT)
        self.renderer.render()
        self.assertFalse(self.renderer.was_cancelled())


    def test_the_readme_example_draws_what_its_comment_says(self):
        readme = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "README.md")
        with open(readme, encoding="utf-8") as f:
            text = f.read()
        section = text[text.index("## Running a script"):]
        example = re.search(r"```python\n(.*?)```", section, re.S).group(1)
        sample = os.path.join(os.environ["VK_SCRIPT_BUNDLE"], "Resources", "Sample.pxi")
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "looks.py"), "w", encoding="utf-8") as f:
                f.write(example)
            run = subprocess.run([sys.executable, "looks.py", sample], cwd=folder, capture_output=True, text=True,
                                 timeout=600)
            self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
            written = {}
            for name in os.listdir(folder):
                if name.endswith(".png"):
                    with open(os.path.join(folder, name), "rb") as f:
                        written[name] = f.read()
        # The same renders of the sample as saved, on a project nothing edited.
        saved = qel.Project(sample)
        renderer = saved.create_renderer(960, 540)
        unedited = renderer.render()
        self.assertNotEqual(written["working.png"], unedited, "the example's edit draws nothing")
        self.assertTrue(saved.looks)
        for number, look in enumerate(saved.looks, 1):
            with self.subTest(look=look.name):
                image = written["look-%d.png" % number]
                if image != renderer.render(look):
                    write_artifact("readme-" + look.name.replace(" ", "_") + ".png", image)
                self.assertEqual(image, renderer.render(look))
        self.assertEqual(decode_png(written["mask.png"])[:2], (960, 540))


if __name__ == "__main__":
    unittest.main(verbosity=2)
