#pragma once

#include "Model/archive/vkPraxColorIO.h"

#include <string>

namespace Prax {

// Looks archive (*.lkx) of exported looks.
class LumidorLooksFile : public PraxColorIO
{
public:
    explicit LumidorLooksFile(const std::string &path);
};

} // namespace Prax
