#pragma once

#include "UI/common/vkIActionTarget.h"
#include "UI/common/vkUIFwd.h"

#include "Model/objects/vkModelFwd.h"

#include <property/vkIPropertyEditorDelegate.h>

#include <QList>
#include <QModelIndex>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <vector>

class QAbstractItemModel;

namespace Vostrek {
namespace PropertyUI {
class Property;
class PropertyEditorPanel;
} // namespace PropertyUI
} // namespace Vostrek

namespace Prax {

class FilteredList;
class ToolButton;

// The project's textures as icons, each referenced one with the dot of its
// file's state: import (by dialog or dropped files), removal, duplication
// and the switch that makes a texture follow its file. The material editor
// shows one for its texture layer and one for its decal layer. List changes
// are undo steps through the controller; the reference switch is not.
// Owned by whatever holds it; GUI thread only.
class TextureEditor : public QWidget,
                      public Vostrek::UI::IActionTarget,
                      public Vostrek::PropertyUI::IPropertyEditorDelegate
{
    Q_OBJECT

public:
    TextureEditor(ProjectController *controller, QAbstractItemModel *textures, QWidget *parent = nullptr);
    ~TextureEditor() override;

    QSize sizeHint() const override;

    void setIconSize(int mode, const QSize &size);
    void setGridSize(int mode, const QSize &size);

    // The first selected row's texture; null with nothing selected.
    TextureSP selectedTexture() const;
    QList<TextureSP> selectedTextures() const;
    // Selects the row of that very texture, of "None" for null; clears the
    // selection when no row holds it. The list is not scrolled.
    void selectTexture(const TextureSP &texture);

    FilteredList *list() const { return m_list; }
    ToolButton *addButton() const { return m_addButton; }
    ToolButton *removeButton() const { return m_removeButton; }
    ToolButton *duplicateButton() const { return m_duplicateButton.get(); }
    Vostrek::PropertyUI::PropertyEditorPanel *panel() const { return m_panel; }

    void setValue(Vostrek::PropertyUI::Property *property, const QVariant &value, ChangeFlags flags) override;
    QVariant value(Vostrek::PropertyUI::Property *property) override;

    void setActive(bool active) override;
    bool isActionEnabled(const QAction *action) const override;

public Q_SLOTS:
    // Imports the files through the controller (which reports the outcome)
    // and selects the last texture when any was imported.
    void importTextures(const QStringList &urls);
    // Asks for files, then imports them.
    void addTexture();
    // Every selected texture but "None", asking before each one that a
    // material uses.
    void removeTextures();
    void duplicateTexture();

Q_SIGNALS:
    void selectionChanged();
    void doubleClicked(const QModelIndex &index);
    // True after files were imported.
    void textureLoaded(bool previousPos = false);

private Q_SLOTS:
    void enableControls();

private:
    void selectLastRow();
    // Remove and duplicate: a texture other than "None" selected.
    bool canRemove() const;

    ProjectController *m_controller;
    // The edit menu's entries are bound to this editor.
    bool m_holdsEditActions = false;
    FilteredList *m_list = nullptr;
    ToolButton *m_addButton = nullptr;
    ToolButton *m_removeButton = nullptr;
    // Built and bound like the others but placed nowhere: duplication is
    // reached through the edit menu while the editor is active.
    std::unique_ptr<ToolButton> m_duplicateButton;
    QWidget *m_settings = nullptr;
    // The panel refers to these for its whole life: declared before it.
    std::vector<std::unique_ptr<Vostrek::PropertyUI::Property>> m_properties;
    Vostrek::PropertyUI::PropertyEditorPanel *m_panel = nullptr;
};

} // namespace Prax
