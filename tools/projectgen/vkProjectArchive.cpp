/*
 * Assembles one archive in a strict order. An empty archive file is created and closed, then
 * reopened through a project, and the pass images stream into it while they render. The model is
 * filled only afterwards, because it needs the largest depth that rendering finds. Texture files,
 * the two XML documents and the thumbnail follow, the database is closed, and the file is renamed
 * onto the target. Each early return leaves the clean-up to the guard object that owns the
 * temporary name.
 */
#include "vkProjectArchive.h"

#include "vkContactSheet.h"
#include "vkPassRenderer.h"
#include "vkProjectBuilder.h"

#include "Model/archive/vkPraxColorFile.h"
#include "Model/archive/vkProjectFile.h"
#include "Model/documents/vkXMLProjectWriter.h"
#include "Model/objects/vkTexture.h"
#include "Model/project/vkProject.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cstdio>
#include <string>

namespace ProjectGen {

namespace {

// Returns false so that a caller can set the reason and leave in one statement; a null error
// pointer just drops the text.
bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// The file being built, removed again unless it was moved into place. The
// database's journal goes with it.
class BuildingFile
{
public:
    explicit BuildingFile(const QString &path)
        : m_path(path)
    {
    }
    // Runs on every way out of write(). Until keep() is called it deletes the half-built file, and
    // a journal that does not exist is simply not removed.
    ~BuildingFile()
    {
        if (!m_kept) {
            QFile::remove(m_path);
            QFile::remove(m_path + QStringLiteral("-journal"));
        }
    }
    BuildingFile(const BuildingFile &) = delete;
    BuildingFile &operator=(const BuildingFile &) = delete;

    const QString &path() const { return m_path; }
    void keep() { m_kept = true; }

private:
    QString m_path;
    bool m_kept = false;
};

// A small picture of the first view's first frame as the project opens (its
// original look: every part plain in its suggested colour, under the looks'
// vignette), rendered at thumbnail size rather than scaled down.
bool thumbnailPng(const SceneDescription &scene, QByteArray *png, QString *error)
{
    // Copies the scene's options and changes nothing but the size, so the small scene shows the
    // same product.
    GenOptions options = scene.options;
    const QSize size = scene.project.size;
    if (size.width() > ProjectArchive::kThumbnailWidth) {
        // Keeps the aspect ratio in whole numbers, adding half the width to round to nearest: 1000
        // x 335 gives (85760 + 500) / 1000 = 86 rows, where plain division gives 85. A very flat
        // project such as 2000 x 3 would round to 0, hence the minimum of one row.
        options.size = QSize(ProjectArchive::kThumbnailWidth,
                             qMax(1, (size.height() * ProjectArchive::kThumbnailWidth + size.width() / 2) / size.width()));
    }
    SceneDescription small;
    if (!SceneDescription::make(options, &small, error))
        return false;
    const PassRenderer renderer(small);
    const FramePasses passes = renderer.renderFrame(0, small.views.at(0).startFrame);
    const QImage image = ContactSheet::preview(small, passes, ContactSheet::Surfaces::AsOpened);
    QBuffer buffer(png);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return fail(error, QStringLiteral("Cannot encode the thumbnail."));
    return true;
}

bool writeEntry(Prax::ProjectFile *file, const QString &entry, const QByteArray &bytes, QString *error)
{
    if (!file->writeFile(entry, bytes))
        return fail(error, QStringLiteral("Cannot store \"%1\" in the archive.").arg(entry));
    return true;
}

} // namespace

bool ProjectArchive::write(const SceneDescription &scene, const QString &path, QString *error,
                           const EntryListener &listener)
{
    const QFileInfo target(path);
    if (path.isEmpty() || target.isDir())
        return fail(error, QStringLiteral("\"%1\" is not a file name for the archive.").arg(path));
    const QString folder = target.absolutePath();
    // mkpath also succeeds when the folder is already there.
    if (!QDir().mkpath(folder))
        return fail(error, QStringLiteral("Cannot create the folder %1.").arg(folder));

    // A unique name in the target's folder, so that the final rename stays
    // on one file system. The archive code creates the file itself and
    // refuses an existing one, so the placeholder goes again at once.
    QString buildingPath;
    {
        QTemporaryFile placeholder(folder + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
        if (!placeholder.open())
            return fail(error, QStringLiteral("Cannot create a file in %1: %2").arg(folder, placeholder.errorString()));
        buildingPath = placeholder.fileName();
    }
    // Declared before the project, so on an early return the project is destroyed first and the
    // file is removed after it.
    BuildingFile building(buildingPath);
    {
        // The scope ends the creating handle before the project opens the same path.
        Prax::PraxColorFile archive(QFile::encodeName(building.path()).toStdString());
        std::string message;
        if (!archive.create(message))
            return fail(error, QStringLiteral("Cannot create the archive: %1").arg(QString::fromStdString(message)));
        archive.close();
    }

    Prax::Project project;
    QString openError;
    project.setProjectFileFromPath(building.path());
    if (!project.open(openError, false))
        return fail(error, QStringLiteral("Cannot open the new archive: %1").arg(openError));
    // Borrowed from the project: valid only until m_projectFile is reset further down, so every
    // writeEntry call has to come before that.
    Prax::ProjectFile *file = project.m_projectFile.data();

    const PassRenderer renderer(scene);
    float maxDepth = 0.0f;
    QString passError;
    const bool passesStored = renderer.renderAll(
        [&](const QString &entry, const QByteArray &png) {
            // The listener hears of an entry only after it is stored. Both failures put their
            // reason in passError before false ends the walk.
            if (!writeEntry(file, entry, png, &passError))
                return false;
            if (listener && !listener(entry)) {
                passError = QStringLiteral("Stopped after storing \"%1\".").arg(entry);
                return false;
            }
            return true;
        },
        &maxDepth, &passError);
    if (!passesStored)
        return fail(error, passError);

    // maxDepth is final only now that all frames are rendered, so the model cannot be filled
    // earlier.
    if (!ProjectBuilder::build(scene, maxDepth, &project, error))
        return false;

    // The project's own texture save files the images under their entries.
    project.saveTextures(nullptr);
    // The outcome of the save is read from each texture's saved flag. The builder creates its
    // textures with the flag off and numbers them from 1; a texture numbered 0 is passed over.
    for (const Prax::TextureSP &texture : qAsConst(project.m_textures)) {
        if (texture->identifier != 0 && !texture->saved)
            return fail(error, QStringLiteral("Cannot store the texture \"%1\" in the archive.").arg(texture->name));
    }

    // Both documents are written to memory first, so neither is stored when one of them fails.
    QByteArray projectXml, assetsXml;
    {
        Prax::XMLProjectWriter writer(&project);
        QBuffer projectBuffer(&projectXml);
        QBuffer assetsBuffer(&assetsXml);
        if (!projectBuffer.open(QIODevice::WriteOnly) || !assetsBuffer.open(QIODevice::WriteOnly)
            || !writer.writeProject(&projectBuffer, false, nullptr) || !writer.writeAssets(&assetsBuffer, nullptr))
            return fail(error, QStringLiteral("Cannot write the project documents."));
    }
    QByteArray thumbnail;
    if (!thumbnailPng(scene, &thumbnail, error))
        return false;
    if (!writeEntry(file, QString::fromLatin1(Prax::ProjectFile::kProjectEntry), projectXml, error)
        || !writeEntry(file, QString::fromLatin1(Prax::ProjectFile::kAssetsEntry), assetsXml, error)
        || !writeEntry(file, QString::fromLatin1(Prax::ProjectFile::kThumbnailEntry), thumbnail, error))
        return false;

    // Closes the database before the file moves.
    project.m_projectFile.reset();

    // rename() replaces an older archive in one step.
    if (std::rename(QFile::encodeName(building.path()).constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0)
        return fail(error, QStringLiteral("Cannot move the archive into place at %1.").arg(target.absoluteFilePath()));
    // Only after the rename is there nothing left to delete under the temporary name; a failed
    // rename still gets its file removed.
    building.keep();
    return true;
}

} // namespace ProjectGen
