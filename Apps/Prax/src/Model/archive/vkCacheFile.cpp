/*
 * Defines an archive kind that has no cipher and cannot be upgraded, on top of the shared base
 * implementation.
 */
#include "Model/archive/vkCacheFile.h"

#include "Model/archive/vkBaseIOPrivateImpl.h"

namespace Prax {

class CacheFilePrivateImpl : public BaseIOPrivateImpl
{
public:
    using BaseIOPrivateImpl::BaseIOPrivateImpl;

    bool upgrade(std::string &error, const std::string &) override
    {
        error = "Failed to upgrade file";
        return false;
    }
    std::string cipherName() const override { return std::string(); }
    quint32 magicNumber() const override { return archiveMagic("CQMP"); }
    int currentVersion() const override { return 4; }
    // Refuses version 1 alone: 0, 2 and 3 pass, and so does 5, above currentVersion().
    bool isVersionReadable(int version) const override { return version != 1; }
};

CacheFile::CacheFile(const std::string &path)
    : BaseIO(new CacheFilePrivateImpl(path))
{
}

} // namespace Prax
