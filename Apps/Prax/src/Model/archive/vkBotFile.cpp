/*
 * Gives an entry archive its own magic, KRBT, and its upgrade error text; the remaining behaviour
 * comes from the two base classes.
 */
#include "Model/archive/vkBotFile.h"

#include "Model/archive/vkPraxColorIOPrivateImpl.h"

namespace Prax {

class BotFilePrivateImpl : public FixedFormatIOPrivateImpl
{
public:
    explicit BotFilePrivateImpl(const std::string &path)
        : FixedFormatIOPrivateImpl(path, archiveMagic("KRBT"), "Failed to upgrade file")
    {
    }
};

BotFile::BotFile(const std::string &path)
    : PraxColorIO(new BotFilePrivateImpl(path))
{
}

} // namespace Prax
