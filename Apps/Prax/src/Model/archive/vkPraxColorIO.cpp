/*
 * Guards the archive's entry operations: a call on a closed archive is answered here with false or
 * 0, and one on an open archive goes to the private implementation, which runs it on the database.
 * lastReadFailure() alone skips that check, as it reports what an earlier read left in the
 * implementation.
 */
#include "Model/archive/vkPraxColorIO.h"

#include "Model/archive/vkPraxColorIOPrivateImpl.h"

namespace Prax {

namespace {
const char *const kNotOpen = "No Tavrine file open!";
}

PraxColorIO::PraxColorIO(PraxColorIOPrivateImpl *impl)
    : BaseIO(impl)
{
}

PraxColorIOPrivateImpl *PraxColorIO::entries() const
{
    // The cast holds because the constructor accepts no other kind of implementation.
    return static_cast<PraxColorIOPrivateImpl *>(impl());
}

bool PraxColorIO::addFile(std::string &error, const std::string &archivePath, const char *data, int size)
{
    if (!isOpen()) {
        error = kNotOpen;
        return false;
    }
    // The path is stored with each "\" turned into "/": an entry added as img\a.png is found as
    // img/a.png.
    return entries()->addFile(error, archivePath, data, size);
}

bool PraxColorIO::addFileFromDisk(std::string &error, const std::string &diskPath, const std::string &archivePath)
{
    if (!isOpen()) {
        error = kNotOpen;
        return false;
    }
    return entries()->addFileFromDisk(error, diskPath, archivePath);
}

bool PraxColorIO::updateFile(std::string &error, const std::string &archivePath, const char *data, int size)
{
    if (!isOpen()) {
        error = kNotOpen;
        return false;
    }
    return entries()->updateFile(error, archivePath, data, size);
}

bool PraxColorIO::removeFile(std::string &error, const std::string &archivePath)
{
    if (!isOpen()) {
        error = kNotOpen;
        return false;
    }
    return entries()->removeFile(error, archivePath);
}

bool PraxColorIO::fileExists(const std::string &archivePath) const
{
    // False also when the lookup itself fails, so it does not prove absence; readWholeFile() tells
    // the two apart.
    return isOpen() && entries()->fileExists(archivePath);
}

int PraxColorIO::fileSize(const std::string &archivePath) const
{
    // An empty entry gives 0 as well, so fileExists() has to tell it from an absent one.
    return isOpen() ? entries()->fileSize(archivePath) : 0;
}

quint64 PraxColorIO::readFile(std::string &error, const std::string &archivePath, char *buffer,
                              quint64 capacity) const
{
    if (!isOpen()) {
        error = kNotOpen;
        return 0;
    }
    return entries()->readFile(error, archivePath, buffer, capacity);
}

bool PraxColorIO::readWholeFile(std::string &error, const std::string &archivePath, QByteArray &bytes) const
{
    bytes.clear();
    if (!isOpen()) {
        error = kNotOpen;
        return false;
    }
    // The implementation does not empty error: a caller that recognises an absent entry by it must
    // pass it in empty.
    return entries()->readWholeFile(error, archivePath, bytes);
}

bool PraxColorIO::listFiles(std::string &error, std::list<std::string> &files) const
{
    if (!isOpen()) {
        error = "File not open!";
        return false;
    }
    return entries()->listFiles(error, files);
}

bool PraxColorIO::listFileRows(std::string &error, std::vector<std::pair<std::string, qint64>> &files) const
{
    if (!isOpen()) {
        error = "File not open!";
        return false;
    }
    // After a failure, files keeps the rows appended before it.
    return entries()->listFileRows(error, files);
}

bool PraxColorIO::walkFileRows(std::string &error, std::vector<std::pair<std::string, qint64>> &files,
                               qint64 *rowsSkipped) const
{
    if (rowsSkipped)
        *rowsSkipped = 0;
    if (!isOpen()) {
        error = "File not open!";
        return false;
    }
    // The implementation writes the count unconditionally, so it needs a target even when the
    // caller passes null. If rows 4 to 6 cannot be read, the walk resumes at 7 and counts 7 - 4 =
    // 3; it then returns true with error set to the damage.
    qint64 skipped = 0;
    const bool walked = entries()->walkFileRows(error, files, &skipped);
    if (rowsSkipped)
        *rowsSkipped = skipped;
    return walked;
}

bool PraxColorIO::readRow(std::string &error, qint64 row, QByteArray &bytes, int capacity) const
{
    bytes.clear();
    if (!isOpen()) {
        error = kNotOpen;
        return false;
    }
    return entries()->readRow(error, row, bytes, capacity);
}

int PraxColorIO::lastReadFailure(int *systemError) const
{
    // A read refused for a closed archive leaves the earlier codes standing.
    return entries()->lastReadFailure(systemError);
}

bool PraxColorIO::extractFile(std::string &error, const std::string &archivePath,
                              const std::string &destinationFolder) const
{
    if (!isOpen())
        return false;
    return entries()->extractFile(error, archivePath, destinationFolder);
}

bool PraxColorIO::extractAll(std::string &error, const std::string &destinationFolder) const
{
    if (!isOpen()) {
        error = "file not open!";
        return false;
    }
    // Stops at the first entry that fails; those already written stay in the folder.
    return entries()->extractAll(error, destinationFolder);
}

} // namespace Prax
