/*
 * Defines the QSettings key strings and answers whether colours are shown sRGB-encoded.
 * displaySRGB() reads the settings at each call unless a DisplaySRGBSnapshot lives on the calling
 * thread; the thread-local depth and value shared by the two decide which.
 */
#include "Model/settings/vkSettingsNames.h"

#include "OpenGL/Utils/vkMemory.h"

#include <QSettings>

namespace Prax {

namespace SettingsNamesUI {
const char *const kDefaultRenderFolder = "defaultRenderFolder";
const char *const kAutoSaveEnabled = "autoSave/enabled";
const char *const kAutoSaveInterval = "autoSave/interval";
const char *const kWindowGeometry = "windowGeometry";
const char *const kStoreAddress = "store/address";
} // namespace SettingsNamesUI

namespace SettingsNamesModel {
const char *const kDisplaySRGB = "display/displaySRGB";
const char *const kInputSRGB = "display/inputSRGB";
} // namespace SettingsNamesModel

namespace SettingsNamesOpenGL {
const char *const kTextureRefAutoReload = "textureReferencing/autoReload";
const char *const kTextureRefDeepCompare = "textureReferencing/deepCompare";
const char *const kTextureRefEnableOnImport = "textureReferencing/enableOnImport";
// These three take their pointers from the constants of the OpenGL namespace, so both names lead
// to the same settings entry.
const char *const kTextureMemoryOverride = OpenGL::kTextureMemoryOverrideKey;
const char *const kTextureMemoryRAMSize = OpenGL::kTextureMemoryRAMSizeKey;
const char *const kTextureMemoryGPUSize = OpenGL::kTextureMemoryGPUSizeKey;
} // namespace SettingsNamesOpenGL

// kWindowGeometry and kStoreAddress are left out, so start-up does not fill them from the defaults
// file.
const char *const kSettingsNames[] = {
    SettingsNamesUI::kDefaultRenderFolder,
    SettingsNamesUI::kAutoSaveEnabled,
    SettingsNamesUI::kAutoSaveInterval,
    SettingsNamesModel::kDisplaySRGB,
    SettingsNamesModel::kInputSRGB,
    SettingsNamesOpenGL::kTextureRefAutoReload,
    SettingsNamesOpenGL::kTextureRefDeepCompare,
    SettingsNamesOpenGL::kTextureRefEnableOnImport,
    SettingsNamesOpenGL::kTextureMemoryOverride,
    SettingsNamesOpenGL::kTextureMemoryRAMSize,
    SettingsNamesOpenGL::kTextureMemoryGPUSize,
};
const int kSettingNamesCount = int(sizeof(kSettingsNames) / sizeof(kSettingsNames[0]));

namespace {

thread_local int t_snapshotDepth = 0;
thread_local bool t_snapshotValue = false;

bool readDisplaySRGB()
{
    // A missing key gives an invalid QVariant, which toBool turns into false.
    return QSettings().value(QLatin1String(SettingsNamesModel::kDisplaySRGB)).toBool();
}

} // namespace

bool displaySRGB()
{
    return t_snapshotDepth > 0 ? t_snapshotValue : readDisplaySRGB();
}

DisplaySRGBSnapshot::DisplaySRGBSnapshot()
{
    // Only the outermost snapshot reads; a nested one keeps the value, so the answer cannot change
    // halfway through the outer pass.
    if (t_snapshotDepth == 0)
        t_snapshotValue = readDisplaySRGB();
    ++t_snapshotDepth;
}

DisplaySRGBSnapshot::~DisplaySRGBSnapshot()
{
    --t_snapshotDepth;
}

} // namespace Prax
