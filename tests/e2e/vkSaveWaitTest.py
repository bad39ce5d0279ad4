"""Two windows of one instance: the first is given Save As onto a new name
and, while its copy runs, the second is closed with unsaved work (Ctrl+W),
as a user quick on the keys does, before the save's progress box shows or
under it. Nothing opens under the save: the close question comes once the
new file has taken its name, the save having gone to its end, and its
answer (Save, by Return) is carried out: the second window's work is in its
file and the window is gone."""

import os
import time
import unittest

from vkE2E import PROGRESS_TITLE, AppTestCase, wait_for


class SaveWaitTest(AppTestCase):
    def close_during_save(self, under_box):
        first_path = self.project_copy("First")
        second_path = self.project_copy("Second")
        if under_box:
            self.env["VK_PROGRESS_SHOW_DELAY_TENTHS"] = "0"
        app = self.launch(first_path, second_path)
        first = self.wait_window("^First", app)
        second = self.wait_window("^Second", app)
        self.wait_title(first, "First")
        self.wait_title(second, "Second")
        looks = self.project_trees(second_path)["looks"]

        # Unsaved work in the second window: a look added.
        self.keys(second, "ctrl+equal")
        self.wait_title(second, r"Second\*")

        folder = os.path.join(self.home, "Saved")
        os.makedirs(folder)
        saved = os.path.join(folder, "Saved.pxi")
        self.keys(first, "ctrl+shift+s")
        chooser = self.name_in_chooser(app, saved)
        self.focus(chooser)
        if under_box:
            # Return, then Ctrl+W to the second window once the box is up.
            self.xdotool("key", "Return")
            self.wait_window(PROGRESS_TITLE, app)
            self.xdotool("windowfocus", second, "key", "ctrl+w")
            self.assertTrue(self.windows(PROGRESS_TITLE, app.pid), "the key came after the box had gone")
            self.wait_no_window("^Save Project$", app.pid)
            self.shot("close-given-under-the-progress-box")
        else:
            # Return, then at once Ctrl+W to the second window, in one run.
            self.xdotool("key", "Return", "windowfocus", second, "key", "ctrl+w")

        # The question comes after the save: by then the new file has its
        # name, and no progress box is up.
        box = self.wait_window("^Unsaved Changes$", app)
        self.assertTrue(os.path.exists(saved), "the close question opened inside the save")
        self.assertFalse(self.windows(PROGRESS_TITLE, app.pid), "the close question is under the save's box")
        self.shot("close-question-after-the-save")
        self.wait_title(first, "Saved")
        self.keys(box, "Return")
        wait_for(lambda: not self.windows("^Second", app.pid), "the second window to close after its save")
        trees = self.project_trees(second_path)
        self.assertEqual(len(trees["looks"].split(",")), len(looks.split(",")) + 1,
                         "the second window's work is in its file: %r (before: %r)" % (trees["looks"], looks))
        self.assertEqual(sorted(os.listdir(folder)), ["Saved.pxi"])

        time.sleep(0.3)
        self.keys(first, "ctrl+q")
        self.assertEqual(self.wait_exit(app), 0)

    def test_a_close_given_during_another_windows_save_asks_after_it(self):
        self.close_during_save(under_box=False)

    def test_a_close_given_under_the_saves_progress_box_asks_after_it(self):
        self.close_during_save(under_box=True)


if __name__ == "__main__":
    unittest.main()
