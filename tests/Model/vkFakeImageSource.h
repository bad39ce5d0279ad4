/*
 * Stands in for a project file in tests: entries go in by name through setEntry(), and the pass
 * and texture readers build such a name from the objects they are given. Those readers all end in
 * read(), which counts the request and notes the calling thread before it looks the name up, so
 * the counts cover misses as well as hits. One mutex guards the entries, the counts and the
 * threads. The error strings passed in are left untouched.
 */
#pragma once

#include "Model/objects/vkLight.h"
#include "Model/objects/vkPart.h"
#include "Model/objects/vkTexture.h"
#include "Model/objects/vkView.h"
#include "Model/passes/vkIProjectImageSource.h"

#include <QAtomicInt>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QThread>

// Pass images and textures held in memory under archive-like entry names,
// counting reads and the threads they came from. Thread-safe like the
// project file.
class FakeImageSource : public Prax::IProjectImageSource
{
public:
    explicit FakeImageSource(const QString &path = QStringLiteral("/projects/fake.pxi"), quint64 identity = 1)
        : m_path(path)
        , m_identity(identity)
    {
    }

    // The frame is padded to at least four digits: frame 3 of pass Depth in view V1 gives
    // Views/V1/ProjectPasses/Depth_0003.png, and frame 10000 keeps its five. The view is
    // dereferenced, so it must not be null.
    static QString projectEntry(const Prax::ViewSP &view, int frame, const QString &pass)
    {
        return QStringLiteral("Views/%1/ProjectPasses/%2_%3.png").arg(view->zarnIdentifier, pass).arg(frame, 4, 10, QLatin1Char('0'));
    }
    static QString partEntry(const Prax::PartSP &part, const Prax::ViewSP &view, int frame, const QString &pass)
    {
        return QStringLiteral("Views/%1/Materials/%2/%3_%4.png")
            .arg(view->zarnIdentifier, part->zarnIdentifier, pass)
            .arg(frame, 4, 10, QLatin1Char('0'));
    }
    static QString lightEntry(const Prax::LightSP &light, const Prax::ViewSP &view, int frame, const QString &pass)
    {
        return QStringLiteral("Views/%1/Lights/%2/%3_%4.png")
            .arg(view->zarnIdentifier, light->zarnIdentifier, pass)
            .arg(frame, 4, 10, QLatin1Char('0'));
    }

    // An empty array is stored as an entry and not taken as a removal, so hasTexture() still
    // answers true for it.
    void setEntry(const QString &entry, const QByteArray &bytes)
    {
        QMutexLocker locker(&m_mutex);
        m_entries.insert(entry, bytes);
    }
    void setIdentity(quint64 identity) { m_identity = identity; }

    int readCount(const QString &entry) const
    {
        QMutexLocker locker(&m_mutex);
        return m_reads.value(entry);
    }
    int totalReads() const
    {
        QMutexLocker locker(&m_mutex);
        int total = 0;
        for (int n : m_reads)
            total += n;
        return total;
    }
    // The pointers serve as identities only: nothing here keeps the threads alive.
    QSet<QThread *> readingThreads() const
    {
        QMutexLocker locker(&m_mutex);
        return m_threads;
    }

    QString imageSourcePath() const override { return m_path; }
    quint64 imageSourceIdentity() const override { return m_identity; }
    QByteArray readProjectPass(const Prax::ViewSP &view, int frame, const QString &pass, QString *) override
    {
        return read(projectEntry(view, frame, pass));
    }
    QByteArray readPartPass(const Prax::PartSP &part, const Prax::ViewSP &view, int frame, const QString &pass,
                            QString *) override
    {
        return read(partEntry(part, view, frame, pass));
    }
    QByteArray readLightPass(const Prax::LightSP &light, const Prax::ViewSP &view, int frame, const QString &pass,
                             QString *) override
    {
        return read(lightEntry(light, view, frame, pass));
    }
    QByteArray readTexture(const Prax::TextureSP &texture, QString *) override
    {
        // An empty entry reads as a missing one, as from a project file.
        const QByteArray bytes = read(QStringLiteral("Textures/%1").arg(texture->identifier));
        return bytes.isEmpty() ? QByteArray() : bytes;
    }
    // Looks the name up without going through read(), so asking raises no count and records no
    // thread.
    bool hasTexture(const Prax::TextureSP &texture) const override
    {
        QMutexLocker locker(&m_mutex);
        return m_entries.contains(QStringLiteral("Textures/%1").arg(texture->identifier));
    }

private:
    QByteArray read(const QString &entry)
    {
        QMutexLocker locker(&m_mutex);
        // A name seen for the first time starts at zero here, even when no entry has it; value()
        // below then gives a null array.
        ++m_reads[entry];
        m_threads.insert(QThread::currentThread());
        return m_entries.value(entry);
    }

    QString m_path;
    quint64 m_identity;
    // Mutable because the const queries lock it too.
    mutable QMutex m_mutex;
    QHash<QString, QByteArray> m_entries;
    QHash<QString, int> m_reads;
    QSet<QThread *> m_threads;
};
