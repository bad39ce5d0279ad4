#include <GL/glew.h>

#include "UI/shell/vkApplicationController.h"

#include "UI/shell/vkAboutScreen.h"
#include "UI/shell/vkGeneralSettingsPage.h"
#include "UI/shell/vkSettingsDialog.h"
#include "UI/shell/vkStartupDialog.h"
#include "UI/shell/vkTextureSettingsPage.h"
#include "UI/common/vkActionConnectionList.h"
#include "UI/common/vkActionIds.h"
#include "UI/common/vkActionManager.h"
#include "UI/common/vkApplicationStartupHandler.h"
#include "UI/common/vkProgressListener.h"
#include "UI/controller/vkProjectController.h"
#include "UI/window/vkProjectWindow.h"
#include "UI/common/vkPrompter.h"
#include "UI/common/vkRecentFiles.h"
#include "UI/common/vkSaveGate.h"
#include "UI/common/vkSharedGLWidget.h"
#include "UI/common/vkStagedFileCopy.h"

#include "Model/archive/vkProjectFile.h"
#include "Model/archive/vkProjectFileLock.h"
#include "Model/archive/vkSqlProjectFile.h"
#include "Model/documents/vkXMLProjectReader.h"
#include "Model/effects/vkEffectLibrary.h"
#include "Model/project/vkProject.h"
#include "Model/settings/vkSettingsNames.h"
#include "OpenGL/vkScopedGLContext.h"

#include <vkDialogProgressManager.h>
#include <vkOSUtilsQt.h>
#include <vkStreamQt.h>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileOpenEvent>
#include <QFocusEvent>
#include <QMutexLocker>
#include <QPluginLoader>
#include <QPointer>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace Prax {

namespace {

Vostrek::UI::ActionConnectionList s_actionConnections;

log4cplus::Logger logger()
{
    static const log4cplus::Logger s_logger =
        log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("UI.ApplicationController"));
    return s_logger;
}

const char kDefaultsFileName[] = "tavrineDefaults.ini";
const char kAddSampleContent[] = "addSampleContent";
const char kShowStartupDialog[] = "showStartupDialog";
// How often a quit that waits for a save asks again.
constexpr int kQuitRetryMs = 50;

QString documentsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

// The bundle's resources folder, beside the executable's folder.
QString bundleResourcesFolder()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../Resources"));
}

QString appText(const char *text)
{
    return QApplication::translate("QApplication", text);
}

} // namespace

ApplicationController::ApplicationController()
    : m_lastOpenFolder(documentsFolder())
{
    qApp->installEventFilter(this);
    registerApplicationStartupHandler();
}

// Never run in the application, which keeps its controller to the end.
ApplicationController::~ApplicationController()
{
    delete m_startupDialog;
}

// The application's services are always this controller.
ApplicationController *ApplicationController::instance()
{
    return static_cast<ApplicationController *>(ApplicationServices::instance());
}

Prompter *ApplicationController::prompter() const
{
    return Prompter::current();
}

bool ApplicationController::initialise(int argc, char **argv, const QString &launchFolder)
{
    m_handshake.beginInitialise();
    // Again, so that this filter runs after the action manager's, which is
    // installed later and sees each focus change first.
    qApp->installEventFilter(this);

    loadDefaults();
    parseArguments(argc, argv, launchFolder);
    // The first file's page key, the bulk of its open, is derived while the
    // splash screen and the GL context are made.
    if (!m_pendingFiles.isEmpty())
        SqlProjectFile::derivePageKeyAhead(m_pendingFiles.first());

    if (m_guiEnabled) {
        m_splash = new Vostrek::About::SplashScreen;
        m_splash->show();
        QCoreApplication::processEvents();
    }

    // Shows the progress of every task from here on; kept to the end.
    new Vostrek::UI::DialogProgressManager();

    if (m_guiEnabled) {
        m_recentFiles = new RecentFiles();
        addSampleContent();
        // What a save or an export killed midway left beside the files
        // worked on last goes, once start-up is done.
        QTimer::singleShot(0, this, [files = m_recentFiles->files()] {
            QSet<QString> folders;
            for (const QString &file : files)
                folders.insert(QFileInfo(file).absolutePath());
            for (const QString &folder : qAsConst(folders))
                StagedFileCopy::removeAbandoned(folder);
        });
        connect(m_recentFiles, &RecentFiles::openRecentFile, this, &ApplicationController::openFile);
        createActions();
    }
    bindActions();

    Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
    if (!GLEW_VERSION_2_0) {
        const QString text = appText("OpenGL 2.0 is not supported by your display driver!\nPlease update your driver.");
        LOG4CPLUS_ERROR(logger(), text);
        Prompt::critical(nullptr, appText("Error"), text);
        return false;
    }
    compileRendererProgramsWhenIdle();

    readAllEffectFiles();

    if (m_handshake.initialiseFinished())
        finishedStartup();
    return true;
}

void ApplicationController::loadDefaults()
{
    const QString path = bundleResourcesFolder() + QLatin1Char('/') + QLatin1String(kDefaultsFileName);
    if (QFileInfo::exists(path)) {
        m_defaults = new QSettings(path, QSettings::IniFormat, this);
    } else {
        Prompt::critical(nullptr, appText("Warning"),
                         appText("The default application configuration file could not be loaded. Resetting "
                                 "preferences to defaults will have no effect."));
        return;
    }
    QSettings settings;
    for (int i = 0; i < kSettingNamesCount; ++i) {
        const QString key = QLatin1String(kSettingsNames[i]);
        if (!settings.contains(key))
            settings.setValue(key, m_defaults->value(key));
    }
}

void ApplicationController::parseArguments(int argc, char **argv, const QString &launchFolder)
{
    m_guiEnabled = true;
    const QString program = argc > 0 ? QString::fromLocal8Bit(argv[0]) : QString();
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument == QLatin1String("-test")) {
            if (i + 1 < argc)
                runTest(QString::fromLocal8Bit(argv[++i]));
        } else if (argument == QLatin1String("-no-gui")) {
            m_guiEnabled = false;
        } else if (argument.startsWith(QLatin1Char('-'))) {
            LOG4CPLUS_WARN(logger(), program << ": Unknown argument '" << argument << "'");
        } else {
            const QString file = QDir::fromNativeSeparators(argument);
            // The process works in the Documents folder by now.
            m_pendingFiles.append(launchFolder.isEmpty() ? file
                                                         : QFileInfo(QDir(launchFolder), file).absoluteFilePath());
        }
    }
}

// On the first run the recent files show the bundled sample projects; the
// last by name comes first, as each one goes to the front.
void ApplicationController::addSampleContent()
{
    QSettings settings;
    if (!settings.value(QLatin1String(kAddSampleContent), true).toBool())
        return;
    m_recentFiles->clearRecentFiles();
    const QDir resources(bundleResourcesFolder());
    const QStringList samples =
        resources.entryList({QStringLiteral("*.pxi")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QString &sample : samples)
        m_recentFiles->addRecentFile(resources.absoluteFilePath(sample));
    settings.setValue(QLatin1String(kAddSampleContent), false);
}

void ApplicationController::createActions()
{
    using namespace Vostrek::UI::ActionIds;
    Vostrek::UI::ActionManager *manager = Vostrek::UI::ActionManager::instance();
    manager->createAction(QLatin1String(kApplicationAbout), tr("About Tavrine Lumidor..."));
    manager->createAction(QLatin1String(kApplicationOpen), tr("Open..."), "Ctrl+O");
    manager->createAction(QLatin1String(kApplicationQuit), tr("Quit"), "Ctrl+Q");
    manager->createAction(QLatin1String(kApplicationPreferences), tr("Preferences..."), "Ctrl+,");
    manager->createAction(QLatin1String(kProjectSave), tr("Save"), "Ctrl+S");
    manager->createAction(QLatin1String(kProjectSaveAs), tr("Save As..."), "Ctrl+Shift+S");
    manager->createAction(QLatin1String(kProjectClose), tr("Close"), "Ctrl+W");
    manager->createAction(QLatin1String(kEditCut), tr("Cut"), "Ctrl+X");
    manager->createAction(QLatin1String(kEditCopy), tr("Copy"), "Ctrl+C");
    manager->createAction(QLatin1String(kEditPaste), tr("Paste"), "Ctrl+V");
    manager->createAction(QLatin1String(kEditDelete), tr("Delete"), "Backspace");
    manager->createAction(QLatin1String(kEditDuplicate), tr("Duplicate"), "Ctrl+D");
    manager->createAction(QLatin1String(kEditSelectAll), tr("Select All"), "Ctrl+A");
    manager->createAction(QLatin1String(kEditSelectNone), tr("Select None"), "Ctrl+Shift+A");
    manager->createAction(QLatin1String(kApplicationFullscreen), tr("Fullscreen"), "Ctrl+Shift+F");
}

// Without the user interface the actions do not exist and the list logs
// each one as missing; the action manager exists in both cases.
void ApplicationController::bindActions()
{
    using namespace Vostrek::UI::ActionIds;
    if (!s_actionConnections.isEmpty())
        return;
    s_actionConnections.connectAction(QLatin1String(kApplicationAbout), SLOT(about()));
    s_actionConnections.connectAction(QLatin1String(kApplicationOpen), SLOT(open()));
    s_actionConnections.connectAction(QLatin1String(kApplicationQuit), SLOT(quit()));
    s_actionConnections.connectAction(QLatin1String(kApplicationPreferences), SLOT(showPreferences()));
}

void ApplicationController::setActive(bool active)
{
    s_actionConnections.setTarget(active ? this : nullptr);
}

void ApplicationController::finishedStartup()
{
    const int showDialog = QSettings().value(QLatin1String(kShowStartupDialog), 1).toInt();
    if (m_guiEnabled && m_pendingFiles.isEmpty() && showDialog != 0) {
        showStartupDialog();
    } else {
        const QStringList files = m_pendingFiles;
        m_pendingFiles.clear();
        for (const QString &file : files) {
            LOG4CPLUS_INFO(logger(), "Start-up has finished: opening " << file);
            openFile(file);
        }
        // A failed or cancelled open must not leave a process without any
        // window.
        if (!files.isEmpty() && m_guiEnabled && m_controllers.isEmpty() && !m_quitRequested && !showStartupDialog())
            quit();
    }
    delete m_splash;
    m_splash = nullptr;
    LOG4CPLUS_INFO(logger(), "Start-up finished");
    emit startupFinished();
}

bool ApplicationController::eventFilter(QObject *watched, QEvent *event)
{
    const int type = event->type();
    if (type == applicationStartupEventType() && type != 0) {
        if (m_handshake.launchReported())
            finishedStartup();
        return true;
    }
    // Only requests sent to the application or to this controller (a later
    // launch's hand-over): a file-open event on its way to another object
    // is that object's.
    const bool forApplication = watched == qApp || watched == this;
    if (type == QEvent::FileOpen && forApplication) {
        const QString file = static_cast<QFileOpenEvent *>(event)->file();
        m_handshake.fileOpenReported();
        // A window opened while a quit is under way would go with it: the
        // file waits until the quit is given up, or for the next instance.
        if (m_quitRequested) {
            LOG4CPLUS_INFO(logger(), "Keeping " << file << " until the quit is given up");
            m_unopenedFiles.append(file);
        } else if (m_handshake.isInitialised()) {
            const bool opened = openFile(file);
            // The loading runs the event loop: a quit that came meanwhile
            // takes the file's window along.
            if (m_quitRequested) {
                LOG4CPLUS_INFO(logger(), "Keeping " << file << " until the quit is given up");
                m_unopenedFiles.append(file);
            } else if (opened) {
                LOG4CPLUS_INFO(logger(), "Opened " << file << " in a window");
            } else {
                LOG4CPLUS_INFO(logger(), "Did not open " << file << ": its error was reported");
            }
        } else {
            LOG4CPLUS_INFO(logger(), "Keeping " << file << " until start-up has finished");
            m_pendingFiles.append(file);
        }
        return true;
    }
    // Goes on to its receiver: the property editors start an interactive
    // change on their fields' focus-in.
    if (type == QEvent::FocusIn)
        handleFocusIn(watched, static_cast<QFocusEvent *>(event));
    return QObject::eventFilter(watched, event);
}

void ApplicationController::handleFocusIn(QObject *watched, QFocusEvent *event)
{
    if (event->reason() == Qt::ActiveWindowFocusReason) {
        m_lastActiveWindow = QApplication::activeWindow();
        return;
    }
    // A widget's own setFocus() has this reason too: only the request a
    // later launch posts to this controller brings a window forward.
    if (event->reason() != Qt::OtherFocusReason || watched != this)
        return;
    QWidget *last = m_lastActiveWindow.data();
    if (last && (last == m_startupDialog || m_windows.contains(last))) {
        last->raise();
        last->activateWindow();
    } else if (m_startupDialog && m_startupDialog->isVisible()) {
        m_startupDialog->raise();
        m_startupDialog->activateWindow();
    } else if (!m_windows.isEmpty()) {
        m_windows.first()->raise();
        m_windows.first()->activateWindow();
    }
}

bool ApplicationController::inputSRGB() const
{
    return QSettings().value(QLatin1String(SettingsNamesModel::kInputSRGB), false).toBool();
}

void ApplicationController::about()
{
    if (SaveGate::instance().deferWhileHeld(this, "about", [this] { about(); }))
        return;
    Vostrek::About::AboutScreen box(QApplication::activeWindow());
    box.initialise();
    box.exec();
}

void ApplicationController::newFile()
{
}

bool ApplicationController::open()
{
    if (SaveGate::instance().deferWhileHeld(this, "open", [this] { open(); }))
        return false;
    const QString file = Prompt::getOpenFileName(nullptr, tr("Open Project File"), m_lastOpenFolder,
                                                 QStringLiteral("PraxColor files (*.pxi);;All files (*.*)"));
    if (file.isNull())
        return false;
    m_lastOpenFolder = QFileInfo(file).dir().path();
    return openFile(file);
}

bool ApplicationController::openFile(const QString &requested)
{
    // The files being opened, by their identity: a hard or symbolic link to
    // one is that file.
    static QVector<QByteArray> s_openingFiles;
    // The loading runs the event loop for a long while: a path given by
    // reference into a list (the recent files) would change under it, and
    // the opening list would keep the wrong entry for good.
    const QString path = requested;
    if (SaveGate::instance().deferWhileHeld(this, "openFile:" + path.toUtf8(), [this, path] { openFile(path); }))
        return false;

    const QFileInfo info(path);
    QString error;
    if (!info.exists())
        error = appText("File doesn't exist.");
    else if (!info.isReadable())
        error = appText("File is not readable - check the permissions.");
    else if (info.isDir())
        error = appText("File is a folder.");
    // Before any open: the archive's reader would wait forever on a pipe.
    else if (!Vostrek::Base::IsReadableRegularFile(QFile::encodeName(path).toStdString()))
        error = appText("File is not a regular file: a pipe, a device or a socket cannot be opened as a project.");
    if (!error.isEmpty()) {
        reportOpenError(path, error);
        return false;
    }

    for (ProjectController *controller : qAsConst(m_controllers)) {
        if (!controller->project
            || !Vostrek::Base::IsSameFile(controller->project->projectFilePath(), path))
            continue;
        // A window whose file was replaced on disk holds another project than
        // the one at the path now: that one opens in a window of its own.
        const ProjectFile *file = controller->project->m_projectFile.data();
        if (file && file->hasMoved())
            continue;
        for (QWidget *widget : qAsConst(m_windows)) {
            auto *window = qobject_cast<ProjectWindow *>(widget);
            if (window && window->controller() == controller) {
                window->activateWindow();
                window->raise();
                break;
            }
        }
        return true;
    }

    // The file's identity, whatever its name; a file gone since the checks
    // above is told as gone.
    const QByteArray identity = Vostrek::Base::FileIdentity(path);
    if (!QFileInfo::exists(path) || identity.isEmpty()) {
        reportOpenError(path, appText("File doesn't exist."));
        return false;
    }
    {
        QMutexLocker locker(&m_openingMutex);
        // The progress of an opening processes events: a file-open event or
        // a hand-over may ask for the same file again meanwhile, under any
        // of its names. The opening under way brings its window.
        if (s_openingFiles.contains(identity))
            return true;
        s_openingFiles.append(identity);
    }
    const bool loaded = loadProject(path, error);
    {
        QMutexLocker locker(&m_openingMutex);
        s_openingFiles.removeAll(identity);
    }
    if (error.isEmpty())
        return loaded;
    reportOpenError(path, error);
    return false;
}

void ApplicationController::reportOpenError(const QString &path, const QString &error)
{
    const QString text = appText("Can't open project %1\n%2").arg(path, error);
    LOG4CPLUS_ERROR(logger(), text);
    if (m_guiEnabled)
        Prompt::critical(nullptr, appText("Error"), text);
}

bool ApplicationController::loadProject(const QString &path, QString &error)
{
    QSharedPointer<Project> project(new Project);
    QString readPath = path;

    // Before anything of the file is read or removed: another process that
    // has it open for writing saves into it and owns its side file, and two
    // writers would save over each other's work. Held until the project has
    // opened the file and shares it.
    bool heldElsewhere = false;
    ProjectFileLock::Holder holder;
    const std::shared_ptr<ProjectFileLock> lock = ProjectFileLock::acquire(path, &heldElsewhere, &holder);
    if (heldElsewhere) {
        LOG4CPLUS_INFO(logger(), path << " is open for writing in " << holder.description());
        if (m_guiEnabled) {
            MessageRequest request;
            request.icon = QMessageBox::Warning;
            request.title = appText("Project Already Open");
            request.text = appText("The project %1 is open for writing in %2.").arg(path, holder.description());
            request.informativeText = appText("It can be opened here read-only: this window will not save into the "
                                              "file, and its changes can be saved only under another name.");
            request.buttons = QMessageBox::Open | QMessageBox::Cancel;
            request.defaultButton = QMessageBox::Open;
            request.buttonTexts.insert(QMessageBox::Open, appText("Open &Read-Only"));
            if (Prompt::message(request) != QMessageBox::Open)
                return false;
        }
    }

    const QString autoSavePath = path + QStringLiteral("~tmp");
    const QFileInfo autoSave(autoSavePath);
    // A side file written for a project that has been replaced at this path
    // since is that project's, and stays for it. The one of a file open in
    // another process is that process's autosave, not a crash's leftover.
    if (!heldElsewhere && Vostrek::Base::IsReadableRegularFile(QFile::encodeName(autoSavePath).toStdString())
        && autoSave.lastModified() > QFileInfo(path).lastModified() && Project::isTmpFileOf(path)) {
        const QMessageBox::StandardButton answer =
            Prompt::question(nullptr, QString(),
                             appText("A newer version of this project exists. Would you like to load the "
                                     "auto-save file?"),
                             QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::NoButton);
        if (answer == QMessageBox::Cancel)
            return false;
        if (answer == QMessageBox::Yes)
            readPath = autoSavePath;
        else
            QFile::remove(autoSavePath);
    }

    if (!project->setProjectFileFromPath(readPath)) {
        error = appText("Failed to set the project file from the path %1\n").arg(path);
        return false;
    }

    const bool legacy = project->isLegacyVersion();
    const bool readOnly = legacy || heldElsewhere;
    if (readPath == path)
        project->m_projectFile->adoptWriterLock(lock);
    if (!project->open(error, readOnly))
        return false;
    if (heldElsewhere)
        project->setHeldElsewhereBy(holder.description());
    // Only now: a file that is no archive at all (empty, a few bytes) reads
    // as an old version too, and would be announced as one before its error.
    if (legacy && m_guiEnabled) {
        Prompt::critical(nullptr, appText("Warning"),
                         appText("This project was created in an older version of Tavrine and will be opened in "
                                 "read-only mode.\n(Looks can still be exported to the Tavrine application during "
                                 "this session."));
    }

    // Ended before any box below: its modal dialog, due a moment after the
    // start, would otherwise come up over the box inside the box's own event
    // loop and take every click and key from it while nothing is left to
    // end the loading.
    auto progress = std::make_unique<ProgressListener>(appText("Loading"), readPath);
    // Held by a guard until it is initialised: every early return below
    // takes the window, and with it whatever controller it holds, away.
    std::unique_ptr<ProjectWindow> window(new ProjectWindow);

    {
        XMLProjectReader reader(project.data(), readPath, false);

        if (readPath != path) {
            // The pass images and textures come from the project's own
            // archive; the XML was read from the autosave.
            if (!project->setProjectFileFromPath(path)) {
                error = appText("Failed to set the project file from the path %1\n").arg(path);
                return false;
            }
            project->m_projectFile->adoptWriterLock(lock);
            if (!project->open(error, readOnly))
                return false;
        }

        if (progress->isCancelled())
            return false;

        progress->setTotal(ProjectController::countInitialisationSteps(project) + 2);
        progress->step(1);

        const QSize size = project->m_size;
        if (qMax(size.width(), size.height()) > 4096) {
            error = appText("The project is too large to be rendered by Tavrine. The maximum size is 4096 x 4096.");
            return false;
        }

        if (reader.hasError()) {
            window.reset();
            progress.reset();
            MessageRequest request;
            request.icon = QMessageBox::Critical;
            request.title = appText("Error");
            // A document the damaged file could not give has no line. The
            // path and the reader's words go into the markup as text.
            const QString shownPath = path.toHtmlEscaped();
            const QString words = reader.errorString().toHtmlEscaped();
            request.text = reader.isDocumentUnreadable()
                ? appText("<b>Can't read the project file</b><p>An error occurred reading the file "
                          "<b>%1</b>\n%2")
                      .arg(shownPath, words)
                : appText("<b>Can't read the project file</b><p>An error occurred reading the file "
                          "<b>%1</b>\n%2Line %3: %4")
                      .arg(shownPath,
                           reader.failedDocument().isEmpty() ? QString()
                                                             : reader.failedDocument() + QStringLiteral(": "),
                           QString::number(reader.errorLineNumber()), words);
            request.textFormat = Qt::RichText;
            Prompt::message(request);
            return false;
        }
        // After the XML check: a missing or broken assets document leaves no
        // size, and its own error says more than the size would.
        if (size.width() <= 0 || size.height() <= 0) {
            error = appText("The project has no image: its size is %1 x %2.").arg(size.width()).arg(size.height());
            return false;
        }
    }

    if (m_guiEnabled && m_recentFiles) {
        QMutexLocker locker(&m_listMutex);
        m_recentFiles->addRecentFile(path);
    }

    auto *controller = new ProjectController;
    QStringList loadingErrors;
    if (!controller->setProject(project, progress.get(), &error, &loadingErrors)) {
        delete controller;
        return false;
    }
    if (!window->initialise(controller, progress.get()))
        return false;
    // The work recovered from the autosave is not in the project's file
    // yet: unsaved, as an edit is, until it is saved.
    if (readPath != path)
        controller->markUnsaved();

    connect(controller, &QObject::destroyed, this, [this, controller] { controllerDestroyed(controller); });
    {
        QMutexLocker locker(&m_listMutex);
        m_controllers.append(controller);
    }
    ProjectWindow *shown = window.release();
    if (m_guiEnabled) {
        shown->setVisible(true);
        QMutexLocker locker(&m_listMutex);
        addWindow(shown);
    } else {
        // No viewer will ever show a frame to wait for.
        controller->startThumbnails();
    }
    // Only once the window is shown: the viewer's native GL child was made
    // while the progress dialog was up and counts as blocked by it. Qt
    // unblocks the children of a blocked top-level window when the dialog
    // ends, but never a child whose top-level was not yet shown, and the
    // window system's clicks on the canvas would be dropped for good.
    progress.reset();
    controller->showLoadingErrors(loadingErrors);
    return true;
}

void ApplicationController::quit()
{
    if (SaveGate::instance().deferWhileHeld(this, "quit", [this] { quit(); }))
        return;
    // The Save command's boxes, after its save, run the event loop too: a
    // window closed under its box would be gone when the box returns. The
    // quit is asked again once the command is over.
    for (QWidget *window : qAsConst(m_windows)) {
        auto *projectWindow = qobject_cast<ProjectWindow *>(window);
        if (projectWindow && projectWindow->isSaving()) {
            QTimer::singleShot(kQuitRetryMs, this, &ApplicationController::quit);
            return;
        }
    }
    m_quitRequested = true;
    // Closing a window may destroy it (and others) before the loop ends.
    QVector<QPointer<QWidget>> windows;
    for (QWidget *window : qAsConst(m_windows))
        windows.append(window);
    // A window that refuses (its save question was cancelled) ends the quit:
    // the windows after it are not asked and stay as they are.
    for (const QPointer<QWidget> &window : qAsConst(windows)) {
        if (!window)
            continue;
        if (!window->close()) {
            m_quitRequested = false;
            const QStringList files = m_unopenedFiles;
            m_unopenedFiles.clear();
            for (const QString &file : files) {
                LOG4CPLUS_INFO(logger(), "The quit was given up: opening " << file);
                openFile(file);
            }
            return;
        }
        window->deleteLater();
    }
    if (m_quitRequested)
        QCoreApplication::quit();
}

void ApplicationController::showDocumentation()
{
}

void ApplicationController::showWebSite()
{
}

void ApplicationController::showPreferences()
{
    if (SaveGate::instance().deferWhileHeld(this, "showPreferences", [this] { showPreferences(); }))
        return;
    Vostrek::UI::SettingsDialog dialog;
    dialog.addPage(new GeneralSettingsPage(m_defaults), true);
    dialog.addPage(new TextureSettingsPage(m_defaults), true);
    // Not shown before exec(): a dialog already visible would not become
    // modal.
    if (dialog.exec() != QDialog::Accepted)
        return;
    for (ProjectController *controller : qAsConst(m_controllers))
        controller->updateAutoSaveTimer();
}

bool ApplicationController::showStartupDialog()
{
    if (!m_guiEnabled || QSettings().value(QLatin1String(kShowStartupDialog), 1).toInt() == 0)
        return false;
    if (!m_startupDialog) {
        m_startupDialog = new StartupDialog;
        connect(m_startupDialog, &StartupDialog::createNewFile, this, &ApplicationController::newFile);
        connect(m_startupDialog, &StartupDialog::openRecentFile, this, &ApplicationController::openFile);
        connect(m_startupDialog, &StartupDialog::openOtherFile, this, &ApplicationController::open);
        connect(m_startupDialog, &StartupDialog::showDocumentation, this, &ApplicationController::showDocumentation);
        connect(m_startupDialog, &StartupDialog::showWebSite, this, &ApplicationController::showWebSite);
        connect(m_startupDialog, &StartupDialog::startupDialogClosed, this, &ApplicationController::quit);
    } else {
        m_startupDialog->refreshRecentProjects();
    }
    m_startupDialog->show();
    m_startupDialog->raise();
    m_startupDialog->activateWindow();
    return true;
}

void ApplicationController::runTest(const QString &test)
{
    if (test == QLatin1String("xml"))
        return;
}

void ApplicationController::controllerDestroyed(ProjectController *controller)
{
    m_controllers.removeOne(controller);
    projectClosed();
}

void ApplicationController::projectClosed()
{
    if (m_controllers.isEmpty() && !m_quitRequested && !showStartupDialog())
        quit();
}

void ApplicationController::addWindow(QWidget *window)
{
    m_windows.append(window);
    connect(window, &QObject::destroyed, this, &ApplicationController::windowDestroyed);
    emit windowAdded(window);
}

void ApplicationController::removeWindow(QWidget *window)
{
    m_windows.removeOne(window);
    emit windowRemoved(window);
}

// Reached during the window's destruction, when it is no longer a widget:
// only the pointer is compared.
void ApplicationController::windowDestroyed(QObject *window)
{
    QWidget *widget = nullptr;
    for (QWidget *listed : qAsConst(m_windows)) {
        if (static_cast<QObject *>(listed) == window) {
            widget = listed;
            break;
        }
    }
    m_windows.removeOne(widget);
    emit windowRemoved(widget);
}

QString ApplicationController::dataFolder()
{
    // The per-user application data folder of this platform.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (!QDir(folder).exists())
        QDir().mkpath(folder);
    if (!QDir(folder).exists()) {
        Prompt::critical(nullptr, appText("Error"),
                         appText("Can't create the data folder %1\n%2").arg(folder, appText("File doesn't exist.")));
    }
    return folder;
}

void ApplicationController::loadPlugins()
{
    QDir folder(QCoreApplication::applicationDirPath());
    if (folder.dirName() == QLatin1String("MacOS")) {
        folder.cdUp();
        folder.cdUp();
        folder.cdUp();
    }
    if (!folder.cd(QStringLiteral("plugins")))
        return;
    // Whatever is loaded runs as the user: only from a folder nobody else
    // can write to.
    struct stat info;
    const QByteArray native = QFile::encodeName(folder.absolutePath());
    if (::stat(native.constData(), &info) != 0 || (info.st_uid != 0 && info.st_uid != ::getuid())
        || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        LOG4CPLUS_ERROR(logger(), "Not loading plug-ins from " << folder.absolutePath()
                                                               << ": the folder is not the user's or is writable by others");
        return;
    }
    const QStringList files = folder.entryList({QStringLiteral("*.so")}, QDir::Files, QDir::Name);
    for (const QString &file : files) {
        QPluginLoader loader(folder.absoluteFilePath(file));
        loader.instance();
    }
}

} // namespace Prax
