/*
 * Sets up the other kind of looks archive, which differs from LooksFile in its magic and upgrade
 * message; all other behaviour is inherited.
 */
#include "Model/exchange/vkLumidorLooksFile.h"

#include "Model/archive/vkPraxColorIOPrivateImpl.h"

namespace Prax {

class LumidorLooksFilePrivateImpl : public FixedFormatIOPrivateImpl
{
public:
    explicit LumidorLooksFilePrivateImpl(const std::string &path)
        : FixedFormatIOPrivateImpl(path, archiveMagic("QMLD"), "Failed to upgrade file")
    {
    }
};

LumidorLooksFile::LumidorLooksFile(const std::string &path)
    : PraxColorIO(new LumidorLooksFilePrivateImpl(path))
{
}

} // namespace Prax
