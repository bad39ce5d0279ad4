/*
 * Holds the texture preferences in fields between load and save, while the property panel reads
 * and edits those fields through value and setValue. Both pick the field by property name, and the
 * names stored in QSettings are a separate set. The override flag also steers the page itself: it
 * enables the two size editors and brings up the warning. Edits reach QSettings in save, which
 * then makes the texture manager recompute its limits.
 */
#include "UI/shell/vkTextureSettingsPage.h"

#include "UI/common/vkSharedGLWidget.h"

#include "Model/passes/vkProjectTextureManager.h"
#include "Model/settings/vkSettingsNames.h"

#include "OpenGL/vkScopedGLContext.h"

#include <property/vkProperty.h>
#include <property/vkPropertyEditorPanel.h>

#include <QSettings>

namespace Prax {

using namespace Vostrek::PropertyUI;

namespace {

// Names of the properties within the panel, not settings keys. An editable property added to the
// page needs a branch in both setValue and value: without the first its edits are dropped, without
// the second its editor gets an invalid QVariant.
const char kEnableOnImport[] = "enableOnImport";
const char kAutoReload[] = "autoReload";
const char kDeepCompare[] = "deepCompare";
const char kOverrideSize[] = "textureCacheOverrideSize";
const char kRamSize[] = "textureCacheRamSizeMB";
const char kGpuSize[] = "textureCacheGpuSizeMB";
const char kWarning[] = "memorySizeWarning";

QString key(const char *name)
{
    return QLatin1String(name);
}

} // namespace

TextureSettingsPage::TextureSettingsPage(QSettings *defaults, QWidget *parent)
    : PropertySettingsPage(defaults, parent)
{
    setWindowTitle(tr("Textures"));
    addProperty(key(kEnableOnImport), tr("Enable texture referencing for imported textures"), kPropertyTypeBoolean)
        ->setHint(kPropertyHintBoolHideLabel, true);
    addProperty(key(kAutoReload), tr("Automatically reload textures"), kPropertyTypeBoolean)
        ->setHint(kPropertyHintBoolHideLabel, true);
    addProperty(key(kDeepCompare), tr("Always use deep pixel comparison"), kPropertyTypeBoolean)
        ->setHint(kPropertyHintBoolHideLabel, true);
    addProperty(key(kOverrideSize), tr("Override default texture cache size"), kPropertyTypeBoolean)
        ->setHint(kPropertyHintBoolHideLabel, true);
    m_ramSizeProperty = addProperty(key(kRamSize), tr("Texture cache size in RAM (MB)"), kPropertyTypeInteger);
    m_ramSizeProperty->setRange(kMinCacheSizeMB, kMaxRamCacheSizeMB);
    // Starts disabled to agree with m_overrideCacheSize, which is false until load or an edit
    // changes it.
    m_ramSizeProperty->setHint(kPropertyHintEnabled, false);
    m_gpuSizeProperty = addProperty(key(kGpuSize), tr("Texture cache size in GPU (MB)"), kPropertyTypeInteger);
    m_gpuSizeProperty->setRange(kMinCacheSizeMB, kMaxGpuCacheSizeMB);
    m_gpuSizeProperty->setHint(kPropertyHintEnabled, false);
    // Has no field and is not saved: its text comes from value().
    addProperty(key(kWarning), QString(), kPropertyTypeStaticText)->setHint(kPropertyHintFullWidth, true);
    // Comes last, when both size properties exist: setValue uses their pointers without a null
    // check.
    showProperties(this);
}

// A stored size outside the editor's range widens the range rather than be
// cut to it.
void TextureSettingsPage::updateSizeProperty(Property *property, quint32 value, quint32 maximum)
{
    // With a maximum of 32768, a stored 1024 leaves the range at 128 to 32768, a stored 64 makes
    // it 64 to 32768, and a stored 50000 makes it 128 to 50000.
    property->setRange(qMin(value, kMinCacheSizeMB), qMax(value, maximum));
    property->setHint(kPropertyHintEnabled, m_overrideCacheSize);
    panel()->updateProperty(property);
}

// No fallbacks are passed to value(), so a key absent from the settings reads as false or 0 and
// replaces the field's initial value.
void TextureSettingsPage::load(QSettings &settings)
{
    m_autoReload = settings.value(key(SettingsNamesOpenGL::kTextureRefAutoReload)).toBool();
    m_deepCompare = settings.value(key(SettingsNamesOpenGL::kTextureRefDeepCompare)).toBool();
    m_enableOnImport = settings.value(key(SettingsNamesOpenGL::kTextureRefEnableOnImport)).toBool();
    m_overrideCacheSize = settings.value(key(SettingsNamesOpenGL::kTextureMemoryOverride)).toBool();
    m_ramCacheSizeMB = settings.value(key(SettingsNamesOpenGL::kTextureMemoryRAMSize)).toUInt();
    m_gpuCacheSizeMB = settings.value(key(SettingsNamesOpenGL::kTextureMemoryGPUSize)).toUInt();
    // Follows the reading of the fields, since updateSizeProperty takes the enabled state from
    // m_overrideCacheSize.
    updateSizeProperty(m_ramSizeProperty, m_ramCacheSizeMB, kMaxRamCacheSizeMB);
    updateSizeProperty(m_gpuSizeProperty, m_gpuCacheSizeMB, kMaxGpuCacheSizeMB);
}

void TextureSettingsPage::save(QSettings &settings)
{
    settings.setValue(key(SettingsNamesOpenGL::kTextureRefAutoReload), m_autoReload);
    settings.setValue(key(SettingsNamesOpenGL::kTextureRefDeepCompare), m_deepCompare);
    settings.setValue(key(SettingsNamesOpenGL::kTextureRefEnableOnImport), m_enableOnImport);
    settings.setValue(key(SettingsNamesOpenGL::kTextureMemoryOverride), m_overrideCacheSize);
    // The sizes are written even with the override off, so the user's numbers are still there when
    // it is turned on again.
    settings.setValue(key(SettingsNamesOpenGL::kTextureMemoryRAMSize), m_ramCacheSizeMB);
    settings.setValue(key(SettingsNamesOpenGL::kTextureMemoryGPUSize), m_gpuCacheSizeMB);
    // The texture layer reads the settings it was just given.
    settings.sync();
    // A smaller GPU budget moves textures out at once, reading their pixels
    // back: that needs the share group's context.
    Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
    // Takes no sizes as arguments, so it must stay below sync(), and within the lifetime of scope,
    // which holds the context until the function returns.
    ProjectTextureManager::Instance()->updateTextureCacheMaxSize();
}

// Keeps an edit in its field until save. The change flags are ignored, so an intermediate change
// is stored like a final one, and an unknown name changes nothing.
void TextureSettingsPage::setValue(Property *property, const QVariant &value, ChangeFlags)
{
    const QString &name = property->name;
    if (name == key(kEnableOnImport)) {
        m_enableOnImport = value.toBool();
    } else if (name == key(kAutoReload)) {
        m_autoReload = value.toBool();
    } else if (name == key(kDeepCompare)) {
        m_deepCompare = value.toBool();
    } else if (name == key(kOverrideSize)) {
        m_overrideCacheSize = value.toBool();
        // The enabled state is a copy held by each property, so a toggle has to be pushed to both.
        // Their ranges stay as load set them.
        m_ramSizeProperty->setHint(kPropertyHintEnabled, m_overrideCacheSize);
        panel()->updateProperty(m_ramSizeProperty);
        m_gpuSizeProperty->setHint(kPropertyHintEnabled, m_overrideCacheSize);
        panel()->updateProperty(m_gpuSizeProperty);
        // The warning shows or goes at once.
        panel()->updateUI();
    } else if (name == key(kRamSize)) {
        // No clamping here: the limits are those of the property's range.
        m_ramCacheSizeMB = value.toUInt();
    } else if (name == key(kGpuSize)) {
        m_gpuCacheSizeMB = value.toUInt();
    }
}

QVariant TextureSettingsPage::value(Property *property)
{
    const QString &name = property->name;
    if (name == key(kEnableOnImport))
        return m_enableOnImport;
    if (name == key(kAutoReload))
        return m_autoReload;
    if (name == key(kDeepCompare))
        return m_deepCompare;
    if (name == key(kOverrideSize))
        return m_overrideCacheSize;
    if (name == key(kRamSize))
        return m_ramCacheSizeMB;
    if (name == key(kGpuSize))
        return m_gpuCacheSizeMB;
    // The text is empty while the override is off, so the warning's row depends on a refresh after
    // each toggle.
    if (name == key(kWarning))
        return m_overrideCacheSize ? tr("Warning : Setting these values too high may result in instability.") : QString();
    return QVariant();
}

// The argument is ignored: the editors are refreshed on leaving the page as well as on entering
// it.
void TextureSettingsPage::setActive(bool)
{
    refreshEditors();
}

// load pushes just the two size properties to the panel. The checkboxes and the warning rely on
// this wider refresh to show newly loaded values.
void TextureSettingsPage::refreshEditors()
{
    panel()->updateUI();
}

void TextureSettingsPage::showEvent(QShowEvent *event)
{
    PropertySettingsPage::showEvent(event);
    refreshEditors();
}

} // namespace Prax
