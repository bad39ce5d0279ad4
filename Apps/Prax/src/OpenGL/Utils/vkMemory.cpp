/*
 * Works out how much video and system memory the texture caches may use. Each size function tries
 * its sources in order until one returns true, then stores the result in the settings and returns
 * it in KB. Sources leave sizeKB alone when they fail, which lets the next one run. Driver and
 * system figures are cut to seven eighths, while sizes from the environment or the settings are
 * taken whole.
 */
#include <GL/glew.h>

#include "OpenGL/Utils/vkMemory.h"

#include <vkOSUtils.h>
#include <vkStreamQt.h>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <QSettings>
#include <QString>

#include <climits>
#include <cstdint>
#include <cstdlib>

// Last: Xlib's macros (Status, Bool, None) break Qt's headers.
#include <GL/glxew.h>

namespace OpenGL {

namespace {

log4cplus::Logger logger()
{
    static const log4cplus::Logger s_logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("OpenGL.Memory"));
    return s_logger;
}

const char kGpuEnvironmentVariable[] = "TAVRINE_TEXTURE_GPU_CACHE_SIZE_MB";
const char kRamEnvironmentVariable[] = "TAVRINE_TEXTURE_RAM_CACHE_SIZE_MB";

constexpr quint64 kDefaultGpuCacheSizeKB = 524288;

// A function-local static is built on first use, so a replacement can be installed at any time,
// even during static initialization. An empty function means the driver is asked.
VideoMemoryQuery &videoMemoryQuery()
{
    static VideoMemoryQuery s_query;
    return s_query;
}

PhysicalMemoryQuery &physicalMemoryQuery()
{
    static PhysicalMemoryQuery s_query;
    return s_query;
}

void queryIntegers(GLenum parameter, int *values)
{
    if (videoMemoryQuery()) {
        videoMemoryQuery()(parameter, values);
        return;
    }
    glGetIntegerv(parameter, values);
}

// A driver that doesn't know the enum raises GL_INVALID_ENUM, which would otherwise surface at
// some later, unrelated error check. With a replacement query installed no GL call is made, so no
// context is needed.
void clearGLError()
{
    if (!videoMemoryQuery())
        glGetError();
}

// The video memory in MB as the GLX renderer query reports it; 0 when the
// implementation offers no such query or no context is current.
int rendererVideoMemoryMB()
{
    if (videoMemoryQuery()) {
        int values[1] = {0};
        videoMemoryQuery()(GLX_RENDERER_VIDEO_MEMORY_MESA, values);
        return values[0];
    }
    // Set by glewInit on the GLX platform; false in a process without GL.
    if (!GLXEW_MESA_query_renderer || !glXQueryCurrentRendererIntegerMESA)
        return 0;
    unsigned int megabytes = 0;
    if (!glXQueryCurrentRendererIntegerMESA(GLX_RENDERER_VIDEO_MEMORY_MESA, &megabytes))
        return 0;
    // Clamped before the cast, since a figure above INT_MAX would turn negative and look like no
    // answer.
    return int(qMin<unsigned int>(megabytes, INT_MAX));
}

quint64 physicalMemorySize()
{
    if (physicalMemoryQuery())
        return physicalMemoryQuery()();
    std::uint64_t total = 0;
    std::uint64_t unused = 0;
    Vostrek::Base::GetPhysicalMemorySize(total, unused);
    return total;
}

// Stored in whole MB, the unit cacheSizeFromSettings reads: 524288 KB becomes 512. The value is
// only read back as a size while the override key is true.
void writeBack(const char *key, quint64 sizeKB)
{
    QSettings settings;
    settings.setValue(QString::fromLatin1(key), sizeKB >> 10);
}

} // namespace

void setVideoMemoryQuery(VideoMemoryQuery query)
{
    videoMemoryQuery() = std::move(query);
}

void setPhysicalMemoryQuery(PhysicalMemoryQuery query)
{
    physicalMemoryQuery() = std::move(query);
}

quint64 defaultTextureGpuCacheSizeKB()
{
    return kDefaultGpuCacheSizeKB;
}

bool cacheSizeFromEnvironment(quint64 &sizeKB, const char *variableName)
{
    const char *text = std::getenv(variableName);
    if (!text)
        return false;
    // Parsing stops at the first non-digit, so "2048MB" gives 2048 and then 2097152 KB. Text
    // without a leading number gives 0 and counts as unset.
    const long number = std::strtol(text, nullptr, 10);
    if (number <= 0)
        return false;
    LOG4CPLUS_INFO(logger(), "Memory profile (env " << variableName << "): " << number << "MB (" << text << ")");
    sizeKB = quint64(number) * 1024;
    return true;
}

bool cacheSizeFromSettings(quint64 &sizeKB, const char *settingsKey)
{
    QSettings settings;
    if (!settings.value(QString::fromLatin1(OpenGL::kTextureMemoryOverrideKey), false).toBool())
        return false;
    // A missing value or text that is not a number gives 0, which falls through to the next source
    // even with the override on.
    const uint number = settings.value(QString::fromLatin1(settingsKey), 0).toUInt();
    if (number == 0)
        return false;
    LOG4CPLUS_INFO(logger(), "Memory profile (settings " << settingsKey << "): " << number << "MB");
    sizeKB = quint64(number) * 1024;
    return true;
}

bool cacheSizeFromNvxMemoryInfo(quint64 &sizeKB)
{
    // Zeroed because glGetIntegerv leaves its output untouched for an unknown enum; a dedicated
    // size still at 0 then means the query is unsupported.
    int dedicated = 0;
    int available = 0;
    int free = 0;
    queryIntegers(GL_GPU_MEMORY_INFO_DEDICATED_VIDMEM_NVX, &dedicated);
    queryIntegers(GL_GPU_MEMORY_INFO_TOTAL_AVAILABLE_MEMORY_NVX, &available);
    queryIntegers(GL_GPU_MEMORY_INFO_CURRENT_AVAILABLE_VIDMEM_NVX, &free);
    clearGLError();
    if (dedicated <= 0)
        return false;
    LOG4CPLUS_INFO(logger(), "Memory profile (nVIDIA): total dedicated: " << dedicated / 1024
                                 << "MB total available: " << available / 1024 << "MB free: " << free / 1024 << "MB");
    // In 64 bits: seven times a large video memory overflows an int.
    sizeKB = quint64(dedicated) * 7 / 8;
    return true;
}

bool cacheSizeFromAtiMemoryInfo(quint64 &sizeKB)
{
    // This query fills four integers, so the array must not be smaller. Only the first, the total
    // free KB, sets the size; the rest are logged.
    int values[4] = {0, 0, 0, 0};
    queryIntegers(GL_TEXTURE_FREE_MEMORY_ATI, values);
    clearGLError();
    if (values[0] <= 0)
        return false;
    LOG4CPLUS_INFO(logger(), "Memory profile (ATI): total free: " << values[0] / 1024 << "MB largest free: "
                                 << values[1] / 1024 << "MB total aux: " << values[2] / 1024
                                 << "MB largest aux: " << values[3] / 1024 << "MB");
    sizeKB = quint64(values[0]) * 7 / 8;
    return true;
}

bool cacheSizeFromRendererMemoryInfo(quint64 &sizeKB)
{
    const int megabytes = rendererVideoMemoryMB();
    if (megabytes <= 0)
        return false;
    LOG4CPLUS_INFO(logger(), "Memory profile (Mesa renderer): video memory: " << megabytes << "MB");
    // MB to KB first, then seven eighths: 8192 MB gives 8388608 KB and then 7340032 KB.
    sizeKB = quint64(megabytes) * 1024 * 7 / 8;
    return true;
}

quint64 textureGpuCacheSizeKB()
{
    quint64 sizeKB = 0;
    // The order is the priority, and && stops at the first success, so the driver is not queried
    // when the environment or settings decide. The default applies only if all five fail.
    if (!cacheSizeFromEnvironment(sizeKB, kGpuEnvironmentVariable)
        && !cacheSizeFromSettings(sizeKB, OpenGL::kTextureMemoryGPUSizeKey)
        && !cacheSizeFromNvxMemoryInfo(sizeKB)
        && !cacheSizeFromAtiMemoryInfo(sizeKB)
        && !cacheSizeFromRendererMemoryInfo(sizeKB))
        sizeKB = kDefaultGpuCacheSizeKB;
    writeBack(OpenGL::kTextureMemoryGPUSizeKey, sizeKB);
    return sizeKB;
}

quint64 textureRamCacheSizeKB()
{
    quint64 sizeKB = 0;
    // Bytes to KB, then seven eighths: 16 GB is 16777216 KB, giving 14680064 KB. Shifting down
    // first keeps the multiplication far from overflow.
    if (!cacheSizeFromEnvironment(sizeKB, kRamEnvironmentVariable)
        && !cacheSizeFromSettings(sizeKB, OpenGL::kTextureMemoryRAMSizeKey))
        sizeKB = ((physicalMemorySize() >> 10) * 7) >> 3;
    writeBack(OpenGL::kTextureMemoryRAMSizeKey, sizeKB);
    return sizeKB;
}

} // namespace OpenGL
