/*
 * Upgrades a project archive in place and decides which header versions can be read. The version
 * comes from the first twelve bytes; versions 2 and 3 then have Project.xml rewritten through the
 * archive database, and the new version is stamped into the header last. Raw streams and database
 * take turns on the one file, each closed before the next opens. A failed rewrite leaves the old
 * version in place, so the upgrade can be repeated.
 */
#include "Model/archive/vkPraxColorFile.h"

#include "Model/archive/vkPraxColorIOPrivateImpl.h"

#include <QtEndian>

#include <fstream>
#include <stdexcept>
#include <vector>

namespace Prax {

namespace {

// Also the highest readable version and the value upgrade() stamps. Raising it calls for a branch
// in upgrade() for the previous number, or files of that version are refused there.
constexpr int kProjectVersion = 4;

// Older projects gave the defocus effect one focus parameter where it now
// has a radius and a strength; the old value becomes the strength.
std::string renameDefocusParameters(std::string text)
{
    static const std::string kReplacement = "uRadius=\"50\" uStrength";
    std::string::size_type position = 0;
    while ((position = text.find("<effect", position)) != std::string::npos) {
        const std::string::size_type end = text.find("/>", position);
        const std::string::size_type length = end == std::string::npos ? std::string::npos : end - position;
        std::string element = text.substr(position, length);
        if ((element.find("defocus") != std::string::npos || element.find("Defocus") != std::string::npos)) {
            const std::string::size_type focus = element.find("uFocus");
            if (focus != std::string::npos) {
                // Only the six letters of the name are swapped and the value stays behind them:
                // uFocus="3" becomes uRadius="50" uStrength="3".
                element.replace(focus, 6, kReplacement);
                text.replace(position, length == std::string::npos ? text.size() - position : length, element);
            }
        }
        // The element may have grown, so its new length is what leads past it. Without a closing
        // "/>" it reaches the end of the text, which ends the loop.
        position += element.size();
    }
    return text;
}

} // namespace

class PraxColorFilePrivateImpl : public PraxColorIOPrivateImpl
{
public:
    using PraxColorIOPrivateImpl::PraxColorIOPrivateImpl;

    bool upgrade(std::string &error, const std::string &targetPath) override;
    quint32 magicNumber() const override { return kProjectArchiveMagic; }
    int currentVersion() const override { return kProjectVersion; }
    bool isVersionReadable(int version) const override { return version >= 2 && version <= kProjectVersion; }

private:
    bool rewriteProjectXml(std::string &error);
};

bool PraxColorFilePrivateImpl::rewriteProjectXml(std::string &error)
{
    if (!open(error, false))
        return false;
    static const std::string kProjectXml = "Project.xml";
    const int size = fileSize(kProjectXml);
    std::vector<char> bytes(size_t(size > 0 ? size : 0));
    std::string readError;
    const quint64 count = size > 0 ? readFile(readError, kProjectXml, bytes.data(), quint64(size)) : 0;
    // An absent or empty Project.xml has nothing to rename, and the upgrade goes on to the stamp.
    if (count == 0) {
        close();
        return true;
    }
    const std::string text = renameDefocusParameters(std::string(bytes.data(), size_t(count)));
    const bool updated = updateFile(error, kProjectXml, text.data(), int(text.size()));
    close();
    return updated;
}

bool PraxColorFilePrivateImpl::upgrade(std::string &error, const std::string &targetPath)
{
    if (!targetPath.empty())
        setPath(targetPath);

    quint32 version = 0;
    {
        std::ifstream stream(path(), std::ios::binary);
        if (!stream) {
            error = "Failed to open file " + path();
            return false;
        }
        unsigned char bytes[12];
        stream.read(reinterpret_cast<char *>(bytes), 4);
        if (stream.gcount() != 4 || bytes[0] != 'Q' || bytes[1] != 'M' || bytes[2] != 'R' || bytes[3] != 'X') {
            error = "Wrong Magic Number read.";
            return false;
        }
        stream.read(reinterpret_cast<char *>(bytes + 4), 8);
        if (stream.gcount() != 8) {
            error = "Read Failed.";
            return false;
        }
        // Big-endian in bytes 8 to 11: 00 00 00 03 gives 3.
        version = qFromBigEndian<quint32>(bytes + 8);
    }

    // Version 4 skips the rewrite and is stamped again unchanged; 1 or 5 is refused before
    // anything is written.
    if (version == 2 || version == 3) {
        if (!rewriteProjectXml(error))
            return false;
    } else if (version != quint32(kProjectVersion)) {
        error = "Invalid version number! Version: " + std::to_string(version);
        return false;
    }

    setHeaderVersion(quint32(kProjectVersion));
    // Opened for reading too, because writing alone would truncate the archive.
    std::fstream stream(path(), std::ios::in | std::ios::out | std::ios::binary);
    if (!stream) {
        error = "Couldn't finalize new file " + path();
        close();
        return false;
    }
    unsigned char stamp[4];
    qToBigEndian(quint32(kProjectVersion), stamp);
    stream.seekp(8);
    stream.write(reinterpret_cast<const char *>(stamp), 4);
    // Flushed before the test, so that an error on buffered bytes shows in fail().
    stream.flush();
    if (stream.fail()) {
        error = "Write Failed.";
        return false;
    }
    return true;
}

PraxColorFile::PraxColorFile(const std::string &path)
    : PraxColorIO(new PraxColorFilePrivateImpl(path))
{
}

} // namespace Prax
