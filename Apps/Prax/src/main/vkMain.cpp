#include "UI/shell/vkApplicationController.h"
#include "UI/common/vkResourcePaths.h"
#include "UI/common/vkSharedGLWidget.h"

#include <property/vkPropertyEditorPanel.h>
#include <vkCore.h>
#include <vkLogger.h>
#include <vkStreamQt.h>

#include <log4cplus/initializer.h>
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QStandardPaths>
#include <QStyle>

// Qt's switch for the '&' mnemonics in shortcut texts; exported, not declared.
Q_GUI_EXPORT void qt_set_sequence_auto_mnemonic(bool on);

namespace {

log4cplus::Logger qtLogger()
{
    static const log4cplus::Logger s_logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("UI.Qt"));
    return s_logger;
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
}

// Relative paths, command-line files included, resolve against the user's
// Documents folder.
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

} // namespace

int main(int argc, char **argv)
{
    log4cplus::Initializer logInitializer;
    qInstallMessageHandler(qtMessageHandler);

    const QString executableFolder = Vostrek::UI::ApplicationDirPath(QString::fromLocal8Bit(argv[0]));
    init_vostrek_logger(QDir::toNativeSeparators(executableFolder).toStdString());
    enterDocumentsFolder();

    setPluginPaths(executableFolder);
    // Asked before the application exists: Qt then makes it from the style
    // plug-in, or keeps its default style when there is none.
    QApplication::setStyle(QStringLiteral("zarn"));

    QApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Tavrine"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("tavrine.com"));
    QCoreApplication::setApplicationName(QStringLiteral("TavrineLumidor"));
    // The application controller decides when to quit.
    QApplication::setQuitOnLastWindowClosed(false);
    qt_set_sequence_auto_mnemonic(true);

    Vostrek::UI::Initialise();
    Vostrek::PropertyUI::PropertyEditorPanel::InitialiseRegistry();
    Prax::installResourceSearchPaths();
    application.style()->polish(&application);

    // Lives to the end of the process.
    auto *controller = new Prax::ApplicationController();
    int result = Prax::ApplicationController::kExitCodeNoOpenGL;
    {
        // Goes before the application object: it deletes the shared GL
        // widget.
        SharedGLWidgetOwner sharedGLWidgetOwner;
        if (controller->initialise(argc, argv))
            result = QApplication::exec();
    }
    return result;
}
