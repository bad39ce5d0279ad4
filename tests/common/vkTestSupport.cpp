#include "common/vkTestSupport.h"

namespace VkTest {

QString g_runFolder;
QString g_glDisplay;

QString runFolder()
{
    return g_runFolder;
}

QString glDisplay()
{
    return g_glDisplay;
}

} // namespace VkTest
