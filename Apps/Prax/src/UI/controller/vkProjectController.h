#pragma once

#include "UI/controller/vkTextureReferenceManager.h"
#include "UI/controller/vkThumbnailRenderer.h"
#include "UI/common/vkUIFwd.h"

#include "Model/archive/vkProjectFile.h"
#include "Model/objects/vkModelFwd.h"

#include <QImage>
#include <QList>
#include <QModelIndexList>
#include <QObject>
#include <QPair>
#include <QScopedPointer>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <memory>

class QStandardItemModel;
class QTimer;
class QTimerEvent;
class QUndoCommand;
class QUndoStack;
class QUrl;

namespace Prax {

class IProgressListener;
class ProjectRenderer;

// What the project window lets the user do with a project.
enum Mode {
    kNoMode = 0,
    kEditingMode = 2,
    // The project is locked.
    kPresentationMode = 3,
};

// The command layer over one open project: every edit becomes an undo
// command on the project's undo stack, and the render step brings the
// working look's derived values, the thumbnails and the viewer up to date.
// One per project window, which owns it; it owns its undo stack, item
// models, thumbnail renderer and timers. Fields are public, like the
// model's, for the window, panels, editors and commands. GUI thread only.
class ProjectController : public QObject
{
    Q_OBJECT

public:
    ProjectController();
    // Clears the undo stack first: its commands reach the models and the
    // renderer.
    ~ProjectController() override;

    ProjectController(const ProjectController &) = delete;
    ProjectController &operator=(const ProjectController &) = delete;

    // Width of look, part, light and filter thumbnails; the height keeps the
    // project's aspect.
    static constexpr int kThumbnailWidth = 360;

    // The progress steps setProject takes for project; the shell sizes its
    // progress display with it before any controller exists.
    static int countInitialisationSteps(const QSharedPointer<Project> &project);
    // Makes this controller the one of project: loads the frame's pass
    // images and the user textures, builds the item models, enters
    // presentation mode, stamps the creator and starts the texture watcher
    // and the timers. It renders no thumbnail: every light, part, collapsed
    // group, look and filter thumbnail is queued, and the queue waits for
    // startThumbnails, so that the viewer's first image comes first. False
    // when the listener (may be null)
    // was cancelled, the controller then holds what it got to and the
    // caller deletes it; false with a reason in error when the project
    // cannot be shown (no project, an image size that is not positive), the
    // controller then unchanged. Images that fail to load go to
    // loadingErrors when it is given, for the caller to show with
    // showLoadingErrors once its progress display is gone; else they are
    // shown at once.
    bool setProject(const QSharedPointer<Project> &project, IProgressListener *listener, QString *error = nullptr,
                    QStringList *loadingErrors = nullptr);

    // Lets the thumbnail queue that setProject filled run, one thumbnail a
    // step, from the usual quiet period on. The window calls it once its
    // viewer has shown the first frame; without a window it is called at
    // once. Nothing when already running.
    void startThumbnails();
    // Renders every queued thumbnail now, for whatever needs them all at
    // once; the panels hear of each one as from the queue.
    void renderPendingThumbnails();
    bool hasPendingThumbnails() const;

    // Writes both documents, the unsaved textures and the working look's
    // thumbnail into the project file as one batch, keeps the thumbnail for
    // the recent-files list and marks the project saved, unless an edit was
    // made while it wrote. False with the reason in error when nothing of
    // it was stored; the project stays modified then.
    bool save(QString *error = nullptr);
    // Held while something writes the project's file or copies it (a save,
    // Save As from its copy to its rename): the autosave waits until the
    // last hold goes, and runs then if its tick came meanwhile.
    std::shared_ptr<void> holdFileForSaving();
    bool isSavingFile() const { return m_fileHolds > 0; }
    // Writes "Project.xml" as a plain file at path; a file already there
    // is kept as path + "~". The textures still go into the project file.
    bool saveAs(const QString &path);

    // Looks archives of the two kinds: "*.lks", and the "*.lkx" that
    // importLooks reads. The given looks, every look when empty. False with
    // the reason in error and what it comes to in failure (either may be
    // null) when the file was not written. A texture whose stored bytes do
    // not read whole travels as the window draws it, as for Save As.
    bool exportLooks(const QString &path, const QVector<LookSP> &looks, QString *error = nullptr,
                     ProjectFile::CopyFailure *failure = nullptr);
    bool exportLumidorLooks(const QString &path, const QVector<LookSP> &looks, QString *error = nullptr,
                            ProjectFile::CopyFailure *failure = nullptr);
    // Writes every texture's image into folder under the name of its file
    // (".tga" becomes ".png"); an existing file is replaced only when the
    // user agrees. False when a file could not be written, the export
    // stopping there, with the file and the system's words in *error; a
    // cancel is true.
    bool exportProjectTextures(const QString &folder, QString *error = nullptr);
    // For a project file that can no longer give the bytes of the textures
    // it stored: the image GL holds of each such texture (what the window
    // draws), read back as the texture export reads it, as PNG bytes by
    // texture. Textures whose bytes are still in memory are left to the
    // save; the names of those GL holds no image of their own for (none
    // loaded, or the white stand-in of one that could not be read) go to
    // lost.
    QVector<QPair<TextureSP, QByteArray>> storedTexturesFromGL(QStringList *lost) const;
    // The image GL holds of one texture as PNG bytes; null when it holds
    // none of its own.
    QByteArray storedTextureFromGL(const TextureSP &texture) const;
    // Adds the looks of a "*.lkx" archive that the project does not have
    // yet, in their groups, with the materials, textures and swatches they
    // use, as the one undo step "Import from Lumidor". message gets the
    // report of imported and duplicate looks, or the reason on failure.
    bool importLooks(const QString &path, QString &message);
    // For a node of an imported looks tree, the group of looksModel that
    // stands for its place, added (as an undo step) where missing; an item
    // node gives its parent's. The invalid index for the top level.
    QModelIndex findOrCreateLookGroup(TreeObjectNode<LookSP, ZarnObjectSP> *node);

    // Load the current frame's pass images, or the user textures, through
    // the process-wide texture manager; images that fail are listed in one
    // error box (or appended to loadingErrors when given) and loading goes
    // on. False only when cancelled. The first one also makes the viewer's
    // renderer, with its buffers, while it waits for the decodes.
    bool loadFrameTextures(IProgressListener *listener, QStringList *loadingErrors = nullptr);
    // The renderer the first frame preload made for the viewer, once; null
    // when there is none or it was made for another project or size. The
    // caller deletes it with the shared GL context current.
    std::unique_ptr<ProjectRenderer> takeViewerRenderer();
    bool loadTextures(IProgressListener *listener, QStringList *loadingErrors = nullptr);
    // One box listing the images that failed to load; none when empty.
    void showLoadingErrors(const QStringList &errors);
    // Has the watcher follow the file of every texture that references one.
    // A changed file it cannot take gets a text in errors, when given.
    void watchReferencedTextures(QStringList *errors = nullptr);

    // Edit mode. changeEditMode applies and announces a mode (3 locks the
    // project); setEditMode does it as the undoable "Lock Project".
    void changeEditMode(Prax::Mode mode);
    void setEditMode(Prax::Mode mode);

    // Property changes as undo commands "Change <label>". With merge on,
    // changes of the same property of the same objects in quick succession
    // become one undo step. With a parent the command is only made its
    // child; the caller pushes the parent.
    void setObjectProperty(const QVector<ObjectSP> &objects, const QString &key, const QString &label,
                           const QVariant &value, bool merge, QUndoCommand *parent);
    void setObjectProperty(const QVector<ObjectSP> &objects, const QString &key, const QString &label,
                           const QVariant &value);
    // The same for typed handles (the material editor's selected
    // materials): the objects in the same order, the other arguments as
    // given.
    template <class Handle>
    void setObjectProperty(const QVector<Handle> &objects, const QString &key, const QString &label,
                           const QVariant &value, bool merge, QUndoCommand *parent)
    {
        setObjectProperty(toObjects(objects), key, label, value, merge, parent);
    }
    // Part and light states act on the working look's current state of the
    // same part or light, also after the look's states were replaced.
    void setPartProperty(const QVector<PartStateSP> &states, const QString &key, const QString &label,
                         const QVariant &value, bool merge, QUndoCommand *parent);
    void setLightProperty(const QVector<LightStateSP> &states, const QString &key, const QString &label,
                          const QVariant &value, bool merge);
    // While a typed edit is open (the user types into a field), changes
    // with merge on stay one undo step however slowly the keys come; a drag
    // still splits a second after its run's first change. The editor that
    // owns the field opens the edit and ends it when the field's edit ends.
    // Process-wide, as the merge clock is.
    static void setTypedEditOpen(bool open);
    // The light state whose edit goes on: the second change of a drag or a
    // typed sequence of one light sets it, and the viewer's renderer adds
    // that light's colour last while it is set. Null otherwise.
    LightStateSP interactiveLight() const { return m_interactiveLight; }
    // Ends the light edit (the editor's release or focus-out, or a merge
    // window without a further change): the viewer renders once more in
    // the look's order.
    void endLightEdit();
    // Replaces the valid materials of a part (or part group) as the undo
    // command "Change Valid Materials"; with a parent it is only made its
    // child. Each redo and undo announces validMaterialsChanged.
    void setValidMaterials(const PartSP &part, const QVector<MaterialSP> &materials, QUndoCommand *parent);
    // Removes the rows of materialsModel (a group with everything below it)
    // as the one undo step "Remove Materials", asking first about materials
    // that looks show when ask is on; a Cancel ends the whole removal with
    // no step. A group whose removable materials are in use is asked about
    // whatever ask says. Materials that removableMaterials keeps stay.
    void removeMaterials(const QModelIndexList &indexes, bool ask);
    // The materials under the rows that may go: every one but those that a
    // part of the working look shows while all of that part's valid
    // materials are among them.
    QSet<MaterialSP> removableMaterials(const QModelIndexList &rows) const;
    // Sets the value through the property protocol and announces it.
    void applyObjectProperty(const ObjectSP &object, const QString &key, const QVariant &value);

    // Mute, solo and lock toggles of part and light states, collapse of
    // part groups; each one undo step. With sameForAll every item takes the
    // opposite of the first item's value, else each flips its own. Mute and
    // solo act on the working look's current state of each part or light;
    // lock changes the part or light itself, in every look.
    void muteLights(QVector<LightStateSP> states, bool sameForAll);
    void soloLights(QVector<LightStateSP> states, bool sameForAll);
    void lockLights(QVector<LightStateSP> states, bool sameForAll);
    void muteParts(QVector<PartStateSP> states, bool sameForAll);
    void soloParts(QVector<PartStateSP> states, bool sameForAll);
    void lockParts(QVector<PartStateSP> states, bool sameForAll);
    void collapseParts(QVector<PartGroupSP> groups, bool sameForAll);

    // Looks. setLook applies a look to the working look as one undo step;
    // setWorkingLook does the copy (nothing for the working look itself)
    // and refreshes the thumbnails. replaceLook copies the working look into
    // a look and renders its thumbnail at once. removeLooks removes the rows
    // of looksModel but never the original look, which is moved out of a
    // group that goes.
    void setLook(LookSP look);
    void setWorkingLook(LookSP look);
    void replaceLook(LookSP look);
    void removeLooks(QModelIndexList indexes);

    // Part and light groups, each one undo step of partsModel or
    // lightsModel. Adding puts a "New Group" around the selected rows (at
    // the end of the top level without any) and gives every look a state
    // for it; removing moves the items below the selected groups out to the
    // groups' parents and drops the groups' states from every look; moving
    // puts the rows under the node at targetRow of targetParent (the root
    // for a negative row) from insertRow on.
    void addPartGroup(const QModelIndexList &indexes);
    void addLightGroup(const QModelIndexList &indexes);
    void removePartGroups(const QModelIndexList &indexes);
    void removeLightGroups(const QModelIndexList &indexes);
    void moveParts(const QModelIndexList &indexes, const QModelIndex &targetParent, int targetRow, int insertRow);
    void moveLights(const QModelIndexList &indexes, const QModelIndex &targetParent, int targetRow, int insertRow);

    // A filter's effect chain, each edit one undo step: changeEffects puts
    // in the given chain; the others derive it from the current one (effects
    // not in the chain are skipped; moving keeps a run of neighbours
    // together).
    void changeEffects(FilterSP filter, QVector<EffectSP> effects, const QString &text);
    void addEffect(FilterSP filter, EffectSP effect);
    void removeEffects(FilterSP filter, QVector<EffectSP> effects);
    void moveEffectsUp(FilterSP filter, QVector<EffectSP> effects);
    void moveEffectsDown(FilterSP filter, QVector<EffectSP> effects);

    // Swatches, textures and filters in their list models, each one undo
    // step. Removing a swatch or texture also clears it from the materials
    // that use it, in the same step; a removed texture is marked deleted
    // and no longer watched until the removal is undone. addSwatch with a
    // parent only makes its command that parent's child.
    void addSwatch(SwatchSP swatch, QUndoCommand *parent);
    void removeSwatch(SwatchSP swatch);
    void addTexture(TextureSP texture);
    void removeTexture(TextureSP texture);
    void addFilter(FilterSP filter);
    void removeFilter(FilterSP filter);

    // For typed overloads of setObjectProperty.
    template <class T>
    static QVector<ObjectSP> toObjects(const QVector<QSharedPointer<T>> &objects)
    {
        QVector<ObjectSP> result;
        result.reserve(objects.size());
        for (const QSharedPointer<T> &object : objects)
            result.append(object);
        return result;
    }

    // Recompute the working look's derived values as the flags say, render
    // and signal. updateParts: 1 effective locks, 2 enabled states, 4 part
    // groups' textures and thumbnails reset (unless 16) and effective
    // materials, 8 effective materials. updateLights: 1 effective locks,
    // 2 enabled states, 4 effective colours.
    void updateParts(int flags);
    void updateLights(int flags);
    // Emits lightPropertyChanged for the light panel's state editor.
    void notifyLightPropertyChanged();

    // (Re)starts autosave from the settings; true when a timer now runs.
    bool updateAutoSaveTimer();
    // Unsaved changes: the undo stack is not clean. What changes the project
    // outside the stack calls markUnsaved, so that it counts too.
    bool isModified() const;
    // Counts what the project holds as not in its file (recovered work, a
    // copy saved elsewhere) until the next save, whatever is undone: the
    // windows show the unsaved mark and closing asks.
    void markUnsaved();
    // Deletes the autosave side file when it was written for this project's
    // file, for a project left with nothing to save.
    void removeOwnTmpFile();

    // Has the texture-reference watcher read the texture's file again; the
    // project is then unsaved, as after an edit. A file the watcher cannot
    // take is named in a box with the reason; the texture keeps its image.
    void reloadTexture(Prax::TextureSP texture);
    // One image file as a new texture, the undo step "Add Texture"; false
    // with a sentence for the user in error when nothing was added.
    bool importTexture(const QString &path, QString &error);
    // Each file as importTexture does it, then one box with the failures
    // first and the imported files last; true when any file was imported.
    bool importTextures(const QStringList &paths);
    // Stores the texture's reference flag and starts or stops the watching
    // of its file; nothing when the flag already has that value. Not an
    // undo step: the project is unsaved from then on.
    void setTextureReferencing(Prax::TextureSP texture, bool on);
    // Files dropped on the viewer are only logged.
    void logDroppedUrls(const QList<QUrl> &urls);
    // After the watcher reloaded a texture on its own: its row, the texture
    // lists and the materials using it refresh; no undo step.
    Q_INVOKABLE void textureReloaded(Prax::TextureSP texture);
    // After the watcher refused a changed file on its own: one box names
    // every such file and why, once the files have been quiet for
    // kReloadRefusalQuietMs, and only those still refused then (a file is
    // often written in several steps, the first ones no image yet).
    Q_INVOKABLE void textureReloadRefused(Prax::TextureSP texture, const QString &reason);
    static constexpr int kReloadRefusalQuietMs = 500;

    // A thumbnail renderer for the project from thumbnailRendererFactory;
    // the caller owns it and deletes it with the shared GL context current.
    IThumbnailRenderer *createThumbnailRenderer(const QSize &size) const;
    // The thumbnail of look seen through filter (the look's own or another),
    // kThumbnailWidth wide with the project's aspect and sRGB as the display
    // setting says, rendered at once by a renderer of its own. Null when no
    // project, look or renderer is there, or nothing was drawn.
    QImage lookThumbnail(const LookSP &look, const FilterSP &filter) const;

    // What the project holds but does not use, in no set order. A texture
    // counts as used by a material's texture or decal, or by a texture
    // parameter of an effect of the project's filters naming its file (the
    // first texture of that file); "None" is never listed. A material counts
    // as used by a part state of a look or of the working look only.
    QVector<TextureSP> unusedTextures() const;
    QVector<MaterialSP> unusedMaterials() const;

    QSharedPointer<Project> project;
    QUndoStack *undoStack = nullptr;
    LooksObjectModel *looksModel = nullptr;
    PartModel *partsModel = nullptr;
    LightModel *lightsModel = nullptr;
    TreeObjectModel<MaterialSP, ZarnObjectSP> *materialsModel = nullptr;
    ZarnObjectModel<SwatchSP> *swatchesModel = nullptr;
    TexturesObjectModel *texturesModel = nullptr;
    ZarnObjectModel<FilterSP> *filtersModel = nullptr;
    QStandardItemModel *renderSettingsModel = nullptr;
    QVector<LookSP> selectedLooks;
    QVector<PartSP> selectedParts;
    // Deleted with the shared GL context current.
    QScopedPointer<IThumbnailRenderer> renderer;
    int thumbnailTimerId = -1;
    int autoSaveTimerId = -1;
    int m_fileHolds = 0;
    bool m_autoSaveWaiting = false;
    // The thumbnail queue, one thumbnail per timer step in this order:
    // lights and parts (and collapsed groups) of the working look, looks
    // (the first one gives the project thumbnail), then filters. Each is
    // rendered from the state it has when its turn comes.
    QVector<LightSP> pendingLightThumbnails;
    QVector<PartSP> pendingPartThumbnails;
    QVector<LookSP> pendingLookThumbnails;
    QVector<FilterSP> pendingFilterThumbnails;
    Prax::Mode editMode = kNoMode;
    QSharedPointer<TextureReferenceManager> textureReferenceManager;
    // Single-shot; a restart within its 100 ms postpones the refresh.
    QTimer *thumbnailRefreshTimer = nullptr;
    // Makes the thumbnail renderers: a ProjectRenderer unless replaced.
    ThumbnailRendererFactory thumbnailRendererFactory;

Q_SIGNALS:
    void projectChanged();
    void filterChanged(Prax::FilterSP filter);
    void thumbnailChanged(Prax::MaterialSP material);
    void thumbnailChanged(Prax::SwatchSP swatch);
    void thumbnailChanged(Prax::LookSP look);
    void lookChanged(Prax::LookSP look);
    void loadingTextures(bool loading);
    void validMaterialsChanged(Prax::PartSP part);
    void propertyChanged(Prax::ObjectSP object, QString key);
    void lightThumbnailsChanged();
    void lightPropertyChanged();
    void lightLockChanged();
    void partThumbnailsChanged();
    void partPropertyChanged();
    void partLockChanged();
    void editModeChanged(Prax::Mode mode);
    void textureListChanged();
    void interactiveLightChanged(Prax::LightStateSP state);

public Q_SLOTS:
    // The render step: marks the project modified, refreshes out-of-date
    // material and swatch thumbnails, queues out-of-date look thumbnails
    // and emits projectChanged.
    void renderProject();
    // Refreshes the part and light thumbnails 100 ms after the last call.
    void delayedUpdateLightThumbnails();
    // Every part (and collapsed group), only when the project has lights.
    void updatePartThumbnails();
    // Only lights whose state hash moved since their thumbnail.
    void updateLightThumbnails();
    // Reloads the current frame's images after the window moved to another
    // frame, then renders.
    void frameChanged();
    // The look and part panels' selections: the looks or parts behind the
    // rows, a group row giving every one below it.
    void onLooksSelectionChanged(const QModelIndexList &indexes);
    void onPartsSelectionChanged(const QModelIndexList &indexes);

public:
    // The watcher's news about a texture's file: the texture's row and the
    // lists showing textures refresh, and the project renders.
    Q_INVOKABLE void textureStateChanged(Prax::TextureSP texture,
                                         Prax::TextureReferenceManager::ReferencingState state);

protected:
    // The thumbnail queue and autosave.
    void timerEvent(QTimerEvent *event) override;

private:
    // The first look's thumbnail as the project file's "thumbnail.png" when
    // it has none, and as the recent-files thumbnail when that is missing.
    // A null image does only what the stored entry allows; false when the
    // image is still needed.
    bool storeProjectThumbnail(const QImage &image);
    void deleteItemModels();
    // (Re)starts the queue's quiet period unless the queue waits or is
    // empty.
    void scheduleThumbnails();
    // Renders the next queued thumbnail that is not current yet; false
    // when the queue ran empty without rendering.
    bool renderNextThumbnail();
    void clearPendingThumbnails();
    void autoSave();
    // markUnsaved for a change of a texture the project holds that no undo
    // step stands for (its reference flag, its image read from its file).
    void markTextureUnsaved(const TextureSP &texture);
    // renderProject's work without marking the project modified, for what
    // is not an edit of it (a display setting).
    void refreshRenders();
    // Keeps the edit of one light going; several lights make none
    // interactive.
    void continueLightEdit(const QVector<LightStateSP> &states);
    void setInteractiveLight(const LightStateSP &state);
    void showReloadRefusals();

    // Counts markUnsaved calls, so that a save can tell a change made while
    // it ran from what it wrote.
    quint64 m_unsavedMarks = 0;
    LightStateSP m_interactiveLight;
    QTimer *m_lightEditEnd = nullptr;
    // Deleted with the shared GL context current.
    std::unique_ptr<ProjectRenderer> m_viewerRenderer;
    bool m_viewerRendererMade = false;
    // From setProject until startThumbnails.
    bool m_thumbnailsHeld = false;
    // The project file and the recent-files list still wait for the first
    // look's thumbnail.
    bool m_projectThumbnailOwed = false;
    // Refused reloads not shown yet, by texture: the reason of the last.
    QVector<QPair<TextureSP, QString>> m_reloadRefusals;
    QTimer *m_reloadRefusalTimer = nullptr;
    bool m_showingReloadRefusals = false;
};

} // namespace Prax

Q_DECLARE_METATYPE(Prax::Mode)
