#include "UI/shell/vkApplicationController.h"
#include "UI/shell/vkApplicationInstance.h"
#include "UI/shell/vkColorPropertyEditorSRGB.h"
#include "UI/common/vkResourcePaths.h"
#include "UI/common/vkSharedGLWidget.h"

#include <property/vkProperty.h>
#include <property/vkPropertyEditor.h>
#include <property/vkPropertyEditorPanel.h>
#include <vkCore.h>
#include <vkHugePages.h>
#include <vkLogger.h>
#include <vkStreamQt.h>

#include <log4cplus/hierarchy.h>
#include <log4cplus/initializer.h>
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>
#include <QStyle>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

// Qt's switch for the '&' mnemonics in shortcut texts; exported, not declared.
Q_GUI_EXPORT void qt_set_sequence_auto_mnemonic(bool on);

namespace {

// Launches with the same key share one running application.
const char kInstanceKey[] = "TavrineLumidor1.2v2.142";

log4cplus::Logger mainLogger()
{
    static const log4cplus::Logger s_logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("main"));
    return s_logger;
}

log4cplus::Logger qtLogger()
{
    static const log4cplus::Logger s_logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("UI.Qt"));
    return s_logger;
}

// Exit status of a start that found no window system to show its windows
// on.
constexpr int kExitCodeNoWindowSystem = 1;

// While the QApplication connects to the window system. When it cannot,
// Qt ends the process from inside the constructor with a fatal message and
// an abort, and its reasons only reach the log, which the abort may lose.
struct WindowSystemStart
{
    bool connecting = false;
    // The thread that makes the application; the single-instance listener
    // runs beside it.
    std::thread::id thread;
    // Released before the process ends, as on any other end, so that the
    // next launch does not meet a queue nobody owns.
    std::unique_ptr<Prax::ApplicationInstance> *instance = nullptr;
    // What Qt said meanwhile.
    QStringList messages;
};

WindowSystemStart &windowSystemStart()
{
    static WindowSystemStart s_start;
    return s_start;
}

// Says on the console why the application cannot start, and ends it with
// an exit status instead of Qt's abort. The display is blamed only when Qt
// says that it could not connect to it; any other failure (a platform
// plug-in whose libraries are missing) is the window system's.
[[noreturn]] void endWithoutWindowSystem()
{
    WindowSystemStart &start = windowSystemStart();
    const bool noDisplay =
        !start.messages.filter(QRegularExpression(QStringLiteral("^could not connect to display"))).isEmpty();
    if (noDisplay) {
        const QByteArray display = qgetenv("DISPLAY");
        std::fprintf(stderr, "TavrineLumidor cannot start: no display could be opened for its windows (%s).\n",
                     display.isEmpty() ? "DISPLAY is not set" : ("DISPLAY is \"" + display + "\"").constData());
    } else {
        std::fprintf(stderr, "TavrineLumidor cannot start: the window system could not be started.\n");
    }
    for (QString message : qAsConst(start.messages)) {
        // Reinstalling does not bring a display.
        if (noDisplay)
            message.remove(
                QRegularExpression(QStringLiteral(" ?Reinstalling the application may fix this problem\\.")));
        std::fprintf(stderr, "Qt: %s\n", message.toLocal8Bit().constData());
    }
    std::fflush(stderr);
    if (start.instance)
        start.instance->reset();
    log4cplus::Logger::getDefaultHierarchy().shutdown();
    std::fflush(nullptr);
    std::_Exit(kExitCodeNoWindowSystem);
}

// Qt's own messages join the application's log.
void qtMessageHandler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    log4cplus::LogLevel level = log4cplus::ERROR_LOG_LEVEL;
    switch (type) {
    case QtDebugMsg:
        level = log4cplus::DEBUG_LOG_LEVEL;
        break;
    case QtInfoMsg:
        level = log4cplus::INFO_LOG_LEVEL;
        break;
    case QtWarningMsg:
        level = log4cplus::WARN_LOG_LEVEL;
        break;
    case QtCriticalMsg:
    case QtFatalMsg:
        level = log4cplus::ERROR_LOG_LEVEL;
        break;
    }
    const log4cplus::Logger logger = qtLogger();
    if (logger.isEnabledFor(level))
        logger.forcedLog(level, LOG4CPLUS_STRING_TO_TSTRING(message.toLocal8Bit().toStdString()));
    WindowSystemStart &start = windowSystemStart();
    if (start.connecting && std::this_thread::get_id() == start.thread) {
        start.messages.append(message);
        if (type == QtFatalMsg)
            endWithoutWindowSystem();
    }
}

// Relative paths resolve against the user's Documents folder from here on;
// the files named on the command line were resolved before.
void enterDocumentsFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty()) {
        QDir().mkpath(documents);
        QDir::setCurrent(documents);
    }
}

// The executable's "qtplugins" folder becomes Qt's only plug-in folder, so
// that the application's style is found there. Qt aborts without a
// platform plug-in, so a bundle whose folder lacks one keeps Qt's own.
void setPluginPaths(const QString &executableFolder)
{
    const QString plugins = executableFolder + QStringLiteral("/qtplugins");
    QCoreApplication::setLibraryPaths({plugins});
    if (QDir(plugins + QStringLiteral("/platforms")).entryList(QDir::Files).isEmpty()) {
        const QString qtPlugins = QLibraryInfo::location(QLibraryInfo::PluginsPath);
        LOG4CPLUS_WARN(qtLogger(), "No platform plug-in in " << plugins << "; using Qt's plug-ins in " << qtPlugins);
        QCoreApplication::addLibraryPath(qtPlugins);
    }
    const log4cplus::Logger logger = qtLogger();
    if (logger.isEnabledFor(log4cplus::TRACE_LOG_LEVEL)) {
        LOG4CPLUS_TRACE(logger, "Plugins path: " << QLibraryInfo::location(QLibraryInfo::PluginsPath));
        LOG4CPLUS_TRACE(logger, "Library paths: ");
        for (const QString &path : QCoreApplication::libraryPaths())
            LOG4CPLUS_TRACE(logger, "  " << path);
    }
}

// True when this process is the application; false once a later launch has
// handed its files, or a request to come to the front, to the running one.
// A launch that could hand over only some of them runs on its own with the
// rest; the files it did hand over (handedOver) stay with the running one.
// Every argument, options too, is a file path relative to the folder the
// launch was started from: the running instance has a working folder of its
// own.
bool forwardToRunningInstance(Prax::ApplicationInstance &instance, const QString &launchFolder, int argc, char **argv,
                              QStringList *handedOver)
{
    if (instance.start())
        return true;
    QStringList paths;
    for (int i = 1; i < argc; ++i) {
        const QString path = QFileInfo(QDir(launchFolder), QString::fromLocal8Bit(argv[i])).absoluteFilePath();
        if (paths.contains(path))
            continue;
        if (path.size() > Prax::ApplicationInstance::kMaxPathUnits)
            LOG4CPLUS_ERROR(mainLogger(), "Cannot send file: " << path);
        else
            paths.append(path);
    }
    // Files all too long to hand over ask for nothing else.
    if (argc > 1 && paths.isEmpty())
        return false;
    if (instance.handOver(paths))
        return false;
    const QStringList alone = instance.filesToOpenAlone();
    for (const QString &path : qAsConst(paths)) {
        if (!alone.contains(path))
            handedOver->append(path);
    }
    return true;
}

// The command line without the files handed over to the running instance:
// what is left is opened by this launch. Taken after the application object
// has removed its own options.
std::vector<char *> argumentsLeft(int argc, char **argv, const QString &launchFolder, const QStringList &handedOver)
{
    std::vector<char *> arguments(argv, argv + argc);
    if (arguments.empty())
        return arguments;
    arguments.erase(
        std::remove_if(arguments.begin() + 1, arguments.end(),
                       [&](char *argument) {
                           return handedOver.contains(
                               QFileInfo(QDir(launchFolder), QString::fromLocal8Bit(argument)).absoluteFilePath());
                       }),
        arguments.end());
    return arguments;
}

Vostrek::PropertyUI::PropertyEditor *createColorPropertyEditorSRGB(Vostrek::PropertyUI::Property *property)
{
    return new Vostrek::PropertyUI::ColorPropertyEditorSRGB(property);
}

} // namespace

int main(int argc, char **argv)
{
    // Before anything runs: the process may start again here.
    Vostrek::Base::RestartWithHugePages(argv);
    log4cplus::Initializer logInitializer;
    qInstallMessageHandler(qtMessageHandler);

    const QString executableFolder = Vostrek::UI::ApplicationDirPath(QString::fromLocal8Bit(argv[0]));
    init_vostrek_logger(QDir::toNativeSeparators(executableFolder).toStdString());
    // Where the user started the program: the files named on the command
    // line are relative to it.
    const QString launchFolder = QDir::currentPath();
    enterDocumentsFolder();

    // Outlives the application object: its listener posts to the controller.
    auto instance = std::make_unique<Prax::ApplicationInstance>(QString::fromLatin1(kInstanceKey));
    QStringList handedOver;
    if (!forwardToRunningInstance(*instance, launchFolder, argc, argv, &handedOver))
        return 0;

    setPluginPaths(executableFolder);
    // Asked before the application exists: Qt then makes it from the style
    // plug-in, or keeps its default style when there is none.
    QApplication::setStyle(QStringLiteral("zarn"));

    // Without a window system the constructor does not come back: the
    // message handler ends the process.
    windowSystemStart().instance = &instance;
    windowSystemStart().thread = std::this_thread::get_id();
    windowSystemStart().connecting = true;
    QApplication application(argc, argv);
    windowSystemStart() = WindowSystemStart();
    QCoreApplication::setOrganizationName(QStringLiteral("Tavrine"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("tavrine.com"));
    QCoreApplication::setApplicationName(QStringLiteral("TavrineLumidor"));
    // The application controller decides when to quit.
    QApplication::setQuitOnLastWindowClosed(false);
    qt_set_sequence_auto_mnemonic(true);

    Vostrek::UI::Initialise();
    Vostrek::PropertyUI::PropertyEditorPanel::InitialiseRegistry();
    // Every colour of every property panel is edited through the sRGB-aware
    // editor.
    Vostrek::PropertyUI::PropertyEditorRegistry::Instance().registerPropertyEditor(
        Vostrek::PropertyUI::kPropertyTypeColor, createColorPropertyEditorSRGB);
    Prax::installResourceSearchPaths();
    application.style()->polish(&application);

    // Lives to the end of the process.
    auto *controller = new Prax::ApplicationController();
    instance->setEventReceiver(controller);
    // Emitted as the event loop ends, before the windows closed meanwhile
    // are deleted, which takes a while: from here on nothing is opened.
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &application,
                     [&instance, controller] { instance->release(controller->unopenedFiles()); });
    int result = Prax::ApplicationController::kExitCodeNoOpenGL;
    {
        // Goes before the application object: it deletes the shared GL
        // widget.
        SharedGLWidgetOwner sharedGLWidgetOwner;
        std::vector<char *> arguments = argumentsLeft(argc, argv, launchFolder, handedOver);
        if (controller->initialise(int(arguments.size()), arguments.data(), launchFolder))
            result = QApplication::exec();
        // Nothing is opened from here on: a later launch must not hand its
        // files over, but become the application.
        instance->release();
    }
    return result;
}
