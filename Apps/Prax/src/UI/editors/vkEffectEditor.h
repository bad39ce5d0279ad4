#pragma once

#include "UI/common/vkUIFwd.h"

#include "Model/objects/vkModelFwd.h"

#include <property/vkIPropertyEditorDelegate.h>
#include <property/vkPropertyValueTypes.h>

#include <QPointF>
#include <QSize>
#include <QVector>
#include <QWidget>

namespace Vostrek {
namespace PropertyUI {
class Property;
class PropertyEditorPanel;
} // namespace PropertyUI
} // namespace Vostrek

namespace Prax {

class EffectEditorTitleBar;
class FilterEditor;

// The parameters of one effect of a filter under a title bar that folds
// them and selects the effect. Reads values from the effect and turns
// every edit into an undo step of the controller. Made by its filter
// editor, whose column owns it; holds the effect for its lifetime. GUI
// thread only.
class EffectEditor : public QWidget, public Vostrek::PropertyUI::IPropertyEditorDelegate
{
    Q_OBJECT

public:
    EffectEditor(ProjectController *controller, EffectSP effect, FilterEditor *owner);
    ~EffectEditor() override;

    EffectSP effect() const { return m_effect; }
    EffectEditorTitleBar *titleBar() const { return m_titleBar; }
    Vostrek::PropertyUI::PropertyEditorPanel *panel() const { return m_panel; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

    void setValue(Vostrek::PropertyUI::Property *property, const QVariant &value, ChangeFlags flags) override;
    QVariant value(Vostrek::PropertyUI::Property *property) override;

    // The scale that makes an image of imageSize fill a project of
    // projectSize ("fit"), its width ("fit_x") or its height ("fit_y"). A
    // size with a side that is not positive counts as a square.
    static QPointF fitScale(const QString &fit, const QSize &projectSize, const QSize &imageSize);

public Q_SLOTS:
    void setExpanded(bool expanded);
    // Fills empty texture lists, greys the rows out while the effect is
    // disabled and shows the current values.
    void updateUI();
    // Gives every texture list the project's textures afresh.
    void updateTextures();
    void propertyChanged(Prax::ObjectSP object, QString name);

private:
    // The image effect's fit actions set its transform instead; false for
    // every other change.
    bool applyFit(Vostrek::PropertyUI::Property *property, const QVariant &value, ChangeFlags flags);
    // The project's textures that have a file name, a picture and an icon.
    QVector<Vostrek::PropertyUI::TextureChoice> textureChoices() const;

    FilterEditor *m_owner;
    ProjectController *m_controller;
    EffectSP m_effect;
    EffectEditorTitleBar *m_titleBar = nullptr;
    Vostrek::PropertyUI::PropertyEditorPanel *m_panel = nullptr;
    bool m_selected = false;
};

} // namespace Prax
