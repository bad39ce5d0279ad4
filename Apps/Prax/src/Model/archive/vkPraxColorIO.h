#pragma once

#include "Model/archive/vkBaseIO.h"

#include <QByteArray>

#include <list>
#include <string>
#include <utility>
#include <vector>

namespace Prax {

class PraxColorIOPrivateImpl;

// The archive kinds that keep named entries (byte strings addressed by a
// relative "/"-separated path) in their database's files table.
class PraxColorIO : public BaseIO
{
public:
    bool addFile(std::string &error, const std::string &archivePath, const char *data, int size);
    bool addFileFromDisk(std::string &error, const std::string &diskPath, const std::string &archivePath);
    bool updateFile(std::string &error, const std::string &archivePath, const char *data, int size);
    bool removeFile(std::string &error, const std::string &archivePath);
    bool fileExists(const std::string &archivePath) const;
    // 0 when absent.
    int fileSize(const std::string &archivePath) const;
    // Copies at most capacity bytes; returns the count copied, 0 on failure.
    quint64 readFile(std::string &error, const std::string &archivePath, char *buffer, quint64 capacity) const;
    // The whole entry. False with error left empty when there is no such
    // entry; false with error set when the database could not be read (a
    // damaged page, an I/O error), which a caller must not take for an
    // absent entry.
    bool readWholeFile(std::string &error, const std::string &archivePath, QByteArray &bytes) const;
    // Appends to files without clearing it.
    bool listFiles(std::string &error, std::list<std::string> &files) const;
    // Every entry's path with the row that holds it, in one pass over the
    // table: a row reads without looking its path up again.
    bool listFileRows(std::string &error, std::vector<std::pair<std::string, qint64>> &files) const;
    // Every entry whose row can be read, in row order, walked past the
    // pages of the table that cannot: a damaged page costs only the rows it
    // holds. *rowsSkipped gets how many row numbers lay in what was passed
    // over, at most the entries lost (rows removed long ago count too).
    // False, with lastReadFailure() set, when a read fails for another
    // reason than damage, or when no row at all could be read past it.
    bool walkFileRows(std::string &error, std::vector<std::pair<std::string, qint64>> &files,
                      qint64 *rowsSkipped) const;
    // The entry in row, or its first capacity bytes when capacity is not
    // negative; false with error set when it cannot be read.
    bool readRow(std::string &error, qint64 row, QByteArray &bytes, int capacity = -1) const;
    // The database's extended result code and the system's error number
    // behind the last readFile(), readWholeFile(), listFiles(),
    // listFileRows(), walkFileRows() or readRow() that
    // failed on the database, 0 after one that did not: they tell a damaged
    // file from a busy or unreachable one.
    int lastReadFailure(int *systemError = nullptr) const;
    // Writes the entry below destinationFolder, creating its folders; an
    // entry path that would leave that folder is refused.
    bool extractFile(std::string &error, const std::string &archivePath, const std::string &destinationFolder) const;
    bool extractAll(std::string &error, const std::string &destinationFolder) const;

protected:
    explicit PraxColorIO(PraxColorIOPrivateImpl *impl);

private:
    PraxColorIOPrivateImpl *entries() const;
};

} // namespace Prax
