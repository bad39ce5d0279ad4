/*
 * Builds the editors for a few render, auto-save and colour settings and carries their values
 * between QSettings and the property panel. Each editor is named after its settings key, and that
 * name is how setValue and value find the matching field. Edits change fields only; save writes
 * them out and then signals the application. The interval editor's enabled state follows the
 * auto-save flag, so the code that changes the flag also updates that hint.
 */
#include "UI/shell/vkGeneralSettingsPage.h"

#include "UI/common/vkApplicationServices.h"

#include "Model/settings/vkSettingsNames.h"

#include <property/vkProperty.h>
#include <property/vkPropertyEditorPanel.h>

#include <QSettings>

namespace Prax {

using namespace Vostrek::PropertyUI;

namespace {

// Used for both property names and settings keys, so the two spellings cannot drift apart; the
// comparisons in setValue and value rely on that.
QString key(const char *name)
{
    return QLatin1String(name);
}

} // namespace

GeneralSettingsPage::GeneralSettingsPage(QSettings *defaults, QWidget *parent)
    : PropertySettingsPage(defaults, parent)
{
    setWindowTitle(tr("General"));
    const QString pathGroup = QStringLiteral("general_PathSettingsGrp");
    const QString autoSaveGroup = QStringLiteral("general_AutoSaveGrp");
    const QString displayGroup = QStringLiteral("general_DisplayGrp");

    // A group is opened and closed by two entries with the same name; the properties added in
    // between belong to it.
    addProperty(pathGroup, tr("Path Settings"), kPropertyTypeBeginGroup);
    addProperty(key(SettingsNamesUI::kDefaultRenderFolder), tr("Default render folder"), kPropertyTypeFilename)
        ->setHint(kPropertyHintUseNativeDialogs, true);
    addProperty(pathGroup, QString(), kPropertyTypeEndGroup);
    addProperty(autoSaveGroup, tr("Auto Save"), kPropertyTypeBeginGroup);
    addProperty(key(SettingsNamesUI::kAutoSaveEnabled), tr("Enable auto-save"), kPropertyTypeBoolean)
        ->setHint(kPropertyHintBoolHideLabel, true);
    m_intervalProperty =
        addProperty(key(SettingsNamesUI::kAutoSaveInterval), tr("Auto-save interval (s)"), kPropertyTypeInteger);
    // The range is given to the editor alone. Neither load nor save clamps: a stored 900 is loaded
    // as 900 and written back as 900 unless setValue replaces it.
    m_intervalProperty->setRange(1, 600);
    // At this point the flag still has its initial value; load sets the hint again from the stored
    // one.
    m_intervalProperty->setHint(kPropertyHintEnabled, m_autoSaveEnabled);
    addProperty(autoSaveGroup, QString(), kPropertyTypeEndGroup);
    addProperty(displayGroup, tr("Display"), kPropertyTypeBeginGroup);
    addProperty(key(SettingsNamesModel::kInputSRGB), tr("Input/Display color values in sRGB"), kPropertyTypeBoolean)
        ->setHint(kPropertyHintBoolHideLabel, true);
    addProperty(displayGroup, QString(), kPropertyTypeEndGroup);
    showProperties(this);
}

// No fallback is passed to the lookups, so a key absent from the settings replaces a field's
// initial value with an empty string, false or 0.
void GeneralSettingsPage::load(QSettings &settings)
{
    m_renderFolder = settings.value(key(SettingsNamesUI::kDefaultRenderFolder)).toString();
    m_autoSaveEnabled = settings.value(key(SettingsNamesUI::kAutoSaveEnabled)).toBool();
    m_autoSaveInterval = settings.value(key(SettingsNamesUI::kAutoSaveInterval)).toUInt();
    m_displaySRGB = settings.value(key(SettingsNamesModel::kDisplaySRGB)).toBool();
    m_inputSRGB = settings.value(key(SettingsNamesModel::kInputSRGB)).toBool();
    m_intervalProperty->setHint(kPropertyHintEnabled, m_autoSaveEnabled);
    panel()->updateProperty(m_intervalProperty);
}

// The display key has no editor: what was loaded goes back.
void GeneralSettingsPage::save(QSettings &settings)
{
    settings.setValue(key(SettingsNamesUI::kDefaultRenderFolder), m_renderFolder);
    settings.setValue(key(SettingsNamesUI::kAutoSaveEnabled), m_autoSaveEnabled);
    settings.setValue(key(SettingsNamesUI::kAutoSaveInterval), m_autoSaveInterval);
    settings.setValue(key(SettingsNamesModel::kDisplaySRGB), m_displaySRGB);
    settings.setValue(key(SettingsNamesModel::kInputSRGB), m_inputSRGB);
    // Listeners re-render and refresh their colours whether or not anything
    // changed; they read the settings, so the values must be written first.
    settings.sync();
    // Without an application instance the values are still stored, but nobody is signalled.
    if (ApplicationServices *application = ApplicationServices::instance()) {
        emit application->displaySRGBChanged();
        emit application->inputSRGBChanged();
    }
}

// A name that matches no branch is ignored, and the change flags play no part.
void GeneralSettingsPage::setValue(Property *property, const QVariant &value, ChangeFlags)
{
    const QString &name = property->name;
    if (name == key(SettingsNamesUI::kDefaultRenderFolder)) {
        m_renderFolder = value.toString();
    } else if (name == key(SettingsNamesUI::kAutoSaveEnabled)) {
        m_autoSaveEnabled = value.toBool();
        // Switching auto-save must reach the interval editor at once, since its hint is a copy of
        // the flag and does not follow it.
        m_intervalProperty->setHint(kPropertyHintEnabled, m_autoSaveEnabled);
        panel()->updateProperty(m_intervalProperty);
    } else if (name == key(SettingsNamesUI::kAutoSaveInterval)) {
        m_autoSaveInterval = value.toUInt();
    } else if (name == key(SettingsNamesModel::kInputSRGB)) {
        m_inputSRGB = value.toBool();
    }
}

QVariant GeneralSettingsPage::value(Property *property)
{
    const QString &name = property->name;
    if (name == key(SettingsNamesUI::kDefaultRenderFolder))
        return m_renderFolder;
    if (name == key(SettingsNamesUI::kAutoSaveEnabled))
        return m_autoSaveEnabled;
    if (name == key(SettingsNamesUI::kAutoSaveInterval))
        return m_autoSaveInterval;
    if (name == key(SettingsNamesModel::kInputSRGB))
        return m_inputSRGB;
    // Reached for names without a field, such as those of the groups: an invalid variant means
    // there is no value.
    return QVariant();
}

// The editors are refreshed on deactivation as well as activation, as the argument is not looked
// at.
void GeneralSettingsPage::setActive(bool)
{
    refreshEditors();
}

void GeneralSettingsPage::refreshEditors()
{
    panel()->updateUI();
}

void GeneralSettingsPage::showEvent(QShowEvent *event)
{
    // The base class handles the event first; then the editors are refreshed, so fields changed
    // while the page was hidden are shown.
    PropertySettingsPage::showEvent(event);
    refreshEditors();
}

} // namespace Prax
