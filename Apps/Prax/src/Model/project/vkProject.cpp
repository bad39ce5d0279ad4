/*
 * Keeps a project's objects in memory and moves them between the project file, an autosave side
 * file and looks archives. saveToProjectFile puts both documents, the textures and the thumbnail
 * into one batch of the attached project file, so they are committed together. Autosave builds a
 * separate archive next to that file and renames it into place. An import is read into a copy that
 * shares this project's objects, and is then mapped back onto the project. New texture bytes stay
 * in memory until the entries that store them are committed. The remaining methods answer
 * questions about the same object lists: current view, locks, uses and depth range.
 */
#include <GL/glew.h>

#include "Model/project/vkProject.h"

#include "Model/archive/vkPraxColorFile.h"
#include "Model/archive/vkSqlProjectFile.h"
#include "Model/documents/vkXMLProjectReader.h"
#include "Model/documents/vkXMLProjectWriter.h"
#include "Model/exchange/vkLooksExchange.h"
#include "Model/exchange/vkLumidorLooksFile.h"
#include "Model/looks/vkFilter.h"
#include "Model/looks/vkLook.h"
#include "Model/looks/vkLookHelpers.h"
#include "Model/looks/vkPartState.h"
#include "Model/objects/vkLight.h"
#include "Model/objects/vkMaterial.h"
#include "Model/objects/vkPart.h"
#include "Model/objects/vkPartGroup.h"
#include "Model/objects/vkRenderSettings.h"
#include "Model/objects/vkSwatch.h"
#include "Model/objects/vkTexture.h"
#include "Model/objects/vkTreeObjectNode.h"
#include "Model/objects/vkView.h"
#include "Model/objects/vkZarnObjectHelpers.h"
#include "Model/passes/vkProjectTextureManager.h"
#include "Model/passes/vkTextureImage.h"
#include "Model/passes/vkTextureInfo.h"
#include "Model/project/vkIProgressListener.h"

#include <vkOSUtilsQt.h>
#include <vkStreamQt.h>

#include <Imath/half.h>
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <QBuffer>
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <cstdio>
#include <vector>

namespace Prax {

namespace {

// The logger is fetched at the first call, and a function-local static is initialised once even
// when several threads arrive together.
const log4cplus::Logger &logger()
{
    static const log4cplus::Logger s_logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("Model.Project"));
    return s_logger;
}

// Appended to the whole file name, extension included: a project file a.b has its side file
// a.b~tmp in the same folder.
const char *const kTmpSuffix = "~tmp";
// The side file is assembled under this name beside it, then renamed over it.
const char *const kTmpBuildSuffix = "~tmp~new";
// Walks the tree from node downwards. An object counts as locked when it or a group above it is
// locked, so an unlocked part in a locked group gets effectiveLocked true while its own locked
// flag stays false. Object is named by the caller because the node's handles are cast to it
// without a check: it must be the class the tree really holds.
template <class Object, class Node>
void updateEffectiveLocks(Node *node, bool locked)
{
    if (!node)
        return;
    Object *object = node->isItem ? static_cast<Object *>(node->item.data())
                                  : static_cast<Object *>(node->groupObject.data());
    // A node without an object hands the inherited lock on to its children unchanged.
    if (object) {
        object->effectiveLocked = object->locked || locked;
        locked = object->effectiveLocked;
    }
    for (Node *child : node->children)
        updateEffectiveLocks<Object>(child, locked);
}

// Reads an entry back and compares it with what was meant to be stored. saveToTmpFile relies on it
// before it lets a new side file replace the old one.
bool entryHolds(PraxColorIO &archive, const QByteArray &bytes, const char *entry)
{
    const std::string name(entry);
    if (archive.fileSize(name) != bytes.size())
        return false;
    // The buffer may start uninitialised because the count is checked first: after a short read
    // the contents are not compared at all.
    QByteArray stored(bytes.size(), Qt::Uninitialized);
    std::string error;
    return archive.readFile(error, name, stored.data(), quint64(stored.size())) == quint64(bytes.size())
           && stored == bytes;
}

// The identity of the project file an open side file was written for;
// empty when it names none.
QByteArray sideFileOwner(PraxColorIO &archive)
{
    QByteArray owner;
    std::string error;
    const int size = archive.fileSize(ProjectFile::kOwnerEntry);
    if (size > 0) {
        owner.resize(size);
        // A partly read identity is dropped whole. It would match no project and make the side
        // file look like another project's, while an empty one is accepted by isTmpFileOf.
        if (archive.readFile(error, ProjectFile::kOwnerEntry, owner.data(), quint64(size)) != quint64(size))
            owner.clear();
    }
    return owner;
}

} // namespace

// A project starts with one texture, "None", with identifier 0. The copying, export, import and
// saving code skips identifier 0, so it gets neither image bytes nor an entry in a file.
Project::Project()
{
    TextureSP none(new Texture);
    none->name = QStringLiteral("None");
    none->identifier = 0;
    m_textures.append(none);
}

Project::~Project() = default;

namespace {

// Copies plain values only. The project file, the current view and frame, the working look and the
// dirty flag are not carried over, so a copy has no path until one is set.
void copyHeader(const Project &from, Project &to)
{
    to.m_name = from.m_name;
    to.m_creator = from.m_creator;
    to.m_creatorVersion = from.m_creatorVersion;
    to.m_creationDate = from.m_creationDate;
    to.m_exporter = from.m_exporter;
    to.m_exportedFrom = from.m_exportedFrom;
    to.m_exporterVersion = from.m_exporterVersion;
    to.m_zrnName = from.m_zrnName;
    to.m_size = from.m_size;
    to.m_reflectionsEnabled = from.m_reflectionsEnabled;
    to.m_texturesEnabled = from.m_texturesEnabled;
}

// New objects made with the class's copy constructor.
template <class Handle>
QVector<Handle> copiesOf(const QVector<Handle> &objects)
{
    QVector<Handle> result;
    result.reserve(objects.size());
    for (const Handle &object : objects) {
        // Null handles are dropped, so the result can be shorter than the source and an index into
        // one need not fit the other.
        if (object)
            result.append(Handle(new typename Handle::Type(*object)));
    }
    return result;
}

// Filters are not copyable as objects (their editors hold them); a clone
// gets a new filter sharing the same effects.
FilterSP copyOfFilter(const Filter &filter)
{
    FilterSP copy(new Filter);
    // Assigning through the base class copies only the ZarnObject part. The fields of Filter
    // itself follow one by one, so a field added to Filter needs its own line here.
    static_cast<ZarnObject &>(*copy) = filter;
    copy->enabled = filter.enabled;
    copy->effects = filter.effects;
    return copy;
}

} // namespace

// A shallow copy: the lists hold the same objects as this project, so a change made to a shared
// material through the copy shows here too. Sharing is also what lets importProject and
// importAdditions tell known objects from new ones by handle. Looks, parts and lights are left
// out, so the looks found in the copy after reading are those the import brought.
QSharedPointer<Project> Project::copyForImport() const
{
    QSharedPointer<Project> copy(new Project);
    copyHeader(*this, *copy);
    copy->m_materials = m_materials;
    // The copy keeps its own "None".
    for (const TextureSP &texture : m_textures) {
        if (texture && texture->identifier != 0)
            copy->m_textures.append(texture);
    }
    copy->m_swatches = m_swatches;
    copy->m_filters = m_filters;
    copy->m_views = m_views;
    copy->m_renderSettings = m_renderSettings;
    return copy;
}

// Unlike copyForImport, the copied lists get objects of their own. The caller owns the returned
// pointer and must delete it.
Project *Project::clone() const
{
    auto *copy = new Project;
    copyHeader(*this, *copy);
    copy->m_looks = copiesOf(m_looks);
    copy->m_parts = copiesOf(m_parts);
    copy->m_lights = copiesOf(m_lights);
    for (const TextureSP &texture : m_textures) {
        if (texture && texture->identifier != 0)
            copy->m_textures.append(TextureSP(new Texture(*texture)));
    }
    copy->m_swatches = copiesOf(m_swatches);
    for (const FilterSP &filter : m_filters) {
        if (filter)
            copy->m_filters.append(copyOfFilter(*filter));
    }
    copy->m_views = copiesOf(m_views);
    copy->m_renderSettings = copiesOf(m_renderSettings);
    return copy;
}

namespace {

// Expects a QString named error in scope and a function returning bool. The do-while makes it a
// single statement, so it can stand under an if without braces, and the logged line number is that
// of the place it is used.
#define VK_IMPORT_FAILURE(text)                                                                 \
    do {                                                                                       \
        error = (text);                                                                        \
        LOG4CPLUS_ERROR(logger(), "importProject():" << __LINE__ << ": " << error);            \
        return false;                                                                          \
    } while (false)

// Documents larger than this are not a looks file's; refusing them keeps a
// damaged size field from asking for gigabytes.
const int kMaxDocumentBytes = 256 * 1024 * 1024;

// A whole entry, or null when it cannot be read or holds nothing.
QByteArray readEntry(const PraxColorIO &archive, const std::string &name, std::string &error)
{
    const int size = archive.fileSize(name);
    // A refusal here leaves error as it was; it is handed on only to the read below. importProject
    // therefore shows its own "corrupted" text when it gets no bytes and no error text.
    if (size <= 0 || size > kMaxDocumentBytes)
        return QByteArray();
    QByteArray bytes(size, Qt::Uninitialized);
    if (archive.readFile(error, name, bytes.data(), quint64(size)) != quint64(size))
        return QByteArray();
    return bytes;
}

// A texture element of a looks file's documents, as the file names it.
struct TextureRecord
{
    // The identifier the looks file itself uses. It names the image's entry in the archive,
    // whatever identifier the texture has in the project.
    int fileIdentifier;
    QString name;
    QString filename;
    QString fullFilepath;
};

// The texture and decal elements of a document. Decal identifiers are
// shifted as the reader shifts them.
QVector<TextureRecord> textureRecords(const QByteArray &document)
{
    QVector<TextureRecord> records;
    QXmlStreamReader xml(document);
    // atEnd also turns true on an XML error, so a damaged document yields the records found before
    // the damage. importProject calls this only after the project reader has accepted both
    // documents.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const bool decal = xml.name() == QLatin1String("decal");
        if (!decal && xml.name() != QLatin1String("texture"))
            continue;
        const QXmlStreamAttributes a = xml.attributes();
        // A texture with id 3 is recorded as 3 and a decal with id 3 as 103, which keeps the two
        // kinds apart. An id that is missing or not a number counts as 0 before the shift.
        records.append({a.value(QLatin1String("id")).toInt() + (decal ? 100 : 0),
                        a.value(QLatin1String("name")).toString(), a.value(QLatin1String("filename")).toString(),
                        a.value(QLatin1String("fullFilepath")).toString()});
    }
    return records;
}

} // namespace

// Looks for the image in three places in turn: the bytes in memory, the project file, then
// whatever standIn can supply. A null result with a reason in error means that all three failed; a
// null texture gives a null result and leaves error alone.
QByteArray Project::textureBytesToWrite(const TextureSP &texture, const TextureStandIn &standIn, QString *error) const
{
    if (!texture)
        return QByteArray();
    // Bytes in memory come first: a save drops them once they are committed, so while they are
    // there they are at least as new as the stored entry.
    if (!texture->fileData.isNull())
        return texture->fileData;
    // Stored, it is judged as the window judged it when it loaded: its
    // pages read (the file tells a damaged one), and its bytes decode.
    QString reason;
    QByteArray stored = m_projectFile ? m_projectFile->readTexture(texture, &reason) : QByteArray();
    QString problem;
    // The decode is only a test and its image is thrown away. What travels is the stored file,
    // byte for byte, not a re-encoded picture.
    if (!stored.isNull() && TextureImage::decode(stored, texture->filename, &problem).isNull()) {
        reason = QCoreApplication::translate("QObject", "Its stored image no longer decodes: %1.").arg(problem);
        stored = QByteArray();
    }
    if (!stored.isNull())
        return stored;
    const QByteArray drawn = standIn ? standIn(texture) : QByteArray();
    if (drawn.isNull() && error)
        *error = reason.isEmpty()
            ? QCoreApplication::translate("QObject", "The project's file does not hold it.")
            : reason;
    return drawn;
}

// All entries are gathered in memory before the archive is written, so a texture without a usable
// image ends the export before anything is put at path. Both error and failure may be null.
bool Project::exportLooks(const QString &path, IOTarget target, const QVector<LookSP> &looks, QString *error,
                          ProjectFile::CopyFailure *failure, const TextureStandIn &standIn)
{
    // Refusals made in this method are reported as Target. A failure of the write itself keeps the
    // kind writeLooksArchive chose, which is why the last branch below does not go through this
    // lambda.
    auto fail = [&](const QString &reason) {
        if (error)
            *error = reason;
        if (failure)
            *failure = ProjectFile::CopyFailure::Target;
        return false;
    };
    if (failure)
        *failure = ProjectFile::CopyFailure::None;
    if (path.isEmpty())
        return fail(QCoreApplication::translate("QObject", "No file name given."));
    // Replacing the open project's own file, under any of its names, with a
    // looks file would lose the project.
    if (!projectFilePath().isEmpty() && Vostrek::Base::IsSameFile(projectFilePath(), path)) {
        LOG4CPLUS_WARN(logger(), "Looks export refused over the project's own file " << path);
        return fail(QCoreApplication::translate("QObject", "The file is the open project's own file."));
    }

    ArchiveEntries entries;
    QBuffer projectXml;
    projectXml.open(QIODevice::ReadWrite);
    XMLProjectWriter projectWriter(this);
    if (!projectWriter.writeProject(&projectXml, false, nullptr, looks))
        return fail(QCoreApplication::translate("QObject", "The looks could not be written out."));
    entries.append({QString::fromLatin1(ProjectFile::kProjectEntry), projectXml.data()});
    QBuffer assetsXml;
    assetsXml.open(QIODevice::ReadWrite);
    XMLProjectWriter assetsWriter(this);
    if (!assetsWriter.writeAssets(&assetsXml, nullptr))
        return fail(QCoreApplication::translate("QObject", "The looks could not be written out."));
    entries.append({QString::fromLatin1(ProjectFile::kAssetsEntry), assetsXml.data()});

    // Every look's textures travel, not only the exported looks'.
    for (const TextureSP &texture : texturesUsedByLooks(m_looks)) {
        if (texture->identifier == 0)
            continue;
        QString why;
        const QByteArray data = textureBytesToWrite(texture, standIn, &why);
        if (data.isNull()) {
            LOG4CPLUS_WARN(logger(), "Looks export to " << path << ": no image of texture " << texture->name << ": "
                                                       << why);
            return fail(QCoreApplication::translate("QObject", "The image of the texture %1 can be read neither "
                                                               "from the project's file nor from the window.\n%2")
                            .arg(texture->name, why));
        }
        // The entry name is the prefix followed by the identifier, so texture 7 goes under the
        // prefix and "7". importProject builds the same name from the identifiers it reads in the
        // documents.
        entries.append({QLatin1String(kLooksTexturePrefix) + QString::number(texture->identifier), data});
    }

    QString reason;
    if (!writeLooksArchive(path, target, entries, &reason, failure)) {
        LOG4CPLUS_WARN(logger(), "Looks export to " << path << " failed: " << reason);
        if (error)
            *error = reason;
        return false;
    }
    return true;
}

// Reads the archive into a copy of this project, gives the new textures their image bytes and only
// then maps the copy onto this project. imported is set before the first check, so it is not null
// after a failure either, but it may then be half filled: callers must go by the return value.
bool Project::importProject(const QString &path, QSharedPointer<Project> &imported, QString &error)
{
    imported = copyForImport();
    if (path.isEmpty())
        VK_IMPORT_FAILURE(QCoreApplication::translate("QObject", "Cannot import, invalid file name!"));
    // Before the archive opens it: a pipe would block its reader. A missing
    // file is left to the archive's own error.
    if (QFileInfo::exists(path) && !Vostrek::Base::IsReadableRegularFile(QFile::encodeName(path).toStdString()))
        VK_IMPORT_FAILURE(
            QCoreApplication::translate("QObject", "Cannot import, %1 is not a readable regular file.").arg(path));

    LumidorLooksFile archive(path.toStdString());
    QString reason;
    if (!openReceivedArchive(archive, reason))
        VK_IMPORT_FAILURE(reason);
    const std::string assetsEntry(ProjectFile::kAssetsEntry);
    const std::string projectEntry(ProjectFile::kProjectEntry);
    const QString corrupted = QCoreApplication::translate("QObject", "LKX is corrupted, some assets are missing!");
    // Both documents must be there before either is read, so an archive that lacks one is refused
    // before the copy has taken anything from it.
    if (!archive.fileExists(assetsEntry) || !archive.fileExists(projectEntry))
        VK_IMPORT_FAILURE(corrupted);
    std::string readError;
    const QByteArray assetsXml = readEntry(archive, assetsEntry, readError);
    if (assetsXml.isEmpty())
        VK_IMPORT_FAILURE(readError.empty() ? corrupted : QString::fromStdString(readError));
    const QByteArray projectXml = readEntry(archive, projectEntry, readError);
    if (projectXml.isEmpty())
        VK_IMPORT_FAILURE(readError.empty() ? corrupted : QString::fromStdString(readError));

    {
        XMLProjectReader reader(imported.data(), QString(), true);
        QBuffer assets;
        assets.setData(assetsXml);
        // Text mode turns carriage return and line feed pairs into single line feeds before the
        // reader sees them.
        assets.open(QIODevice::ReadOnly | QIODevice::Text);
        reader.setDevice(&assets);
        reader.readAssets();
        if (reader.hasError())
            VK_IMPORT_FAILURE(reader.errorString());
        QBuffer project;
        project.setData(projectXml);
        project.open(QIODevice::ReadOnly | QIODevice::Text);
        reader.setDevice(&project);
        reader.readProject();
        if (reader.hasError())
            VK_IMPORT_FAILURE(reader.errorString());
    }

    // New textures bring their bytes from the looks file, so that the
    // project they are added to can store them.
    QVector<TextureRecord> records = textureRecords(assetsXml) + textureRecords(projectXml);
    for (const TextureSP &texture : qAsConst(imported->m_textures)) {
        // Only textures the import brought in, still without bytes, are of interest. Those shared
        // with this project are recognised by handle and left alone, since their images are
        // already the project's own.
        if (!texture || texture->identifier == 0 || m_textures.contains(texture) || !texture->fileData.isNull())
            continue;
        for (int i = 0; i < records.size(); ++i) {
            const TextureRecord &record = records.at(i);
            // Matched by all three names and not by identifier, because the one in the file need
            // not be the one the texture has in the copy.
            if (record.name != texture->name || record.filename != texture->filename
                || record.fullFilepath != texture->fullFilepath)
                continue;
            std::string ignored;
            // An entry that cannot be read leaves fileData null. The texture is then imported
            // without an image, and needsWriting passes over it despite saved being false.
            texture->fileData = readEntry(archive, kLooksTexturePrefix + std::to_string(record.fileIdentifier), ignored);
            texture->saved = false;
            // Each record serves one texture. If two new textures share all three names and the
            // file numbers them 4 and 9 in that order, the first takes the image of 4 and the
            // second that of 9, not 4 again.
            records.removeAt(i);
            break;
        }
    }
    archive.close();

    // Comes last, when the new textures already hold their bytes and the archive is no longer
    // needed.
    if (!mapImportedProjectToCurrentProject(imported.data(), this, error))
        return false;
    return true;
}

// Works out, without changing either project, which objects this project would gain from the
// imported looks. It follows each look's part and group states to their materials, and from there
// to textures, decals and swatches, so an imported material that no look uses is not listed.
Project::ImportAdditions Project::importAdditions(const Project &imported) const
{
    ImportAdditions additions;
    for (const LookSP &look : imported.m_looks) {
        if (!look)
            continue;
        for (const QVector<PartStateSP> *states : {&look->partStates, &look->partGroupStates}) {
            for (const PartStateSP &state : *states) {
                const MaterialSP material = state ? state->material : MaterialSP();
                // A material this project already has ends the walk there, and its textures and
                // swatch are not looked at. The check against additions makes a material used by
                // several parts count once.
                if (!material || m_materials.contains(material) || additions.materials.contains(material))
                    continue;
                additions.materials.append(material);
                for (const TextureSP &texture : {material->texture, material->decal}) {
                    if (texture && texture->identifier != 0 && !m_textures.contains(texture)
                        && !additions.textures.contains(texture))
                        additions.textures.append(texture);
                }
                if (material->swatch && !m_swatches.contains(material->swatch)
                    && !additions.swatches.contains(material->swatch))
                    additions.swatches.append(material->swatch);
            }
        }
    }
    return additions;
}

// Unknown names, and names that can only be read such as path or looks, are ignored without
// notice. The order matters when both view and frame are set: a new view moves a frame outside its
// range to the view's start, while a frame set afterwards is taken as given.
void Project::setProperty(const QString &name, const QVariant &value)
{
    if (name == QLatin1String("name"))
        m_name = value.toString();
    else if (name == QLatin1String("view"))
        setCurrentView(value.value<ViewSP>());
    else if (name == QLatin1String("frame"))
        m_currentFrame = value.toInt();
    else if (name == QLatin1String("size"))
        m_size = value.toSize();
    else if (name == QLatin1String("locked"))
        m_locked = value.toBool();
}

// An unknown name gives an invalid QVariant. Asking for "look" does not create the working look as
// workingLook() does, so the handle can be null, whereas "view" goes through currentView() and may
// settle on the first view.
QVariant Project::property(const QString &name) const
{
    if (name == QLatin1String("name"))
        return m_name;
    if (name == QLatin1String("look"))
        return QVariant::fromValue(m_workingLook);
    if (name == QLatin1String("view"))
        return QVariant::fromValue(currentView());
    if (name == QLatin1String("frame"))
        return m_currentFrame;
    if (name == QLatin1String("path"))
        return projectPath();
    if (name == QLatin1String("size"))
        return m_size;
    if (name == QLatin1String("locked"))
        return m_locked;
    if (name == QLatin1String("looks"))
        return toVariantList(m_looks);
    if (name == QLatin1String("parts"))
        return toVariantList(m_parts);
    if (name == QLatin1String("lights"))
        return toVariantList(m_lights);
    if (name == QLatin1String("materials"))
        return toVariantList(m_materials);
    if (name == QLatin1String("textures"))
        return toVariantList(m_textures);
    if (name == QLatin1String("swatches"))
        return toVariantList(m_swatches);
    if (name == QLatin1String("filters"))
        return toVariantList(m_filters);
    if (name == QLatin1String("views"))
        return toVariantList(m_views);
    return QVariant();
}

// Replaces the attached file object without opening the new one. The result is true whatever the
// path is, so a bad path shows only when open() is called.
bool Project::setProjectFileFromPath(const QString &path)
{
    m_projectFile.reset(new SqlProjectFile(path, nullptr));
    return true;
}

// Needs setProjectFileFromPath first. Without a file object it returns false and leaves error
// untouched.
bool Project::open(QString &error, bool readOnly)
{
    if (!m_projectFile)
        return false;
    return m_projectFile->open(&error, readOnly);
}

// The file object made for path stays attached when opening fails; the previous one is not brought
// back.
bool Project::open(const QString &path, QString &error, bool readOnly)
{
    setProjectFileFromPath(path);
    return m_projectFile->open(&error, readOnly);
}

QString Project::projectFilePath() const
{
    return m_projectFile ? m_projectFile->path() : QString();
}

// The folder, not the file: for /a/b.c this is /a. Empty while no project file is attached.
QString Project::projectPath() const
{
    const QString file = projectFilePath();
    return file.isEmpty() ? QString() : QFileInfo(file).path();
}

QString Project::tmpFilePath() const
{
    const QString file = projectFilePath();
    return file.isEmpty() ? QString() : file + QLatin1String(kTmpSuffix);
}

// Removes whatever stands at the side path without asking who wrote it; removeTmpFileOf is the
// variant that checks the owner. False also means that there was nothing to remove.
bool Project::removeTmpFile()
{
    const QString side = tmpFilePath();
    if (side.isEmpty() || !QFileInfo::exists(side))
        return false;
    return QDir().remove(side);
}

// Makes the two documents from the project's present state and leaves the file work to the
// overload below, which callers that already have the documents can use directly.
bool Project::saveToTmpFile()
{
    if (projectFilePath().isEmpty())
        return false;
    // All looks, the working look first; the assets go into their own entry.
    QBuffer projectXml;
    QBuffer assetsXml;
    projectXml.open(QIODevice::ReadWrite);
    assetsXml.open(QIODevice::ReadWrite);
    if (!XMLProjectWriter(this).writeProject(&projectXml, false, nullptr, {})
        || !XMLProjectWriter(this).writeAssets(&assetsXml, nullptr)) {
        LOG4CPLUS_WARN(logger(), "Autosave: can't write the documents of " << projectFilePath());
        return false;
    }
    return saveToTmpFile(projectXml.data(), assetsXml.data());
}

// The side file gets the two documents and the identity of the project file, but no texture
// images. It is assembled under another name and read back before the rename, so a failure leaves
// the previous side file as it was.
bool Project::saveToTmpFile(const QByteArray &projectXml, const QByteArray &assetsXml)
{
    const QString side = tmpFilePath();
    if (side.isEmpty())
        return false;
    // A non-empty side path implies an attached project file, so the pointer needs no check of its
    // own here.
    const QByteArray owner = m_projectFile->identity();
    // After this project's file left its path, another project opened there
    // autosaves to the same side file, the one the next open offers: it is
    // kept rather than replaced by a project no longer at the path.
    const QByteArray atPath = SqlProjectFile::identityOf(projectFilePath());
    // Only a regular file is read: the archive's reader would wait forever
    // on a pipe put at the side file's path, and no such thing is anyone's
    // side file.
    if (!atPath.isEmpty() && atPath != owner
        && Vostrek::Base::IsReadableRegularFile(QFile::encodeName(side).toStdString())) {
        PraxColorFile existing(side.toStdString());
        std::string error;
        // Kept only when it opens and names the file now at the path. Say this project is A and
        // file B has taken its place: a side file naming B stays and this autosave returns false,
        // while one naming A, or none, may be replaced.
        if (existing.open(error, true) && sideFileOwner(existing) == atPath) {
            LOG4CPLUS_INFO(logger(), "Autosave: " << side << " belongs to the project now at the path; kept");
            return false;
        }
    }
    const QString building = projectFilePath() + QLatin1String(kTmpBuildSuffix);
    // Clears what an interrupted autosave may have left under the building name.
    QFile::remove(building);

    bool written = false;
    {
        PraxColorFile archive(building.toStdString());
        std::string error;
        if (archive.create(error)) {
            // Each entry is read back and compared after all have been added. A project file
            // without an identity gives a side file without an owner entry, which isTmpFileOf
            // accepts as belonging to the project.
            written = archive.addFile(error, ProjectFile::kProjectEntry, projectXml.constData(), projectXml.size())
                      && archive.addFile(error, ProjectFile::kAssetsEntry, assetsXml.constData(), assetsXml.size())
                      && (owner.isEmpty()
                          || (archive.addFile(error, ProjectFile::kOwnerEntry, owner.constData(), owner.size())
                              && entryHolds(archive, owner, ProjectFile::kOwnerEntry)))
                      && entryHolds(archive, projectXml, ProjectFile::kProjectEntry)
                      && entryHolds(archive, assetsXml, ProjectFile::kAssetsEntry);
            if (!written)
                LOG4CPLUS_WARN(logger(), "Autosave: can't write " << building << ": " << error.c_str());
        } else {
            LOG4CPLUS_WARN(logger(), "Autosave: can't create " << building << ": " << error.c_str());
        }
        // Closed before the rename below, so that the file is complete on disk when it takes the
        // side file's name.
        archive.close();
    }
    // rename() replaces the previous side file in one step.
    if (!written || std::rename(QFile::encodeName(building).constData(), QFile::encodeName(side).constData()) != 0) {
        // Reached when writing, checking or renaming failed. Only the unfinished build is removed.
        QFile::remove(building);
        return false;
    }
    return true;
}

// Answers in the project's favour when in doubt: a side file that cannot be opened or names no
// owner counts as its own. Only a readable one that names another identity gives false.
bool Project::isTmpFileOf(const QString &projectFilePath)
{
    const QString side = projectFilePath + QLatin1String(kTmpSuffix);
    PraxColorFile archive(side.toStdString());
    std::string error;
    if (!archive.open(error, true))
        return true;
    const QByteArray owner = sideFileOwner(archive);
    archive.close();
    return owner.isEmpty() || owner == SqlProjectFile::identityOf(projectFilePath);
}

// Compares with the owner the caller passes and not with the file at the path, so it also works
// once that project file has been moved away or replaced. An empty owner is refused, since it
// would match a side file that names none.
bool Project::removeTmpFileOf(const QString &projectFilePath, const QByteArray &owner)
{
    const QString side = projectFilePath + QLatin1String(kTmpSuffix);
    // Only a regular file is read: the archive's reader would wait forever
    // on a pipe.
    if (owner.isEmpty() || projectFilePath.isEmpty()
        || !Vostrek::Base::IsReadableRegularFile(QFile::encodeName(side).toStdString()))
        return false;
    // Kept outside the block so that the archive object is gone before the removal; some systems
    // refuse to delete a file that is still open.
    QByteArray written;
    {
        PraxColorFile archive(side.toStdString());
        std::string error;
        if (!archive.open(error, true))
            return false;
        written = sideFileOwner(archive);
    }
    return written == owner && QDir().remove(side);
}

// Keeps the current frame when the new view contains it. With a view from 1 to 24, frame 10 stays
// and frame 50 becomes 1. A null view leaves the frame alone, and the next currentView() falls
// back to the first view.
void Project::setCurrentView(const ViewSP &view)
{
    m_currentView = view;
    if (!view)
        return;
    if (m_currentFrame < view->startFrame || m_currentFrame > view->endFrame)
        m_currentFrame = view->startFrame;
}

// The fallback is remembered although the method is const: once the first view has been chosen it
// stays current even if the order of the views changes. The frame is not fitted to it as
// setCurrentView would do.
ViewSP Project::currentView() const
{
    if (!m_currentView && !m_views.isEmpty())
        m_currentView = m_views.first();
    return m_currentView;
}

int Project::currentFrame() const
{
    return m_currentFrame;
}

// Made on first use from the project's objects and then kept, so later calls return the same look.
// The member is set only after initFromProject has finished.
LookSP Project::workingLook()
{
    if (!m_workingLook) {
        LookSP look(new Look);
        look->name = Look::kWorkingLookName;
        look->identifier = 0;
        look->initFromProject(this);
        m_workingLook = look;
    }
    return m_workingLook;
}

// The new look is returned but not added to the project. Its name and identifier are unique among
// the looks present now, so add it before creating the next one, or both may get the same.
LookSP Project::createLook() const
{
    LookSP look(new Look);
    look->name = ZarnObjectHelpers::uniqueName(m_looks, QStringLiteral("Look"));
    look->identifier = ZarnObjectHelpers::uniqueIdentifier(m_looks);
    // A project whose documents were read always has a working look; a new
    // one gets it here so that the look starts from the project's objects.
    const LookSP working = m_workingLook ? m_workingLook : const_cast<Project *>(this)->workingLook();
    look->copyFrom(*working);
    // The project's first filter is used whatever filter the working look has, and none when the
    // project has no filters.
    look->filter = m_filters.isEmpty() ? FilterSP() : m_filters.first();
    return look;
}

void Project::replaceLook(int index, LookSP &look)
{
    Q_ASSERT(index >= 0 && index < m_looks.size());
    // Q_ASSERT is compiled out of release builds; there this check turns a bad index into a call
    // without effect.
    if (index < 0 || index >= m_looks.size())
        return;
    m_looks[index] = look;
}

// Decided from the export header alone. One match is enough: a source name ending in .c4d in any
// letter case, an exporter version beginning with 1.1v1, or no exporter version at all.
bool Project::isDepthInverted() const
{
    return m_exportedFrom.endsWith(QLatin1String(".c4d"), Qt::CaseInsensitive)
           || m_exporterVersion.startsWith(QLatin1String("1.1v1")) || m_exporterVersion.isEmpty();
}

// The texture manager answers pass textures; until it is in the library the
// seam below hands out the shared black texture, which is what the manager
// gives for a pass it cannot read.
OpenGL::Texture Project::loadTexture(const ViewSP &view, int frame, const QString &pass)
{
    return ProjectTextureManager::Instance()->loadTexture(this, view, frame, pass);
}

OpenGL::Texture Project::loadTexture(const LightSP &light, const ViewSP &view, int frame, const QString &pass)
{
    return ProjectTextureManager::Instance()->loadTexture(this, light, view, frame, pass);
}

OpenGL::Texture Project::loadTexture(const PartSP &part, const ViewSP &view, int frame, const QString &pass)
{
    return ProjectTextureManager::Instance()->loadTexture(this, part, view, frame, pass);
}

// Only sets or clears a mark; the stored entry goes at the next save. Clearing the mark after that
// save still works, because writeTextureEntries took the bytes back into memory before it removed
// the entry.
void Project::setTextureDeleted(const TextureSP &texture, bool deleted)
{
    if (!texture)
        return;
    if (deleted)
        m_deletedTextures.insert(texture);
    else
        m_deletedTextures.remove(texture);
}

namespace {

// A texture whose bytes the next save writes: new, with bytes in memory. A
// texture that is merely not loaded yet has no bytes and keeps its entry.
bool needsWriting(const Texture &texture)
{
    return texture.identifier != 0 && !texture.saved && !texture.fileData.isNull();
}

} // namespace

// Counts textures, not listener steps. writeTextureEntries reports five steps for each, so two
// removals and three new images give 5 here and 25 steps there.
int Project::calculateTexturesSavingSteps() const
{
    int steps = m_deletedTextures.size();
    for (const TextureSP &texture : m_textures) {
        // The same test as in the write loop of writeTextureEntries; change both together, or the
        // expected and the reported progress drift apart.
        if (texture && needsWriting(*texture) && !m_deletedTextures.contains(texture))
            ++steps;
    }
    return steps;
}

// Saves the textures on their own, without the documents. When a batch is already open the entries
// join it, and whoever opened that batch commits it.
void Project::saveTextures(IProgressListener *listener)
{
    if (!m_projectFile || m_projectFile->isInBatch()) {
        writeTextureEntries(listener);
        return;
    }
    // The texture entries of one save go in together; those that were
    // written are kept even when another one failed.
    ProjectFile::WriteBatch batch(m_projectFile.data());
    writeTextureEntries(listener);
    QString error;
    // After a failed commit the new images are still in memory and marked unsaved, since they are
    // released only in the afterCommit callback.
    if (batch.isActive() && !batch.commit(&error))
        LOG4CPLUS_WARN(logger(), "Can't save the textures: " << error << "; they are written again at the next save");
}

// Handles removals first, then new images, and goes on after a failure so that one bad texture
// does not hold up the others. The result tells whether all went well: saveToProjectFile gives up
// its batch on false, while saveTextures keeps what was written.
bool Project::writeTextureEntries(IProgressListener *listener)
{
    bool allWritten = true;
    // Walked as they were when the save began: each step runs the event
    // loop, and what runs there (a texture file reloaded, an import) may
    // change the lists, which would leave a walk of the lists themselves
    // on freed memory.
    const auto deletedTextures = m_deletedTextures;
    const QVector<TextureSP> textures = m_textures;
    for (const TextureSP &texture : deletedTextures) {
        LOG4CPLUS_DEBUG(logger(), "deleting texture: " << texture->name);
        // Entries go by identifier. If a deleted texture and a kept one both have 12, the entry is
        // needed by the kept one and must not be removed.
        bool entryInUse = false;
        for (const TextureSP &kept : textures) {
            if (kept && kept != texture && kept->identifier == texture->identifier && !deletedTextures.contains(kept))
                entryInUse = true;
        }
        if (m_projectFile && !entryInUse && texture->identifier != 0) {
            // The bytes stay with the texture, so taking the removal back
            // restores it at the next save.
            const QByteArray stored = m_projectFile->readTexture(texture);
            if (!stored.isNull()) {
                // Bytes already in memory are not overwritten with the older stored ones. Marking
                // the texture unsaved is what makes needsWriting pick it up again if the removal
                // is taken back.
                if (texture->fileData.isNull()) {
                    texture->fileData = stored;
                    texture->saved = false;
                }
                // The entry is there: a removal that fails now is the file's
                // failure, and the save must not go on without it.
                if (!m_projectFile->writeTexture(texture, QByteArray()))
                    allWritten = false;
            }
        }
        if (listener)
            listener->step(5);
    }
    // With the revision each was written at.
    QVector<QPair<TextureSP, qint32>> written;
    for (const TextureSP &texture : textures) {
        if (!texture || !needsWriting(*texture) || deletedTextures.contains(texture))
            continue;
        LOG4CPLUS_DEBUG(logger(), "saving texture: " << texture->name);
        if (m_projectFile && m_projectFile->writeTexture(texture, texture->fileData)) {
            // The revision tells later whether the bytes changed in the meantime. An image written
            // at revision 4 and reloaded to 5 before the commit keeps its bytes and its unsaved
            // state, so the next save writes revision 5.
            written.append({texture, texture->revision});
        } else {
            allWritten = false;
            LOG4CPLUS_WARN(logger(), "Can't save texture " << texture->name << "; it is written again at the next save");
        }
        if (listener)
            listener->step(5);
    }
    // Until the entries are committed the bytes in memory are the only copy.
    if (m_projectFile && !written.isEmpty()) {
        // The list is captured by value, so its handles keep the textures alive until the callback
        // has run.
        m_projectFile->afterCommit([written] {
            for (const auto &texture : written) {
                // Read again from its file before the commit: the new bytes
                // are for the next save.
                if (texture.first->revision != texture.second)
                    continue;
                // From here on the project file holds the image, and textureBytesToWrite reads it
                // from there when it is needed.
                texture.first->fileData = QByteArray();
                texture.first->saved = true;
            }
        });
    }
    return allWritten;
}

// Stores everything in one batch. Each failing path returns before the commit and leaves m_dirty
// set, so the project still counts as changed. listener and error may be null.
bool Project::saveToProjectFile(const QByteArray &projectXml, const QByteArray &assetsXml,
                                const QByteArray &thumbnailPng, IProgressListener *listener, QString *error)
{
    auto fail = [&](const QString &reason) {
        LOG4CPLUS_WARN(logger(), "Saving " << projectFilePath() << " failed: " << reason);
        if (error)
            *error = reason;
        return false;
    };
    if (!m_projectFile || !m_projectFile->isOpen())
        return fail(QCoreApplication::translate("Prax::Project", "The project has no open project file."));
    // A null document means the caller has none to give. Refusing it before the batch opens keeps
    // the stored document from being replaced by nothing.
    if (projectXml.isNull() || assetsXml.isNull())
        return fail(QCoreApplication::translate("Prax::Project", "The project's documents are missing."));

    ProjectFile &file = *m_projectFile;
    ProjectFile::WriteBatch batch(&file);
    if (!batch.isActive())
        return fail(batch.errorString());
    // Uses the file's own reason when it has one, and otherwise a text that names only the entry.
    auto entryFailed = [&](const QString &entry) {
        const QString reason = file.errorString();
        return fail(reason.isEmpty()
                        ? QCoreApplication::translate("Prax::Project", "Can't store %1 in the project file.").arg(entry)
                        : QCoreApplication::translate("Prax::Project", "Can't store %1 in the project file: %2")
                              .arg(entry, reason));
    };
    if (!file.writeFile(QString::fromLatin1(ProjectFile::kProjectEntry), projectXml))
        return entryFailed(QString::fromLatin1(ProjectFile::kProjectEntry));
    if (!file.writeFile(QString::fromLatin1(ProjectFile::kAssetsEntry), assetsXml))
        return entryFailed(QString::fromLatin1(ProjectFile::kAssetsEntry));
    // Unlike in saveTextures, one failed texture fails the whole save: the documents should not be
    // committed while images they name are missing.
    if (!writeTextureEntries(listener))
        return entryFailed(QCoreApplication::translate("Prax::Project", "the textures"));
    // One step here and one after the thumbnail, on top of five per texture: a save that handles
    // three textures reports 17 steps.
    if (listener)
        listener->step(1);
    // A null thumbnail leaves the stored one as it is.
    if (!thumbnailPng.isNull() && !file.writeFile(QString::fromLatin1(ProjectFile::kThumbnailEntry), thumbnailPng))
        return entryFailed(QString::fromLatin1(ProjectFile::kThumbnailEntry));
    if (listener)
        listener->step(1);
    QString reason;
    if (!batch.commit(&reason)) {
        return fail(reason.isEmpty()
                        ? QCoreApplication::translate("Prax::Project", "The project file could not be written.")
                        : reason);
    }
    m_dirty = false;
    return true;
}

// One line per use and not per look, so a material on two parts of the same look gives two lines.
// The saved looks come first and the working look last, worded as the active one.
QStringList Project::whatUses(const MaterialSP &material) const
{
    QStringList lines;
    if (!material)
        return lines;
    auto collect = [&](const Look &look, bool working) {
        for (const QVector<PartStateSP> *states : {&look.partStates, &look.partGroupStates}) {
            for (const PartStateSP &state : *states) {
                if (!state || state->material != material)
                    continue;
                // A state without a part still counts as a use and is listed with an empty name.
                const QString part = state->part ? state->part->name : QString();
                lines.append(working
                                 ? QCoreApplication::translate("Prax::Project", "Part '%1' in the active Look").arg(part)
                                 : QCoreApplication::translate("Prax::Project", "Part '%1' in Look '%2'")
                                       .arg(part, look.name));
            }
        }
    };
    for (const LookSP &look : m_looks) {
        if (look)
            collect(*look, false);
    }
    if (m_workingLook)
        collect(*m_workingLook, true);
    return lines;
}

// Names the materials that refer to the swatch; looks are not searched.
QStringList Project::whatUses(const SwatchSP &swatch) const
{
    QStringList names;
    if (!swatch)
        return names;
    for (const MaterialSP &material : m_materials) {
        if (material && material->swatch == swatch)
            names.append(material->name);
    }
    return names;
}

// A material that has the image both as texture and as decal is named once.
QStringList Project::whatUses(const TextureSP &texture) const
{
    QStringList names;
    if (!texture)
        return names;
    for (const MaterialSP &material : m_materials) {
        if (material && (material->texture == texture || material->decal == texture))
            names.append(material->name);
    }
    return names;
}

// Brings effectiveLocked up to date after locks or grouping changed. Without a tree there are no
// groups to inherit from, so each part's own lock decides; with one, the walk starts at the root
// with nothing locked.
void Project::updateEffectiveParts()
{
    if (!m_partTree) {
        for (const PartSP &part : qAsConst(m_parts)) {
            if (part)
                part->effectiveLocked = part->locked;
        }
        return;
    }
    updateEffectiveParts(m_partTree.data(), false);
}

// locked is what the levels above node pass down. A caller that starts below the root must work it
// out itself, or the locks of the outer groups are lost for this branch.
void Project::updateEffectiveParts(PartTree *node, bool locked)
{
    updateEffectiveLocks<Part>(node, locked);
}

// The same for lights, with their own tree and the same fallback to each light's own lock.
void Project::updateEffectiveLights()
{
    if (!m_lightTree) {
        for (const LightSP &light : qAsConst(m_lights)) {
            if (light)
                light->effectiveLocked = light->locked;
        }
        return;
    }
    updateEffectiveLights(m_lightTree.data(), false);
}

void Project::updateEffectiveLights(LightTree *node, bool locked)
{
    updateEffectiveLocks<Light>(node, locked);
}

// The holder's name counts only while the file is read-only, so a name remembered from earlier is
// not shown once the project can be written.
QString Project::heldElsewhereBy() const
{
    return isReadOnly() ? m_heldElsewhereBy : QString();
}

void Project::setHeldElsewhereBy(const QString &holder)
{
    m_heldElsewhereBy = holder;
}

// A project without a file is not read-only.
bool Project::isReadOnly() const
{
    return m_projectFile && m_projectFile->isReadOnly();
}

// Only an older file version counts: a file at the current version or beyond it is not legacy, and
// neither is a project without a file.
bool Project::isLegacyVersion() const
{
    if (!m_projectFile)
        return false;
    return m_projectFile->version() < m_projectFile->currentVersion();
}

bool Project::convertFile(const QString &path, int kind)
{
    return m_projectFile && m_projectFile->convert(path, kind);
}

// With another target path the file is copied first and the upgrade is pointed at the copy; with
// the same path it is upgraded in place. A read-only project is refused before anything is copied.
bool Project::upgradeFile(std::string &error, const std::string &targetPath)
{
    const QString message = QCoreApplication::translate("QObject", "Can't write the file %1\nCheck the permissions on the folder.")
                                .arg(QString::fromStdString(targetPath));
    if (!m_projectFile || m_projectFile->isReadOnly()) {
        error = message.toStdString();
        return false;
    }
    const QString source = m_projectFile->path();
    // The paths are compared as text. QFile::copy does not overwrite, so a target that already
    // exists ends here with the message above and is left as it was.
    if (source.toStdString() != targetPath
        && !QFile::copy(source, QString::fromStdString(targetPath))) {
        error = message.toStdString();
        return false;
    }
    return m_projectFile->upgrade(error, targetPath);
}

// Finds the largest value in the Depth pass once and keeps it. 0 stands for "not calculated yet",
// which works because the result starts at 1.0 and can only grow. A pass that is missing or not in
// half floats therefore gives 1.0, and that is remembered too.
void Project::calculateMaxDepth()
{
    if (m_maxDepth != 0.0f)
        return;
    float result = 1.0f;
    TextureInfo info;
    // No view and frame -1: the first view at its start frame.
    if (ProjectTextureManager::Instance()->loadTextureInfo(this, ZarnObjectSP(), ViewSP(), -1, QStringLiteral("Depth"),
                                                           info)
        && info.type == GL_HALF_FLOAT && info.width > 0 && info.height > 0 && info.components > 0) {
        // Widened before multiplying: an image of 50000 by 50000 pixels already has 2.5 billion
        // samples, more than an int holds.
        const qint64 sampleCount = qint64(info.width) * info.height * info.components;
        // Two bytes per sample: 4 by 2 pixels with 3 components make 24 samples and need 48 bytes.
        // Shorter data is not read at all.
        if (info.data.size() >= sampleCount * 2) {
            // Decoded samples are little-endian; only the first component counts.
            const auto *data = reinterpret_cast<const uchar *>(info.data.constData());
            // Steps from pixel to pixel: with 3 components it reads samples 0, 3, 6 and so on.
            for (qint64 i = 0; i < sampleCount; i += info.components) {
                Imath::half value;
                // Putting the two bytes together by hand gives the same value on any host byte
                // order. The bytes 00 3C make 0x3C00, which is 1.0 as a half.
                value.setBits(quint16(data[2 * i] | (data[2 * i + 1] << 8)));
                const float depth = value;
                // A sample that is not a number compares false and is passed over.
                if (depth > result)
                    result = depth;
            }
        }
    }
    m_maxDepth = result;
}

} // namespace Prax
