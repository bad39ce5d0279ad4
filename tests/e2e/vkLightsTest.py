"""The light panel under the pointer: with a light picked in the list,
dragging its editor's intensity slider relights the image as one undo step;
the next light key (') steps from the light picked with the pointer."""

import unittest

from vkE2E import AppTestCase, Rect, at

# The lights panel comes in at the right; its editor fills the panel's
# lower part, the intensity slider first, its handle at the left end of the
# track for the sample's intensity of 1.
INTENSITY_HANDLE = (-186, 0.752)
DRAG = 70
# Changes of one property within a second of the first make one undo step,
# and a drag's later steps split off when they come after that. On a loaded
# machine each step's render can take longer than the second: the drag is
# one motion, so it is one change whatever the load.
DRAG_STEPS = 1
# The sample's listed lights, tiles of one group at the top of the panel:
# Key Light, then Fill Light (its third light is locked, and not listed).
TILE_X = -116
KEY_LIGHT = 0.148
FILL_LIGHT = 0.274


class LightsTest(AppTestCase):
    def open_lights(self):
        app, window, g, view, first = self.open_sample()
        self.keys(window, "ctrl+3")
        panel = Rect(g.x + g.w - 210, g.y + 60, 200, g.h - 160)
        self.wait_image(panel, lambda im: im.changed(first, panel) > 0.5, "the lights panel", "lights-shown")
        return window, g, panel

    def tile(self, g, fy):
        return g.x + g.w + TILE_X, at(g, 0, fy)[1]

    def tile_box(self, g, fy):
        """The tile with its name strip below, which the selection lights up."""
        x, y = self.tile(g, fy)
        return Rect(x - 90, y - 60, 180, 140)

    def test_intensity_drag_relights_the_image_as_one_undo_step(self):
        window, g, panel = self.open_lights()
        self.click(*self.tile(g, KEY_LIGHT))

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

    def test_without_a_picked_light_the_editor_changes_nothing(self):
        window, g, panel = self.open_lights()
        image = Rect(g.x + g.w * 0.3, g.y + g.h * 0.15, g.w * 0.4, g.h * 0.6)
        handle = (g.x + g.w + INTENSITY_HANDLE[0], at(g, 0, INTENSITY_HANDLE[1])[1])
        self.move(*handle)
        before = self.wait_stable(image, "before-drag")
        self.drag(handle, (handle[0] + DRAG, handle[1]), steps=DRAG_STEPS, pause=0)
        after = self.wait_stable(image, "after-drag")
        self.assertTrue(after.same(before, image, tolerance=0.01), "the image changed (%s)" % after.path)
        self.assertEqual(self.title(window), "Sample")

    def test_next_light_steps_from_the_light_picked_with_the_pointer(self):
        window, g, panel = self.open_lights()
        self.click(*self.tile(g, KEY_LIGHT))
        fill = self.tile_box(g, FILL_LIGHT)
        picked = self.wait_stable(panel, "picked")
        self.keys(window, "apostrophe")
        self.wait_image(panel, lambda im: im.changed(picked, fill) > 0.05, "the fill light selected", "next")


if __name__ == "__main__":
    unittest.main()
