/*
 * Holds the properties of a settings page and shows them in one panel that fills it. A deriving
 * page calls addProperty() for each value, then showProperties(), which must come before any
 * revert() because that refreshes the panel.
 */
#include "UI/shell/vkPropertySettingsPage.h"

#include <property/vkIPropertyEditorDelegate.h>
#include <property/vkProperty.h>
#include <property/vkPropertyEditorPanel.h>

#include <QVBoxLayout>
#include <QVector>

namespace Prax {

using namespace Vostrek::PropertyUI;

PropertySettingsPage::PropertySettingsPage(QSettings *defaults, QWidget *parent)
    : SettingsPage(defaults, parent)
{
}

// The panel goes before the properties it shows, which members free.
PropertySettingsPage::~PropertySettingsPage()
{
    delete m_panel;
}

Property *PropertySettingsPage::addProperty(const QString &name, const QString &label, const QString &type)
{
    // Each property has its own allocation, so the returned pointer stays valid when the vector
    // grows.
    m_properties.push_back(std::make_unique<Property>(name, label, type));
    return m_properties.back().get();
}

void PropertySettingsPage::showProperties(IPropertyEditorDelegate *delegate)
{
    Q_ASSERT(!m_panel);
    if (m_panel)
        return;
    QVector<Property *> properties;
    for (const auto &property : m_properties)
        properties.append(property.get());
    // Created without a parent; adding it to the page's layout makes the page its parent.
    m_panel = new PropertyEditorPanel(properties, delegate, nullptr);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_panel);
}

void PropertySettingsPage::revert()
{
    SettingsPage::revert();
    m_panel->updateUI();
}

} // namespace Prax
