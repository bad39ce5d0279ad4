#pragma once

#include "Model/archive/vkBaseIOPrivateImpl.h"

#include <QByteArray>

#include <atomic>
#include <list>
#include <string>
#include <utility>
#include <vector>

namespace Prax {

// Adds the files table to a new archive and runs the entry operations of
// PraxColorIO on the open database.
class PraxColorIOPrivateImpl : public BaseIOPrivateImpl
{
public:
    using BaseIOPrivateImpl::BaseIOPrivateImpl;

    bool create(std::string &error) override;

    bool addFile(std::string &error, const std::string &archivePath, const char *data, int size);
    bool addFileFromDisk(std::string &error, const std::string &diskPath, const std::string &archivePath);
    bool updateFile(std::string &error, const std::string &archivePath, const char *data, int size);
    bool removeFile(std::string &error, const std::string &archivePath);
    bool fileExists(const std::string &archivePath) const;
    int fileSize(const std::string &archivePath) const;
    quint64 readFile(std::string &error, const std::string &archivePath, char *buffer, quint64 capacity) const;
    bool readWholeFile(std::string &error, const std::string &archivePath, QByteArray &bytes) const;
    bool listFiles(std::string &error, std::list<std::string> &files) const;
    bool listFileRows(std::string &error, std::vector<std::pair<std::string, qint64>> &files) const;
    bool readRow(std::string &error, qint64 row, QByteArray &bytes, int capacity) const;
    bool walkFileRows(std::string &error, std::vector<std::pair<std::string, qint64>> &files,
                      qint64 *rowsSkipped) const;
    bool extractFile(std::string &error, const std::string &archivePath, const std::string &destinationFolder) const;
    bool extractAll(std::string &error, const std::string &destinationFolder) const;
    int lastReadFailure(int *systemError) const;

private:
    // Taken where a read fails: closing a blob clears the connection's own.
    void noteReadFailure() const;
    void noteFailedCheck() const;
    // The bytes of the entry in row, at most capacity of them unless it is
    // negative; subject names the entry in the error text.
    bool readBlob(std::string &error, qint64 row, const std::string &subject, QByteArray &bytes, int capacity) const;
    // The highest row number the table has handed out, -1 when that cannot
    // be read.
    qint64 lastRowNumber() const;

    mutable std::atomic<int> m_readFailureCode{0};
    mutable std::atomic<int> m_readFailureSystemError{0};
};

// The kinds that share "every version but 1 opens" and an upgrade that
// refuses without touching the file.
class FixedFormatIOPrivateImpl : public PraxColorIOPrivateImpl
{
public:
    FixedFormatIOPrivateImpl(const std::string &path, quint32 magic, const char *upgradeError);

    bool upgrade(std::string &error, const std::string &targetPath) override;
    quint32 magicNumber() const override { return m_magic; }
    int currentVersion() const override { return 4; }
    bool isVersionReadable(int version) const override { return version != 1; }

private:
    quint32 m_magic;
    const char *m_upgradeError;
};

} // namespace Prax
