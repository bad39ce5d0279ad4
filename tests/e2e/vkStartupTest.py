"""Start-up: a launch without files shows the startup dialog, whose "Open a
Project..." button and the file dialog open a project; a second launch with
a file hands it to the first and ends; a relative path, at a launch or
handed over, is found in the folder that launch started in; closing the
last window brings the startup dialog back; a damaged project file shows
its error box, which Return closes, and then the startup dialog; a project
with a damaged pass image shows its loading box, which Return closes, and
then the project's window."""

import os
import unittest

from vkE2E import AppTestCase, Rect, wait_for

# The startup dialog carries the application's name; its "Open a
# Project..." button is at the top of its left column.
STARTUP_TITLE = "^TavrineLumidor$"
OPEN_BUTTON = (69, 149)


class StartupTest(AppTestCase):
    def startup_dialog(self, pid=None):
        """The startup dialog: of the windows with the application's name
        (the splash screen has it too), the one of the dialog's size."""

        def find():
            for window in self.windows(STARTUP_TITLE, pid):
                g = self.geometry(window)
                if g.w >= 600 and g.h >= 500:
                    return window
            return None

        return wait_for(find, "the startup dialog")

    def test_startup_dialog_opens_a_project_through_the_file_dialog(self):
        path = self.project_copy()
        app = self.launch()
        dialog = self.startup_dialog(app.pid)
        g = self.geometry(dialog)
        self.shot("startup-dialog")
        self.click(g.x + OPEN_BUTTON[0], g.y + OPEN_BUTTON[1])
        chooser = self.wait_window("^Open Project File$", app)
        self.shot("file-dialog")
        # The file name field has the keyboard.
        self.type_text(chooser, path)
        self.keys(chooser, "Return")
        window = self.wait_window("^Sample", app)
        self.wait_title(window, "Sample")
        self.wait_no_window(STARTUP_TITLE, app.pid)
        self.shot("opened")

    def test_second_launch_hands_over_and_the_last_close_brings_back_the_startup_dialog(self):
        first_path = self.project_copy("First")
        second_path = self.project_copy("Second")
        first = self.launch(first_path)
        first_window = self.wait_window("^First", first)
        second = self.launch(second_path)
        self.assertEqual(self.wait_exit(second), 0)
        second_window = self.wait_window("^Second", first)
        self.shot("handed-over")

        self.keys(second_window, "ctrl+w")
        self.wait_no_window("^Second", first.pid)
        self.keys(first_window, "ctrl+w")
        self.wait_no_window("^First", first.pid)
        self.startup_dialog(first.pid)
        self.shot("startup-dialog-again")
        self.assertIsNone(first.poll(), "the application ended with its last window")

    def test_a_relative_path_opens_from_the_folder_the_launch_started_in(self):
        # The application works in the user's Documents folder; the path is
        # relative to the launch's own folder, the test's home.
        self.project_copy("Relative")
        app = self.launch("Relative.pxi")
        window = self.wait_window("^(Relative|Error$)", app)
        self.shot("relative-launch")
        self.assertRegex(self.title(window), "^Relative", "the relative path was not found: %s" % self.output(app))

    def test_a_relative_path_handed_over_opens_from_the_later_launchs_folder(self):
        os.makedirs(os.path.join(self.home, "projects"))
        self.project_copy(os.path.join("projects", "Handed"))
        first = self.launch()
        self.startup_dialog(first.pid)
        second = self.launch(os.path.join("projects", "Handed.pxi"))
        self.assertEqual(self.wait_exit(second), 0)
        window = self.wait_window("^(Handed|Error$)", first)
        self.shot("relative-hand-over")
        self.assertRegex(self.title(window), "^Handed", "the relative path was not found: %s" % self.output(first))

    def test_damaged_project_shows_its_error_box_and_return_closes_it(self):
        broken = os.path.join(self.home, "Broken.pxi")
        with open(broken, "wb") as f:
            f.write(bytes((i * 37 + 11) % 256 for i in range(8192)))
        app = self.launch(broken)
        box = self.wait_window("^Error$", app)
        self.shot("error-box")
        self.keys(box, "Return")
        self.wait_no_window("^Error$", app.pid)
        self.startup_dialog(app.pid)
        self.shot("startup-dialog")
        self.assertIsNone(app.poll())

    def test_damaged_pass_image_shows_its_loading_box_and_return_leaves_the_project_window(self):
        path = self.damaged_pass_copy("Damaged")
        app = self.launch(path)
        box = self.wait_window("^Error$", app)
        g = self.geometry(box)
        # The loading box's text is at least 800 pixels wide.
        self.assertGreater(g.w, 800, "the box is %r" % g)
        # Mapped while the opening still runs, the box is drawn once the
        # application answers again: its critical icon at the left.
        icon = Rect(g.x, g.y, 80, g.h)

        def drawn(image):
            red = 0
            for _, row in image.rows(icon):
                for i in range(0, len(row), 3):
                    if row[i] > 180 and row[i + 1] < 90 and row[i + 2] < 90:
                        red += 1
            return red > 100

        self.wait_image(icon, drawn, "the loading box drawn", "loading-box")
        # The box has details: Return must go to its OK, not to "Show
        # Details...", which would leave the box up.
        self.keys(box, "Return")
        self.wait_no_window("^Error$", app.pid)
        window = self.wait_window("^Damaged", app)
        self.wait_title(window, "Damaged")
        g, view, first = self.wait_first_frame(window)
        self.assertGreater(g.w * g.h, 640 * 480, "the project window is %r (%s)" % (g, first.path))
        # Neither the startup dialog nor the splash screen left.
        self.wait_no_window(STARTUP_TITLE, app.pid)
        self.assertIsNone(app.poll())


if __name__ == "__main__":
    unittest.main()
