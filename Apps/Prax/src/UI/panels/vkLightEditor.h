#pragma once

#include "UI/common/vkUIFwd.h"

#include "Model/objects/vkModelFwd.h"

#include <property/vkIPropertyEditorDelegate.h>

#include <QScrollArea>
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

// The light panel's lower half: intensity and colour of the light states
// selected in the panel. Shows one state's values and writes every change
// to all of them through the controller: a drag merges into one undo step
// a second, a value typed into a field into one step.
// Owned by the light panel; GUI thread only.
class LightEditor : public QScrollArea, public Vostrek::PropertyUI::IPropertyEditorDelegate
{
    Q_OBJECT

public:
    LightEditor(ProjectController *controller, QWidget *parent);
    ~LightEditor() override;

    // The states the next change goes to; the first whose light is not
    // effectively locked is the one shown (the first one when all are).
    void setLightStates(const QVector<LightStateSP> &states);

    const QVector<LightStateSP> &lightStates() const { return m_states; }
    LightStateSP shownState() const { return m_shownState; }
    Vostrek::PropertyUI::PropertyEditorPanel *panel() const { return m_panel; }

    QSize sizeHint() const override;

    void setValue(Vostrek::PropertyUI::Property *property, const QVariant &value, ChangeFlags flags) override;
    QVariant value(Vostrek::PropertyUI::Property *property) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void propertyChanged(Prax::ObjectSP object, const QString &name);

private:
    void setTyping(bool typing);

    ProjectController *m_controller = nullptr;
    QVector<LightStateSP> m_states;
    LightStateSP m_shownState;
    // The panel refers to these for its whole life: declared before it.
    std::vector<std::unique_ptr<Vostrek::PropertyUI::Property>> m_properties;
    Vostrek::PropertyUI::PropertyEditorPanel *m_panel = nullptr;
    // A field has taken keys and its edit has not ended yet.
    bool m_typing = false;
};

} // namespace Prax
