#pragma once

#include "UI/common/vkIActionTarget.h"
#include "UI/shell/vkPropertySettingsPage.h"

#include <property/vkIPropertyEditorDelegate.h>

#include <QString>
#include <QVector>

namespace Vostrek {
namespace PropertyUI {
class Property;
} // namespace PropertyUI
} // namespace Vostrek

namespace Prax {

// The preferences' General page: the default render folder, auto-save and
// colour input in sRGB. Its values live in its fields between loading and
// OK; the property panel shows them through the delegate interface. Saving
// tells the application the colour settings changed, every time.
class GeneralSettingsPage : public PropertySettingsPage,
                            public Vostrek::UI::IActionTarget,
                            public Vostrek::PropertyUI::IPropertyEditorDelegate
{
    Q_OBJECT

public:
    GeneralSettingsPage(QSettings *defaults, QWidget *parent = nullptr);

    void load(QSettings &settings) override;
    void save(QSettings &settings) override;
    void setValue(Vostrek::PropertyUI::Property *property, const QVariant &value, ChangeFlags flags) override;
    QVariant value(Vostrek::PropertyUI::Property *property) override;
    void setActive(bool active) override;
    void refreshEditors();

    Vostrek::PropertyUI::Property *intervalProperty() const { return m_intervalProperty; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QString m_renderFolder;
    bool m_autoSaveEnabled = true;
    quint32 m_autoSaveInterval = 60;
    Vostrek::PropertyUI::Property *m_intervalProperty = nullptr;
    bool m_displaySRGB = true;
    bool m_inputSRGB = false;
};

} // namespace Prax
