#pragma once

#include "Model/archive/vkPraxColorIO.h"

#include <string>

namespace Prax {

// Looks archive (*.lks) of exported looks.
class LooksFile : public PraxColorIO
{
public:
    explicit LooksFile(const std::string &path);
};

} // namespace Prax
