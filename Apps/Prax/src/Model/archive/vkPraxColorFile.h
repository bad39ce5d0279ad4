#pragma once

#include "Model/archive/vkPraxColorIO.h"

#include <string>

namespace Prax {

// Project archive (*.pxi), also used for the autosave side file. Versions 2
// and 3 open and can be upgraded to the current one.
class PraxColorFile : public PraxColorIO
{
public:
    explicit PraxColorFile(const std::string &path);
};

} // namespace Prax
