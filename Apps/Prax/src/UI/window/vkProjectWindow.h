#pragma once

#include "UI/common/vkIActionTarget.h"
#include "UI/controller/vkProjectController.h"
#include "UI/common/vkUIFwd.h"

#include "Model/objects/vkModelFwd.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVector>

#include <functional>
#include <memory>

class QAction;
class QCloseEvent;
class QEvent;
class QKeyEvent;
class QMenu;
class QRect;
class QResizeEvent;

namespace Prax {

class FilterPanel;
class IProgressListener;
class MaterialEditor;
class ViewerPopupHost;

// The main window of one open project: the viewer with the side panels
// floating over it. Owns its project controller from initialise on and
// deletes it with itself; deletes itself when closed. GUI thread only.
class ProjectWindow : public QMainWindow, public Vostrek::UI::IActionTarget
{
    Q_OBJECT

public:
    // The side panels, in the order the panel switches number them.
    enum PanelRow { LooksRow = 0, LightsRow = 1, PartsRow = 2, MaterialsRow = 3, EffectsRow = 4, PanelRowCount = 5 };

    ProjectWindow();
    ~ProjectWindow() override;

    // Builds the window on controller, which it owns from here on, also
    // when this returns false. False only when listener (may be null)
    // reports the loading cancelled.
    bool initialise(ProjectController *controller, IProgressListener *listener);

    ProjectController *controller() const { return m_controller; }
    // A close asked meanwhile waits for the save's end; a quit also waits
    // for the boxes a Save command shows after its save, and for the Save As
    // they may lead to.
    bool isSaving() const { return m_saving || m_inSaveCommand; }
    ProjectViewer *viewer() const { return m_viewer; }
    ViewerPanel *panel(PanelRow row) const { return m_panelRows[row].panel; }
    PartPanel *partPanel() const;
    LightPanel *lightPanel() const;
    LookPanel *lookPanel() const;
    FilterPanel *filterPanel() const;
    MaterialEditor *materialEditor() const;

    // The rectangle a saved frame geometry is moved and shrunk to so that
    // it lies on the available area of the screen.
    static QRect clampGeometry(const QRect &saved, const QRect &available);

    // Binds the window's commands to it and shows its state in their check
    // marks, or unbinds them all.
    void setActive(bool active) override;
    // The look, part and light commands follow their panel's selection.
    bool isActionEnabled(const QAction *action) const override;

    // This window's own undo and redo commands, following the undo group's
    // active stack.
    QAction *undoAction() const { return m_undoAction; }
    QAction *redoAction() const { return m_redoAction; }
    // The button row hides itself after the timer: full screen, no panel.
    bool isGuiAutoHide() const { return m_guiAutoHide; }
    const QTimer &hideGuiTimer() const { return m_hideGuiTimer; }
    ViewerButtonGroup *buttonGroup() const { return m_buttonGroup; }

    // The steps that move the window to the file Save As chose, each on the
    // file it works on: the staged copy is opened, saved into and renamed
    // to the chosen name, which is then opened.
    enum class SaveAsStep { OpenCopy, SaveIntoCopy, Rename, Reopen };
    // Runs before each of those steps with that file; a test breaks the
    // file there, as another program or the system may. Unset in use.
    std::function<void(SaveAsStep step, const QString &path)> beforeSaveAsStep;

    // The floating swatch grid; made by initialise.
    MaterialPicker *materialPicker() const { return m_materialPicker; }
    // The working look's states of the selected part and part-group rows.
    QVector<PartStateSP> selectedPartStates() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    // A window shown while no window holds the commands takes them.
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Escape hides the material picker.
    void keyPressEvent(QKeyEvent *event) override;

private slots:
    void projectChanged();
    void projectChanged(bool clean);

    // Commands: files, panels, outputs, window.
    void save();
    void saveAs();
    void saveCopyAs();
    // Every look of the project into a Lumidor looks file.
    void exportToTavrine();
    // Looks files for the 3D side: every look, or the selected ones with
    // the original look last.
    void exportTo3D();
    void exportSelectedTo3D();
    // Every texture's image into a chosen folder.
    void exportProjectTextures();
    // The looks of chosen "*.lkx" files, each file one undo step.
    void importFromLumidor();
    // Images chosen in a dialog, as textures of the project; the controller
    // reports how it went, a cancelled dialog included.
    void importTexture();
    // Removes what nothing uses, after the user agrees, as one undo step.
    void purgeUnusedTextures();
    void purgeUnusedMaterials();
    // The render dialog's single-image and batch forms, made once.
    void render();
    void batchRender();
    void editModeChanged(Prax::Mode mode);
    void showLooksEditor(bool show);
    void showLightsEditor(bool show);
    void showPartsEditor(bool show);
    void showMaterialsEditor(bool show);
    void showEffectsEditor(bool show);
    void showOverlays();
    void showAlpha();
    void showDiffuse();
    void showSurfaceID();
    void setEditMode();
    void toggleFullScreen();
    void escapeKeyPressed();
    void helpUserGuide();
    void helpDemoContent();
    void helpWebsite();
    void saveGeometry();
    void hideGui();
    void partSelectionChanged();
    void partLockChanged();
    void propertyChanged(Prax::ObjectSP object, QString name);
    void lookChanged(Prax::LookSP look);
    void filterSelectionChanged();
    // The handles of the selected, enabled effects' parameters on the
    // viewer, in the effects' order.
    void updateEffectHandles();
    void selectPart(const Prax::PartSP &part, bool add);
    void selectAllParts();
    void selectAllLooks();
    void selectAllLights();
    void selectNone();
    void applyMaterial(Prax::MaterialSP material);
    void editMaterial(Prax::MaterialSP material);
    void addMaterial();
    void addValidMaterial(const QVector<Prax::MaterialSP> &materials);
    void removeValidMaterial(Prax::MaterialSP material);
    void applySelectedMaterialsToSelectedParts();

    // Navigation and the look, part and light commands of the keyboard.
    // The frame steps stop at the view's ends; the view steps do nothing.
    void prevView();
    void nextView();
    void prevFrame();
    void nextFrame();
    void prevPart();
    void nextPart();
    void selectPreviousMaterial();
    void selectNextMaterial();
    void prevLight();
    void nextLight();
    void prevLook();
    void nextLook();
    void mutePart();
    void soloPart();
    void lockPart();
    void muteLight();
    void soloLight();
    void lockLight();
    void duplicateLook();
    void updateLook();
    void applyLook();
    void addLook();
    void removeLook();
    // Gives the selected parts (every part when none is) a material drawn
    // at random from their valid materials, else from all; one undo step.
    void randomLook();
    // Adds the parts sharing a material with a selected part to the
    // selection; the selected parts stay selected.
    void selectSameMaterial();

private:
    struct PanelRowEntry
    {
        QAction *showAction = nullptr;
        ViewerPanel *panel = nullptr;
        bool savedChecked = false;
    };

    void restoreGeometry();
    void updateObjectIDs();
    // Steps the current frame by delta when that stays within the view.
    void stepFrame(int delta);
    // Adds the part's row to the part panel's selection.
    void selectPartInPanel(const PartSP &part);
    // Shows the picker with the materials every selected part accepts and
    // gives a single selected part to the viewer's renderer.
    void updateMaterialPicker();
    // The material editor's selection, and selecting in it.
    QVector<MaterialSP> selectedEditorMaterials() const;
    void selectEditorMaterial(const MaterialSP &material);

    // Commands: files, panels, outputs, window.
    void createActions();
    // Whether the shared window actions are bound to this window, so that
    // their check marks are this window's to set.
    bool holdsActions() const;
    // The editing mode's actions, enabled by isActionEnabled's rule.
    void enableEditingActions();
    // False, after telling the user, when the project file is gone.
    bool checkProjectFile();
    bool checkProjectArchive();
    void saveToNewFile(bool switchToNewFile);
    // A save dialog starting in the export folder (at first the project
    // file's) with the default name; the chosen path, empty when cancelled.
    QString chooseExportFile(const QString &caption, const QString &defaultName, const QStringList &filters);
    // A look export to a looks file of the 3D kind, with its boxes.
    void exportLooksTo3D(const QString &caption, const QVector<LookSP> &looks);
    // False, after telling the user, when the project may not be changed.
    bool refuseReadOnly();
    // The purge's question listing names; false when there is nothing to
    // purge (said in a box) or the user does not agree.
    bool confirmPurge(const QStringList &names, const QString &nothingLeft, const QString &intro);
    void runRenderDialog(QPointer<RenderDialog> &dialog, bool singleRender);
    void showPanel(int row, bool show);
    void setGuiAutoHide(bool on);
    void applyGuiAutoHide();
    void showOutput(const char *identifier, int output);
    void createButtonGroup();
    void updateButtonGroupPosition();

    QString m_exportFolder;
    QPointer<RenderDialog> m_renderDialog;
    QPointer<RenderDialog> m_batchRenderDialog;
    ProjectController *m_controller = nullptr;
    ProjectViewer *m_viewer = nullptr;
    QPointer<PartPanel> m_partPanel;
    QPointer<LightPanel> m_lightPanel;
    QPointer<LookPanel> m_lookPanel;
    QPointer<FilterPanel> m_filterPanel;
    QPointer<MaterialEditor> m_materialEditor;
    // Where the material editor's popups open; the viewer's scene owns
    // those it showed.
    std::unique_ptr<ViewerPopupHost> m_materialPopups;
    PanelRowEntry m_panelRows[PanelRowCount];
    QTimer m_hideGuiTimer;
    bool m_noPanelShown = true;
    bool m_guiAutoHide = false;
    int m_savedMenuHeight = 0;

    // Commands: the menus and the registered actions the window switches.
    QMenu *m_fileMenu = nullptr;
    QMenu *m_editMenu = nullptr;
    QMenu *m_viewMenu = nullptr;
    QMenu *m_looksMenu = nullptr;
    QMenu *m_partsMenu = nullptr;
    QMenu *m_lightsMenu = nullptr;
    QMenu *m_helpMenu = nullptr;
    QAction *m_undoAction = nullptr;
    QAction *m_redoAction = nullptr;
    QAction *m_editModeAction = nullptr;
    QAction *m_showMaterialsAction = nullptr;
    QAction *m_showPartsAction = nullptr;
    QAction *m_showLightsAction = nullptr;
    QAction *m_showLooksAction = nullptr;
    QAction *m_showEffectsAction = nullptr;
    QAction *m_importImageAction = nullptr;
    QAction *m_applyMaterialsAction = nullptr;
    QAction *m_exportTexturesAction = nullptr;
    QAction *m_lockPartAction = nullptr;
    QAction *m_lockLightAction = nullptr;
    ButtonItem *m_looksButton = nullptr;
    ButtonItem *m_partsButton = nullptr;
    ButtonItem *m_lightsButton = nullptr;
    ViewerButtonGroup *m_buttonGroup = nullptr;
    MaterialPicker *m_materialPicker = nullptr;

    // A save or copy of this window runs; the process's save gate holds
    // the user's input and this window's close until it has ended.
    bool m_saving = false;
    // The Save command runs, its boxes and the Save As they offer included.
    bool m_inSaveCommand = false;
    // Marks a save from here to the end of the caller's scope.
    std::shared_ptr<void> beginSaving();
    // While a save or copy runs anywhere in the process, this window's own
    // included, keeps command for when the last one has ended (once,
    // however often it is given) and answers true: its dialog would open in
    // the middle of that save's steps, which could not go on (nor be
    // cancelled) until the dialog closed. False when no save runs, for the
    // caller to go on.
    bool deferDuringSave(void (ProjectWindow::*command)());
};

} // namespace Prax
