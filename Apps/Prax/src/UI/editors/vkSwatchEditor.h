#pragma once

#include "UI/common/vkIActionTarget.h"
#include "UI/common/vkUIFwd.h"

#include "Model/objects/vkModelFwd.h"

#include <property/vkIPropertyEditorDelegate.h>

#include <QColor>
#include <QModelIndex>
#include <QVector>
#include <QWidget>

#include <memory>

namespace Vostrek {
namespace PropertyUI {
class Property;
class PropertyEditorPanel;
} // namespace PropertyUI
} // namespace Vostrek

namespace Prax {

class FilteredList;
class ToolButton;

// The project's swatches as icons, with add, remove and duplicate: the
// material editor shows it in its swatch popup and puts the chosen swatch on
// its materials. Every change goes through the controller as one undo step.
// Owned by whatever holds it; GUI thread only.
class SwatchEditor : public QWidget,
                     public Vostrek::UI::IActionTarget,
                     public Vostrek::PropertyUI::IPropertyEditorDelegate
{
    Q_OBJECT

public:
    explicit SwatchEditor(ProjectController *controller, QWidget *parent = nullptr);
    ~SwatchEditor() override;

    QSize sizeHint() const override;

    void setSwatches(const QVector<SwatchSP> &swatches);
    // The swatch of the one selected row; null unless exactly one is.
    SwatchSP selectedSwatch() const;
    // Selects and shows the row of that very swatch; clears the selection
    // when there is none (also for null).
    void selectSwatch(const SwatchSP &swatch);
    // The colour a new swatch gets.
    void setColor(const QColor &color);
    QColor newSwatchColor() const { return m_newSwatchColor; }

    FilteredList *list() const { return m_list; }
    ToolButton *addButton() const { return m_addButton; }
    ToolButton *removeButton() const { return m_removeButton; }
    ToolButton *duplicateButton() const { return m_duplicateButton; }

    void setValue(Vostrek::PropertyUI::Property *property, const QVariant &value, ChangeFlags flags) override;
    QVariant value(Vostrek::PropertyUI::Property *property) override;

    // Binds the edit menu's delete and duplicate to this editor while it is
    // active.
    void setActive(bool active) override;
    bool isActionEnabled(const QAction *action) const override;

public Q_SLOTS:
    void addSwatch();
    void removeSwatch();
    void duplicateSwatch();

Q_SIGNALS:
    void selectionChanged();
    void doubleClicked(const QModelIndex &index);

private Q_SLOTS:
    void enableControls();

private:
    // The row of the project's last swatch in the shown (filtered) list.
    void selectLastRow();

    ProjectController *m_controller;
    // The edit menu's entries are bound to this editor.
    bool m_holdsEditActions = false;
    QVector<SwatchSP> m_swatches;
    FilteredList *m_list = nullptr;
    ToolButton *m_addButton = nullptr;
    ToolButton *m_removeButton = nullptr;
    ToolButton *m_duplicateButton = nullptr;
    QColor m_newSwatchColor = Qt::darkGray;
    // The panel refers to the property for its whole life: declared before
    // it. Built for the selected swatch's colour but placed nowhere: the
    // material editor edits a swatch's colour through its materials.
    std::unique_ptr<Vostrek::PropertyUI::Property> m_colorProperty;
    std::unique_ptr<Vostrek::PropertyUI::PropertyEditorPanel> m_panel;
};

} // namespace Prax
