"""Save As through the window when the project's file can no longer be
read: the file moved away and its bytes replaced there (as a pulled USB
stick or a dropped share leaves it). The window's work is saved into a new
file in another folder, which reads whole and holds the edits, and the
window goes on with it."""

import os
import unittest

from vkE2E import AppTestCase, wait_for


class SaveAsTest(AppTestCase):
    def test_save_as_keeps_the_work_of_a_file_moved_away_and_overwritten_there(self):
        app, window, g, view, first = self.open_sample()
        path = self.path
        looks = self.project_trees(path)["looks"]

        # Two looks added, unsaved.
        self.keys(window, "ctrl+equal")
        self.wait_title(window, r"Sample\*")
        self.keys(window, "ctrl+equal")
        self.shot("two-looks-added")

        # The file leaves its folder, and its bytes are replaced where it now
        # lies: nothing of the project can be read from it any more.
        away = os.path.join(self.home, "Away")
        os.makedirs(away)
        moved = os.path.join(away, "Sample.pxi")
        os.rename(path, moved)
        size = os.path.getsize(moved)
        with open(moved, "r+b") as f:
            f.write(os.urandom(size))

        folder = os.path.join(self.home, "Saved")
        os.makedirs(folder)
        saved = os.path.join(folder, "Saved.pxi")
        self.keys(window, "ctrl+shift+s")
        chooser = self.name_in_chooser(app, saved)
        self.keys(chooser, "Return")

        # The new file holds no pass images, and a box says so.
        box = self.wait_window("^Save As$", app)
        self.wait_image(self.geometry(box), lambda im: True, "the box drawn", "saved-without-the-pass-images")
        self.keys(box, "Return")
        self.wait_no_window("^Save As$", app.pid)
        self.wait_title(window, r"Saved")
        self.shot("saved")

        trees = self.project_trees(saved)
        added = [name for name in trees["looks"].split(",") if name not in looks.split(",")]
        self.assertEqual(len(added), 2, "the looks saved: %r (before: %r)" % (trees["looks"], looks))
        self.assertFalse(os.path.exists(path))
        wait_for(lambda: not [name for name in os.listdir(folder) if name != "Saved.pxi"],
                 "no file but the saved one in its folder (%r)" % os.listdir(folder))

        self.keys(window, "ctrl+q")
        self.assertEqual(self.wait_exit(app), 0)


if __name__ == "__main__":
    unittest.main()
