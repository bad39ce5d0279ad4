/*
 * Keeps a project's entries in a hash in memory behind the `Prax::ProjectFile` interface. The pass
 * readers build an entry path from the part, light or view with the base class's path helpers and
 * look it up in `entries`, so entries must be stored under exactly those paths. Opening does no
 * work, and conversion, upgrade and textures are declined.
 */
#pragma once

#include "Model/archive/vkProjectFile.h"
#include "Model/objects/vkLight.h"
#include "Model/objects/vkPart.h"
#include "Model/objects/vkView.h"

#include <QByteArray>
#include <QHash>
#include <QString>

namespace ProjectGen {

// A project file that serves pass images from memory, by entry name, for
// renderings of a generated product without an archive on disk. Each has a
// path of its own, so that no cached pass of an earlier one is seen.
class MemoryProjectFile : public Prax::ProjectFile
{
public:
    MemoryProjectFile()
        : Prax::ProjectFile(nextPath(), nullptr)
        , m_path(nextPath())
    {
    }

    // Public, so a caller can fill it directly or through `writeFile`; storing under an existing
    // path replaces the earlier bytes.
    QHash<QString, QByteArray> entries;

    bool open(QString *, bool) override { return true; }
    QString path() const override { return m_path; }
    QByteArray readFile(const QString &entryPath, QString * = nullptr) const override
    {
        // An unknown path gives an empty array and leaves the error text alone, so callers have to
        // test for emptiness.
        return entries.value(entryPath);
    }
    bool writeFile(const QString &entryPath, const QByteArray &bytes) override
    {
        entries.insert(entryPath, bytes);
        return true;
    }
    QByteArray readPartPass(const Prax::PartSP &part, const Prax::ViewSP &view, int frame, const QString &pass,
                            QString * = nullptr) override
    {
        // The path helper takes references, so a null part or view has to be caught before it is
        // dereferenced.
        return part && view ? entries.value(partPassEntryPath(*part, *view, frame, pass)) : QByteArray();
    }
    QByteArray readLightPass(const Prax::LightSP &light, const Prax::ViewSP &view, int frame, const QString &pass,
                             QString * = nullptr) override
    {
        return light && view ? entries.value(lightPassEntryPath(*light, *view, frame, pass)) : QByteArray();
    }
    QByteArray readProjectPass(const Prax::ViewSP &view, int frame, const QString &pass, QString * = nullptr) override
    {
        return view ? entries.value(projectPassEntryPath(*view, frame, pass)) : QByteArray();
    }
    QByteArray readTexture(const Prax::TextureSP &, QString * = nullptr) override { return QByteArray(); }
    bool writeTexture(const Prax::TextureSP &, const QByteArray &) override { return false; }
    quint32 magicNumber() const override { return 0; }
    int version() const override { return 1; }
    int currentVersion() const override { return 1; }
    bool isReadOnly() const override { return true; }
    bool isOpen() const override { return true; }
    bool convert(const QString &, int) override { return false; }
    bool upgrade(std::string &, const std::string &) override { return false; }

private:
    static QString nextPath()
    {
        // One counter serves all instances in the process and only grows, so no name is handed out
        // twice; the first is "memory-1.pxi".
        static int s_count = 0;
        return QStringLiteral("memory-%1.pxi").arg(++s_count);
    }

    QString m_path;
};

} // namespace ProjectGen
