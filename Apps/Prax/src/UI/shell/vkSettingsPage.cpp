/*
 * Moves a page's values between its fields and the application's default QSettings through load()
 * and save(), which deriving pages override.
 */
#include "UI/shell/vkSettingsPage.h"

#include <QSettings>

namespace Vostrek {
namespace UI {

SettingsPage::SettingsPage(QSettings *defaults, QWidget *parent)
    : SettingsPageBase(parent)
    , m_defaults(defaults)
{
}

SettingsPage::~SettingsPage() = default;

void SettingsPage::initialize()
{
    QSettings settings;
    load(settings);
}

void SettingsPage::apply()
{
    QSettings settings;
    save(settings);
}

void SettingsPage::cancel()
{
}

void SettingsPage::revert()
{
    // Without a defaults object the fields keep their current values.
    if (m_defaults)
        load(*m_defaults);
}

void SettingsPage::load(QSettings &)
{
}

void SettingsPage::save(QSettings &)
{
}

} // namespace UI
} // namespace Vostrek
