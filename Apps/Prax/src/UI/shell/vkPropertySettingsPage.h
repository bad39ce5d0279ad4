#pragma once

#include "UI/shell/vkSettingsPage.h"

#include <QString>

#include <memory>
#include <vector>

namespace Vostrek {
namespace PropertyUI {
class IPropertyEditorDelegate;
class Property;
class PropertyEditorPanel;
} // namespace PropertyUI
} // namespace Vostrek

namespace Prax {

// A preferences page that shows its values as properties in one editor
// panel. It owns the properties and the panel; the page that derives from it
// adds the properties, then shows them with its delegate. GUI thread.
class PropertySettingsPage : public Vostrek::UI::SettingsPage
{
    Q_OBJECT

public:
    PropertySettingsPage(QSettings *defaults, QWidget *parent = nullptr);
    ~PropertySettingsPage() override;

    // The restored defaults are loaded into the page's fields; the editors
    // then show them.
    void revert() override;

    Vostrek::PropertyUI::PropertyEditorPanel *panel() const { return m_panel; }

protected:
    Vostrek::PropertyUI::Property *addProperty(const QString &name, const QString &label, const QString &type);
    // Builds the panel over the properties added so far; call it once, after
    // the last addProperty().
    void showProperties(Vostrek::PropertyUI::IPropertyEditorDelegate *delegate);

private:
    Vostrek::PropertyUI::PropertyEditorPanel *m_panel = nullptr;
    // Released with the page; the panel, a child, goes first.
    std::vector<std::unique_ptr<Vostrek::PropertyUI::Property>> m_properties;
};

} // namespace Prax
