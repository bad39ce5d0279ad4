"""Opening the sample and recolouring a part with the pointer: the window is
titled with the project's name and shows its first frame; a click on a part
selects it and floats the material picker with that part's valid materials;
a swatch changes the part as one undo step; the project saves, quits and
opens again with the chosen material."""

import unittest

from vkE2E import AppTestCase, Rect, at


# The sample's label fills the middle of the product; it has three valid
# materials (its own, the striped and the logo label).
LABEL = (0.5, 0.598)
LABEL_MATERIALS = 3
# The clear body above the label, and the liquid seen through it below the
# label, inside the body's outline; the empty floor left of the product.
BODY = (0.5, 0.36)
LIQUID = (0.45, 0.755, 0.1, 0.027)
FLOOR = (0.08, 0.6)


def swatch_centres(image, box):
    """The centres of the swatches along the picker's middle row: runs that
    stand out from the picker's own background, small gaps closed."""
    y = box.y + box.h // 2
    background = image.pixel(box.x + 3, y)
    runs, start, gap = [], None, 0
    for x in range(box.x + 3, box.x + box.w - 3):
        p = image.pixel(x, y)
        differs = max(abs(p[c] - background[c]) for c in range(3)) > 40
        if differs:
            if start is None:
                start = x
            gap, end = 0, x
        elif start is not None:
            gap += 1
            if gap > 4:
                runs.append((start, end))
                start, gap = None, 0
    if start is not None:
        runs.append((start, end))
    return [((a + b) // 2, y) for a, b in runs if b - a >= 8]


class PickTest(AppTestCase):
    def test_open_pick_swatch_undo_redo_save_and_reopen(self):
        # The save's progress box shows at once, as it does when a save takes
        # a while: it must be gone by the time the title is clean.
        self.env["VK_PROGRESS_SHOW_DELAY_TENTHS"] = "0"
        app, window, g, view, first = self.open_sample()
        path = self.path

        label = at(g, *LABEL)
        inside = Rect(label[0] - 80, label[1] - 100, 160, 120)
        below = Rect(g.x + g.w * 0.3, g.y + g.h * 0.77, g.w * 0.4, g.h * 0.15)
        outline = Rect(g.x + g.w * 0.25, g.y + g.h * 0.3, g.w * 0.5, g.h * 0.5)

        self.click(*label)
        picked = self.wait_image(view, lambda im: im.changed_box(first, below) is not None,
                                 "the material picker under the label", "picked")
        box = picked.changed_box(first, below)
        self.assertTrue(60 <= box.w <= 500 and 20 <= box.h <= 100, "picker %r (%s)" % (box, picked.path))
        changed = picked.changed_box(first, outline)
        self.assertIsNotNone(changed, "no selection outline (%s)" % picked.path)
        self.assertGreater(changed.w, g.w * 0.15, "selection outline %r (%s)" % (changed, picked.path))
        swatches = swatch_centres(picked, box)
        self.assertEqual(len(swatches), LABEL_MATERIALS, "swatches %r in %r (%s)" % (swatches, box, picked.path))

        # The pointer rests on the swatch first, so that hover alone is no
        # difference between the pictures compared.
        self.move(*swatches[1])
        before = self.wait_stable(view, "on-swatch")
        self.click(*swatches[1])
        self.wait_title(window, r"Sample\*")
        recoloured = self.wait_image(view, lambda im: im.changed(before, inside) > 0.2,
                                     "the label in the new material", "recoloured")

        self.keys(window, "ctrl+z")
        self.wait_title(window, r"Sample")
        self.wait_image(view, lambda im: im.same(before, inside, tolerance=0.01), "the label as before", "undone")

        self.keys(window, "ctrl+shift+z")
        self.wait_title(window, r"Sample\*")
        self.wait_image(view, lambda im: im.same(recoloured, inside, tolerance=0.01), "the label recoloured again",
                        "redone")

        # Quit as soon as the title says the project is saved: the key
        # reaches the window, not a box still up for the save's last step.
        self.keys(window, "ctrl+s")
        self.wait_title(window, r"Sample")
        self.keys(window, "ctrl+q")
        self.assertEqual(self.wait_exit(app), 0)

        del self.env["VK_PROGRESS_SHOW_DELAY_TENTHS"]
        app = self.launch(path)
        window = self.wait_window("^Sample", app)
        self.wait_image(view, lambda im: im.same(recoloured, inside, tolerance=0.02) and not im.same(first, inside),
                        "the saved material after reopening", "reopened")


    def test_selecting_the_clear_body_leaves_the_liquid_seen_through_it(self):
        app, window, g, view, first = self.open_sample()
        liquid = Rect(g.x + g.w * LIQUID[0], g.y + g.h * LIQUID[1], g.w * LIQUID[2], g.h * LIQUID[3])
        outline = Rect(g.x + g.w * 0.25, g.y + g.h * 0.25, g.w * 0.5, g.h * 0.6)

        self.click(*at(g, *BODY))
        # The pointer leaves the product, so that its hover highlight is no
        # difference between the pictures compared: only the selection is.
        self.move(*at(g, *FLOOR))
        selected = self.wait_image(view, lambda im: im.changed_box(first, outline) is not None,
                                   "the body's selection outline", "selected")
        self.assertTrue(selected.same(first, liquid, threshold=6, tolerance=0.01),
                        "the liquid through the selected body changed from %r to %r (%s)"
                        % (first.mean(liquid), selected.mean(liquid), selected.path))
        self.keys(window, "ctrl+q")
        self.assertEqual(self.wait_exit(app), 0)

if __name__ == "__main__":
    unittest.main()
