"""The light panel's editor under the pointer: dragging its intensity slider
relights the image as one undo step."""

import unittest

from vkE2E import AppTestCase, Rect, at

# The lights panel comes in at the right; its editor fills the panel's
# lower part, the intensity slider first, its handle at the left end of the
# track for the sample's intensity of 1.
INTENSITY_HANDLE = (-186, 0.752)
DRAG = 70
# Changes of one property within a second of the first make one undo step:
# the drag is over well inside that.
DRAG_STEPS = 3


class LightsTest(AppTestCase):
    def test_intensity_drag_relights_the_image_as_one_undo_step(self):
        app, window, g, view, first = self.open_sample()
        self.keys(window, "ctrl+3")
        panel = Rect(g.x + g.w - 210, g.y + 60, 200, g.h - 160)
        self.wait_image(panel, lambda im: im.changed(first, panel) > 0.5, "the lights panel", "lights-shown")

        # The product and its floor, clear of both side panels.
        image = Rect(g.x + g.w * 0.3, g.y + g.h * 0.15, g.w * 0.4, g.h * 0.6)
        handle = (g.x + g.w + INTENSITY_HANDLE[0], at(g, 0, INTENSITY_HANDLE[1])[1])
        self.move(*handle)
        before = self.wait_stable(image, "before-drag")
        self.drag(handle, (handle[0] + DRAG, handle[1]), steps=DRAG_STEPS, pause=0)
        self.wait_title(window, r"Sample\*")
        self.wait_image(image, lambda im: im.changed(before, image) > 0.2, "the relit image", "relit")

        self.keys(window, "ctrl+z")
        self.wait_title(window, r"Sample")
        self.wait_image(image, lambda im: im.same(before, image, tolerance=0.01), "the image as before the drag",
                        "undone")


if __name__ == "__main__":
    unittest.main()
