/*
 * Sets up one kind of looks archive as a fixed format with its own magic and upgrade message,
 * built on PraxColorIO.
 */
#include "Model/exchange/vkLooksFile.h"

#include "Model/archive/vkPraxColorIOPrivateImpl.h"

namespace Prax {

class LooksFilePrivateImpl : public FixedFormatIOPrivateImpl
{
public:
    explicit LooksFilePrivateImpl(const std::string &path)
        : FixedFormatIOPrivateImpl(path, archiveMagic("QMLK"), "Failed to upgrade Looks file")
    {
    }
};

LooksFile::LooksFile(const std::string &path)
    : PraxColorIO(new LooksFilePrivateImpl(path))
{
}

} // namespace Prax
