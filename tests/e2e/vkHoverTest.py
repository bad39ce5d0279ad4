"""Hover: the pointer over a part of the image tints that part (and only
it), and the tint goes when the pointer leaves the image."""

import unittest

from vkE2E import AppTestCase, Rect, at

# The sample's label fills the middle of the product.
LABEL = (0.5, 0.598)


class HoverTest(AppTestCase):
    def test_pointer_over_a_part_highlights_it_and_leaving_removes_the_highlight(self):
        app, window, g, view, first = self.open_sample()
        label = at(g, *LABEL)
        inside = Rect(label[0] - 80, label[1] - 100, 160, 120)
        # The image's top band, above the product: no part of it changes
        # with the label's hover.
        away = Rect(g.x + g.w * 0.1, g.y + 40, g.w * 0.8, g.h * 0.08)
        # Over the menu bar's empty right end: off the image.
        off_image = (g.x + g.w - 40, g.y + 10)

        self.move(*off_image)
        before = self.wait_stable(view, "off-image")

        self.move(*label)
        hovered = self.wait_image(view, lambda im: im.changed(before, inside) > 0.2, "the label's hover tint",
                                  "hovered")
        self.assertTrue(hovered.same(before, away), "more than the label changed (%s)" % hovered.path)

        self.move(*off_image)
        self.wait_image(view, lambda im: im.same(before, inside, tolerance=0.01), "the label without its tint",
                        "left")


if __name__ == "__main__":
    unittest.main()
