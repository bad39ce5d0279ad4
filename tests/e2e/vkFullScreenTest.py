"""Full screen: Ctrl+Shift+F enters it; with no panel shown the button row
fades out after its delay and a pointer movement over the image brings it
back; Escape leaves full screen, and the row then stays."""

import time
import unittest

from vkE2E import AppTestCase, Rect, wait_for

# The button row floats at the bottom centre of the viewer; it hides 2 s
# after the last movement over the viewer. The band looked at holds it
# wherever full screen puts the viewer's bottom edge.
ROW_BAND = (180, 100)
HIDE_DELAY = 2.0


class FullScreenTest(AppTestCase):
    def test_button_row_hides_comes_back_on_movement_and_stays_after_escape(self):
        app, window, g, view, first = self.open_sample()
        width, height = ROW_BAND
        row = Rect(g.x + (g.w - width) // 2, g.y + g.h - height, width, height)
        menu = Rect(g.x, g.y, g.w // 4, 16)
        # Away from the row and the image's middle.
        self.move(g.x + g.w // 2, g.y + g.h // 4)

        # The row's box is dark, the sample's floor under it light.
        self.assertGreater(first.dark_share(row), 0.25, "no button row in %r (%s)" % (row, first.path))

        def shows_row(image):
            return image.dark_share(row) > 0.25

        self.keys(window, "ctrl+shift+f")
        hidden = self.wait_image(row, lambda im: not shows_row(im), "the button row to fade out", "row-hidden")
        self.assertFalse(hidden.same(first, menu), "the menu bar stays in full screen (%s)" % hidden.path)

        # Each movement keeps the row for another 2 s, more than a screenshot
        # takes: the pointer moves on until one shows the row.
        moves = iter(range(10 ** 6))

        def back_after_movement():
            self.move(g.x + g.w // 2 + 40 + 20 * (next(moves) % 2), g.y + g.h // 3)
            return shows_row(self.shot("row-back"))

        wait_for(back_after_movement, "the button row back after a movement")

        self.keys(window, "Escape")
        self.wait_image(menu, lambda im: im.same(first, menu), "the menu bar back out of full screen", "left")
        time.sleep(HIDE_DELAY + 1)
        stays = self.shot("row-stays")
        self.assertTrue(shows_row(stays), "the button row hid out of full screen (%s)" % stays.path)


if __name__ == "__main__":
    unittest.main()
