#pragma once

#include <vkMemoryProjectFile.h>

namespace VkTest {

using MemoryProjectFile = ProjectGen::MemoryProjectFile;

} // namespace VkTest
