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
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

#include <functional>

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
        ASSERT_TRUE(QFile::copy(QStringLiteral(VK_DEFAULTS_FILE), resourcesFolder() + QStringLiteral("/tavrineDefaults.ini")));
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
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(extra);
        process.setProcessEnvironment(environment);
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
    const QString text = QStringLiteral("OpenGL 2.0 is not supported by your display driver!\nPlease update your driver.");
    bool found = false;
    auto answerBox = [&found] {
        // The box is the window titled "Error"; Return presses its OK button.
        QProcess search;
        search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                 QStringLiteral("--name"), QStringLiteral("^Error$")});
        search.waitForFinished(10000);
        const QString window = QString::fromLatin1(search.readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0);
        if (search.exitCode() != 0 || window.isEmpty())
            return;
        found = true;
        const QString shots = QString::fromLocal8Bit(qgetenv("VK_UI_SCREENSHOT_DIR"));
        if (!shots.isEmpty() && QDir().mkpath(shots)) {
            QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                                         QDir(shots).filePath(QStringLiteral("opengl-error-box.png"))});
        }
        // The window goes with the key, so xdotool's own result says nothing.
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), window, QStringLiteral("key"),
                                                      QStringLiteral("Return")});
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
