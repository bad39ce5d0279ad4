"""The side panels: each of the button row's three buttons, and Ctrl+1, 2
and 3, slides its panel in at its side of the window and out again; with
the looks panel shown, its "+" button adds a look, whose thumbnail appears
in the list."""

import unittest

from vkE2E import AppTestCase, Rect

# The looks and parts panels come in at the left, the lights panel at the
# right; the button row floats at the bottom centre of the viewer, its
# buttons in that order.
PANELS = (
    ("looks", "ctrl+1", "left", -1),
    ("parts", "ctrl+2", "left", 0),
    ("lights", "ctrl+3", "right", 1),
)
PANEL_WIDTH = 200
BUTTON_SPACING = 60
BUTTON_FROM_BOTTOM = 46


class PanelsTest(AppTestCase):
    def side(self, g, side):
        x = g.x + 10 if side == "left" else g.x + g.w - PANEL_WIDTH - 10
        return Rect(x, g.y + 60, PANEL_WIDTH, g.h - 160)

    def button(self, g, offset):
        return g.x + g.w // 2 + offset * BUTTON_SPACING, g.y + g.h - BUTTON_FROM_BOTTOM

    def test_buttons_and_shortcuts_show_and_hide_each_panel(self):
        app, window, g, view, first = self.open_sample()
        for name, shortcut, side, offset in PANELS:
            with self.subTest(panel=name):
                region = self.side(g, side)
                for how in ("button", "shortcut"):
                    if how == "button":
                        self.click(*self.button(g, offset))
                    else:
                        self.keys(window, shortcut)
                    self.wait_image(region, lambda im: im.changed(first, region) > 0.5,
                                    "the %s panel at the %s (%s)" % (name, side, how), "%s-shown-by-%s" % (name, how))
                    if how == "button":
                        self.click(*self.button(g, offset))
                    else:
                        self.keys(window, shortcut)
                    self.wait_image(region, lambda im: im.same(first, region, tolerance=0.01),
                                    "the %s panel gone (%s)" % (name, how), "%s-hidden-by-%s" % (name, how))

    def test_plus_in_the_looks_panel_adds_a_look_with_its_thumbnail(self):
        app, window, g, view, first = self.open_sample()
        self.keys(window, "ctrl+1")
        panel = self.side(g, "left")
        shown = self.wait_image(panel, lambda im: im.changed(first, panel) > 0.5, "the looks panel", "looks-shown")
        # The panel's "+" sits in its bottom-left corner.
        self.click(g.x + 20, g.y + g.h - 21)
        self.wait_title(window, r"Sample\*")

        def new_thumbnail(image):
            box = image.changed_box(shown, panel)
            return box is not None and box.h >= 80 and image.spread(box) > 10

        added = self.wait_image(panel, new_thumbnail, "the new look's thumbnail", "look-added")
        box = added.changed_box(shown, panel)
        self.assertGreaterEqual(box.w, PANEL_WIDTH * 0.6, "new tile %r (%s)" % (box, added.path))


if __name__ == "__main__":
    unittest.main()
