/*
 * Checks how the texture cache sizes for GPU and RAM are chosen, without a GPU or the machine's
 * real memory. The fixture replaces the two memory queries with functions that answer from its own
 * fields, and starts from empty settings and environment. The table tests set environment,
 * settings and query answers for a row, call the sizing function, then compare its result in KB
 * and the value it stored in megabytes. The expected rows rank the environment first, a stored
 * size with the override on second, and measured memory after that.
 */
#include "common/vkLogCapture.h"

#include "OpenGL/Utils/vkMemory.h"

#include <gtest/gtest.h>

#include <QSettings>

#include <GL/glew.h>

#include <map>

namespace {

// GLX_RENDERER_VIDEO_MEMORY_MESA: the GLX header's Xlib macros do not mix
// with Qt's.
constexpr unsigned kRendererVideoMemory = 0x8187;

// The sizing without a GPU: the video-memory and physical-memory queries
// answer from a table.
class MemoryTest : public ::testing::Test
{
protected:
    // Clears environment and settings, so that sizes left by an earlier run or test cannot decide
    // a result.
    void SetUp() override
    {
        qunsetenv("TAVRINE_TEXTURE_GPU_CACHE_SIZE_MB");
        qunsetenv("TAVRINE_TEXTURE_RAM_CACHE_SIZE_MB");
        QSettings().clear();
        OpenGL::setVideoMemoryQuery([this](unsigned parameter, int *values) {
            // A parameter the table lacks leaves the caller's values untouched, as GL does with an
            // enum it rejects.
            const auto found = m_driver.find(parameter);
            if (found != m_driver.end())
                std::copy(found->second.begin(), found->second.end(), values);
        });
        OpenGL::setPhysicalMemoryQuery([this] { return m_physicalBytes; });
    }
    void TearDown() override
    {
        // Both queries capture this fixture, so they must go before it is destroyed.
        OpenGL::setVideoMemoryQuery(nullptr);
        OpenGL::setPhysicalMemoryQuery(nullptr);
        qunsetenv("TAVRINE_TEXTURE_GPU_CACHE_SIZE_MB");
        qunsetenv("TAVRINE_TEXTURE_RAM_CACHE_SIZE_MB");
    }

    std::map<unsigned, std::vector<int>> m_driver;
    quint64 m_physicalBytes = quint64(8) << 30;
};

TEST_F(MemoryTest, GpuSizeComesFromTheFirstUsableSource)
{
    // Measured memory is cut to seven eighths: NVX 2097152 KB gives 1835008, ATI 1048576 KB gives
    // 917504, and the renderer's 24103 MB is 24681472 KB and gives 21596288. With nothing usable
    // the result is 524288 KB, or 512 MB. In the NVX row ATI and the renderer answer too, which
    // pins the order of the queries. An empty logLine means the row's log is not checked.
    const struct {
        const char *name;
        const char *environment;
        bool override;
        int storedMB;
        int nvxDedicatedKB;
        int atiFreeKB;
        int rendererVideoMB;
        quint64 expectedKB;
        QString logLine;
    } cases[] = {
        {"environment", "256", true, 1024, 2097152, 1048576, 24103, 262144,
         QStringLiteral("Memory profile (env TAVRINE_TEXTURE_GPU_CACHE_SIZE_MB): 256MB (256)")},
        {"environment read as strtol does", " 12abc", false, 0, 0, 0, 24103, 12288,
         QStringLiteral("Memory profile (env TAVRINE_TEXTURE_GPU_CACHE_SIZE_MB): 12MB ( 12abc)")},
        {"zero environment ignored", "0", true, 1024, 0, 0, 24103, 1048576,
         QStringLiteral("Memory profile (settings textureCache/gpuSizeMB): 1024MB")},
        {"negative environment ignored", "-5", true, 1024, 0, 0, 24103, 1048576, QString()},
        {"text environment ignored", "abc", true, 1024, 0, 0, 24103, 1048576, QString()},
        {"override ignored when off", nullptr, false, 1024, 0, 0, 0, 524288, QString()},
        {"stored zero ignored when overriding", nullptr, true, 0, 2097152, 0, 24103, 1835008, QString()},
        {"NVX dedicated memory", nullptr, false, 0, 2097152, 1048576, 24103, 1835008,
         QStringLiteral("Memory profile (nVIDIA): total dedicated: 2048MB total available: 2048MB free: 1024MB")},
        {"ATI free memory", nullptr, false, 0, 0, 1048576, 24103, 917504,
         QStringLiteral("Memory profile (ATI): total free: 1024MB largest free: 512MB total aux: 0MB largest aux: 0MB")},
        {"renderer's video memory after the vendor queries", nullptr, false, 0, 0, 0, 24103, 21596288,
         QStringLiteral("Memory profile (Mesa renderer): video memory: 24103MB")},
        {"software renderer on a 512 GB machine", nullptr, false, 0, 0, 0, 524288, 469762048, QString()},
        {"no query answers", nullptr, false, 0, 0, 0, 0, 524288, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.environment)
            qputenv("TAVRINE_TEXTURE_GPU_CACHE_SIZE_MB", c.environment);
        else
            qunsetenv("TAVRINE_TEXTURE_GPU_CACHE_SIZE_MB");
        {
            // The scope makes QSettings write its values out before the sizing reads them.
            QSettings settings;
            settings.setValue(QStringLiteral("textureCache/overrideSize"), c.override);
            settings.setValue(QStringLiteral("textureCache/gpuSizeMB"), c.storedMB);
        }
        // Zero counts as no usable answer, so a row switches a source off with 0. The halved
        // values show up in the log lines: 2097152 KB dedicated reads as 1024MB free.
        m_driver.clear();
        m_driver[GL_GPU_MEMORY_INFO_DEDICATED_VIDMEM_NVX] = {c.nvxDedicatedKB};
        m_driver[GL_GPU_MEMORY_INFO_TOTAL_AVAILABLE_MEMORY_NVX] = {c.nvxDedicatedKB};
        m_driver[GL_GPU_MEMORY_INFO_CURRENT_AVAILABLE_VIDMEM_NVX] = {c.nvxDedicatedKB / 2};
        m_driver[GL_TEXTURE_FREE_MEMORY_ATI] = {c.atiFreeKB, c.atiFreeKB / 2, 0, 0};
        m_driver[kRendererVideoMemory] = {c.rendererVideoMB};

        // Made anew for each row, so that it holds the messages of this row alone.
        VkTest::LogCapture capture("OpenGL.Memory");
        EXPECT_EQ(OpenGL::textureGpuCacheSizeKB(), c.expectedKB);
        // The function stores its result as whole megabytes: 21596288 KB >> 10 is 21090, the
        // remainder dropped.
        EXPECT_EQ(QSettings().value(QStringLiteral("textureCache/gpuSizeMB")).toULongLong(), c.expectedKB >> 10);
        if (!c.logLine.isEmpty()) {
            EXPECT_EQ(capture.texts(), QStringList{c.logLine});
        }
    }
}

TEST_F(MemoryTest, RamSizeComesFromEnvironmentOverrideOrPhysicalMemory)
{
    // 300 MB is 307200 KB. With the override off the stored 2048 is passed over and seven eighths
    // of physical memory count: 8 GB gives 7340032 KB, 512 MB gives 458752 KB, and 1 TB is 2^30
    // KB, which gives 7 << 27.
    const struct {
        const char *name;
        const char *environment;
        bool override;
        int storedMB;
        quint64 physicalBytes;
        quint64 expectedKB;
    } cases[] = {
        {"environment", "300", true, 2048, quint64(8) << 30, 307200},
        {"override", nullptr, true, 2048, quint64(8) << 30, 2097152},
        {"seven eighths of 8 GB", nullptr, false, 2048, quint64(8) << 30, 7340032},
        {"failed physical memory query", nullptr, false, 0, quint64(512) << 20, 458752},
        {"large machine", nullptr, false, 0, quint64(1) << 40, quint64(7) << 27},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.environment)
            qputenv("TAVRINE_TEXTURE_RAM_CACHE_SIZE_MB", c.environment);
        else
            qunsetenv("TAVRINE_TEXTURE_RAM_CACHE_SIZE_MB");
        {
            QSettings settings;
            settings.setValue(QStringLiteral("textureCache/overrideSize"), c.override);
            settings.setValue(QStringLiteral("textureCache/ramSizeMB"), c.storedMB);
        }
        m_physicalBytes = c.physicalBytes;
        EXPECT_EQ(OpenGL::textureRamCacheSizeKB(), c.expectedKB);
        EXPECT_EQ(QSettings().value(QStringLiteral("textureCache/ramSizeMB")).toULongLong(), c.expectedKB >> 10);
    }
}

// The sizing writes its result back into the settings, so a stored override must survive the trip
// from megabytes to KB and back: 1536 MB becomes 1572864 KB and is stored as 1536 again.
TEST_F(MemoryTest, OverriddenSizesComeBackUnchanged)
{
    QSettings settings;
    settings.setValue(QStringLiteral("textureCache/overrideSize"), true);
    settings.setValue(QStringLiteral("textureCache/gpuSizeMB"), 1536);
    settings.setValue(QStringLiteral("textureCache/ramSizeMB"), 4096);
    settings.sync();
    EXPECT_EQ(OpenGL::textureGpuCacheSizeKB(), quint64(1536) << 10);
    EXPECT_EQ(OpenGL::textureRamCacheSizeKB(), quint64(4096) << 10);
    QSettings reread;
    EXPECT_EQ(reread.value(QStringLiteral("textureCache/gpuSizeMB")).toUInt(), 1536u);
    EXPECT_EQ(reread.value(QStringLiteral("textureCache/ramSizeMB")).toUInt(), 4096u);
}

} // namespace
