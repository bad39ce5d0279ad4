"""A user's script on the installed bundle: the system's interpreter opens
the bundled sample, changes a material and writes the images a person can
look at (the test's artefact folder keeps them)."""

import os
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


if __name__ == "__main__":
    unittest.main(verbosity=2)
