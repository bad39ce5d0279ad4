"""The looks panel under the pointer and the keys: a look picked with the
pointer is the one "/" (Load Selected Look) applies, and the one the next
and previous look keys (Right, Left) step from; a filter typed into the
panel's field and cleared again leaves the picked look picked, so Ctrl+-
(Delete Selected Look) deletes that one and a save keeps the others."""

import unittest

from vkE2E import AppTestCase, Rect, at

# The looks panel comes in at the left with the sample's looks as tiles of
# one group, in this order: Ocean, Sunset, Striped Label.
OCEAN = (0.0625, 0.145)
SUNSET = (0.0625, 0.274)
PANEL_WIDTH = 200
# From the window's top-left corner: the panel's filter field, right of its
# page buttons, and the thumbnail of Striped Label, the group's third tile.
FILTER_FIELD = (120, 34)
STRIPED_LABEL = (110, 430)


class LooksTest(AppTestCase):
    def open_looks(self):
        app, window, g, view, first = self.open_sample()
        self.keys(window, "ctrl+1")
        panel = Rect(g.x + 10, g.y + 60, PANEL_WIDTH, g.h - 160)
        self.wait_image(panel, lambda im: im.changed(first, panel) > 0.5, "the looks panel", "looks-shown")
        # The product and its floor, clear of both side panels.
        image = Rect(g.x + g.w * 0.3, g.y + g.h * 0.15, g.w * 0.4, g.h * 0.6)
        return window, g, image

    def double_click(self, x, y):
        self.xdotool("mousemove", "--sync", str(int(x)), str(int(y)))
        self.xdotool("click", "--repeat", "2", "--delay", "80", "1")

    def test_slash_loads_the_look_picked_with_the_pointer(self):
        window, g, image = self.open_looks()
        self.click(*at(g, *SUNSET))
        # Picking a look applies nothing.
        picked = self.wait_stable(image, "picked")
        self.keys(window, "slash")
        self.wait_title(window, r"Sample\*")
        loaded = self.wait_image(image, lambda im: im.changed(picked, image) > 0.2, "the picked look applied by /",
                                 "loaded")
        # Any other look would differ from the one shown before: the sunset
        # look's own image is what / must have shown. Another look first, so
        # that the screen changes when the sunset look's render is shown.
        self.double_click(*at(g, *OCEAN))
        ocean = self.wait_image(image, lambda im: im.changed(loaded, image) > 0.2,
                                "the ocean look, other than the look / applied", "ocean")
        self.double_click(*at(g, *SUNSET))
        sunset = self.wait_image(image, lambda im: im.changed(ocean, image) > 0.2, "the sunset look", "sunset")
        self.assertTrue(sunset.same(loaded, image, tolerance=0.01),
                        "/ applied another look than the sunset one: %s, its own image %s" %
                        (loaded.path, sunset.path))

    def test_next_and_previous_look_step_from_the_look_picked_with_the_pointer(self):
        window, g, image = self.open_looks()
        before = self.wait_stable(image, "before")
        self.double_click(*at(g, *OCEAN))
        self.wait_title(window, r"Sample\*")
        # The title changes with the command, before the render is shown.
        ocean = self.wait_image(image, lambda im: im.changed(before, image) > 0.2, "the ocean look", "ocean")
        self.keys(window, "Right")
        following = self.wait_image(image, lambda im: im.changed(ocean, image) > 0.2,
                                    "the look after the picked one", "next")
        self.keys(window, "Left")
        self.wait_image(image, lambda im: im.same(ocean, image, tolerance=0.01), "the picked look again",
                        "previous")
        # Right went to the tile after the picked one.
        self.double_click(*at(g, *SUNSET))
        self.wait_image(image, lambda im: im.same(following, image, tolerance=0.01), "the sunset look",
                        "sunset")

    def test_a_look_picked_before_a_filter_is_the_one_deleted_once_the_filter_is_cleared(self):
        window, g, image = self.open_looks()
        app = self.processes[-1]
        panel = Rect(g.x + 10, g.y + 60, PANEL_WIDTH, g.h - 160)
        self.click(g.x + STRIPED_LABEL[0], g.y + STRIPED_LABEL[1])
        picked = self.wait_stable(panel, "picked")
        self.click(g.x + FILTER_FIELD[0], g.y + FILTER_FIELD[1])
        self.type_text(window, "Stri")
        filtered = self.wait_image(panel, lambda im: im.changed(picked, panel) > 0.05, "the filtered tiles",
                                   "filtered")
        self.keys(window, "ctrl+a", "BackSpace")
        self.wait_image(panel, lambda im: im.changed(filtered, panel) > 0.05, "every tile again", "cleared")
        self.keys(window, "ctrl+minus")
        self.wait_title(window, r"Sample\*")
        self.wait_stable(panel, "deleted")
        self.save(window, app, self.path, "saving after the delete")
        self.assertEqual(self.project_trees(self.path)["looks"], "Original,Variations[Ocean,Sunset]")


if __name__ == "__main__":
    unittest.main()
