/*
 * Turns command-line options into a synthetic product scene and writes up to three outputs from
 * it: a project archive, a folder of loose pass images and a contact sheet of one view and frame.
 * Options are parsed into a GenOptions, SceneDescription::make checks them and builds the scene,
 * and one PassRenderer serves both the loose images and the sheet. The outputs are made in that
 * order, and the first failure ends the run, leaving finished outputs in place. The exit code is 2
 * for unusable arguments, 1 when producing an output fails and 0 on success.
 */
#include "vkContactSheet.h"
#include "vkPassRenderer.h"
#include "vkProjectArchive.h"
#include "vkSceneDescription.h"

#include <log4cplus/configurator.h>
#include <log4cplus/initializer.h>
#include <log4cplus/logger.h>

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>

#include <cstdio>

namespace {

void printError(const QString &text)
{
    std::fprintf(stderr, "vkprojectgen: %s\n", qPrintable(text));
}

// Splits at a lower-case x, so "1920x1080" gives two pieces, while "1920X1080" or "64x48x2" is
// refused. Only the number format is tested here: "0x10" passes and is left to the range check in
// SceneDescription::make. The target is overwritten even when a piece is not a number, so callers
// must not use it after false.
bool parseSize(const QString &text, QSize *size)
{
    const QStringList pieces = text.split(QLatin1Char('x'));
    if (pieces.size() != 2)
        return false;
    bool okWidth = false, okHeight = false;
    *size = QSize(pieces.at(0).toInt(&okWidth), pieces.at(1).toInt(&okHeight));
    return okWidth && okHeight;
}

// An absent option counts as success and leaves the value alone, which is how the defaults set
// before the call survive. On false the message has already been printed, so the caller only has
// to leave.
bool parseCount(const QCommandLineParser &parser, const QString &name, int *value)
{
    if (!parser.isSet(name))
        return true;
    bool ok = false;
    *value = parser.value(name).toInt(&ok);
    if (!ok)
        printError(QStringLiteral("--%1 needs a whole number, not \"%2\".").arg(name, parser.value(name)));
    return ok;
}

// Each image goes through a temporary file, so an interrupted run never
// leaves a truncated PNG under a pass's name.
bool writeFile(const QString &path, const QByteArray &bytes, QString *error)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        *error = QStringLiteral("Cannot create the folder for %1.").arg(path);
        return false;
    }
    QSaveFile file(path);
    // The short-circuit order matters: commit() runs only after a complete write. On any earlier
    // failure the QSaveFile is destroyed uncommitted, which discards the temporary file and keeps
    // whatever stood under the target name.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        *error = QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // The model library logs; only its warnings and errors are of interest here.
    log4cplus::Initializer logInitializer;
    log4cplus::BasicConfigurator logConfig;
    logConfig.configure();
    // Has to follow configure(), because the basic configuration sets the root level to debug
    // itself and would override a level set earlier.
    log4cplus::Logger::getRoot().setLogLevel(log4cplus::WARN_LOG_LEVEL);

    // Text on the contact sheet needs a GUI application, but never a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform plugin is chosen while this object is constructed, so the environment variable
    // has to be set before it. A platform the user has already named is kept.
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("vkprojectgen"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Renders the pass images of a synthetic product, as loose files or as a complete project archive."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("archive"), QStringLiteral("Write a complete project archive (*.pxi)."),
                      QStringLiteral("file.pxi")});
    parser.addOption({QStringLiteral("output"), QStringLiteral("Folder for the pass images, laid out as in a project."),
                      QStringLiteral("folder")});
    parser.addOption({QStringLiteral("size"), QStringLiteral("Image size, e.g. 1920x1080 (default 64x48)."),
                      QStringLiteral("WxH")});
    parser.addOption({QStringLiteral("views"), QStringLiteral("Number of views (default 2)."), QStringLiteral("n")});
    parser.addOption({QStringLiteral("frames"), QStringLiteral("Frames per view (default 3)."), QStringLiteral("n")});
    parser.addOption({QStringLiteral("parts"), QStringLiteral("Number of parts (default 7)."), QStringLiteral("n")});
    parser.addOption({QStringLiteral("lights"), QStringLiteral("Number of lights (default 3)."), QStringLiteral("n")});
    parser.addOption({QStringLiteral("seed"), QStringLiteral("Seed of the fixed random choices (default 1)."),
                      QStringLiteral("n")});
    parser.addOption({QStringLiteral("samples"), QStringLiteral("Samples per pixel along each axis (default 3)."),
                      QStringLiteral("n")});
    parser.addOption({QStringLiteral("contact-sheet"), QStringLiteral("Write a contact sheet of one view and frame."),
                      QStringLiteral("file.png")});
    parser.addOption({QStringLiteral("sheet-view"), QStringLiteral("View of the contact sheet, from 1 (default 1)."),
                      QStringLiteral("n")});
    parser.addOption({QStringLiteral("sheet-frame"), QStringLiteral("Frame of the contact sheet (default 1)."),
                      QStringLiteral("n")});
    parser.addOption({QStringLiteral("tile-width"), QStringLiteral("Tile width on the contact sheet (default 320)."),
                      QStringLiteral("pixels")});
    // Handles --help and unknown options by itself and ends the process in those cases, so the
    // code below sees only options declared above.
    parser.process(app);

    ProjectGen::GenOptions options;
    if (parser.isSet(QStringLiteral("size")) && !parseSize(parser.value(QStringLiteral("size")), &options.size)) {
        printError(QStringLiteral("--size needs WIDTHxHEIGHT, not \"%1\".").arg(parser.value(QStringLiteral("size"))));
        return 2;
    }
    // The seed passes through an int because parseCount fills ints; it is converted back once
    // parsing is done. A negative seed wraps around, so -1 becomes 4294967295.
    int seed = int(options.seed);
    int sheetView = 1, sheetFrame = 1, tileWidth = 320;
    // The chain stops at the first malformed number, so one message is printed even if several
    // options are wrong.
    if (!parseCount(parser, QStringLiteral("views"), &options.viewCount)
        || !parseCount(parser, QStringLiteral("frames"), &options.frameCount)
        || !parseCount(parser, QStringLiteral("parts"), &options.partCount)
        || !parseCount(parser, QStringLiteral("lights"), &options.lightCount)
        || !parseCount(parser, QStringLiteral("seed"), &seed)
        || !parseCount(parser, QStringLiteral("samples"), &options.samplesPerAxis)
        || !parseCount(parser, QStringLiteral("sheet-view"), &sheetView)
        || !parseCount(parser, QStringLiteral("sheet-frame"), &sheetFrame)
        || !parseCount(parser, QStringLiteral("tile-width"), &tileWidth))
        return 2;
    options.seed = quint32(seed);

    const QString archivePath = parser.value(QStringLiteral("archive"));
    const QString output = parser.value(QStringLiteral("output"));
    const QString sheetPath = parser.value(QStringLiteral("contact-sheet"));
    // value() gives an empty string for an option that was not given, so these three strings also
    // serve as the switches for the blocks below. An option given with an empty value counts as
    // not given.
    if (archivePath.isEmpty() && output.isEmpty() && sheetPath.isEmpty()) {
        printError(QStringLiteral("Nothing to do: give --archive, --output or --contact-sheet."));
        return 2;
    }

    ProjectGen::SceneDescription scene;
    QString error;
    // The ranges of size and counts are checked in here, which is why a failure is reported with
    // the exit code for bad arguments.
    if (!ProjectGen::SceneDescription::make(options, &scene, &error)) {
        printError(error);
        return 2;
    }
    const ProjectGen::PassRenderer renderer(scene);
    QElapsedTimer timer;
    timer.start();

    if (!archivePath.isEmpty()) {
        int stored = 0;
        // The callback only counts: stored is raised before the comparison, so the result is true
        // from the first call on.
        if (!ProjectGen::ProjectArchive::write(scene, archivePath, &error, [&stored](const QString &) { return ++stored > 0; })) {
            printError(error);
            return 1;
        }
        // restart() returns the time so far and begins again at zero, so the time reported for the
        // loose images does not include the archive.
        std::printf("project archive %s written with %d pass images in %lld ms\n", qPrintable(archivePath), stored,
                    static_cast<long long>(timer.restart()));
    }

    if (!output.isEmpty()) {
        const QDir root(output);
        int written = 0;
        float maxDepth = 0.0f;
        // The lambda puts each entry name below the output folder and passes on the result of
        // writeFile. It shares the error string with renderAll, so a message from a failed write
        // can reach the printError call below.
        const bool ok = renderer.renderAll(
            [&](const QString &entry, const QByteArray &png) {
                ++written;
                return writeFile(root.filePath(entry), png, &error);
            },
            &maxDepth, &error);
        if (!ok) {
            printError(error);
            return 1;
        }
        std::printf("%d pass images written to %s in %lld ms; largest depth %g\n", written, qPrintable(output),
                    static_cast<long long>(timer.elapsed()), double(maxDepth));
    }

    if (!sheetPath.isEmpty()) {
        // These limits depend on the finished scene, so they are tested here and not with the
        // other options; without a contact sheet the two values are not looked at.
        if (sheetView < 1 || sheetView > scene.views.size()) {
            printError(QStringLiteral("--sheet-view must be between 1 and %1.").arg(scene.views.size()));
            return 2;
        }
        const ProjectGen::ViewDesc &view = scene.views.at(sheetView - 1);
        if (sheetFrame < view.startFrame || sheetFrame > view.endFrame) {
            printError(QStringLiteral("--sheet-frame must be between %1 and %2.").arg(view.startFrame).arg(view.endFrame));
            return 2;
        }
        // Views are counted from 1 on the command line but from 0 in the scene, hence the
        // subtraction. The frame is handed over as a frame number, not as an index.
        const ProjectGen::FramePasses passes = renderer.renderFrame(sheetView - 1, sheetFrame);
        const QImage sheet = ProjectGen::ContactSheet::sheet(scene, passes, tileWidth);
        // Unlike writeFile, this creates no folder, so the one named in the path must exist. The
        // commit again comes last, after the PNG has been encoded completely.
        QSaveFile file(sheetPath);
        if (!file.open(QIODevice::WriteOnly) || !sheet.save(&file, "PNG") || !file.commit()) {
            printError(QStringLiteral("Cannot write the contact sheet %1: %2").arg(sheetPath, file.errorString()));
            return 1;
        }
        std::printf("contact sheet of view %s, frame %d written to %s\n", qPrintable(view.name), sheetFrame,
                    qPrintable(sheetPath));
    }
    return 0;
}
