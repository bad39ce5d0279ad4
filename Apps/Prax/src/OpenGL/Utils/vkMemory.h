#pragma once

#include <QtGlobal>

#include <functional>

namespace OpenGL {

// Settings keys of the texture cache sizes. The model's settings-key table
// publishes these same texts; they are defined here, where they are read.
inline constexpr char kTextureMemoryOverrideKey[] = "textureCache/overrideSize";
inline constexpr char kTextureMemoryGPUSizeKey[] = "textureCache/gpuSizeMB";
inline constexpr char kTextureMemoryRAMSizeKey[] = "textureCache/ramSizeMB";

// Texture cache sizes in KB. Each comes from the first source with a usable
// value: environment variable, the user's override in the settings, what
// the machine reports, a default. The size in use is written back to the
// settings so the preferences show it. GUI thread; the video-memory
// queries need a current GL context.
quint64 textureGpuCacheSizeKB();
quint64 textureRamCacheSizeKB();
quint64 defaultTextureGpuCacheSizeKB();

bool cacheSizeFromEnvironment(quint64 &sizeKB, const char *variableName);
bool cacheSizeFromSettings(quint64 &sizeKB, const char *settingsKey);
bool cacheSizeFromNvxMemoryInfo(quint64 &sizeKB);
bool cacheSizeFromAtiMemoryInfo(quint64 &sizeKB);
// The driver's own report where the vendor queries say nothing: the video
// memory of the GLX renderer query (on a software renderer the system's
// memory), seven eighths of it as for the vendors' figures.
bool cacheSizeFromRendererMemoryInfo(quint64 &sizeKB);

// Reads driver integers as glGetIntegerv does, then clears any GL error a
// driver without the query raised; GLX_RENDERER_VIDEO_MEMORY_MESA (0x8187)
// stands for the GLX renderer query, its MB in values[0]. Replaceable so
// that the sizing can be checked without the hardware; an empty function
// restores the driver's queries.
using VideoMemoryQuery = std::function<void(unsigned parameter, int *values)>;
void setVideoMemoryQuery(VideoMemoryQuery query);

// Physical memory in bytes; 512 MB when the system cannot tell.
// Replaceable for the same reason; an empty function restores the system's.
using PhysicalMemoryQuery = std::function<quint64()>;
void setPhysicalMemoryQuery(PhysicalMemoryQuery query);

} // namespace OpenGL
