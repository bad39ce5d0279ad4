// Starts the application itself, from a copy of the bundle in a temporary
// folder with its own Resources and logger.properties, and looks at what it
// logs and leaves in the user's settings.
#include "common/vkTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include <functional>
#include <memory>
#include <vector>

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kStartupFinished[] = "Start-up finished";

class StartupProcessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_bundle.isValid());
        ASSERT_EQ(QProcess::execute(QStringLiteral("cp"),
                                    {QStringLiteral("-a"), QStringLiteral(VK_BUNDLE_BIN_DIR), binFolder()}),
                  0);
        QFile::remove(binFolder() + QStringLiteral("/logger.properties"));
        ASSERT_TRUE(QDir().mkpath(resourcesFolder()));
        ASSERT_TRUE(
            QFile::copy(QStringLiteral(VK_DEFAULTS_FILE), resourcesFolder() + QStringLiteral("/tavrineDefaults.ini")));
        writeLoggerProperties();
        QFile::remove(settingsPath());
    }

    QString binFolder() const { return m_bundle.filePath(QStringLiteral("bin")); }
    QString resourcesFolder() const { return m_bundle.filePath(QStringLiteral("Resources")); }
    QString program() const { return binFolder() + QStringLiteral("/TavrineLumidor"); }

    // The application's own settings file in the isolated config folder.
    static QString settingsPath()
    {
        return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
            + QStringLiteral("/Tavrine/TavrineLumidor.conf");
    }

    // Every line as "LEVEL|logger|message", flushed at once for the pipe.
    void writeLoggerProperties()
    {
        QFile file(binFolder() + QStringLiteral("/logger.properties"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Text));
        QTextStream(&file) << "log4cplus.rootLogger=INFO, console\n"
                              "log4cplus.logger.UI.Qt=TRACE\n"
                              "log4cplus.appender.console=log4cplus::ConsoleAppender\n"
                              "log4cplus.appender.console.ImmediateFlush=true\n"
                              "log4cplus.appender.console.layout=log4cplus::PatternLayout\n"
                              "log4cplus.appender.console.layout.ConversionPattern=%p|%c|%m%n\n";
    }

    // The single-instance queue is the user's, whatever TMPDIR says: the
    // tests run one at a time, and a killed instance's queue is taken over
    // by the next one. The temporary folder of this test's own keeps what
    // else the application puts there apart from other tests'.
    QProcessEnvironment environment(const QProcessEnvironment &extra = {}) const
    {
        QProcessEnvironment result = QProcessEnvironment::systemEnvironment();
        const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
        const QString temporary = QCoreApplication::applicationDirPath() + QStringLiteral("/UIProcessTests.tmp/")
            + QString::fromLatin1(test ? test->name() : "none");
        QDir().mkpath(temporary);
        result.insert(QStringLiteral("TMPDIR"), temporary);
        result.insert(extra);
        return result;
    }

    void touch(const QString &path)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    struct Run
    {
        QString output;
        bool finished = false;
        int exitCode = -1;
    };

    // Starts the application and waits until its output holds the marker or
    // it ends by itself, running whileWaiting every half second meanwhile;
    // then ends it if it still runs.
    Run run(const QStringList &arguments, const QString &marker, const QProcessEnvironment &extra = {},
            const std::function<void()> &whileWaiting = {})
    {
        QProcess process;
        process.setProcessEnvironment(environment(extra));
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program(), arguments);
        Run result;
        if (!process.waitForStarted(10000)) {
            ADD_FAILURE() << "the application did not start";
            return result;
        }
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 60000 && !result.output.contains(marker)) {
            if (process.state() == QProcess::NotRunning)
                break;
            process.waitForReadyRead(500);
            result.output += QString::fromLocal8Bit(process.readAll());
            if (whileWaiting && !result.output.contains(marker))
                whileWaiting();
        }
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            process.waitForFinished(10000);
        } else {
            result.finished = true;
            result.exitCode = process.exitCode();
        }
        result.output += QString::fromLocal8Bit(process.readAll());
        return result;
    }

    QTemporaryDir m_bundle;
};

} // namespace

TEST_F(StartupProcessTest, FirstRunCopiesMissingDefaultsAndListsTheSamplesOnce)
{
    // One key absent from the defaults file, one the user already has.
    {
        QFile ini(resourcesFolder() + QStringLiteral("/tavrineDefaults.ini"));
        ASSERT_TRUE(ini.open(QIODevice::ReadOnly | QIODevice::Text));
        QString text = QString::fromUtf8(ini.readAll());
        ini.close();
        ASSERT_TRUE(text.contains(QStringLiteral("gpuSizeMB=512\n")));
        text.remove(QStringLiteral("gpuSizeMB=512\n"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text));
        ini.write(text.toUtf8());
    }
    {
        QSettings user(settingsPath(), QSettings::IniFormat);
        user.setValue(QStringLiteral("autoSave/interval"), 5);
    }
    for (const char *name : {"b.pxi", "C.pxi", "a.pxi"})
        touch(resourcesFolder() + QLatin1Char('/') + QLatin1String(name));

    const Run first = run({}, QLatin1String(kStartupFinished));
    ASSERT_TRUE(first.output.contains(QLatin1String(kStartupFinished))) << first.output.toStdString();

    const QString resources = QFileInfo(resourcesFolder()).canonicalFilePath();
    QStringList expected = {resources + QStringLiteral("/C.pxi"), resources + QStringLiteral("/b.pxi"),
                            resources + QStringLiteral("/a.pxi")};
    auto recentFiles = [] {
        QSettings user(settingsPath(), QSettings::IniFormat);
        QStringList files;
        for (int i = 0; i < 10; ++i) {
            if (user.contains(QStringLiteral("recentFile/%1").arg(i)))
                files << user.value(QStringLiteral("recentFile/%1").arg(i)).toString();
        }
        return files;
    };
    {
        QSettings user(settingsPath(), QSettings::IniFormat);
        EXPECT_EQ(recentFiles(), expected);
        EXPECT_EQ(user.value(QStringLiteral("addSampleContent")).toString(), QStringLiteral("false"));
        EXPECT_EQ(user.value(QStringLiteral("autoSave/interval")).toInt(), 5) << "the user's value is kept";
        EXPECT_EQ(user.value(QStringLiteral("autoSave/enabled")).toString(), QStringLiteral("true"));
        EXPECT_EQ(user.value(QStringLiteral("textureCache/ramSizeMB")).toInt(), 1024);
        EXPECT_TRUE(user.contains(QStringLiteral("textureCache/gpuSizeMB")));
        EXPECT_FALSE(user.value(QStringLiteral("textureCache/gpuSizeMB")).isValid())
            << "a key the defaults lack is written invalid";
        EXPECT_FALSE(user.contains(QStringLiteral("showStartupDialog")));
    }

    // A later run neither lists new samples nor touches the list.
    touch(resourcesFolder() + QStringLiteral("/d.pxi"));
    const Run second = run({}, QLatin1String(kStartupFinished));
    ASSERT_TRUE(second.output.contains(QLatin1String(kStartupFinished))) << second.output.toStdString();
    EXPECT_EQ(recentFiles(), expected);
}

TEST_F(StartupProcessTest, UnknownOptionAndThePluginFolderAreLogged)
{
    const Run result = run({QStringLiteral("-zz")}, QLatin1String(kStartupFinished));
    ASSERT_TRUE(result.output.contains(QLatin1String(kStartupFinished))) << result.output.toStdString();
    EXPECT_TRUE(result.output.contains(QStringLiteral("WARN|UI.ApplicationController|") + program()
                                       + QStringLiteral(": Unknown argument '-zz'")))
        << result.output.toStdString();

    const QStringList lines = result.output.split(QLatin1Char('\n'));
    EXPECT_TRUE(lines.contains(QStringLiteral("TRACE|UI.Qt|Library paths: "))) << result.output.toStdString();
    QStringList libraryPaths;
    for (const QString &line : lines) {
        if (line.startsWith(QStringLiteral("TRACE|UI.Qt|  ")))
            libraryPaths << line.mid(14);
    }
    ASSERT_EQ(libraryPaths.size(), 1) << result.output.toStdString();
    EXPECT_TRUE(libraryPaths.at(0).endsWith(QStringLiteral("/qtplugins"))) << libraryPaths.at(0).toStdString();
    EXPECT_FALSE(result.output.contains(QStringLiteral("No platform plug-in")));
}

TEST_F(StartupProcessTest, WithoutOpenGL20AnErrorBoxIsShownAndTheExitCodeIs200)
{
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("MESA_GL_VERSION_OVERRIDE"), QStringLiteral("1.4"));
    const QString text =
        QStringLiteral("OpenGL 2.0 is not supported by your display driver!\nPlease update your driver.");
    bool found = false;
    auto answerBox = [&found] {
        // The box is the window titled "Error"; Return presses its OK button.
        QProcess search;
        search.start(QStringLiteral("xdotool"),
                     {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                      QStringLiteral("^Error$")});
        search.waitForFinished(10000);
        const QString window = QString::fromLatin1(search.readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0);
        if (search.exitCode() != 0 || window.isEmpty())
            return;
        found = true;
        const QString shots = QString::fromLocal8Bit(qgetenv("VK_UI_SCREENSHOT_DIR"));
        if (!shots.isEmpty() && QDir().mkpath(shots)) {
            QProcess::execute(QStringLiteral("import"),
                              {QStringLiteral("-window"), QStringLiteral("root"),
                               QDir(shots).filePath(QStringLiteral("opengl-error-box.png"))});
        }
        // The window goes with the key, so xdotool's own result says nothing.
        QProcess::execute(QStringLiteral("xdotool"),
                          {QStringLiteral("windowfocus"), window, QStringLiteral("key"), QStringLiteral("Return")});
    };
    // Nothing prints this: the run lasts until the box is answered.
    const Run result = run({}, QStringLiteral("no such line"), extra, answerBox);
    EXPECT_TRUE(found) << "no window titled \"Error\" was shown";
    EXPECT_TRUE(result.output.contains(QStringLiteral("ERROR|UI.ApplicationController|") + text))
        << result.output.toStdString();
    EXPECT_FALSE(result.output.contains(QLatin1String(kStartupFinished)));
    ASSERT_TRUE(result.finished) << "still running after the box was answered";
    EXPECT_EQ(result.exitCode, 200);
}

TEST_F(StartupProcessTest, WithoutAPlatformPlugInInTheBundleQtsOwnFolderIsAdded)
{
    ASSERT_TRUE(QFile::remove(binFolder() + QStringLiteral("/qtplugins/platforms")));
    const Run result = run({}, QLatin1String(kStartupFinished));
    ASSERT_TRUE(result.output.contains(QLatin1String(kStartupFinished))) << result.output.toStdString();
    EXPECT_TRUE(result.output.contains(QStringLiteral("WARN|UI.Qt|No platform plug-in in ") + binFolder()
                                       + QStringLiteral("/qtplugins")))
        << result.output.toStdString();
}

// A platform plug-in that Qt finds but cannot load: a copy of the bundle's
// own whose first needed library is named after one that does not exist.
// False when the bundle holds no such plug-in.
bool breakPlatformPlugIn(const QString &pluginFolder)
{
    const QString platforms = pluginFolder + QStringLiteral("/platforms");
    const QString original = QFileInfo(platforms).canonicalFilePath() + QStringLiteral("/libqxcb.so");
    QFile source(original);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = source.readAll();
    const QByteArray needed("libQt5XcbQpa.so.5");
    if (!bytes.contains(needed))
        return false;
    bytes.replace(needed, QByteArray("libQt5XcbQpZ.so.5"));
    QFile::remove(platforms);
    QDir().mkpath(platforms);
    QFile copy(platforms + QStringLiteral("/libqxcb.so"));
    return copy.open(QIODevice::WriteOnly) && copy.write(bytes) == bytes.size();
}

// With no window system to show its windows on, the application says so on
// its standard error and ends with exit status 1, not with Qt's abort; once,
// whether or not it first starts itself again for huge pages. The display
// is blamed only when Qt could not connect to it.
TEST_F(StartupProcessTest, WithoutADisplayItSaysSoOnceAndEndsWithAnExitStatus)
{
    // A display number no server has: neither its socket nor its lock file.
    QString display;
    for (int number = 901; number < 1000 && display.isEmpty(); ++number) {
        if (!QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number))
            && !QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)))
            display = QStringLiteral(":%1").arg(number);
    }
    ASSERT_FALSE(display.isEmpty());
    const QString served = QString::fromLocal8Bit(qgetenv("DISPLAY"));
    ASSERT_FALSE(served.isEmpty()) << "the tests' own display";
    const QString noDisplay =
        QStringLiteral("TavrineLumidor cannot start: no display could be opened for its windows ");
    const QString couldNotConnect = QStringLiteral("Qt: could not connect to display");
    const struct
    {
        const char *name;
        QString display;
        // Null: as the user's environment has it, so that the application
        // starts itself again where the system allows huge pages.
        const char *tunables;
        bool brokenPlugIn;
        QString said;
        QString reason;
    } cases[] = {
        {"a display nobody serves", display, nullptr, false,
         noDisplay + QStringLiteral("(DISPLAY is \"%1\").").arg(display), couldNotConnect},
        {"the same, started once", display, "glibc.malloc.hugetlb=0", false,
         noDisplay + QStringLiteral("(DISPLAY is \"%1\").").arg(display), couldNotConnect},
        {"no DISPLAY", QString(), nullptr, false, noDisplay + QStringLiteral("(DISPLAY is not set)."), couldNotConnect},
        // Last: the bundle keeps the broken plug-in.
        {"a served display, the platform plug-in's libraries missing", served, nullptr, true,
         QStringLiteral("TavrineLumidor cannot start: the window system could not be started."),
         QStringLiteral("Qt: Could not load the Qt platform plugin \"xcb\"")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.brokenPlugIn) {
            ASSERT_TRUE(breakPlatformPlugIn(binFolder() + QStringLiteral("/qtplugins")));
        }
        QProcessEnvironment env = environment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "GLIBC_TUNABLES"})
            env.remove(QLatin1String(name));
        if (!c.display.isEmpty())
            env.insert(QStringLiteral("DISPLAY"), c.display);
        if (c.tunables)
            env.insert(QStringLiteral("GLIBC_TUNABLES"), QLatin1String(c.tunables));
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(program(), QStringList());
        ASSERT_TRUE(process.waitForStarted(10000));
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished(10000);
            ADD_FAILURE() << "still running without a window system";
            continue;
        }
        const QString output = QString::fromLocal8Bit(process.readAllStandardOutput());
        const QString errors = QString::fromLocal8Bit(process.readAllStandardError());
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << "ended by a signal (status 134 is Qt's abort)\n"
                                                              << errors.toStdString();
        EXPECT_EQ(process.exitCode(), 1) << errors.toStdString();
        EXPECT_EQ(errors.count(c.said + QLatin1Char('\n')), 1) << errors.toStdString();
        EXPECT_EQ(errors.count(QStringLiteral("TavrineLumidor cannot start")), 1) << errors.toStdString();
        // Qt's own reasons come along; its advice to reinstall only where
        // reinstalling may help.
        EXPECT_TRUE(errors.contains(c.reason)) << errors.toStdString();
        EXPECT_EQ(errors.contains(QStringLiteral("Reinstalling the application may fix this problem")), c.brokenPlugIn)
            << errors.toStdString();
        EXPECT_FALSE(output.contains(QLatin1String(kStartupFinished)));
    }
}

namespace {

// One launch that runs while the test goes on: its output is read as it
// comes, and it is ended with the test if still running.
class Launch
{
public:
    // Started in workingFolder when one is given, else in the test's own.
    Launch(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment,
           const QString &workingFolder = QString())
    {
        m_process.setProcessEnvironment(environment);
        if (!workingFolder.isEmpty())
            m_process.setWorkingDirectory(workingFolder);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(program, arguments);
        m_process.waitForStarted(10000);
    }
    ~Launch()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }

    bool waitForOutput(const QString &marker, int timeoutMs = 60000)
    {
        QElapsedTimer clock;
        clock.start();
        while (!output().contains(marker) && clock.elapsed() < timeoutMs && m_process.state() != QProcess::NotRunning)
            m_process.waitForReadyRead(200);
        return output().contains(marker);
    }
    // The exit code, or -1 when it still runs after the timeout.
    int waitForExit(int timeoutMs = 20000)
    {
        if (!m_process.waitForFinished(timeoutMs) && m_process.state() != QProcess::NotRunning)
            return -1;
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -2;
    }
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    QString output()
    {
        m_output += QString::fromLocal8Bit(m_process.readAll());
        return m_output;
    }
    qint64 pid() const { return m_process.processId(); }

private:
    QProcess m_process;
    QString m_output;
};

QString xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    process.waitForFinished(10000);
    return QString::fromLatin1(process.readAllStandardOutput()).trimmed();
}

// The process's visible windows whose whole title is the given text; other
// tests' windows on the display may have the same title.
// Without --all, xdotool takes the process's windows and the named ones
// together.
QStringList windowsNamed(const QString &title, qint64 pid)
{
    const QString found = xdotool({QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                                   QStringLiteral("--pid"),
                                   QString::number(pid), QStringLiteral("--name"),
                                   QLatin1Char('^') + QRegularExpression::escape(title) + QLatin1Char('$')});
    return found.isEmpty() ? QStringList() : found.split(QLatin1Char('\n'));
}

// The windows as first found: a later search may miss a window being
// remapped, or meet the splash of the same title gone.
QStringList waitForWindows(const QString &title, qint64 pid, int timeoutMs = 90000)
{
    QStringList windows;
    const bool found = QTest::qWaitFor(
        [&] {
            windows = windowsNamed(title, pid);
            return !windows.isEmpty();
        },
        timeoutMs);
    return found ? windows : QStringList();
}

bool waitForWindow(const QString &title, qint64 pid, int timeoutMs = 90000)
{
    return !waitForWindows(title, pid, timeoutMs).isEmpty();
}

void screenshot(const QString &name)
{
    const QString shots = QString::fromLocal8Bit(qgetenv("VK_UI_SCREENSHOT_DIR"));
    if (!shots.isEmpty() && QDir().mkpath(shots))
        QProcess::execute(
            QStringLiteral("import"),
            {QStringLiteral("-window"), QStringLiteral("root"), QDir(shots).filePath(name + QStringLiteral(".png"))});
}

// Presses the key in one of the process's visible windows with that title
// at a time until none is left: a key that comes before the box takes input
// is lost, and a box may come as more than one X window. Escape answers a
// box with one button and does nothing to the startup dialog behind it,
// which Return would reach as a click of its focused button.
void answerWith(const QString &title, qint64 pid, const QString &key)
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        const QStringList windows = windowsNamed(title, pid);
        if (windows.isEmpty())
            return;
        xdotool({QStringLiteral("windowfocus"), windows.at(attempt % windows.size()), QStringLiteral("key"), key});
        QTest::qWait(500);
    }
}

// Clicks in the startup dialog's button row, the given distance left of its
// right edge.
void clickButtonRow(const QString &dialog, int fromRight)
{
    const QString geometry = xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), dialog});
    int width = 0;
    int height = 0;
    for (const QString &line : geometry.split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("WIDTH=")))
            width = line.mid(6).toInt();
        if (line.startsWith(QStringLiteral("HEIGHT=")))
            height = line.mid(7).toInt();
    }
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), dialog, QString::number(width - fromRight),
             QString::number(height - 24), QStringLiteral("click"), QStringLiteral("1")});
}

// Quits through the startup dialog's Quit button; the exit code, or -1.
// The style orders the row: the only other button there, Open, is disabled
// with nothing selected, so the row is clicked along until the process ends.
int quitThroughTheDialog(Launch &launch, const QString &dialog)
{
    for (int fromRight : {45, 125, 85, 165, 205}) {
        clickButtonRow(dialog, fromRight);
        const int code = launch.waitForExit(3000);
        if (code != -1)
            return code;
    }
    return -1;
}

const char kStartupDialogTitle[] = "TavrineLumidor";

} // namespace

TEST_F(StartupProcessTest, WithoutFilesTheStartupDialogStaysUntilQuitWhichExitsWith0)
{
    Launch first(program(), {}, environment());
    ASSERT_TRUE(first.waitForOutput(QLatin1String(kStartupFinished))) << first.output().toStdString();
    const QStringList dialogs = waitForWindows(QLatin1String(kStartupDialogTitle), first.pid());
    ASSERT_FALSE(dialogs.isEmpty()) << "no startup dialog";
    screenshot(QStringLiteral("startup-dialog-process"));
    const QString dialog = dialogs.first();

    xdotool({QStringLiteral("windowfocus"), dialog, QStringLiteral("key"), QStringLiteral("Escape")});
    QTest::qWait(500);
    EXPECT_TRUE(first.isRunning());
    EXPECT_EQ(windowsNamed(QLatin1String(kStartupDialogTitle), first.pid()).size(), 1) << "Escape does nothing";

    EXPECT_EQ(quitThroughTheDialog(first, dialog), 0) << first.output().toStdString();
}

TEST_F(StartupProcessTest, AFailedOpenFromTheCommandLineShowsItsBoxAndThenTheStartupDialog)
{
    const QString notes = m_bundle.filePath(QStringLiteral("notes.pxi"));
    {
        QFile file(notes);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("A text file, not a project.\n");
    }
    // A pipe would block the archive's reader before any window showed.
    const QString pipe = m_bundle.filePath(QStringLiteral("pipe.pxi"));
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const struct
    {
        const char *name;
        QString file;
        QString reason;
    } cases[] = {
        {"text file", notes, QString()},
        {"pipe", pipe, QStringLiteral("File is not a regular file")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Launch first(program(), {c.file}, environment());
        ASSERT_TRUE(waitForWindow(QStringLiteral("Error"), first.pid())) << first.output().toStdString();
        EXPECT_TRUE(first.waitForOutput(QStringLiteral("ERROR|UI.ApplicationController|Can't open project ") + c.file))
            << first.output().toStdString();
        if (!c.reason.isEmpty()) {
            EXPECT_TRUE(first.waitForOutput(c.reason)) << first.output().toStdString();
        }
        answerWith(QStringLiteral("Error"), first.pid(), QStringLiteral("Escape"));
        // The splash has the same title: the dialog is looked for once it went.
        ASSERT_TRUE(first.waitForOutput(QLatin1String(kStartupFinished))) << first.output().toStdString();
        const QStringList dialogs = waitForWindows(QLatin1String(kStartupDialogTitle), first.pid());
        ASSERT_FALSE(dialogs.isEmpty()) << "the process is left without a window";
        EXPECT_TRUE(first.isRunning());
        EXPECT_EQ(quitThroughTheDialog(first, dialogs.first()), 0) << first.output().toStdString();
    }
}

TEST_F(StartupProcessTest, LaterLaunchesHandTheirFilesOverAndAKilledFirstLeavesNoTrace)
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    ASSERT_TRUE(QDir().mkpath(documents));
    // The later launch starts in a folder of its own, beside Documents.
    const QString launchFolder = QDir::cleanPath(documents + QStringLiteral("/../Launched"));
    ASSERT_TRUE(QDir().mkpath(launchFolder));
    for (const char *name : {"a.pxi", "b.pxi"}) {
        const QString target = launchFolder + QLatin1Char('/') + QLatin1String(name);
        QFile::remove(target);
        ASSERT_TRUE(QFile::copy(QStringLiteral(VK_SAMPLE_PROJECT), target));
        QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    Launch first(program(), {}, environment());
    ASSERT_TRUE(first.waitForOutput(QLatin1String(kStartupFinished))) << first.output().toStdString();

    // Relative paths resolve against the folder the later launch started
    // in, not against the running instance's; the repeated one goes once.
    Launch second(program(), {QStringLiteral("a.pxi"), QStringLiteral("a.pxi"), QStringLiteral("b.pxi")},
                  environment(), launchFolder);
    EXPECT_EQ(second.waitForExit(), 0) << second.output().toStdString();
    EXPECT_FALSE(second.output().contains(QLatin1String(kStartupFinished))) << "a later launch starts nothing";
    EXPECT_TRUE(waitForWindow(QStringLiteral("a"), first.pid())) << first.output().toStdString();
    EXPECT_TRUE(waitForWindow(QStringLiteral("b"), first.pid())) << first.output().toStdString();
    // A window that is being made may show as two X windows for a moment on
    // a loaded machine; a second project window would stay.
    const auto oneWindowOfA = [&] { return windowsNamed(QStringLiteral("a"), first.pid()).size() == 1; };
    EXPECT_TRUE(QTest::qWaitFor(oneWindowOfA, 10000)) << "a.pxi opened once";
    QTest::qWait(1500);
    EXPECT_TRUE(QTest::qWaitFor(oneWindowOfA, 10000)) << "a.pxi opened once";
    screenshot(QStringLiteral("hand-over-two-windows"));

    // No files: a focus request only.
    Launch third(program(), {}, environment());
    EXPECT_EQ(third.waitForExit(), 0) << third.output().toStdString();
    EXPECT_FALSE(third.output().contains(QLatin1String(kStartupFinished)));

    // A text file handed over: the first process reports it.
    const QString notes = documents + QStringLiteral("/notes.pxi");
    {
        QFile file(notes);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("A text file, not a project.\n");
    }
    Launch fourth(program(), {notes}, environment());
    EXPECT_EQ(fourth.waitForExit(), 0) << fourth.output().toStdString();
    EXPECT_TRUE(waitForWindow(QStringLiteral("Error"), first.pid())) << first.output().toStdString();
    EXPECT_TRUE(first.waitForOutput(QStringLiteral("Can't open project ") + notes)) << first.output().toStdString();
    EXPECT_FALSE(fourth.output().contains(QStringLiteral("Can't open project")));
    answerWith(QStringLiteral("Error"), first.pid(), QStringLiteral("Escape"));

    // Killed, the first leaves its queue behind; the next launch is the
    // application again.
    ASSERT_EQ(QProcess::execute(QStringLiteral("kill"), {QStringLiteral("-9"), QString::number(first.pid())}), 0);
    EXPECT_EQ(first.waitForExit(), -2);
    Launch fifth(program(), {}, environment());
    EXPECT_TRUE(fifth.waitForOutput(QLatin1String(kStartupFinished), 60000)) << fifth.output().toStdString();
    EXPECT_TRUE(waitForWindow(QLatin1String(kStartupDialogTitle), fifth.pid()));
}

namespace {

// The folder of the single-instance queue's lock files, as the application
// finds it: the user's runtime folder when it is a private folder of the
// user's, else the home folder.
QString queueLockFolder()
{
    const QString runtime = QStringLiteral("/run/user/") + QString::number(::geteuid());
    struct stat info;
    const bool usable = ::lstat(QFile::encodeName(runtime).constData(), &info) == 0 && S_ISDIR(info.st_mode)
        && info.st_uid == ::geteuid() && (info.st_mode & 0777) == 0700;
    return (usable ? runtime : QDir::homePath()) + QStringLiteral("/.TavrineLumidor-ipc");
}

// Holds the access locks of the application's queue, as another process of
// the user that stopped in the middle of a send would, until it goes.
class AccessLocksHeld
{
public:
    AccessLocksHeld()
    {
        const QDir folder(queueLockFolder());
        for (const QString &name :
             folder.entryList({QStringLiteral("TavrineLumidor1.2v2.142.*.access")}, QDir::Files)) {
            auto file = std::make_unique<QFile>(folder.filePath(name));
            if (file->open(QIODevice::ReadWrite) && ::flock(file->handle(), LOCK_EX) == 0)
                m_files.push_back(std::move(file));
        }
    }
    ~AccessLocksHeld() { letGo(); }

    int count() const { return int(m_files.size()); }
    void letGo() { m_files.clear(); }

private:
    std::vector<std::unique_ptr<QFile>> m_files;
};

// Sends a signal to a process of the test's.
void signalProcess(qint64 pid, const char *signal)
{
    QProcess::execute(QStringLiteral("kill"), {QLatin1String(signal), QString::number(pid)});
}

// Keeps the running instance (pid) from taking what a later launch hands
// over: stopped, two requests to come to the front leaving room in its
// queue for one file more; or not stopped, with its queue's access locks
// held by locks. False when there was no access lock to hold.
bool keepFromHandOver(bool stop, qint64 pid, AccessLocksHeld &locks, const QString &program,
                      const QProcessEnvironment &environment)
{
    if (!stop)
        return locks.count() > 0;
    locks.letGo();
    signalProcess(pid, "-STOP");
    for (int i = 0; i < 2; ++i) {
        Launch focus(program, {}, environment);
        EXPECT_EQ(focus.waitForExit(), 0) << focus.output().toStdString();
    }
    return true;
}

} // namespace

// A later launch that cannot hand its files over to the running instance
// (it is stopped and its queue fills up; or another process keeps the
// queue's access lock) gives up, says why, and opens what it could not hand
// over in a window of its own. The running instance keeps its queue: once
// it runs again it opens what was handed over before, and the next launch's
// file.
TEST_F(StartupProcessTest, ALaunchThatCannotHandOverOpensItsFilesItself)
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    ASSERT_TRUE(QDir().mkpath(documents));
    const auto project = [&](const QString &title) {
        return documents + QLatin1Char('/') + title + QStringLiteral(".pxi");
    };
    for (const char *title : {"a", "b"}) {
        const QString path = project(QLatin1String(title));
        QFile::remove(path);
        ASSERT_TRUE(QFile::copy(QStringLiteral(VK_SAMPLE_PROJECT), path));
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    const struct
    {
        const char *name;
        bool stopped;
        QStringList files;
        // The project the launch opens itself, and the one that opens in the
        // running instance afterwards.
        QString alone;
        QString inTheFirst;
    } cases[] = {
        // Two requests to come to the front leave room for a.pxi alone.
        {"the running instance stopped", true, {project(QStringLiteral("a")), project(QStringLiteral("b"))},
         QStringLiteral("b"), QStringLiteral("a")},
        {"the access lock held by another process", false, {project(QStringLiteral("a"))}, QStringLiteral("a"),
         QStringLiteral("b")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Launch first(program(), {}, environment());
        ASSERT_TRUE(first.waitForOutput(QLatin1String(kStartupFinished))) << first.output().toStdString();
        AccessLocksHeld locks;
        ASSERT_TRUE(keepFromHandOver(c.stopped, first.pid(), locks, program(), environment()))
            << "no access lock in " << queueLockFolder().toStdString();

        Launch alone(program(), c.files, environment());
        const bool said = alone.waitForOutput(QStringLiteral("WARN|UI.ApplicationInstance|Opening ") + project(c.alone)
                                                  + QStringLiteral(" in a window of this launch's own: the running "
                                                                   "instance cannot take it ("),
                                              60000);
        EXPECT_TRUE(said) << alone.output().toStdString();
        const bool opened = waitForWindow(c.alone, alone.pid(), said ? 90000 : 1000);
        // The launch's window with its project loaded, before the running
        // instance comes to the front.
        EXPECT_TRUE(opened && alone.waitForOutput(QLatin1String(kStartupFinished))) << alone.output().toStdString();
        QTest::qWait(3000);
        screenshot(QStringLiteral("hand-over-refused-") + QLatin1String(c.stopped ? "stopped" : "locked"));
        if (c.stopped)
            signalProcess(first.pid(), "-CONT");
        locks.letGo();
        EXPECT_TRUE(opened) << alone.output().toStdString();
        EXPECT_TRUE(alone.isRunning());

        if (!c.files.contains(project(c.inTheFirst))) {
            Launch later(program(), {project(c.inTheFirst)}, environment());
            EXPECT_EQ(later.waitForExit(), 0) << later.output().toStdString();
        }
        EXPECT_TRUE(waitForWindow(c.inTheFirst, first.pid())) << first.output().toStdString();
        EXPECT_TRUE(windowsNamed(c.alone, first.pid()).isEmpty()) << "handed over as well";
        EXPECT_TRUE(windowsNamed(c.inTheFirst, alone.pid()).isEmpty()) << "opened by the launch as well";
    }
}

namespace {

QByteArray wholeFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// A launch that cannot hand over a file the running instance has open
// (stopped, or its queue's access lock held) asks before it opens the file
// itself, naming the running instance's process, and opens it read-only:
// its Save says so and writes nothing. Once the running instance is killed
// the next launch opens the file for writing.
TEST_F(StartupProcessTest, ALaunchMeetingItsFileOpenInTheRunningInstanceOpensItReadOnly)
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    ASSERT_TRUE(QDir().mkpath(documents));
    const QString file = documents + QStringLiteral("/held.pxi");
    // Handed over first to the stopped instance, it fills its queue.
    const QString filler = documents + QStringLiteral("/filler.pxi");
    for (const QString &path : {file, filler}) {
        QFile::remove(path);
        ASSERT_TRUE(QFile::copy(QStringLiteral(VK_SAMPLE_PROJECT), path));
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    Launch first(program(), {file}, environment());
    ASSERT_TRUE(waitForWindow(QStringLiteral("held"), first.pid())) << first.output().toStdString();
    ASSERT_TRUE(first.waitForOutput(QLatin1String(kStartupFinished))) << first.output().toStdString();
    // Whatever the first window writes once open (its thumbnail) is in.
    QTest::qWait(1000);

    for (const bool stopped : {true, false}) {
        SCOPED_TRACE(stopped ? "the running instance stopped" : "the access lock held by another process");
        AccessLocksHeld locks;
        ASSERT_TRUE(keepFromHandOver(stopped, first.pid(), locks, program(), environment()))
            << "no access lock in " << queueLockFolder().toStdString();
        const QByteArray before = wholeFile(file);

        Launch alone(program(), stopped ? QStringList{filler, file} : QStringList{file}, environment());
        EXPECT_TRUE(alone.waitForOutput(QStringLiteral("INFO|UI.ApplicationController|") + file
                                            + QStringLiteral(" is open for writing in another window of Tavrine "
                                                             "Lumidor (process %1)")
                                                  .arg(first.pid()),
                                        90000))
            << alone.output().toStdString();
        EXPECT_TRUE(waitForWindow(QStringLiteral("Project Already Open"), alone.pid())) << alone.output().toStdString();
        screenshot(QStringLiteral("held-elsewhere-") + QLatin1String(stopped ? "stopped" : "locked"));
        // Return takes the default, Open Read-Only.
        answerWith(QStringLiteral("Project Already Open"), alone.pid(), QStringLiteral("Return"));
        const QStringList windows = waitForWindows(QStringLiteral("held [Read-only]"), alone.pid());
        ASSERT_FALSE(windows.isEmpty()) << alone.output().toStdString();
        ASSERT_TRUE(alone.waitForOutput(QLatin1String(kStartupFinished))) << alone.output().toStdString();

        // Its Save says why and offers Save As; Escape cancels.
        bool asked = false;
        for (int attempt = 0; attempt < 10 && !asked; ++attempt) {
            xdotool({QStringLiteral("windowfocus"), windows.first(), QStringLiteral("key"), QStringLiteral("ctrl+s")});
            asked = waitForWindow(QStringLiteral("Save"), alone.pid(), 3000);
        }
        EXPECT_TRUE(asked) << "Save in the read-only window asked nothing";
        answerWith(QStringLiteral("Save"), alone.pid(), QStringLiteral("Escape"));
        EXPECT_EQ(wholeFile(file), before) << "the read-only window wrote into the file";
        EXPECT_TRUE(alone.isRunning());

        if (stopped)
            signalProcess(first.pid(), "-CONT");
        locks.letGo();
        EXPECT_FALSE(windowsNamed(QStringLiteral("held"), first.pid()).isEmpty()) << "the first window went";
    }

    // Killed, the first leaves no lock behind: the next launch writes.
    ASSERT_EQ(QProcess::execute(QStringLiteral("kill"), {QStringLiteral("-9"), QString::number(first.pid())}), 0);
    EXPECT_EQ(first.waitForExit(), -2);
    Launch next(program(), {file}, environment());
    EXPECT_TRUE(waitForWindow(QStringLiteral("held"), next.pid())) << next.output().toStdString();
    EXPECT_TRUE(next.waitForOutput(QLatin1String(kStartupFinished))) << next.output().toStdString();
    EXPECT_TRUE(windowsNamed(QStringLiteral("Project Already Open"), next.pid()).isEmpty());
    EXPECT_TRUE(windowsNamed(QStringLiteral("held [Read-only]"), next.pid()).isEmpty());
    EXPECT_FALSE(next.output().contains(QStringLiteral(" is open for writing in "))) << next.output().toStdString();
}
