#pragma once

#include "UI/common/vkIActionTarget.h"
#include "UI/common/vkUIFwd.h"
#include "UI/widgets/vkViewerPanelClient.h"

#include "Model/objects/vkModelFwd.h"

#include <property/vkIPropertyEditorDelegate.h>

#include <QColor>
#include <QModelIndex>
#include <QModelIndexList>
#include <QPointer>
#include <QSet>
#include <QSize>
#include <QString>
#include <QVector>

#include <memory>
#include <vector>

class QListWidget;
class QListWidgetItem;
class QSplitter;
class QStackedWidget;

namespace Vostrek {
namespace PropertyUI {
class Property;
class PropertyEditorPanel;
} // namespace PropertyUI
} // namespace Vostrek

namespace Prax {

class FilteredTree;
class IPopupHost;
class SwatchEditor;
class TextureEditor;
class ToolButton;

// The materials panel of a project window: the materials tree with its
// commands above, and below the colour, texture and decal of the first
// selected material, each with its property page and a popup over the
// viewer to pick a swatch, a texture or a decal from. Every change is an
// undo step of the controller. Hosted by a viewer panel, which owns it; the
// popups' contents belong to their popups once shown, to the editor until
// then. GUI thread only.
class MaterialEditor : public ViewerPanelClient,
                       public Vostrek::UI::IActionTarget,
                       public Vostrek::PropertyUI::IPropertyEditorDelegate
{
    Q_OBJECT

public:
    // The rows of the bits list and the pages they show.
    enum Bit { ColorBit = 0, TextureBit = 1, DecalBit = 2 };

    MaterialEditor(ProjectController *controller, QWidget *parent = nullptr);
    ~MaterialEditor() override;

    QSize sizeHint() const override;

    // Where the popups open (not owned): the window gives the viewer's,
    // pointing into the panel that hosts the editor. Without one no popup
    // shows.
    void setPopupHost(IPopupHost *host);
    // Left end of the bits list's current row, half-way down it.
    QPoint popupAnchor() const override;

    // The selected rows' materials in tree order, a group giving every
    // material below it; the first of them, or null.
    QVector<MaterialSP> selectedMaterials() const;
    MaterialSP currentMaterial() const;

    // The page values come from the current material and go to every
    // selected material.
    QVariant value(Vostrek::PropertyUI::Property *property) override;
    void setValue(Vostrek::PropertyUI::Property *property, const QVariant &value, ChangeFlags flags) override;

    // Binds the edit menu's delete and duplicate to the editor while it is
    // active and none of its swatch and texture editors has the focus.
    void setActive(bool active) override;
    bool isActionEnabled(const QAction *action) const override;

    FilteredTree *materialsTree() const { return m_materialsTree; }
    ToolButton *addButton() const { return m_addButton; }
    ToolButton *removeButton() const { return m_removeButton; }
    ToolButton *duplicateButton() const { return m_duplicateButton; }
    ToolButton *addGroupButton() const { return m_addGroupButton; }
    QListWidget *bitsList() const { return m_bitsList; }
    QListWidgetItem *bitItem(Bit bit) const;
    QStackedWidget *pages() const { return m_pages; }
    Vostrek::PropertyUI::PropertyEditorPanel *pagePanel(Bit bit) const;
    SwatchEditor *swatchEditor() const;
    TextureEditor *textureEditor() const;
    TextureEditor *decalEditor() const;
    // The swatch editor for the colour, a texture editor for the others.
    QWidget *popupContent(Bit bit) const;
    bool isPopupOpen(Bit bit) const;
    void closePopup(Bit bit);
    QSplitter *splitter() const { return m_splitter; }

    // The sRGB encoding of a linear colour, alpha 1.
    static QColor encodeSRGB(const QColor &linear);

public Q_SLOTS:
    void addMaterial();
    void addGroup();
    void duplicateMaterial();
    void removeMaterial();
    // Selects the material's row; null, or a material the tree lacks,
    // clears the selection.
    void setSelectedMaterial(Prax::MaterialSP material);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private Q_SLOTS:
    void showColors();
    void showTextures();
    void showDecals();
    void showColorPopup();
    void showTexturePopup();
    void showDecalPopup();
    void enableControls();
    void materialSelectionChanged();
    void setSwatch(const QModelIndex &index);
    void setTexture(const QModelIndex &index);
    void setDecal(const QModelIndex &index);
    void setSwatch();
    void setTexture();
    void setDecal();
    void thumbnailChanged(Prax::MaterialSP material);
    void thumbnailChanged(Prax::SwatchSP swatch);
    void updateThumbnails();
    void splitterMoved();
    void bitsSelectionChanged();
    void onStackCurrentChanged(int index);
    void showPopup(const QModelIndex &index);
    void propertyChanged(Prax::ObjectSP object, const QString &name);
    void moveMaterials(const QModelIndex &parent, int row, const QModelIndexList &indexes);

private:
    using PropertyList = std::vector<std::unique_ptr<Vostrek::PropertyUI::Property>>;

    void buildColorPage();
    void buildLayerPage(const QString &layer, PropertyList &properties,
                        Vostrek::PropertyUI::PropertyEditorPanel *&panel);
    QWidget *addPage(PropertyList &properties, Vostrek::PropertyUI::PropertyEditorPanel *&panel);
    void adjustGridIconSize();
    // The texture or decal pick shared by both layers.
    void applyLayer(TextureEditor *editor, const QString &key, const QString &label, bool byDoubleClick,
                    const QModelIndex &index);
    void applyColor(const SwatchSP &swatch);

    ProjectController *m_controller;
    QSplitter *m_splitter = nullptr;
    FilteredTree *m_materialsTree = nullptr;
    ToolButton *m_addButton = nullptr;
    ToolButton *m_removeButton = nullptr;
    ToolButton *m_addGroupButton = nullptr;
    ToolButton *m_duplicateButton = nullptr;
    QStackedWidget *m_pages = nullptr;
    QListWidget *m_bitsList = nullptr;
    QListWidgetItem *m_colorItem = nullptr;
    QListWidgetItem *m_textureItem = nullptr;
    QListWidgetItem *m_decalItem = nullptr;
    IPopupHost *m_popupHost = nullptr;
    // The edit menu's entries are bound to this editor.
    bool m_holdsEditActions = false;
    // The panels refer to their properties for their whole life: the lists
    // are declared before the panels.
    PropertyList m_colorProperties;
    PropertyList m_textureProperties;
    PropertyList m_decalProperties;
    Vostrek::PropertyUI::PropertyEditorPanel *m_colorPanel = nullptr;
    Vostrek::PropertyUI::PropertyEditorPanel *m_texturePanel = nullptr;
    Vostrek::PropertyUI::PropertyEditorPanel *m_decalPanel = nullptr;
    QPointer<SwatchEditor> m_swatchEditor;
    QPointer<TextureEditor> m_textureEditor;
    QPointer<TextureEditor> m_decalEditor;
    QSize m_gridIconSize = QSize(-1, -1);
    // Pages whose values changed while another page was shown.
    QSet<int> m_stalePages;
};

} // namespace Prax
