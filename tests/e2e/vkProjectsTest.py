"""Opening and closing projects through the menus: an entry of File > Open
Recent that is neither first nor last, chosen with the pointer or with its
Alt+Shift key, opens its project, which goes to the front of the list; once
its window is closed it opens again from the menu, from File > Open and
from a later launch. Quitting with two modified windows asks about the
first; Cancel there ends the quit and both windows stay as they were."""

import configparser
import os
import re
import unittest

from vkE2E import AppTestCase, Rect, at, run, wait_for
from vkPickTest import LABEL, swatch_centres

# From the window's top-left corner: the menu bar's "File" title; the File
# menu's second row, "Open Recent", whose submenu opens at its right with
# one row a listed project, the most recent first.
FILE_TITLE = (18, 10)
OPEN_RECENT_ROW = (60, 53)
RECENT_FIRST_ROW = (300, 53)
MENU_ROW_HEIGHT = 18

PROJECTS = ("One", "Two", "Three", "Four")


class ProjectsTest(AppTestCase):
    def recent_files(self):
        """The recent files as the application stored them."""
        path = os.path.join(self.env["XDG_CONFIG_HOME"], "Tavrine", "TavrineLumidor.conf")
        config = configparser.ConfigParser(interpolation=None)
        config.read(path)
        if not config.has_section("recentFile"):
            return []
        entries = config["recentFile"]
        return [entries[str(i)] for i in range(10) if str(i) in entries]

    def open_four(self):
        """The application on four projects, opened in order: the most
        recent first in the list. Returns the process and the paths and
        windows by name."""
        paths = {name: self.project_copy(name) for name in PROJECTS}
        app = self.launch(*(paths[name] for name in PROJECTS))
        windows = {}
        for name in PROJECTS:
            windows[name] = self.wait_window("^%s" % name, app)
            self.wait_title(windows[name], name)
        return app, paths, windows

    def choose_recent(self, window, row, how):
        """Chooses the row'th entry (from 0) of File > Open Recent in the
        window, with the pointer or with its Alt+Shift key."""
        if how == "key":
            self.keys(window, "alt+shift+%d" % (row + 1))
            return
        self.focus(window)
        g = self.geometry(window)
        self.click(g.x + FILE_TITLE[0], g.y + FILE_TITLE[1])
        wait_for(lambda: self.open_menus(), "the File menu")
        # A menu lets the first move after it opened pass: the pointer
        # rests on the row, a few pixels this way and that, until the
        # submenu is up.
        moves = []

        def hover():
            moves.append(None)
            self.move(g.x + OPEN_RECENT_ROW[0] + len(moves) % 2 * 6, g.y + OPEN_RECENT_ROW[1])
            return len(self.open_menus()) > 1

        wait_for(hover, "the Open Recent menu")
        # Along the row into the submenu, as a hand goes, never over the
        # File menu's other rows.
        x, y = g.x + RECENT_FIRST_ROW[0], g.y + RECENT_FIRST_ROW[1] + row * MENU_ROW_HEIGHT
        self.move(x, g.y + RECENT_FIRST_ROW[1])
        self.move(x, y)
        self.shot("recent-entry-%d" % row)
        # On a loaded machine a click can reach the submenu before it takes
        # clicks, and the menus then stay open: only then is it clicked
        # again. A click that closed them is never repeated.
        for attempt in range(3):
            self.click(x, y)
            try:
                wait_for(lambda: not self.open_menus(), "the menus to close", timeout=5)
                return
            except AssertionError:
                self.shot("recent-entry-%d-still-open-%d" % (row, attempt))
        self.fail("the menus stayed open after three clicks on the recent entry")

    def open_menus(self):
        """The menus on screen. Each is a window of its own, with neither a
        title nor a process, told apart by its window type: a window's
        native children without a title come and go as well."""
        def is_menu(window):
            kind = run("xprop", "-id", window, "_NET_WM_WINDOW_TYPE", env=self.env, check=False).stdout
            return "_MENU" in kind.partition("=")[2].split(",")[0]
        return [window for window in self.windows("") if is_menu(window)]

    def close_window(self, app, window, name):
        self.keys(window, "ctrl+w")
        self.wait_no_window("^%s" % name, app.pid)

    def check_second_entry_opens_and_reopens(self, how):
        app, paths, windows = self.open_four()
        self.assertEqual(self.recent_files()[:4], [paths[name] for name in reversed(PROJECTS)])
        self.close_window(app, windows["Three"], "Three")

        # Four's window is on top.
        self.choose_recent(windows["Four"], 1, how)
        three = self.wait_window("^Three", app)
        self.shot("three-from-the-second-entry")
        expected = [paths["Three"], paths["Four"], paths["Two"], paths["One"]]
        wait_for(lambda: self.recent_files()[:4] == expected,
                 "Three at the front of the recent files (they are %r)" % self.recent_files())

        other = "click" if how == "key" else "key"
        ways = (
            ("the recent menu (%s)" % how, lambda: self.choose_recent(windows["Four"], 0, how)),
            ("the recent menu (%s)" % other, lambda: self.choose_recent(windows["Four"], 0, other)),
            ("File > Open", self.open_through_the_file_dialog(app, windows["Four"], paths["Three"])),
            ("a later launch", lambda: self.assertEqual(self.wait_exit(self.launch(paths["Three"])), 0)),
        )
        for way, reopen in ways:
            with self.subTest(way=way):
                self.close_window(app, three, "Three")
                reopen()
                three = self.wait_window("^Three", app)
                self.shot("three-again")
                self.assertEqual(self.recent_files()[:4], expected)
        self.assertIsNone(app.poll())

    def open_through_the_file_dialog(self, app, window, path):
        def open_it():
            self.keys(window, "ctrl+o")
            chooser = self.wait_window("^Open Project File$", app)
            self.type_text(chooser, path)
            self.keys(chooser, "Return")
        return open_it

    def test_second_recent_entry_by_pointer_opens_and_its_project_opens_again(self):
        self.check_second_entry_opens_and_reopens("click")

    def test_second_recent_entry_by_key_opens_and_its_project_opens_again(self):
        self.check_second_entry_opens_and_reopens("key")

    # Quitting.

    def modify(self, window):
        """Recolours the sample's label through the material picker: the
        project is modified."""
        g, view, first = self.wait_first_frame(window)
        below = Rect(g.x + g.w * 0.3, g.y + g.h * 0.77, g.w * 0.4, g.h * 0.15)
        self.click(*at(g, *LABEL))
        picked = self.wait_image(view, lambda im: im.changed_box(first, below) is not None,
                                 "the material picker under the label", "picked")
        swatches = swatch_centres(picked, picked.changed_box(first, below))
        self.assertGreater(len(swatches), 1, "swatches %r (%s)" % (swatches, picked.path))
        self.click(*swatches[1])

    def owner(self, box):
        """The window a dialog belongs to (its transient-for window)."""
        text = run("xprop", "-id", box, "WM_TRANSIENT_FOR", env=self.env, check=False).stdout
        match = re.search(r"window id # (0x[0-9a-fA-F]+)", text)
        self.assertIsNotNone(match, "the box %s has no owner (%r)" % (box, text))
        return int(match.group(1), 16)

    def test_cancel_at_the_first_save_question_ends_the_quit(self):
        first_path = self.project_copy("First")
        second_path = self.project_copy("Second")
        app = self.launch(first_path)
        first = self.wait_window("^First", app)
        self.wait_title(first, "First")
        self.modify(first)
        self.wait_title(first, r"First\*")
        self.assertEqual(self.wait_exit(self.launch(second_path)), 0)
        second = self.wait_window("^Second", app)
        self.wait_title(second, "Second")
        self.modify(second)
        self.wait_title(second, r"Second\*")

        self.keys(second, "ctrl+q")
        box = self.wait_window("^Unsaved Changes$", app)
        self.assertEqual(self.owner(box), int(first), "the first window is asked first")
        self.shot("first-question")
        self.keys(box, "Escape")
        wait_for(lambda: box not in self.windows("^Unsaved Changes$", app.pid), "the first question to go")

        # Quit again: the question that comes is about the first window
        # again, a new one; a quit that went on after Cancel would have put
        # the second window's question up instead.
        self.keys(second, "ctrl+q")

        def new_question():
            boxes = [b for b in self.windows("^Unsaved Changes$", app.pid) if b != box]
            return boxes[0] if boxes else None

        again = wait_for(new_question, "a save question after quitting again")
        self.shot("question-again")
        self.assertEqual(self.owner(again), int(first), "the quit went on to the second window after Cancel")
        self.assertRegex(self.title(first), r"^First\*")
        self.assertRegex(self.title(second), r"^Second\*")
        self.assertIsNone(app.poll())

        # Don't Save for both: the application ends.
        self.keys(again, "alt+d")
        last = wait_for(lambda: [b for b in self.windows("^Unsaved Changes$", app.pid) if b not in (box, again)],
                        "the second window's question")[0]
        self.assertEqual(self.owner(last), int(second))
        self.keys(last, "alt+d")
        self.assertEqual(self.wait_exit(app), 0)


if __name__ == "__main__":
    unittest.main()
