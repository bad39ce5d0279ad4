#pragma once

#include "Model/archive/vkBaseIO.h"

#include <string>

namespace Prax {

// Unencrypted archive holding a project's texture cache database; its owner
// runs its own statements on databaseHandle(). No files table.
class CacheFile : public BaseIO
{
public:
    explicit CacheFile(const std::string &path);
};

} // namespace Prax
