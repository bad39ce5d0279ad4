"""Saving when the project's file is damaged where it lies, the same file on
disk (a bad sector, another program writing into it, a copy cut short):
Ctrl+S does not report a save the file cannot hold, and Save As gives the
window's work a file that opens with its looks and textures."""

import os
import re
import time
import unittest

from vkE2E import AppTestCase, wait_for

# The archive's header, then the database's 1024-byte pages.
HEADER = 64
PAGE = 1024


class SaveDamagedTest(AppTestCase):
    def add_two_looks(self, window):
        self.keys(window, "ctrl+equal")
        self.wait_title(window, r"Sample\*")
        self.keys(window, "ctrl+equal")
        self.shot("two-looks-added")

    def save_as(self, window, app, saved):
        """Answers the Save Project dialog with saved, then every box that
        follows with its default button, until the window names the new
        file with nothing unsaved."""
        chooser = self.name_in_chooser(app, saved)
        self.keys(chooser, "Return")

        def saved_as():
            self.alive(app, "saving as %s" % saved)
            for box in self.windows("^Save As$", app.pid):
                self.shot("save-as-box")
                self.keys(box, "Return")
                wait_for(lambda: box not in self.windows("^Save As$", app.pid), "the box answered")
                return False
            return re.fullmatch(r"Saved", self.title(window)) and self.no_box_follows(app)
        wait_for(saved_as, "the window on the new file, saved (its title is %r)" % self.title(window))
        self.shot("saved")

    def no_box_follows(self, app):
        """The box about what a save as left behind shows just after the
        window takes the new title: the save has ended when a second look
        finds none."""
        time.sleep(0.5)
        return not self.windows("^Save As$", app.pid)

    def assert_holds_the_work(self, saved, looks):
        trees = self.project_trees(saved)
        self.assertEqual(trees.get("unreadable entries"), "0", "%s reads whole" % saved)
        added = [name for name in trees["looks"].split(",") if name not in looks.split(",")]
        self.assertEqual(len(added), 2, "the looks saved: %r (before: %r)" % (trees["looks"], looks))
        textures = trees["textures"].split(",")
        self.assertTrue(textures and all(textures), "the textures: %r" % trees["textures"])
        self.assertFalse([name for name in textures if name.endswith("(unreadable)")],
                         "every texture reads: %r" % trees["textures"])

    def test_pages_damaged_in_place_then_ctrl_s_says_so_and_save_as_saves_the_work(self):
        app, window, g, view, first = self.open_sample()
        path = self.path
        looks = self.project_trees(path)["looks"]
        self.add_two_looks(window)

        # 8 KB of noise over database pages 2 to 9, header, salt and first
        # page untouched.
        inode = os.stat(path).st_ino
        with open(path, "r+b") as f:
            f.seek(HEADER + PAGE)
            f.write(os.urandom(8 * PAGE))
        self.assertEqual(os.stat(path).st_ino, inode)

        self.keys(window, "ctrl+s")
        box = self.wait_window("^Save$", app)
        self.wait_image(self.geometry(box), lambda im: True, "the box drawn", "damaged-file-box")
        self.assertRegex(self.title(window), r"Sample\*", "the work is not marked saved")

        # Its default button is Save As.
        self.keys(box, "Return")
        folder = os.path.join(self.home, "Saved")
        os.makedirs(folder)
        saved = os.path.join(folder, "Saved.pxi")
        self.save_as(window, app, saved)
        self.assert_holds_the_work(saved, looks)

        # Nothing is left to save: Ctrl+Q asks nothing.
        self.keys(window, "ctrl+q")
        self.assertEqual(self.wait_exit(app), 0)

    def test_file_cut_short_in_place_then_save_as_saves_the_work(self):
        app, window, g, view, first = self.open_sample()
        path = self.path
        looks = self.project_trees(path)["looks"]
        self.add_two_looks(window)

        inode = os.stat(path).st_ino
        os.truncate(path, HEADER + 4 * PAGE)
        self.assertEqual(os.stat(path).st_ino, inode)

        folder = os.path.join(self.home, "Saved")
        os.makedirs(folder)
        saved = os.path.join(folder, "Saved.pxi")
        self.keys(window, "ctrl+shift+s")
        self.save_as(window, app, saved)
        self.assert_holds_the_work(saved, looks)
        # The cut file stays as it was: nothing is released from it.
        self.assertEqual(os.path.getsize(path), HEADER + 4 * PAGE)

        self.keys(window, "ctrl+q")
        self.assertEqual(self.wait_exit(app), 0)

    def test_header_overwritten_in_place_then_save_as_onto_its_own_name_saves_the_work_there(self):
        app, window, g, view, first = self.open_sample()
        path = self.path
        looks = self.project_trees(path)["looks"]
        with open(path, "rb") as f:
            magic = f.read(4)
        self.add_two_looks(window)

        inode = os.stat(path).st_ino
        with open(path, "r+b") as f:
            f.write(os.urandom(HEADER))
        self.assertEqual(os.stat(path).st_ino, inode)

        self.keys(window, "ctrl+s")
        box = self.wait_window("^Save$", app)
        self.wait_image(self.geometry(box), lambda im: True, "the box drawn", "damaged-file-box")
        # Save As..., its default button.
        self.keys(box, "Return")
        # The dialog opens on the damaged file itself, its name selected.
        chooser = self.wait_window("^Save Project$", app)
        self.wait_image(self.geometry(chooser), lambda im: True, "the dialog drawn", "own-name-offered")
        self.keys(chooser, "Return")

        # The dialog asks whether to replace the file, in a box of its own
        # under the same title; its default is No.
        def question():
            self.alive(app, "before the question whether to replace the file")
            return [w for w in self.windows("^Save Project$", app.pid) if w != chooser] or None
        asked = wait_for(question, "the question whether to replace %s" % path)[0]
        self.shot("replace-question")
        self.keys(asked, "y")

        def saved_there():
            self.alive(app, "saving as %s" % path)
            if self.windows("^(Error|Save)$", app.pid):
                self.shot("failure-box")
                self.fail("a box says the save failed, instead of the save (see failure-box.png)")
            for other in self.windows("^Save As$", app.pid):
                self.shot("box-after-save-as")
                self.keys(other, "Return")
                return False
            return (re.fullmatch(r"Sample", self.title(window)) and not self.windows("^Save Project$", app.pid)
                    and self.no_box_follows(app))
        wait_for(saved_there, "the window on its file, saved (its title is %r)" % self.title(window))
        self.shot("saved-onto-its-own-name")

        self.assert_holds_the_work(path, looks)
        with open(path, "rb") as f:
            self.assertEqual(f.read(4), magic, "the file has a project's header again")
        self.assertFalse(os.path.exists(path + "~tmp"), "no side file is left beside the saved file")

        # The window goes on with the file: the next edit saves into it, and
        # Ctrl+Q asks nothing.
        self.keys(window, "ctrl+equal")
        self.wait_title(window, r"Sample\*", app)
        self.save(window, app, path, "after saving onto its own name")
        self.assertFalse(self.windows("^(Save|Error)$", app.pid), "no box after Ctrl+S")
        trees = self.project_trees(path)
        self.assertEqual(len([n for n in trees["looks"].split(",") if n not in looks.split(",")]), 3,
                         "the third look is saved: %r" % trees["looks"])
        self.keys(window, "ctrl+q")
        self.assertEqual(self.wait_exit(app), 0)


if __name__ == "__main__":
    unittest.main()
