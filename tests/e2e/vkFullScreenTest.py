"""Full screen: Ctrl+Shift+F enters it; with no panel shown the button row
is still there at first, fades out after its delay, comes back at a
pointer movement over the image and fades out again once the pointer rests;
Escape leaves full screen, and the row then stays."""

import time
import unittest

from vkE2E import AppTestCase, Rect, wait_for

# The button row floats at the bottom centre of the viewer; it hides 2 s
# after the last movement over the viewer. The band looked at holds it
# wherever full screen puts the viewer's bottom edge.
ROW_BAND = (180, 100)
HIDE_DELAY = 2.0
# Whether the row is still there a while after entering full screen can
# only be told from a screenshot taken after that while and before the
# delay has run out since the key press; a busy machine may need more than
# one try at that.
LOOK_AFTER = 1.0
ENTER_TRIES = 5


class FullScreenTest(AppTestCase):
    def test_button_row_stays_at_first_hides_comes_back_on_movement_hides_again_and_stays_after_escape(self):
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

        def full_screen(image):
            return not image.same(first, menu)

        # A screenshot in full screen taken well after the key press, but
        # done before the delay could have run out since it, shows the row:
        # the row hides 2 s after the last movement, not at once.
        for _ in range(ENTER_TRIES):
            pressed = time.monotonic()
            self.keys(window, "ctrl+shift+f")
            time.sleep(max(0.0, pressed + LOOK_AFTER - time.monotonic()))
            image = self.shot("entered")
            in_time = image.captured - pressed < HIDE_DELAY
            entered = image if full_screen(image) and (in_time or shows_row(image)) else None
            if entered is not None:
                break
            # Too late to tell: out of full screen, and again.
            self.keys(window, "Escape")
            self.wait_image(menu, lambda im: im.same(first, menu), "the menu bar back out of full screen", "retry")
        else:
            self.fail("no screenshot in full screen within %.0f s of the key press in %d tries" %
                      (HIDE_DELAY, ENTER_TRIES))
        self.assertTrue(shows_row(entered), "the button row hid on entering full screen (%s)" % entered.path)

        hidden = self.wait_image(row, lambda im: not shows_row(im), "the button row to fade out", "row-hidden")
        self.assertTrue(full_screen(hidden), "the menu bar stays in full screen (%s)" % hidden.path)

        # Each movement keeps the row for another 2 s, more than a screenshot
        # takes: the pointer moves on until one shows the row.
        moves = iter(range(10 ** 6))

        def back_after_movement():
            self.move(g.x + g.w // 2 + 40 + 20 * (next(moves) % 2), g.y + g.h // 3)
            return shows_row(self.shot("row-back"))

        wait_for(back_after_movement, "the button row back after a movement")

        # The pointer rests: the row goes again.
        self.wait_image(row, lambda im: not shows_row(im), "the button row to fade out again", "row-hidden-again")

        self.keys(window, "Escape")
        self.wait_image(menu, lambda im: im.same(first, menu), "the menu bar back out of full screen", "left")
        time.sleep(HIDE_DELAY + 1)
        stays = self.shot("row-stays")
        self.assertTrue(shows_row(stays), "the button row hid out of full screen (%s)" % stays.path)


if __name__ == "__main__":
    unittest.main()
