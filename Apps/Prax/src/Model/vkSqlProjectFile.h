#pragma once

#include "Model/vkProjectFile.h"

#include <QReadWriteLock>

#include <memory>

namespace Prax {

class PraxColorIO;

// A project file kept in a project archive. Entry reads share its lock, so
// the pass loads of one frame run side by side on worker threads; writes
// take it exclusively and wait for running reads. The lock is not
// recursive: nothing that holds it calls back into the project file.
class SqlProjectFile : public ProjectFile
{
public:
    SqlProjectFile(const QString &path, QObject *parent);
    ~SqlProjectFile() override;

    bool open(QString *error, bool readOnly) override;
    QString path() const override;
    QByteArray readFile(const QString &entryPath) const override;
    bool writeFile(const QString &entryPath, const QByteArray &bytes) override;
    QByteArray readPartPass(const PartSP &part, const ViewSP &view, int frame, const QString &pass) override;
    QByteArray readLightPass(const LightSP &light, const ViewSP &view, int frame,
                             const QString &pass) override;
    QByteArray readProjectPass(const ViewSP &view, int frame, const QString &pass) override;
    QByteArray readTexture(const TextureSP &texture) override;
    bool writeTexture(const TextureSP &texture, const QByteArray &bytes) override;
    quint32 magicNumber() const override;
    int version() const override;
    int currentVersion() const override;
    bool isReadOnly() const override;
    bool isOpen() const override;
    bool convert(const QString &path, int kind) override;
    bool upgrade(std::string &error, const std::string &targetPath) override;
    QString errorString() const override;

protected:
    // One database transaction; the first write of the batch takes the
    // database's write lock, so another process's writer waits for it.
    bool beginTransaction(QString *error) override;
    bool commitTransaction(QString *error) override;
    void rollbackTransaction() override;

private:
    // Under the write lock.
    void setError(const std::string &archiveError);
    bool transactionLost();
    void recover();

    // Always a project archive.
    std::unique_ptr<PraxColorIO> m_archive;
    mutable QReadWriteLock m_lock;
    QString m_errorString;
    // Set when the database undid the open batch on its own (a full disk
    // or an I/O error): later writes of the batch would otherwise be
    // committed one by one.
    bool m_transactionLost = false;
};

} // namespace Prax
