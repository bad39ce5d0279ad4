// The child of the crash tests: opens a project archive, changes it the
// same way every time and saves it through the model's own save paths, so
// that the parent can kill it at any moment and look at what is left.
//
//   vksavecrashchild save <archive> [--die-at N] [--write-budget B] [--file-size-limit L]
//   vksavecrashchild autosave <archive>
//   vksavecrashchild export <archive> <looks file>
//
// It prints "ready" once the archive is open and everything but the save
// itself is done, then saves. Exit status 0 on success, 3 when the save
// reported a failure (its text on stderr), 2 when set-up failed.
// --die-at N kills the process with SIGKILL at the N-th step of the save:
// before and after opening the batch, before and after each entry write,
// before and after the commit.

#include "Model/archive/vkArchiveVfs.h"
#include "Model/archive/vkProjectFile.h"
#include "Model/documents/vkXMLProjectReader.h"
#include "Model/documents/vkXMLProjectWriter.h"
#include "Model/effects/vkEffectLibrary.h"
#include "Model/looks/vkLook.h"
#include "Model/objects/vkMaterial.h"
#include "Model/objects/vkTexture.h"
#include "Model/project/vkProject.h"

#include <log4cplus/initializer.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <memory>

#include <sys/resource.h>
#include <unistd.h>

using namespace Prax;

namespace {

// The bytes of the texture the save adds: more than the database's page
// cache holds, so pages reach the file before the commit and a kill can
// leave a journal to roll back.
QByteArray newTextureBytes()
{
    QByteArray bytes(3 * 1024 * 1024, Qt::Uninitialized);
    quint32 state = 12345;
    for (int i = 0; i < bytes.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        bytes[i] = char(state >> 24);
    }
    return bytes;
}

// Passes everything on to the project's own file and kills the process at
// the chosen step.
class DyingProjectFile : public ProjectFile
{
public:
    DyingProjectFile(ProjectFile *inner, int dieAt)
        : ProjectFile(inner->path(), nullptr)
        , m_inner(inner)
        , m_dieAt(dieAt)
    {
    }

    bool open(QString *error, bool readOnly) override { return m_inner->open(error, readOnly); }
    QString path() const override { return m_inner->path(); }
    QByteArray readFile(const QString &entryPath, QString *error = nullptr) const override
    {
        return m_inner->readFile(entryPath, error);
    }
    bool writeFile(const QString &entryPath, const QByteArray &bytes) override
    {
        step();
        const bool written = m_inner->writeFile(entryPath, bytes);
        step();
        return written;
    }
    QByteArray readPartPass(const PartSP &part, const ViewSP &view, int frame, const QString &pass,
                            QString *error = nullptr) override
    {
        return m_inner->readPartPass(part, view, frame, pass, error);
    }
    QByteArray readLightPass(const LightSP &light, const ViewSP &view, int frame, const QString &pass,
                             QString *error = nullptr) override
    {
        return m_inner->readLightPass(light, view, frame, pass, error);
    }
    QByteArray readProjectPass(const ViewSP &view, int frame, const QString &pass, QString *error = nullptr) override
    {
        return m_inner->readProjectPass(view, frame, pass, error);
    }
    QByteArray readTexture(const TextureSP &texture, QString *error = nullptr) override
    {
        return m_inner->readTexture(texture, error);
    }
    bool writeTexture(const TextureSP &texture, const QByteArray &bytes) override
    {
        return writeFile(textureEntryPath(*texture), bytes);
    }
    quint32 magicNumber() const override { return m_inner->magicNumber(); }
    int version() const override { return m_inner->version(); }
    int currentVersion() const override { return m_inner->currentVersion(); }
    bool isReadOnly() const override { return m_inner->isReadOnly(); }
    bool isOpen() const override { return m_inner->isOpen(); }
    bool convert(const QString &path, int kind) override { return m_inner->convert(path, kind); }
    bool upgrade(std::string &error, const std::string &targetPath) override
    {
        return m_inner->upgrade(error, targetPath);
    }
    QString errorString() const override { return m_inner->errorString(); }

protected:
    bool beginTransaction(QString *error) override
    {
        step();
        const bool begun = m_inner->beginBatch(error);
        step();
        return begun;
    }
    bool commitTransaction(QString *error) override
    {
        step();
        const bool committed = m_inner->commitBatch(error);
        step();
        return committed;
    }
    void rollbackTransaction() override { m_inner->rollbackBatch(); }

private:
    void step()
    {
        if (m_step++ == m_dieAt)
            ::kill(::getpid(), SIGKILL);
    }

    std::unique_ptr<ProjectFile> m_inner;
    int m_dieAt;
    int m_step = 0;
};

QByteArray document(Project &project, bool assets)
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    XMLProjectWriter writer(&project);
    if (assets)
        writer.writeAssets(&buffer, nullptr);
    else
        writer.writeProject(&buffer, false, nullptr, {});
    return buffer.data();
}

// The edit of every run: a renamed material, a new texture that the first
// material uses, and the first stored texture removed.
void change(Project &project)
{
    project.m_materials.first()->name = QStringLiteral("Saved material");
    auto texture = TextureSP::create();
    texture->identifier = 900;
    texture->name = QStringLiteral("New texture");
    texture->filename = QStringLiteral("new.png");
    texture->fileData = newTextureBytes();
    project.m_textures.append(texture);
    project.m_materials.first()->texture = texture;
    const QVector<TextureSP> textures = project.m_textures;
    for (const TextureSP &old : textures) {
        if (old->identifier != 0 && old != texture) {
            for (const MaterialSP &material : project.m_materials) {
                if (material->texture == old)
                    material->texture = TextureSP();
                if (material->decal == old)
                    material->decal = TextureSP();
            }
            project.m_textures.removeOne(old);
            project.setTextureDeleted(old, true);
            break;
        }
    }
}

QString argumentAfter(const QStringList &arguments, const QString &name)
{
    const int index = arguments.indexOf(name);
    return index >= 0 && index + 1 < arguments.size() ? arguments.at(index + 1) : QString();
}

int fail(const QString &text, int status)
{
    std::fprintf(stderr, "%s\n", qPrintable(text));
    return status;
}

} // namespace

static int run(int argc, char **argv)
{
    log4cplus::Initializer logging;
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 3)
        return fail(QStringLiteral("usage: vksavecrashchild save|autosave|export <archive> ..."), 2);
    const QString mode = arguments.at(1);
    const QString archive = arguments.at(2);
    readEffectFiles(QString::fromLatin1(kBuiltInEffectsFolder));

    Project project;
    QString error;
    if (!project.open(archive, error, false))
        return fail(QStringLiteral("Can't open %1: %2").arg(archive, error), 2);
    {
        XMLProjectReader reader(&project, archive, false);
        if (reader.hasError())
            return fail(QStringLiteral("Can't read %1: %2").arg(archive, reader.errorString()), 2);
    }
    // Textures read from the documents count as stored, as once the
    // texture manager loaded them.
    for (const TextureSP &texture : project.m_textures)
        texture->saved = texture->identifier != 0;
    change(project);

    const QString dieAt = argumentAfter(arguments, QStringLiteral("--die-at"));
    if (!dieAt.isEmpty())
        project.m_projectFile.reset(new DyingProjectFile(project.m_projectFile.take(), dieAt.toInt()));
    const QByteArray projectXml = document(project, false);
    const QByteArray assetsXml = document(project, true);
    const QByteArray thumbnail = QByteArray(20000, 't') + projectXml.right(100);

    const QString fileSizeLimit = argumentAfter(arguments, QStringLiteral("--file-size-limit"));
    if (!fileSizeLimit.isEmpty()) {
        // Growing a file past the limit fails with EFBIG: an I/O error.
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit;
        limit.rlim_cur = rlim_t(fileSizeLimit.toLongLong());
        limit.rlim_max = RLIM_INFINITY;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    const QString budget = argumentAfter(arguments, QStringLiteral("--write-budget"));
    if (!budget.isEmpty())
        setArchiveWriteBudget(budget.toLongLong());

    std::printf("ready\n");
    std::fflush(stdout);

    if (mode == QLatin1String("save")) {
        if (!project.saveToProjectFile(projectXml, assetsXml, thumbnail, nullptr, &error))
            return fail(error, 3);
        return 0;
    }
    if (mode == QLatin1String("autosave")) {
        if (!project.saveToTmpFile(projectXml, assetsXml))
            return fail(QStringLiteral("The autosave failed."), 3);
        return 0;
    }
    if (mode == QLatin1String("export") && arguments.size() > 3) {
        // Every look but the first, and the working look.
        QVector<LookSP> looks = project.m_looks;
        if (!looks.isEmpty())
            looks.removeFirst();
        if (!project.exportLooks(arguments.at(3), IOTarget::LumidorLooks, looks))
            return fail(QStringLiteral("The export failed."), 3);
        return 0;
    }
    return fail(QStringLiteral("Unknown mode %1").arg(mode), 2);
}

// The parent reads only the exit status and the output: leave without
// static destructors or a sanitizer's leak report at exit, which would
// change the status of a run that did what it should.
int main(int argc, char **argv)
{
    const int status = run(argc, argv);
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}
