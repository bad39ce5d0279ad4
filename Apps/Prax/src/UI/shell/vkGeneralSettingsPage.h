#pragma once

#include "UI/common/vkIActionTarget.h"
#include "UI/shell/vkSettingsPage.h"

#include <property/vkIPropertyEditorDelegate.h>

#include <QString>
#include <QVector>

#include <memory>
#include <vector>

namespace Vostrek {
namespace PropertyUI {
class Property;
class PropertyEditorPanel;
} // namespace PropertyUI
} // namespace Vostrek

namespace Prax {

// The preferences' General page: the default render folder, auto-save and
// colour input in sRGB. Its values live in its fields between loading and
// OK; the property panel shows them through the delegate interface. Saving
// tells the application the colour settings changed, every time.
class GeneralSettingsPage : public Vostrek::UI::SettingsPage,
                            public Vostrek::UI::IActionTarget,
                            public Vostrek::PropertyUI::IPropertyEditorDelegate
{
    Q_OBJECT

public:
    GeneralSettingsPage(QSettings *defaults, QWidget *parent = nullptr);
    ~GeneralSettingsPage() override;

    void revert() override;
    void load(QSettings &settings) override;
    void save(QSettings &settings) override;
    void setValue(Vostrek::PropertyUI::Property *property, const QVariant &value, ChangeFlags flags) override;
    QVariant value(Vostrek::PropertyUI::Property *property) override;
    void setActive(bool active) override;
    void refreshEditors();

    Vostrek::PropertyUI::PropertyEditorPanel *panel() const { return m_panel; }
    Vostrek::PropertyUI::Property *intervalProperty() const { return m_intervalProperty; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    Vostrek::PropertyUI::Property *addProperty(const QString &name, const QString &label, const QString &type);

    QString m_renderFolder;
    bool m_autoSaveEnabled = true;
    quint32 m_autoSaveInterval = 60;
    Vostrek::PropertyUI::Property *m_intervalProperty = nullptr;
    bool m_displaySRGB = true;
    bool m_inputSRGB = false;
    Vostrek::PropertyUI::PropertyEditorPanel *m_panel = nullptr;
    // Released with the page; the panel, a child, goes first.
    std::vector<std::unique_ptr<Vostrek::PropertyUI::Property>> m_properties;
};

} // namespace Prax
