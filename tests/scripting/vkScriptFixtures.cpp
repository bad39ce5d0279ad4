// Writes the projects the script tests open, into the folder given:
//   Small.pxi    a small generated project (one view, one frame)
//   Damaged.pxi  the same archive with a Project.xml that breaks on line 4
//                (an end tag that closes nothing)
//   NoView.pxi   the same archive with an empty Assets.xml: no view
//   NoProjectXml.pxi, CutProjectXml.pxi
//                the same archive without its Project.xml entry, and with
//                that document cut off in the middle
//   TwoViews.pxi a small generated project with two views of two frames
//   DamagedProject.xml.pxi, DamagedAssets.xml.pxi
//                the small project with a page of the archive damaged that
//                only the named document lies in: that document reads as
//                damaged, every other as before
//   WideTexture.pxi
//                the small project with its first stored texture's image
//                replaced by a PNG of 100000x2 pixels, wider than any GL
//                takes
//   SmallTexture.img
//                the bytes of the small project's first stored texture
//   OddTexture.pxi, OddTexture.png
//                the small project with its first stored texture's image
//                replaced by a PNG of 37x23 pixels (no power of two, not
//                square), and that PNG
//   Photo.jpg    a JPEG of 160x120 pixels
//   Cut.jpg      its first 40 %, as a download or copy broken off leaves it
#include "vkProjectArchive.h"
#include "vkSceneDescription.h"

#include "Model/archive/vkPraxColorFile.h"
#include "Model/archive/vkProjectFile.h"
#include "Model/documents/vkXMLProjectReader.h"
#include "Model/objects/vkTexture.h"
#include "Model/project/vkProject.h"

#include <Model/vkProjectTestSupport.h>

#include <log4cplus/initializer.h>

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QList>

#include <cstdio>
#include <functional>

namespace {

int fail(const QString &text)
{
    std::fprintf(stderr, "%s\n", qPrintable(text));
    return 1;
}

// A copy of the archive at source with one entry changed; an empty text
// on success.
QString writeChangedCopy(const QString &source, const QString &target, const QString &entry,
                         const std::function<QByteArray(const QByteArray &)> &change)
{
    QFile::remove(target);
    if (!QFile::copy(source, target))
        return QStringLiteral("Cannot copy %1 to %2").arg(source, target);
    Prax::Project project;
    QString error;
    if (!project.open(target, error, false))
        return error;
    const QByteArray bytes = project.m_projectFile->readFile(entry, &error);
    const QByteArray changed = change(bytes);
    if (changed.isNull())
        return QStringLiteral("%1 of %2 cannot be changed: %3").arg(entry, source, error);
    if (!project.m_projectFile->writeFile(entry, changed))
        return QStringLiteral("Cannot write %1 into %2").arg(entry, target);
    return QString();
}

// A copy of the archive at source with the image of its first stored
// texture replaced by bytes; an empty text on success.
QString writeTextureCopy(const QString &source, const QString &target, const QByteArray &bytes)
{
    QFile::remove(target);
    if (!QFile::copy(source, target))
        return QStringLiteral("Cannot copy %1 to %2").arg(source, target);
    Prax::Project project;
    QString error;
    if (!project.open(target, error, false))
        return error;
    const Prax::XMLProjectReader reader(&project, target, false);
    if (reader.hasError())
        return QStringLiteral("%1: line %2: %3").arg(target).arg(reader.lineNumber()).arg(reader.errorString());
    for (const Prax::TextureSP &texture : project.textures()) {
        if (!texture || texture->identifier == 0)
            continue;
        if (!project.m_projectFile->writeTexture(texture, bytes))
            return QStringLiteral("Cannot write texture %1 into %2").arg(texture->name, target);
        return QString();
    }
    return QStringLiteral("%1 holds no stored texture").arg(source);
}

// The bytes of the first stored texture of the archive at source, written
// to target; an empty text on success.
QString writeStoredTexture(const QString &source, const QString &target)
{
    Prax::Project project;
    QString error;
    if (!project.open(source, error, false))
        return error;
    const Prax::XMLProjectReader reader(&project, source, false);
    if (reader.hasError())
        return QStringLiteral("%1: line %2: %3").arg(source).arg(reader.lineNumber()).arg(reader.errorString());
    for (const Prax::TextureSP &texture : project.textures()) {
        if (!texture || texture->identifier == 0)
            continue;
        const QByteArray bytes = project.m_projectFile->readTexture(texture, &error);
        if (bytes.isEmpty())
            return QStringLiteral("Cannot read texture %1 of %2: %3").arg(texture->name, source, error);
        QFile file(target);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return QStringLiteral("Cannot write %1").arg(target);
        return QString();
    }
    return QStringLiteral("%1 holds no stored texture").arg(source);
}

// A copy of the archive at source without the entry; an empty text on
// success.
QString writeCopyWithout(const QString &source, const QString &target, const QString &entry)
{
    QFile::remove(target);
    if (!QFile::copy(source, target))
        return QStringLiteral("Cannot copy %1 to %2").arg(source, target);
    Prax::PraxColorFile archive(target.toStdString());
    std::string error;
    if (!archive.open(error, false) || !archive.removeFile(error, entry.toStdString()))
        return QStringLiteral("Cannot remove %1 from %2: %3").arg(entry, target, QString::fromStdString(error));
    archive.close();
    return QString();
}

QString writeGenerated(ProjectGen::GenOptions options, const QString &path)
{
    ProjectGen::SceneDescription scene;
    QString error;
    if (!ProjectGen::SceneDescription::make(options, &scene, &error))
        return error;
    if (!ProjectGen::ProjectArchive::write(scene, path, &error))
        return error;
    return QString();
}

// A copy of the archive at source whose page holding only document is
// damaged; an empty text on success. The document is first made long
// enough for pages of its own.
QString writeDamagedPageCopy(const QString &source, const QString &target, const QString &document)
{
    const QString error = writeChangedCopy(source, target, document, [](const QByteArray &bytes) {
        return bytes + "<!--" + QByteArray(12000, 'p') + "-->\n";
    });
    if (!error.isEmpty())
        return error;
    const qint64 offset = VkTest::offsetDamagingOnly(target, document);
    if (offset < 0)
        return QStringLiteral("No page of %1 holds only %2").arg(target, document);
    QByteArray bytes = VkTest::readDisk(target);
    bytes[int(offset)] = char(bytes.at(int(offset)) ^ 0x5a);
    QFile file(target);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return QStringLiteral("Cannot write %1").arg(target);
    return QString();
}

// A photo-like JPEG, with coded data long enough that a cut falls inside
// its scan, and a copy cut off at 40 %.
QString writeJpegs(const QDir &folder)
{
    QImage image(160, 120, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb((x * 7 + y * 3) % 256, (x * y) % 256, (x ^ y) * 2 % 256));
    }
    const QString whole = folder.filePath(QStringLiteral("Photo.jpg"));
    if (!image.save(whole, "JPG", 90))
        return QStringLiteral("Cannot write %1").arg(whole);
    const QByteArray bytes = VkTest::readDisk(whole);
    QFile cut(folder.filePath(QStringLiteral("Cut.jpg")));
    const int length = bytes.size() * 4 / 10;
    if (!cut.open(QIODevice::WriteOnly | QIODevice::Truncate) || cut.write(bytes.constData(), length) != length)
        return QStringLiteral("Cannot write %1").arg(cut.fileName());
    return QString();
}

} // namespace

int main(int argc, char **argv)
{
    log4cplus::Initializer logInitializer;
    QGuiApplication application(argc, argv);
    if (argc != 2)
        return fail(QStringLiteral("usage: vkscriptfixtures FOLDER"));
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(folder.path());

    ProjectGen::GenOptions options;
    options.size = QSize(96, 64);
    options.viewCount = 1;
    options.frameCount = 1;
    options.partCount = 3;
    options.lightCount = 2;
    options.samplesPerAxis = 1;
    const QString small = folder.filePath(QStringLiteral("Small.pxi"));
    QString error = writeGenerated(options, small);
    if (!error.isEmpty())
        return fail(error);
    options.viewCount = 2;
    options.frameCount = 2;
    error = writeGenerated(options, folder.filePath(QStringLiteral("TwoViews.pxi")));
    if (!error.isEmpty())
        return fail(error);

    error = writeChangedCopy(small, folder.filePath(QStringLiteral("Damaged.pxi")), QStringLiteral("Project.xml"),
                             [](const QByteArray &bytes) {
                                 QList<QByteArray> lines = bytes.split('\n');
                                 if (lines.size() < 5)
                                     return QByteArray();
                                 lines[3] = "</Broken>";
                                 return lines.join('\n');
                             });
    if (!error.isEmpty())
        return fail(error);
    error = writeChangedCopy(small, folder.filePath(QStringLiteral("NoView.pxi")), QStringLiteral("Assets.xml"),
                             [](const QByteArray &) { return QByteArray(""); });
    if (!error.isEmpty())
        return fail(error);
    error = writeCopyWithout(small, folder.filePath(QStringLiteral("NoProjectXml.pxi")), QStringLiteral("Project.xml"));
    if (!error.isEmpty())
        return fail(error);
    error = writeChangedCopy(small, folder.filePath(QStringLiteral("CutProjectXml.pxi")), QStringLiteral("Project.xml"),
                             [](const QByteArray &bytes) { return bytes.left(bytes.size() / 2); });
    if (!error.isEmpty())
        return fail(error);
    for (const QString &document : {QStringLiteral("Project.xml"), QStringLiteral("Assets.xml")}) {
        error = writeDamagedPageCopy(small, folder.filePath(QStringLiteral("Damaged%1.pxi").arg(document)), document);
        if (!error.isEmpty())
            return fail(error);
    }
    {
        QImage wide(100000, 2, QImage::Format_RGB32);
        wide.fill(QColor(200, 120, 40));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!wide.save(&buffer, "PNG"))
            return fail(QStringLiteral("Cannot encode the wide texture"));
        error = writeTextureCopy(small, folder.filePath(QStringLiteral("WideTexture.pxi")), png);
        if (!error.isEmpty())
            return fail(error);
    }
    error = writeStoredTexture(small, folder.filePath(QStringLiteral("SmallTexture.img")));
    if (!error.isEmpty())
        return fail(error);
    {
        // Stripes and a ramp, so that each mipmap level differs from the
        // image.
        QImage odd(37, 23, QImage::Format_RGB32);
        for (int y = 0; y < odd.height(); ++y) {
            for (int x = 0; x < odd.width(); ++x)
                odd.setPixelColor(x, y, (x / 3) % 2 ? QColor(230, 40, 20 + 9 * y) : QColor(10, 90 + 4 * x, 200));
        }
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QFile file(folder.filePath(QStringLiteral("OddTexture.png")));
        if (!odd.save(&buffer, "PNG") || !file.open(QIODevice::WriteOnly) || file.write(png) != png.size())
            return fail(QStringLiteral("Cannot write the odd texture"));
        error = writeTextureCopy(small, folder.filePath(QStringLiteral("OddTexture.pxi")), png);
        if (!error.isEmpty())
            return fail(error);
    }
    error = writeJpegs(folder);
    if (!error.isEmpty())
        return fail(error);
    return 0;
}
