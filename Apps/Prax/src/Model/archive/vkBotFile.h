#pragma once

#include "Model/archive/vkPraxColorIO.h"

#include <string>

namespace Prax {

// Entry archive of its own kind; nothing writes one yet.
class BotFile : public PraxColorIO
{
public:
    explicit BotFile(const std::string &path);
};

} // namespace Prax
