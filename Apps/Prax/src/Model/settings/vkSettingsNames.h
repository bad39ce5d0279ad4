#pragma once

// QSettings keys of the application, named in one place.
namespace Prax {

namespace SettingsNamesUI {
extern const char *const kDefaultRenderFolder;
extern const char *const kAutoSaveEnabled;
extern const char *const kAutoSaveInterval;
extern const char *const kWindowGeometry;
// The address of the store whose files may be downloaded; empty: no store.
extern const char *const kStoreAddress;
} // namespace SettingsNamesUI

namespace SettingsNamesModel {
extern const char *const kDisplaySRGB;
extern const char *const kInputSRGB;
} // namespace SettingsNamesModel

namespace SettingsNamesOpenGL {
extern const char *const kTextureRefAutoReload;
extern const char *const kTextureRefDeepCompare;
extern const char *const kTextureRefEnableOnImport;
extern const char *const kTextureMemoryOverride;
extern const char *const kTextureMemoryRAMSize;
extern const char *const kTextureMemoryGPUSize;
} // namespace SettingsNamesOpenGL

// The keys that start-up fills from the defaults file when the user's
// settings lack them; other keys are never taken from that file.
extern const char *const kSettingsNames[];
extern const int kSettingNamesCount;

// Whether colours are shown sRGB-encoded. Read from the settings at every
// call (no cache), so a change in the preferences applies at the next one;
// only while a DisplaySRGBSnapshot lives on the calling thread is the value
// it read returned instead.
bool displaySRGB();

// Reads the display setting once for a pass that hashes many objects in a
// row (each material, texture and light state hash asks for it), which
// would otherwise open the settings once per object. Nothing in such a
// pass changes the setting. Per thread; snapshots nest.
class DisplaySRGBSnapshot
{
public:
    DisplaySRGBSnapshot();
    ~DisplaySRGBSnapshot();
    DisplaySRGBSnapshot(const DisplaySRGBSnapshot &) = delete;
    DisplaySRGBSnapshot &operator=(const DisplaySRGBSnapshot &) = delete;
};

} // namespace Prax
