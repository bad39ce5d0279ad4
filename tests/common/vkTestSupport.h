#pragma once

#include <QString>

// Helpers shared by the test executables.
namespace VkTest {

// The temporary folder that holds HOME and the XDG folders of this run.
QString runFolder();

// The display the GL tests draw on (set up by the test main), or empty.
QString glDisplay();

} // namespace VkTest
