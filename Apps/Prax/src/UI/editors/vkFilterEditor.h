#pragma once

#include "UI/common/vkUIFwd.h"

#include "Model/objects/vkModelFwd.h"

#include <QList>
#include <QVector>
#include <QWidget>

class QListWidget;
class QListWidgetItem;
class QScrollArea;

namespace Vostrek {
namespace PropertyUI {
class PropertyEditorPanel;
}
namespace UI {
class BubbleWidget;
}
} // namespace Vostrek

namespace Prax {

class EffectEditor;
class EffectEditorTitleBar;
class ToolButton;
template <class TitleBar, class Panel>
class CollapsingLayout;

// The effect chain of one filter: a column of effect editors in the
// filter's order and buttons that add, remove and move effects, each an
// undo step of the controller. Effects are selected by their title bars;
// the selection is what the viewer shows handles for. Owned by the filter
// panel; owns its effect editors and the effect chooser. GUI thread only.
class FilterEditor : public QWidget
{
    Q_OBJECT

public:
    FilterEditor(ProjectController *controller, QWidget *parent);
    ~FilterEditor() override;

    // Shows filter (null: none). The filter already shown keeps its
    // editors; the buttons refresh in either case.
    void setFilter(FilterSP filter);
    FilterSP filter() const { return m_filter; }
    // The effects of the selected editors, in the column's order.
    QVector<EffectSP> selectedEffects() const;
    const QList<EffectEditor *> &effectEditors() const { return m_effectEditors; }
    ToolButton *addButton() const { return m_addButton; }
    ToolButton *removeButton() const { return m_removeButton; }
    ToolButton *upButton() const { return m_upButton; }
    ToolButton *downButton() const { return m_downButton; }
    // The registry's effects, made at the first press of add.
    QListWidget *effectChooser() const { return m_effectList; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void effectSelectionChanged();
    // An effect's handles may have changed (it was switched on or off).
    void effectUpdateHandles();

public Q_SLOTS:
    // Image files dropped on an effect's texture field, as project
    // textures; the controller reports the result.
    void importTextures(QStringList files);
    // exclusive: every other effect is deselected.
    void selectEffect(Prax::EffectSP effect, bool select, bool exclusive);

private Q_SLOTS:
    void showEffects();
    void addEffect(QListWidgetItem *item);
    void removeEffect();
    void enableControls();
    void filterChanged(Prax::FilterSP filter);
    void moveEffectUp();
    void moveEffectDown();

private:
    using Layout = CollapsingLayout<EffectEditorTitleBar, Vostrek::PropertyUI::PropertyEditorPanel>;

    // keepEditors: editors of effects still in the filter stay with their
    // selection, folding and panel.
    void rebuildEffectEditors(bool keepEditors);
    EffectEditor *createEffectEditor(const EffectSP &effect);

    ProjectController *m_controller;
    FilterSP m_filter;
    QScrollArea *m_scrollArea = nullptr;
    QWidget *m_content = nullptr;
    Layout *m_layout = nullptr;
    QList<EffectEditor *> m_effectEditors;
    ToolButton *m_addButton = nullptr;
    ToolButton *m_removeButton = nullptr;
    ToolButton *m_upButton = nullptr;
    ToolButton *m_downButton = nullptr;
    Vostrek::UI::BubbleWidget *m_chooser = nullptr;
    QListWidget *m_effectList = nullptr;
};

} // namespace Prax
