#include <GL/glew.h>

#include "UI/controller/vkTextureReferenceManager.h"

#include "UI/common/vkSharedGLWidget.h"
#include "UI/controller/vkProjectController.h"
#include "UI/controller/vkTextureFile.h"

#include "Model/archive/vkProjectFile.h"
#include "Model/objects/vkTexture.h"
#include "Model/passes/vkTextureImage.h"
#include "Model/project/vkProject.h"
#include "Model/settings/vkSettingsNames.h"
#include "OpenGL/vkScopedGLContext.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSettings>

#include <algorithm>

#include <unistd.h>

namespace Prax {

namespace {

log4cplus::Logger logger()
{
    static const log4cplus::Logger s_logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("UI.TextureReferenceManager"));
    return s_logger;
}

// Both read at every use, so a change in the preferences applies at the
// next notification.
bool autoReload()
{
    return QSettings().value(QLatin1String(SettingsNamesOpenGL::kTextureRefAutoReload), true).toBool();
}

bool deepCompare()
{
    return QSettings().value(QLatin1String(SettingsNamesOpenGL::kTextureRefDeepCompare), false).toBool();
}

// A link's target as the link holds it. Qt gives it only joined to the
// link's folder and cleaned as text, which turns "link/.." into the link's
// own folder where the file system goes to the parent of the link's target.
bool readLink(const QString &path, QString *target)
{
    const QByteArray native = QFile::encodeName(path);
    QByteArray buffer(256, Qt::Uninitialized);
    for (;;) {
        const ssize_t length = ::readlink(native.constData(), buffer.data(), size_t(buffer.size()));
        if (length < 0)
            return false;
        // A full buffer may hold only the front of the target.
        if (length < buffer.size()) {
            *target = QFile::decodeName(buffer.left(int(length)));
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

// What the file system meets on the way to a path.
struct LinkWalk
{
    // Every symbolic link met, by its path without links, in the order met.
    QStringList links;
    // The folder that holds the file the path names, links followed; when
    // a name on the way is missing, the folder that should hold that name.
    QString folder;
};

// Walks a path one name at a time as the kernel resolves it: a link's
// target is read as written and followed from the link's folder, and ".."
// leaves the folder the walk has reached, never the text before it. The
// walk ends at the first missing name, and past the kernel's own limit of
// links, where a loop of links is.
LinkWalk walkLinks(const QString &path)
{
    constexpr int kMostLinks = 40;
    LinkWalk walk;
    // Made absolute without cleaning: cleaning is what the walk must not do.
    const QString absolute = QDir::isAbsolutePath(path) ? path : QDir::currentPath() + QLatin1Char('/') + path;
    QStringList pending = absolute.split(QLatin1Char('/'));
    // The folders reached so far; none of them is a link.
    QStringList reached;
    const auto here = [&reached] { return QLatin1Char('/') + reached.join(QLatin1Char('/')); };
    while (!pending.isEmpty()) {
        const QString name = pending.takeFirst();
        if (name.isEmpty() || name == QLatin1String("."))
            continue;
        if (name == QLatin1String("..")) {
            if (!reached.isEmpty())
                reached.removeLast();
            continue;
        }
        const QString step = QDir(here()).filePath(name);
        QString target;
        if (readLink(step, &target)) {
            walk.links.append(step);
            if (walk.links.size() > kMostLinks)
                break;
            if (target.startsWith(QLatin1Char('/')))
                reached.clear();
            pending = target.split(QLatin1Char('/')) + pending;
            continue;
        }
        if (pending.isEmpty() || !QFileInfo::exists(step))
            break;
        reached.append(name);
    }
    walk.folder = here();
    return walk;
}

} // namespace

TextureReferenceManager::TextureReferenceManager(ProjectController *controller, QObject *parent)
    : QObject(parent)
    , m_controller(controller)
    , m_watcher(new QFileSystemWatcher)
{
    // For queued connections and signal spies.
    qRegisterMetaType<Prax::TextureReferenceManager::ReferencingState>(
        "Prax::TextureReferenceManager::ReferencingState");
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &TextureReferenceManager::fileChanged);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &TextureReferenceManager::directoryChanged);
}

TextureReferenceManager::~TextureReferenceManager()
{
    delete m_watcher;
}

QStringList TextureReferenceManager::watchedFiles() const
{
    return m_watcher->files();
}

QStringList TextureReferenceManager::watchedDirectories() const
{
    return m_watcher->directories();
}

bool TextureReferenceManager::isWatched(const TextureSP &texture) const
{
    return texture && m_textures.value(texture->fullFilepath).contains(texture);
}

void TextureReferenceManager::addTexture(Prax::TextureSP texture)
{
    if (!texture || isWatched(texture))
        return;
    const QString path = texture->fullFilepath;
    ReferencingState state = checkState(texture, true);
    if (state == Missing)
        watchNearestFolder(path);
    else
        watchPath(path);
    watchLinksTo(path);
    m_textures[path].append(texture);
    if (state == Changed && autoReload() && reloadOnChange(texture)) {
        recordFileState(path, UpToDate, QDateTime::currentDateTimeUtc());
        emit textureReloaded(texture);
        state = UpToDate;
    }
    announce(texture, state);
}

void TextureReferenceManager::removeTexture(Prax::TextureSP texture)
{
    if (!isWatched(texture))
        return;
    const QString path = texture->fullFilepath;
    QVector<TextureSP> &sharing = m_textures[path];
    sharing.removeAll(texture);
    m_refusals.remove(texture.data());
    if (!sharing.isEmpty())
        return;
    m_watcher->removePath(path);
    m_textures.remove(path);
    m_fileStates.remove(path);
    m_linkTargets.remove(path);
}

bool TextureReferenceManager::reloadTexture(Prax::TextureSP texture)
{
    QByteArray bytes;
    return texture && loadFile(texture, &bytes);
}

bool TextureReferenceManager::reloadOnChange(const TextureSP &texture)
{
    QByteArray bytes;
    if (loadFile(texture, &bytes))
        return true;
    const QByteArray refusal =
        QCryptographicHash::hash(bytes, QCryptographicHash::Sha1) + m_lastReloadError.toUtf8();
    if (m_refusals.value(texture.data()) == refusal)
        return false;
    m_refusals.insert(texture.data(), refusal);
    emit textureReloadRefused(texture, m_lastReloadError);
    return false;
}

bool TextureReferenceManager::loadFile(const TextureSP &texture, QByteArray *bytes)
{
    const QString path = texture->fullFilepath;
    // The bytes are read once and kept only when they are an image GL can
    // draw, so the texture never holds bytes that differ from what it shows.
    if (!TextureFile::readFile(path, bytes)) {
        m_lastReloadError = TextureFile::readProblem(path);
        return false;
    }
    const QImage image = TextureFile::decodeTextureImage(*bytes, path, &m_lastReloadError);
    if (image.isNull())
        return false;
    m_lastReloadError.clear();
    m_refusals.remove(texture.data());
    {
        Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
        texture->glTexture = TextureImage::upload(texture->name, image);
        glFlush();
    }
    // The revision enters the texture's hash: materials and renders using it
    // notice the new image; the thumbnail is drawn anew.
    ++texture->revision;
    texture->thumbnailHash = Vostrek::Base::Hash();
    texture->fileData = *bytes;
    announce(texture, UpToDate);
    // The next save writes the new bytes into the project file.
    texture->saved = false;
    return true;
}

void TextureReferenceManager::fileChanged(const QString &path)
{
    // A copy: the slots of the signals below may stop a texture's watch.
    const QVector<TextureSP> textures = m_textures.value(path);
    if (textures.isEmpty())
        return;
    // Each texture compares its own bytes: one of them may hold the file's
    // image already.
    QVector<ReferencingState> states;
    for (const TextureSP &texture : textures) {
        ReferencingState state = checkState(texture, deepCompare());
        // The content refused is gone (the file with it, or the texture's
        // own image is back): should it come again, the user hears of it.
        if (state != Changed)
            m_refusals.remove(texture.data());
        if (state == Changed && autoReload() && reloadOnChange(texture)) {
            emit textureReloaded(texture);
            state = UpToDate;
        }
        states.append(state);
    }
    if (states.contains(Missing)) {
        watchNearestFolder(path);
    } else if (!m_watcher->files().contains(path) && QFileInfo::exists(path)) {
        // A file replaced by a rename loses its watch on Linux.
        m_watcher->addPath(path);
    }
    for (int i = 0; i < textures.size(); ++i)
        announce(textures.at(i), states.at(i));
}

void TextureReferenceManager::directoryChanged(const QString &path)
{
    // A folder above a missing file tells of a folder on the way back to it
    // too, and a removed folder of its own end: every missing file under it
    // is looked for again.
    QString changed = QDir(path).absolutePath();
    if (!changed.endsWith(QLatin1Char('/')))
        changed += QLatin1Char('/');
    // The map may change below: fileChanged reloads and announces.
    const QMap<QString, QVector<TextureSP>> textures = m_textures;
    // A link re-pointed or removed in this folder: the file behind the path
    // is another one, or none, and the watch on the old one tells nothing.
    // The folder may be that of a link the path's links lead through, far
    // from the path as written: every path that went through a link is
    // looked at again.
    for (auto it = textures.cbegin(); it != textures.cend(); ++it) {
        const auto target = m_linkTargets.constFind(it.key());
        if (target == m_linkTargets.cend())
            continue;
        const QString now = QFileInfo(it.key()).canonicalFilePath();
        if (now == target.value())
            continue;
        m_watcher->removePath(it.key());
        if (!now.isEmpty())
            watchPath(it.key());
        watchLinksTo(it.key());
        fileChanged(it.key());
    }
    for (auto it = textures.cbegin(); it != textures.cend(); ++it) {
        const bool missing = std::any_of(it.value().cbegin(), it.value().cend(), [](const TextureSP &texture) {
            return texture->referencingState == Missing;
        });
        if (!missing)
            continue;
        // The folder the file system would reach may lie far from the path
        // as written, through a link.
        QString reached = walkLinks(it.key()).folder;
        if (!reached.endsWith(QLatin1Char('/')))
            reached += QLatin1Char('/');
        if (!QFileInfo(it.key()).absoluteFilePath().startsWith(changed) && !reached.startsWith(changed))
            continue;
        // Watched before the file is looked for: a file made after the look
        // is then told of.
        watchNearestFolder(it.key());
        if (!QFileInfo::exists(it.key()))
            continue;
        fileChanged(it.key());
        watchPath(it.key());
        watchLinksTo(it.key());
    }
}

bool TextureReferenceManager::watchPath(const QString &path)
{
    if (m_watcher->files().contains(path) || m_watcher->directories().contains(path) || m_watcher->addPath(path))
        return true;
    LOG4CPLUS_WARN(logger(), "Cannot watch " << path.toStdString() << ": a change there goes unnoticed");
    return false;
}

void TextureReferenceManager::watchNearestFolder(const QString &path)
{
    // The folder the file system would put the file in, links followed.
    QString folder = walkLinks(path).folder;
    for (;;) {
        while (!QFileInfo(folder).isDir()) {
            const QString parent = QFileInfo(folder).path();
            if (parent == folder)
                return;
            folder = parent;
        }
        // A folder removed since it was looked at: the one above it, then.
        if (watchPath(folder) || QFileInfo(folder).isDir())
            return;
    }
}

void TextureReferenceManager::watchLinksTo(const QString &path)
{
    // Re-pointing or removing any link on the way, however far from the
    // path as written, changes only the folder that holds the link.
    const LinkWalk walk = walkLinks(path);
    for (const QString &link : walk.links)
        watchPath(QFileInfo(link).path());
    // A path kept once it went through a link: the link may come back.
    if (!walk.links.isEmpty() || m_linkTargets.contains(path))
        m_linkTargets.insert(path, QFileInfo(path).canonicalFilePath());
}

TextureReferenceManager::ReferencingState TextureReferenceManager::checkState(const TextureSP &texture,
                                                                              bool compareDigests)
{
    const QString path = texture->fullFilepath;
    const QFileInfo info(path);
    if (!info.exists() && !info.isReadable()) {
        recordFileState(path, Missing, QDateTime());
        return Missing;
    }
    const QDateTime lastModified = info.lastModified();
    ReferencingState state;
    if (!compareDigests) {
        if (!m_fileStates.contains(path)) {
            LOG4CPLUS_ERROR(logger(), "Pre-condition violation: Could not find previous file state for: "
                                          << path.toLocal8Bit().constData());
            return Missing;
        }
        state = Changed;
    } else {
        const QByteArray stored = QCryptographicHash::hash(storedBytes(texture), QCryptographicHash::Sha1);
        const QByteArray onDisk = TextureFile::sha1OfFile(path);
        LOG4CPLUS_DEBUG(logger(), "PXI Texture Hash: " << stored.toHex().constData());
        LOG4CPLUS_DEBUG(logger(), "Dsk Texture Hash: " << onDisk.toHex().constData());
        state = stored == onDisk ? UpToDate : Changed;
    }
    recordFileState(path, state, lastModified);
    return state;
}

void TextureReferenceManager::recordFileState(const QString &path, ReferencingState state,
                                              const QDateTime &lastModified)
{
    FileState &record = m_fileStates[path];
    record.recordedAt = QDateTime::currentDateTimeUtc();
    record.path = path;
    record.state = state;
    record.lastModified = lastModified;
}

QByteArray TextureReferenceManager::storedBytes(const TextureSP &texture) const
{
    if (!texture->saved)
        return texture->fileData;
    Project *project = m_controller ? m_controller->project.data() : nullptr;
    if (!project || !project->m_projectFile)
        return QByteArray();
    return project->m_projectFile->readTexture(texture);
}

void TextureReferenceManager::announce(const TextureSP &texture, ReferencingState state)
{
    texture->referencingState = state;
    emit textureReferenceStateChanged(texture, state);
}

} // namespace Prax
