#pragma once

#include "UI/common/vkApplicationServices.h"
#include "UI/common/vkUIFwd.h"

#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVector>

class QFocusEvent;
class QSettings;
class QWidget;

namespace Vostrek {
namespace About {
class SplashScreen;
}
} // namespace Vostrek

namespace Prax {

class Prompter;
class RecentFiles;
class StartupDialog;

// The two events that must both have happened before start-up finishes,
// in either order: the initialise step has ended, and the system has
// reported that launching finished. Each report says whether start-up is
// to finish now; together they say so exactly once.
class StartupHandshake
{
public:
    // Resets for a new initialise step.
    void beginInitialise() { m_initialised = false; }
    // True when the launch was already seen: finish start-up now.
    bool initialiseFinished()
    {
        m_initialised = true;
        return m_launchFinished;
    }
    // True for the first launch report after the initialise step ended.
    bool launchReported()
    {
        const bool finishNow = !m_launchFinished && m_initialised;
        m_launchFinished = true;
        return finishNow;
    }
    // A file-open request counts as the launch report but opens its own
    // file rather than finishing start-up.
    void fileOpenReported() { m_launchFinished = true; }

    bool isInitialised() const { return m_initialised; }
    bool isLaunchFinished() const { return m_launchFinished; }

private:
    bool m_initialised = false;
    bool m_launchFinished = false;
};

// Runs the application between main and the project windows: start-up
// (defaults, command line, splash, recent files, the application-wide
// commands, effect definitions, the OpenGL check), opening and closing
// projects, preferences and quitting. One per process, made by main and
// never deleted; it is the application object's event filter and the top
// of every chain of action targets. GUI thread only.
class ApplicationController : public ApplicationServices
{
    Q_OBJECT

public:
    // Exit code of a start-up that found no OpenGL 2.0.
    static const int kExitCodeNoOpenGL = 200;

    ApplicationController();
    ~ApplicationController() override;

    static ApplicationController *instance();

    // Start-up. False only when OpenGL 2.0 is missing, after the error box
    // has been answered: main then ends with kExitCodeNoOpenGL. Files named
    // by relative paths are found in launchFolder, the folder the program
    // was started from, when it is given.
    bool initialise(int argc, char **argv, const QString &launchFolder = QString());

    RecentFiles *recentFiles() const override { return m_recentFiles; }
    QVector<ProjectController *> controllers() const override { return m_controllers; }
    bool isGuiEnabled() const { return m_guiEnabled; }
    bool inputSRGB() const override;
    // Every box and file dialog of the application goes through it.
    Prompter *prompter() const;

    // The user's data folder, made when missing.
    QString dataFolder();
    // Loads the shared libraries of the "plugins" folder beside the
    // executable, when that folder is safe to load from.
    void loadPlugins();
    // Null until the startup dialog was first shown.
    StartupDialog *startupDialog() const { return m_startupDialog; }
    QVector<QWidget *> windows() const { return m_windows; }
    // The files handed over by later launches that a quit kept this process
    // from opening; main leaves them to the next instance.
    QStringList unopenedFiles() const { return m_unopenedFiles; }

    bool eventFilter(QObject *watched, QEvent *event) override;
    void setActive(bool active) override;

    // Forgets a project controller that is going, then goes on as
    // projectClosed(). Connected to the controller's destroyed() with the
    // pointer captured: the object is no longer a ProjectController then.
    void controllerDestroyed(ProjectController *controller);

signals:
    void windowAdded(QWidget *window);
    void windowRemoved(QWidget *window);
    // Start-up has finished: the startup dialog is up or the files given
    // at launch have been opened.
    void startupFinished();

public slots:
    void about();
    void newFile();
    bool open();
    bool openFile(const QString &path);
    void quit();
    void showDocumentation();
    void showWebSite();
    void showPreferences();
    bool showStartupDialog();
    void finishedStartup();
    void runTest(const QString &test);
    void projectClosed();
    void addWindow(QWidget *window);
    void removeWindow(QWidget *window);

private slots:
    void windowDestroyed(QObject *window);

private:
    void loadDefaults();
    void parseArguments(int argc, char **argv, const QString &launchFolder);
    void addSampleContent();
    void createActions();
    void bindActions();
    // Reads the project and builds its controller and window. A text in
    // error is reported by openFile; false with none reports nothing.
    bool loadProject(const QString &path, QString &error);
    void reportOpenError(const QString &path, const QString &error);
    void handleFocusIn(QObject *watched, QFocusEvent *event);

    bool m_quitRequested = false;
    bool m_guiEnabled = true;
    StartupHandshake m_handshake;
    RecentFiles *m_recentFiles = nullptr;
    QString m_lastOpenFolder;
    QVector<ProjectController *> m_controllers;
    QVector<QWidget *> m_windows;
    QStringList m_pendingFiles;
    QStringList m_unopenedFiles;
    Vostrek::About::SplashScreen *m_splash = nullptr;
    QSettings *m_defaults = nullptr;
    StartupDialog *m_startupDialog = nullptr;
    QPointer<QWidget> m_lastActiveWindow;
    QMutex m_openingMutex;
    QMutex m_listMutex;
};

} // namespace Prax
