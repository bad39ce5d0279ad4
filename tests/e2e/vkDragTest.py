"""Dragging rows in the side panels with the real pointer: a look moved
within its group or dropped on a group folder in the list page, and a look
moved in the thumbnail page, is one undo step that undo takes back and redo
makes again; a part and a light dragged the same way leave their trees as
they were (they are arranged only while editing). The application stays up
throughout.

A drag through the window system runs Qt's drag loop, which holds the
keyboard until the drag ends, and comes with a source, an entry and moves
before its drop, which a synthetic drop in a widget test has not.

The order is read from the saved file: Ctrl+S, then the build's
vkprojecttrees prints the looks, parts and lights trees with the project's
own reader."""

import unittest

from vkE2E import AppTestCase, Rect

SAMPLE_LOOKS = "Original,Variations[Ocean,Sunset,Striped Label]"

# Positions from the window's top-left corner, or from its top-right corner
# for the lights panel at the right. The looks and parts panels open on
# their thumbnail page: a section header, then one tile per row, 138 pixels
# apart. The page buttons sit left of the filter field.
LIST_PAGE_BUTTON = (15, 34)
TILE_X = 110
TILES_Y = (155, 295, 430)
LIGHT_TILE_X = -110
# The list page with the sample's one top-level row (the original look is
# hidden while presenting): the group's folder row, its expander, and its
# looks' rows, grabbed by their icons.
GROUP_EXPANDER = (12, 60)
GROUP_FOLDER = (120, 60)
LOOK_ICON_X = 80
LOOK_NAME_X = 150
LOOK_ROWS_Y = (90, 133, 176)

LOOK_CASES = (
    # (name, page, from, to, looks after the drop)
    ("thumbnails", "grid", (TILE_X, TILES_Y[0]), (TILE_X, TILES_Y[2]),
     "Original,Variations[Sunset,Ocean,Striped Label]"),
    ("list-onto-folder", "list", (LOOK_ICON_X, LOOK_ROWS_Y[0]), GROUP_FOLDER,
     "Original,Variations[Sunset,Striped Label,Ocean]"),
    ("list-within-group", "list", (LOOK_ICON_X, LOOK_ROWS_Y[2]), (LOOK_NAME_X, LOOK_ROWS_Y[0]),
     "Original,Variations[Ocean,Striped Label,Sunset]"),
)

OTHER_CASES = (
    # (name, shortcut, x of the tiles, the tree that must stay as it was)
    ("part", "ctrl+2", TILE_X, "parts"),
    ("light", "ctrl+3", LIGHT_TILE_X, "lights"),
)


class DragTest(AppTestCase):
    def slow_drag(self, start, end, region):
        """Presses on the row at start, holds still until the press has
        shown (region settled), then moves to end in steps and releases
        there. Moves made while the press's selection is still being shown
        reach the view as one, and a view starts a drag only at its second
        move: the row would not be dragged at all."""
        # Resting on the row first: the press then starts a drag on it.
        self.move(*start)
        self.xdotool("mousedown", "1")
        try:
            self.wait_stable(region, "pressed")
        except BaseException:
            self.xdotool("mouseup", "1", check=False)
            raise
        steps = 16
        command = []
        for i in range(1, steps + 1):
            command += ["mousemove", str(int(start[0] + (end[0] - start[0]) * i / steps)),
                        str(int(start[1] + (end[1] - start[1]) * i / steps)), "sleep", "0.05"]
        self.xdotool(*(command + ["mouseup", "1"]))

    def saved_trees(self, app, window, when):
        self.save(window, app, self.path, when)
        return self.project_trees(self.path)

    def panel_region(self, g, left):
        return Rect(g.x + 10 if left else g.x + g.w - 210, g.y + 60, 200, g.h - 160)

    def show_panel(self, window, first, shortcut, region):
        self.keys(window, shortcut)
        self.wait_image(region, lambda im: im.changed(first, region) > 0.5, "the panel of %s" % shortcut,
                        "panel-shown")

    def test_dragged_looks_move_as_one_undo_step(self):
        for name, page, start, end, moved in LOOK_CASES:
            with self.subTest(case=name):
                app, window, g, view, first = self.open_sample()
                # A case that fails leaves no instance behind to take the
                # next case's launch over.
                self.addCleanup(lambda app=app: app.poll() is None and app.kill())
                self.assertEqual(self.project_trees(self.path)["looks"], SAMPLE_LOOKS)
                region = self.panel_region(g, True)
                self.show_panel(window, first, "ctrl+1", region)

                def at(point):
                    return g.x + point[0], g.y + point[1]

                if page == "list":
                    before = self.wait_stable(region, "before-list-page")
                    self.click(*at(LIST_PAGE_BUTTON))
                    self.wait_image(region, lambda im: im.changed(before, region) > 0.3, "the list page", "list-page")
                    shown = self.wait_stable(region, "before-expand")
                    self.click(*at(GROUP_EXPANDER))
                    self.wait_image(region, lambda im: im.changed_box(shown, region) is not None, "the group's rows",
                                    "expanded")

                self.slow_drag(at(start), at(end), region)
                self.wait_title(window, r"Sample\*", app)
                self.assertEqual(self.saved_trees(app, window, "saving the drop")["looks"], moved)

                self.keys(window, "ctrl+z")
                self.wait_title(window, r"Sample\*", app)
                self.assertEqual(self.saved_trees(app, window, "saving the undo")["looks"], SAMPLE_LOOKS)

                self.keys(window, "ctrl+shift+z")
                self.wait_title(window, r"Sample\*", app)
                self.assertEqual(self.saved_trees(app, window, "saving the redo")["looks"], moved)

                self.keys(window, "ctrl+q")
                self.assertEqual(self.wait_exit(app), 0)

    def test_dragged_parts_and_lights_stay_while_presenting(self):
        for name, shortcut, x, tree in OTHER_CASES:
            with self.subTest(case=name):
                # One launch per case: each drag starts from a fresh window.
                app, window, g, view, first = self.open_sample()
                self.addCleanup(lambda app=app: app.poll() is None and app.kill())
                sample = self.project_trees(self.path)
                left = x > 0
                region = self.panel_region(g, left)
                tile_x = g.x + x if left else g.x + g.w + x
                self.show_panel(window, first, shortcut, region)
                self.slow_drag((tile_x, g.y + TILES_Y[0]), (tile_x, g.y + TILES_Y[2 if left else 1]), region)
                self.alive(app, "after dragging a %s" % name)
                for keys in ("ctrl+z", "ctrl+shift+z"):
                    self.keys(window, keys)
                    self.alive(app, "after %s (%s)" % (keys, name))
                # Nothing to undo or redo: the drop changed nothing.
                self.wait_title(window, r"Sample", app)
                self.assertEqual(self.saved_trees(app, window, "saving after the %s drag" % name)[tree], sample[tree])
                # The drag left the window taking keys: the quit shortcut
                # still ends the application.
                self.keys(window, "ctrl+q")
                self.assertEqual(self.wait_exit(app), 0, "quitting after the %s drag" % name)

if __name__ == "__main__":
    unittest.main()
