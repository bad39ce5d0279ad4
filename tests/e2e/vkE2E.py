"""What the end-to-end tests share: an Xvfb display of their own, the
installed bundle, the application started as a user starts it, and the
window system's pointer, keys, window titles and screenshots.

Nothing here reaches into the application: it is driven through X alone
(xdotool, xwininfo, ImageMagick's import and convert), as a person drives
it. Each test class installs the bundle with `cmake --install` into a
temporary prefix; each test gets its own HOME, XDG folders and TMPDIR, so
the settings, recent files and the single-instance queue are its own.

The build tells the tests where things are through the environment:
VK_E2E_CMAKE (the cmake program), VK_E2E_BUILD (the build tree) and
VK_E2E_ARTIFACTS (where screenshots are kept).
"""

import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

SCREEN = (1920, 1080)
# Generous: a CI machine is small, and runs the scripts beside each other.
WAIT = float(os.environ.get("VK_E2E_WAIT", "60"))
POLL = 0.1
# The application's progress box, titled after its task.
PROGRESS_TITLE = "^(Saving|Progress)$"


def run(*args, check=True, env=None, timeout=30):
    return subprocess.run(list(args), check=check, env=env, timeout=timeout, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, text=True)


def wait_for(predicate, what, timeout=WAIT):
    """Polls predicate until it returns something true, which it returns."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out after %.0f s waiting for %s" % (timeout, what))
        time.sleep(POLL)


def busy():
    """A process that keeps one core busy, beside launches under test."""
    while True:
        pass


def visible_windows(env, name=".", pid=None):
    """Visible windows whose title matches the regular expression name; with
    pid, only that process's."""
    args = ["xdotool", "search", "--onlyvisible"]
    if pid is not None:
        # xdotool matches any one condition unless told otherwise.
        args += ["--all", "--pid", str(pid)]
    return run(*(args + ["--name", name]), check=False, env=env).stdout.split()


def backtrace(pid, env):
    """Every thread's stack of a running process, as gdb prints it."""
    try:
        result = run("gdb", "-p", str(pid), "-batch", "-ex", "thread apply all bt", check=False, env=env,
                     timeout=120)
    except (OSError, subprocess.TimeoutExpired) as error:
        return "(no backtrace: %s)" % error
    # gdb names each thread it meets first; the stacks name them again.
    lines = (result.stdout + result.stderr).splitlines()
    return "\n".join(line for line in lines if not line.startswith("[New LWP"))


# Beside the installed executable: its console log as by default, and the
# panel views' drags (start, result, length) at debug level, so that a
# window that stops taking keys after a drag leaves the drag's end or its
# absence in the application's log.
LOGGER_PROPERTIES = """log4cplus.rootLogger=INFO, STDOUT
log4cplus.logger.UI.GridView=DEBUG
log4cplus.logger.UI.FilteredTreeView=DEBUG
log4cplus.appender.STDOUT=log4cplus::ConsoleAppender
log4cplus.appender.STDOUT.layout=log4cplus::PatternLayout
log4cplus.appender.STDOUT.layout.ConversionPattern=%D{%H:%M:%S.%q} %-5p %c - %m%n
"""


def install_bundle(cmake, build, prefix):
    """Installs the build's bundle into prefix; the executable's path."""
    run(cmake, "--install", build, "--prefix", prefix, timeout=120)
    executable = os.path.join(prefix, "bin", "TavrineLumidor")
    with open(os.path.join(os.path.dirname(executable), "logger.properties"), "w") as out:
        out.write(LOGGER_PROPERTIES)
    return executable


def user_environment(home, display):
    """The environment of a user of their own: HOME, the XDG folders and
    TMPDIR inside home; the single-instance queue's files live in home too
    unless /run/user/<uid> is a private folder of the user's."""
    env = dict(os.environ)
    for name, sub in (("XDG_CONFIG_HOME", ".config"), ("XDG_CACHE_HOME", ".cache"),
                      ("XDG_DATA_HOME", ".local/share"), ("XDG_RUNTIME_DIR", "runtime"), ("TMPDIR", "tmp")):
        path = os.path.join(home, sub)
        os.makedirs(path, mode=0o700, exist_ok=True)
        env[name] = path
    env.update(HOME=home, DISPLAY=display, LANG="C.UTF-8", LC_ALL="C.UTF-8")
    for name in ("QT_QPA_PLATFORM", "XDG_CONFIG_DIRS", "XDG_DATA_DIRS", "SESSION_MANAGER"):
        env.pop(name, None)
    return env


class Rect:
    def __init__(self, x, y, w, h):
        self.x, self.y, self.w, self.h = int(x), int(y), max(1, int(w)), max(1, int(h))

    def centre(self):
        return self.x + self.w // 2, self.y + self.h // 2

    def __repr__(self):
        return "Rect(%d, %d, %d, %d)" % (self.x, self.y, self.w, self.h)


def at(rect, fx, fy):
    """A point at fractions of a rectangle's width and height."""
    return rect.x + int(rect.w * fx), rect.y + int(rect.h * fy)


class Image:
    """A screenshot as 8-bit RGB bytes, compared by region."""

    def __init__(self, path, width, height, data, captured=None):
        self.path, self.width, self.height, self.data = path, width, height, data
        # The monotonic time by which the screen was read.
        self.captured = captured

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return self.data[i], self.data[i + 1], self.data[i + 2]

    def rows(self, rect, step=1):
        for y in range(rect.y, rect.y + rect.h, step):
            i = (y * self.width + rect.x) * 3
            yield y, self.data[i:i + rect.w * 3]

    def mean(self, rect):
        sums = [0, 0, 0]
        for _, row in self.rows(rect):
            for c in range(3):
                sums[c] += sum(row[c::3])
        n = rect.w * rect.h
        return tuple(s / n for s in sums)

    def spread(self, rect, step=4):
        """The largest channel's standard deviation over the region."""
        values = [[], [], []]
        for _, row in self.rows(rect, step):
            for c in range(3):
                values[c].extend(row[c::3 * step])
        result = 0.0
        for v in values:
            m = sum(v) / len(v)
            result = max(result, (sum((x - m) ** 2 for x in v) / len(v)) ** 0.5)
        return result

    def dark_share(self, rect, level=120):
        """The share of the region's pixels with every channel below level."""
        count = 0
        for _, row in self.rows(rect):
            for i in range(0, len(row), 3):
                if row[i] < level and row[i + 1] < level and row[i + 2] < level:
                    count += 1
        return count / (rect.w * rect.h)

    def changed(self, other, rect, threshold=24):
        """The share of the region's pixels that differ from other's by more
        than threshold in some channel."""
        count = 0
        for (_, a), (_, b) in zip(self.rows(rect), other.rows(rect)):
            for i in range(0, len(a), 3):
                if (abs(a[i] - b[i]) > threshold or abs(a[i + 1] - b[i + 1]) > threshold
                        or abs(a[i + 2] - b[i + 2]) > threshold):
                    count += 1
        return count / (rect.w * rect.h)

    def changed_box(self, other, rect, threshold=40):
        """The bounding box of the pixels that differ from other's, or None."""
        xs, ys = [], []
        for (y, a), (_, b) in zip(self.rows(rect), other.rows(rect)):
            for i in range(0, len(a), 3):
                if (abs(a[i] - b[i]) > threshold or abs(a[i + 1] - b[i + 1]) > threshold
                        or abs(a[i + 2] - b[i + 2]) > threshold):
                    xs.append(rect.x + i // 3)
                    ys.append(y)
        if not xs:
            return None
        return Rect(min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1)

    def same(self, other, rect, threshold=24, tolerance=0.002):
        return self.changed(other, rect, threshold) <= tolerance


class Display:
    """An Xvfb server of the test's own, with no window manager."""

    def __init__(self, folder):
        numberfile = os.path.join(folder, "xvfb.number")
        with open(numberfile, "w") as out:
            self.process = subprocess.Popen(
                ["Xvfb", "-displayfd", str(out.fileno()), "-screen", "0", "%dx%dx24" % SCREEN, "-nolisten", "tcp",
                 # Or the server resets when its last client leaves, and a
                 # launch that connects during the reset is refused.
                 "-noreset"],
                pass_fds=(out.fileno(),), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                stdin=subprocess.DEVNULL)
        number = wait_for(lambda: self._read(numberfile), "Xvfb to start", 20)
        self.name = ":" + number

    def _read(self, path):
        if self.process.poll() is not None:
            raise AssertionError("Xvfb ended at start")
        with open(path) as f:
            text = f.read().strip()
        return text if text.endswith("\n") or text.isdigit() else None

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


class AppTestCase(unittest.TestCase):
    """A test class with its own display and installed bundle; each test
    with its own user folders, processes and screenshots."""

    @classmethod
    def setUpClass(cls):
        cls.cmake = os.environ["VK_E2E_CMAKE"]
        cls.build = os.environ["VK_E2E_BUILD"]
        cls.artifacts = os.path.join(os.environ["VK_E2E_ARTIFACTS"], cls.__name__)
        shutil.rmtree(cls.artifacts, ignore_errors=True)
        os.makedirs(cls.artifacts)
        cls.root = tempfile.mkdtemp(prefix="vk-e2e-")
        cls.bundle = os.path.join(cls.root, "bundle")
        cls.executable = install_bundle(cls.cmake, cls.build, cls.bundle)
        cls.sample = os.path.join(cls.bundle, "Resources", "Sample.pxi")
        try:
            cls.display = Display(cls.root)
        except BaseException:
            shutil.rmtree(cls.root, ignore_errors=True)
            raise

    @classmethod
    def tearDownClass(cls):
        cls.display.stop()
        shutil.rmtree(cls.root, ignore_errors=True)

    def setUp(self):
        self.processes = []
        self.shots = 0
        self.home = tempfile.mkdtemp(prefix=self._testMethodName + "-", dir=self.root)
        self.env = user_environment(self.home, self.display.name)
        self.addCleanup(self._end_processes)

    def _end_processes(self):
        for process in self.processes:
            if process.poll() is None:
                self.shot("at-end")
                process.kill()
            process.wait()
            log = getattr(process, "log_file", None)
            if log:
                log.close()

    # The application.

    def project_copy(self, name="Sample"):
        """A copy of the bundled sample in the test's home, as a user has it."""
        path = os.path.join(self.home, name + ".pxi")
        shutil.copyfile(self.sample, path)
        return path

    def launch(self, *args):
        index = len(self.processes)
        log = open(os.path.join(self.artifacts, "%s-app%d.log" % (self._testMethodName, index)), "w")
        process = subprocess.Popen([self.executable] + list(args), env=self.env, cwd=self.home, stdout=log,
                                   stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        process.log_file = log
        self.processes.append(process)
        return process

    def wait_exit(self, process, timeout=WAIT):
        try:
            return process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(self.not_ending(process, timeout))

    def not_ending(self, process, timeout):
        """What tells why the application did not end: its windows, a
        screenshot, every thread's stack, and whether the quit shortcut works
        after Escape. Escape ends a drag loop that still holds the keyboard;
        a window that stopped taking keys for another reason stays so."""
        windows = self.windows(".", process.pid)
        titles = [self.title(window) for window in windows]
        shot = self.shot("not-ending")
        # Taken first: the state that kept it running, before a key changes it.
        stacks = backtrace(process.pid, self.env)
        # To whichever window has the keyboard, as a person presses it.
        self.xdotool("key", "Escape", check=False)
        try:
            if windows:
                self.keys(windows[0], "ctrl+q")
            process.wait(10)
            keys = "after Escape, Ctrl+Q ended it (exit status %s)" % process.returncode
        except (subprocess.TimeoutExpired, subprocess.CalledProcessError):
            keys = "after Escape, Ctrl+Q did not end it either" if windows else "it has no window to take keys"
        return ("the application did not end within %.0f s; its windows: %r; %s; the screen: %s\n"
                "its threads then:\n%s" % (timeout, titles, keys, shot.path, stacks))

    # Windows.

    def xdotool(self, *args, check=True):
        return run("xdotool", *args, check=check, env=self.env).stdout

    def windows(self, name, pid=None):
        """Visible windows whose title matches the regular expression name."""
        return visible_windows(self.env, name, pid)

    def alive(self, process, when):
        """Fails, with what the application printed, should it have ended."""
        self.assertIsNone(process.poll(), "the application ended (%s) %s; it printed:\n%s" %
                          (process.returncode, when, self.output(process)))

    def output(self, process):
        """What the application printed so far."""
        process.log_file.flush()
        with open(process.log_file.name, errors="replace") as log:
            return log.read()

    def wait_window(self, name, process=None, timeout=WAIT):
        """A window titled name; with process, one of its own, and the wait
        ends at once should the process end first."""
        def found():
            if process is not None:
                self.alive(process, "before a window titled /%s/ showed" % name)
            return (self.windows(name, process and process.pid) or [None])[0]
        return wait_for(found, "a window titled /%s/" % name, timeout)

    def wait_no_window(self, name, pid=None, timeout=WAIT):
        wait_for(lambda: not self.windows(name, pid), "no window titled /%s/" % name, timeout)

    def title(self, window):
        return self.xdotool("getwindowname", window, check=False).strip()

    def wait_title(self, window, pattern, process=None, timeout=WAIT):
        """The title once it matches pattern; with process, the wait ends at
        once should the process end first."""
        def matched():
            if process is not None:
                self.alive(process, "before the title became /%s/" % pattern)
            return re.fullmatch(pattern, self.title(window))
        return wait_for(matched, "the title /%s/ (it is %r)" % (pattern, self.title(window)), timeout)

    def save(self, window, process, path, when="saving"):
        """Ctrl+S, and the wait a person makes before the next key: the file
        on disk written, the title without its unsaved mark and the save's
        progress box (shown when a save takes a while) gone. A key pressed
        while the save runs waits for its end."""
        before = os.stat(path).st_mtime_ns
        self.keys(window, "ctrl+s")

        def saved():
            self.alive(process, when)
            return (os.stat(path).st_mtime_ns != before and re.fullmatch(r"[^*]*", self.title(window))
                    and not self.windows(PROGRESS_TITLE, process.pid))
        wait_for(saved, "the save to end %s (the title is %r)" % (when, self.title(window)))
        # The box may show at the save's last step, just as the title
        # changes: it is gone for good when a second look finds none.
        time.sleep(0.3)
        self.wait_no_window(PROGRESS_TITLE, process.pid)

    def name_in_chooser(self, app, path):
        """Waits for the Save Project dialog and types path over the name it
        offers; the key that answers it is the caller's. Returns the dialog."""
        chooser = self.wait_window("^Save Project$", app)
        self.keys(chooser, "ctrl+a")
        self.type_text(chooser, path)
        return chooser

    def geometry(self, window):
        out = run("xwininfo", "-id", window, env=self.env).stdout
        values = {}
        for key, label in (("x", "Absolute upper-left X"), ("y", "Absolute upper-left Y"), ("w", "Width"),
                           ("h", "Height")):
            values[key] = int(re.search(label + r":\s+(-?\d+)", out).group(1))
        return Rect(values["x"], values["y"], values["w"], values["h"])

    def focus(self, window):
        # No window manager: the keyboard goes where the focus is set.
        self.xdotool("windowfocus", "--sync", window)

    def keys(self, window, *keys):
        self.focus(window)
        self.xdotool("key", "--delay", "60", *keys)

    def type_text(self, window, text):
        self.focus(window)
        self.xdotool("type", "--delay", "20", text)

    def click(self, x, y, button=1):
        self.xdotool("mousemove", "--sync", str(int(x)), str(int(y)))
        self.xdotool("click", str(button))

    def move(self, x, y):
        self.xdotool("mousemove", "--sync", str(int(x)), str(int(y)))

    def drag(self, start, end, steps=12, pause=0.03):
        """Presses the left button at start, moves to end in steps and
        releases it there, in one xdotool run."""
        command = ["mousemove", "--sync", str(int(start[0])), str(int(start[1])), "mousedown", "1"]
        for i in range(1, steps + 1):
            command += ["mousemove", str(int(start[0] + (end[0] - start[0]) * i / steps)),
                        str(int(start[1] + (end[1] - start[1]) * i / steps))]
            if pause:
                command += ["sleep", str(pause)]
        command += ["mouseup", "1"]
        self.xdotool(*command)

    def open_sample(self, name="Sample"):
        """Starts the application on a copy of the sample (self.path) and
        waits for its window and first frame (not black, not uniform). Returns the
        process, the window, its geometry, the viewer's region and the
        first frame."""
        path = self.path = self.project_copy(name)
        app = self.launch(path)
        window = self.wait_window("^" + name, app)
        self.wait_title(window, name)
        g, view, first = self.wait_first_frame(window)
        return app, window, g, view, first

    def wait_first_frame(self, window, focus=True):
        """Gives the project window the keyboard (unless focus is false) and
        waits for its first frame (not black, not uniform). Returns the
        window's geometry, the viewer's region and the frame."""
        # As a window manager gives a new window the keyboard: the window's
        # actions (the button row's among them) are its own once it is
        # active, and without one Qt may not have activated it yet.
        if focus:
            self.focus(window)
        g = self.geometry(window)
        # Below the menu bar.
        view = Rect(g.x, g.y + 30, g.w, g.h - 30)
        first = self.wait_image(view, lambda im: im.spread(view) > 10 and max(im.mean(view)) > 20,
                                "the first frame (not black, not uniform)", "first-frame")
        return g, view, first

    def damaged_pass_copy(self, name):
        """A copy of the bundled sample in the test's home with one pass
        image of its opening frame cut short, made by the build's
        vkdamagedpass."""
        path = os.path.join(self.home, name + ".pxi")
        tool = os.environ.get("VK_E2E_DAMAGED_PASS") or os.path.join(self.build, "tests", "e2e", "vkdamagedpass")
        run(tool, self.sample, path, env=self.env, timeout=120)
        return path

    def project_trees(self, path):
        """The looks, parts and lights trees of the project file at path, as
        the build's vkprojecttrees reads them with the project's own reader:
        a dict from "looks", "parts" and "lights" to the names in row order,
        a group's rows in brackets after its name."""
        tool = os.environ.get("VK_E2E_PROJECT_TREES") or os.path.join(self.build, "tests", "e2e", "vkprojecttrees")
        out = run(tool, path, env=self.env, timeout=120).stdout
        trees = {}
        for line in out.splitlines():
            name, _, value = line.partition(": ")
            trees[name] = value
        return trees

    # Screenshots.

    def shot(self, label):
        """The whole screen, kept under the test's artefacts."""
        self.shots += 1
        path = os.path.join(self.artifacts, "%s-%02d-%s.png" % (self._testMethodName, self.shots, label))
        # Read as raw bytes first, the quickest way, and only then kept as
        # PNG: a test that times its look at the screen counts to the read.
        raw_path = path + ".rgb"
        run("import", "-window", "root", "-depth", "8", "rgb:" + raw_path, env=self.env)
        captured = time.monotonic()
        with open(raw_path, "rb") as f:
            raw = f.read()
        run("convert", "-size", "%dx%d" % SCREEN, "-depth", "8", "rgb:" + raw_path, path)
        os.remove(raw_path)
        return Image(path, SCREEN[0], SCREEN[1], raw, captured)

    def wait_stable(self, rect, label, timeout=WAIT):
        """A screenshot once the region has stopped changing: two in a row
        the same, a moment apart."""
        previous = self.shot(label)
        deadline = time.monotonic() + timeout
        while True:
            time.sleep(0.4)
            current = self.shot(label)
            if current.same(previous, rect, threshold=2, tolerance=0):
                os.remove(previous.path)
                return current
            os.remove(previous.path)
            previous = current
            if time.monotonic() > deadline:
                raise AssertionError("the screen in %r kept changing for %.0f s" % (rect, timeout))

    def wait_image(self, rect, predicate, what, label, timeout=WAIT):
        """A screenshot once predicate holds for it (checked over rect's
        settled picture)."""
        deadline = time.monotonic() + timeout
        while True:
            image = self.wait_stable(rect, label, max(1.0, deadline - time.monotonic()))
            if predicate(image):
                return image
            if time.monotonic() > deadline:
                raise AssertionError("timed out waiting for %s; the last screenshot is %s" % (what, image.path))
            os.remove(image.path)
            self.shots -= 1
            time.sleep(POLL)
