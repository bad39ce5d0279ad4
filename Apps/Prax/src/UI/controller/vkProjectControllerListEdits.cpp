/*
 * Carries out edits to the project's lists as commands on the undo stack: groups of parts and
 * lights, swatches, textures and filters. The part and light sides run through the same function
 * templates, which take their types and lists from GroupKind, while swatches, textures and filters
 * share one add and one remove command template. Pushing a command runs its redo at once, so a
 * method first gathers what it needs from the unchanged project, hangs dependent edits on as
 * children, and pushes last; adding a group uses a macro instead. Texture import prepares a
 * complete texture before handing it to addTexture. Refused reloads gather in a list that a timer
 * later shows in one box.
 */
#include "UI/controller/vkProjectController.h"

#include "UI/common/vkPrompter.h"
#include "UI/common/vkSharedGLWidget.h"
#include "UI/controller/vkGroupStateCommands.h"
#include "UI/controller/vkTextureFile.h"
#include "UI/models/vkLightModel.h"
#include "UI/models/vkPartModel.h"
#include "UI/models/vkTexturesObjectModel.h"
#include "UI/models/vkTreeCommands.h"
#include "UI/models/vkTreeObjectModel.h"
#include "UI/models/vkTreeSelection.h"
#include "UI/models/vkZarnObjectModel.h"

#include "Model/looks/vkFilter.h"
#include "Model/looks/vkLightState.h"
#include "Model/looks/vkLook.h"
#include "Model/looks/vkPartState.h"
#include "Model/objects/vkLight.h"
#include "Model/objects/vkMaterial.h"
#include "Model/objects/vkPart.h"
#include "Model/objects/vkPartGroup.h"
#include "Model/objects/vkSwatch.h"
#include "Model/objects/vkTexture.h"
#include "Model/objects/vkTreeObjectNode.h"
#include "Model/objects/vkZarnObjectHelpers.h"
#include "Model/passes/vkTextureImage.h"
#include "Model/project/vkProject.h"
#include "Model/settings/vkSettingsNames.h"
#include "OpenGL/vkScopedGLContext.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QSet>
#include <QSettings>
#include <QTimer>
#include <QUrl>
#include <QUndoCommand>
#include <QUndoStack>

#include <algorithm>
#include <memory>

namespace Prax {

namespace {

// What differs between the part and the light side of the group edits.
template <class T>
struct GroupKind;

template <>
struct GroupKind<PartSP>
{
    using Group = PartGroup;
    using State = PartState;
    using RemoveState = UndoRemovePartGroupState;
    using Change = UndoPartGroupChange;
    // A pointer to member lets the templates read the right list from whatever look they hold, as
    // in (*look).*Kind::states.
    static constexpr QVector<PartStateSP> Look::*states = &Look::partGroupStates;
    static QVector<PartGroupSP> &groups(Project &project) { return project.m_partGroups; }
    // The model may be null, so the templates test it before use.
    static TreeModelOf<PartSP> *model(ProjectController *controller) { return controller->partsModel; }
};

// Unlike a part group, a light group is itself a Light, so m_lightGroups and the tree's items
// share one handle type. The type alone does not tell a group from an item.
template <>
struct GroupKind<LightSP>
{
    using Group = Light;
    using State = LightState;
    using RemoveState = UndoRemoveLightGroupState;
    using Change = UndoLightGroupChange;
    static constexpr QVector<LightStateSP> Look::*states = &Look::lightGroupStates;
    static QVector<LightSP> &groups(Project &project) { return project.m_lightGroups; }
    static TreeModelOf<LightSP> *model(ProjectController *controller) { return controller->lightsModel; }
};

// Adding a group gives every look its state: undo prunes the states, redo
// installs the prepared lists again, the very same state objects.
template <class T>
class UndoAddGroupState : public GroupKind<T>::RemoveState
{
public:
    using GroupKind<T>::RemoveState::RemoveState;
    ~UndoAddGroupState() override = default;

    void undo() override { GroupKind<T>::RemoveState::redo(); }
    // The first call on this command is the base's undo, with no base redo before it to record
    // anything. The snapshot must therefore be complete before the command is pushed.
    void redo() override { GroupKind<T>::RemoveState::undo(); }
};

// Builds one undo step from four commands. Redo runs change, states, tree, change, so the looks
// have their states before the group shows up in the tree. Undo runs the same four backwards, so
// the group leaves the tree before its states are pruned.
template <class T>
void addGroup(ProjectController *controller, const QModelIndexList &indexes, const QString &text)
{
    using Kind = GroupKind<T>;
    using StateSP = QSharedPointer<typename Kind::State>;
    TreeModelOf<T> *model = Kind::model(controller);
    const QSharedPointer<Project> &project = controller->project;
    if (!model || !project)
        return;
    QSharedPointer<typename Kind::Group> group(new typename Kind::Group);
    // The identifier is chosen while the group is still outside the list, so it is compared with
    // the other groups only.
    group->identifier = ZarnObjectHelpers::uniqueIdentifier(Kind::groups(*project));

    QUndoStack *stack = controller->undoStack;
    // Each push inside the macro executes immediately, but the user sees a single step under this
    // text. That is why the inner commands carry empty texts.
    stack->beginMacro(text);
    // Recomputes last in both directions: first in the macro for undo, last
    // for redo.
    stack->push(new typename Kind::Change(controller, QString()));
    auto *states = new UndoAddGroupState<T>(project);
    // A copy, so appending the working look does not add it to the project's own list. With three
    // looks the snapshot gets four lists, the working look's last.
    QVector<LookSP> looks = project->m_looks;
    looks.append(project->workingLook());
    for (const LookSP &look : qAsConst(looks)) {
        // The list is a copy as well: the look keeps its old states until the pushed command
        // installs the new list. Each look gets a State object of its own for the group.
        QVector<StateSP> list = (*look).*Kind::states;
        list.append(StateSP(new typename Kind::State(group)));
        states->snapshot.append(list);
    }
    stack->push(states);
    // A free function has no tr(), so the translation context of the controller is named in full.
    pushUndoAddTreeGroup<T>(controller, model, indexes, QString(),
                            QCoreApplication::translate("Prax::ProjectController", "New Group"), group);
    stack->push(new typename Kind::Change(controller, QString()));
    stack->endMacro();
}

// Removes the selected groups but keeps their items, which move up to the group's parent. It is
// one command with children, which QUndoCommand runs in the order they were created and undoes in
// reverse: first the items move out, then the groups go, then their states are pruned.
template <class T>
void removeGroups(ProjectController *controller, const QModelIndexList &indexes, const QString &text)
{
    using Kind = GroupKind<T>;
    using G = typename TreeGroupOf<T>::Type;
    TreeModelOf<T> *model = Kind::model(controller);
    if (!model || !controller->project)
        return;
    QVector<TreeNodeOf<T> *> nodes;
    for (TreeNodeOf<T> *node : selectedGroupNodes<T>(model, indexes)) {
        // The root is no group that can go.
        if (node != model->root())
            nodes.append(node);
    }
    // Leaving here, before anything is allocated, also avoids an empty undo step when only the
    // root was selected.
    if (nodes.isEmpty())
        return;

    auto *change = new typename Kind::Change(controller, text);
    QModelIndexList groupIndexes;
    for (TreeNodeOf<T> *node : qAsConst(nodes)) {
        groupIndexes.append(model->indexOf(node));
        const QVector<T> items = node->collectItems();
        // An empty group needs no move; its index is already noted for removal.
        if (items.isEmpty())
            continue;
        QModelIndexList itemIndexes;
        for (const T &item : items)
            itemIndexes.append(findTreeIndex<T>(model, item, node));
        // Every item goes after the rows its group's parent has now, before
        // any of these commands has run.
        TreeNodeOf<T> *parentNode = node->parent;
        // The move command takes its target as a row under a parent index. For a group whose
        // parent sits at row 2 and has 5 children, the target is row 2 under the grandparent's
        // index and the insert row is 5, behind the last child. A parent without a valid index is
        // passed as row -1 under an empty index.
        const QModelIndex parentIndex = model->indexOf(parentNode);
        const int targetRow = parentIndex.isValid() ? parentIndex.row() : -1;
        const QModelIndex targetParent = parentIndex.isValid() ? model->parent(parentIndex) : QModelIndex();
        // The result of new is not stored because a command built with a parent belongs to that
        // parent, which deletes it.
        new UndoMoveTreeItems<T, G>(model, itemIndexes, targetParent, targetRow, int(parentNode->children.size()),
                                    change);
    }
    // Created after the moves, so on redo the groups are removed once their items have left, and
    // on undo they are back before the items return to them.
    new UndoRemoveTreeItems<T, G>(controller, model, groupIndexes, change);
    new typename Kind::RemoveState(controller->project, change);
    // The push runs the whole chain and hands the command to the stack.
    controller->undoStack->push(change);
}

// Moves the selected items or groups to insertRow inside the target named by targetParent and
// targetRow. Whether the move is possible is known only after the move command is built, so it is
// built first and then asked.
template <class T>
void moveItems(ProjectController *controller, const QModelIndexList &indexes, const QModelIndex &targetParent,
               int targetRow, int insertRow, const QString &text)
{
    using Kind = GroupKind<T>;
    using G = typename TreeGroupOf<T>::Type;
    TreeModelOf<T> *model = Kind::model(controller);
    if (!model)
        return;
    // Holds the command until it is certain to be pushed. On the early return below it deletes the
    // change together with its child move.
    auto change = std::make_unique<typename Kind::Change>(controller, text);
    auto *move = new UndoMoveTreeItems<T, G>(model, selectedIndexesInTreeOrder<T>(model, indexes), targetParent,
                                             targetRow, insertRow, change.get());
    // A move that would take its target along changes nothing.
    if (!move->isValid())
        return;
    // The stack takes ownership here, so the unique_ptr has to let go of the command or it would
    // be deleted twice.
    controller->undoStack->push(change.release());
}

} // namespace

void ProjectController::addPartGroup(const QModelIndexList &indexes)
{
    addGroup<PartSP>(this, indexes, tr("Add Part Group"));
}

void ProjectController::addLightGroup(const QModelIndexList &indexes)
{
    addGroup<LightSP>(this, indexes, tr("Add Light Group"));
}

void ProjectController::removePartGroups(const QModelIndexList &indexes)
{
    removeGroups<PartSP>(this, indexes, tr("Remove Part Groups"));
}

void ProjectController::removeLightGroups(const QModelIndexList &indexes)
{
    removeGroups<LightSP>(this, indexes, tr("Remove Light Groups"));
}

void ProjectController::moveParts(const QModelIndexList &indexes, const QModelIndex &targetParent, int targetRow,
                                  int insertRow)
{
    moveItems<PartSP>(this, indexes, targetParent, targetRow, insertRow, tr("Reorder Parts"));
}

void ProjectController::moveLights(const QModelIndexList &indexes, const QModelIndex &targetParent, int targetRow,
                                   int insertRow)
{
    moveItems<LightSP>(this, indexes, targetParent, targetRow, insertRow, tr("Reorder Lights"));
}

namespace {

// The materials of the project whose handle under key is object, in list
// order.
template <class T>
QVector<ObjectSP> materialsUsing(const Project &project, const QSharedPointer<T> &object,
                                 QSharedPointer<T> Material::*handle)
{
    QVector<ObjectSP> users;
    for (const MaterialSP &material : project.m_materials) {
        // Shared pointers compare by address, so a material holding a different object with equal
        // contents does not count. A null object would match the materials whose handle is empty,
        // hence the checks in the callers.
        if (material && (*material).*handle == object)
            users.append(material);
    }
    return users;
}

// Adds an object to one of the controller's list models; undo takes it out.
template <class T, class Model>
class UndoAddListObject : public QUndoCommand
{
public:
    // The model is passed as a pointer to the controller's member, not as the model itself. It is
    // looked up again at each undo and redo, so the command never holds on to a model the
    // controller has since replaced or cleared.
    UndoAddListObject(ProjectController *controller, Model *ProjectController::*model, const T &object,
                      const QString &text, QUndoCommand *parent = nullptr)
        : QUndoCommand(text, parent)
        , m_controller(controller)
        , m_model(model)
        , m_object(object)
    {
    }

    // Neither undo nor redo calls the QUndoCommand base, so children given to this command would
    // not run.
    void undo() override
    {
        if (Model *model = m_controller->*m_model)
            model->removeObject(m_object);
        changed();
    }

    void redo() override
    {
        if (Model *model = m_controller->*m_model)
            model->appendObject(m_object);
        changed();
    }

protected:
    // Runs after both undo and redo, even when there is no model. An override replaces the
    // rendering and has to ask for it itself.
    virtual void changed() { m_controller->renderProject(); }

    ProjectController *m_controller;
    Model *ProjectController::*m_model;
    // This shared handle keeps the object alive while it is undone and out of the list.
    T m_object;
};

// Takes an object out of one of the controller's list models after its
// children ran (the users let go of it); undo puts it back at its row.
template <class T, class Model>
class UndoRemoveListObject : public QUndoCommand
{
public:
    UndoRemoveListObject(ProjectController *controller, Model *ProjectController::*model,
                         const QVector<T> *list, const T &object, const QString &text)
        : QUndoCommand(text)
        , m_controller(controller)
        , m_model(model)
        , m_list(list)
        , m_object(object)
    {
    }

    // The children are undone first here too, so the users hold the object again before its row
    // returns. This is the same order as in redo, not its mirror image.
    void undo() override
    {
        QUndoCommand::undo();
        beforeInsert();
        Model *model = m_controller->*m_model;
        // A row of -1 means the object was not in the list when it was removed, so there is
        // nothing to put back.
        if (model && m_row >= 0)
            model->insertObject(m_row, m_object);
        m_controller->renderProject();
        afterInsert();
    }

    void redo() override
    {
        QUndoCommand::redo();
        beforeRemove();
        // The row of the first removal; the undo stack keeps the list as it
        // was at every later redo.
        if (m_row == -1)
            m_row = m_list->indexOf(m_object);
        // The row must be known by now: after this call the object is out of the list and a lookup
        // would give -1, leaving undo with no place to insert it. An object at index 2 of five is
        // remembered as row 2 and inserted there again.
        if (Model *model = m_controller->*m_model)
            model->removeObject(m_object);
        m_controller->renderProject();
        afterRemove();
    }

protected:
    // Hooks for subclasses, so that the order of children, row lookup and model change stays in
    // one place. The before hooks run after the children but ahead of the model change; the after
    // hooks run once rendering has been requested.
    virtual void beforeRemove() {}
    virtual void afterRemove() {}
    virtual void beforeInsert() {}
    virtual void afterInsert() {}

    ProjectController *m_controller;
    Model *ProjectController::*m_model;
    // Points into the project's own list and is not owned. It is read only while m_row is -1,
    // normally during the push.
    const QVector<T> *m_list;
    T m_object;
    int m_row = -1;
};

} // namespace

void ProjectController::addSwatch(SwatchSP swatch, QUndoCommand *parent)
{
    class UndoAddSwatch : public UndoAddListObject<SwatchSP, ZarnObjectModel<SwatchSP>>
    {
    public:
        using UndoAddListObject::UndoAddListObject;
        ~UndoAddSwatch() override = default;
    };

    // A null handle would become a row that no view can draw.
    if (!swatch)
        return;
    auto *command = new UndoAddSwatch(this, &ProjectController::swatchesModel, swatch, tr("Add Swatch"), parent);
    // With a parent, the command runs as part of that parent, and whoever made the parent pushes
    // it. Pushing it here as well would give it two owners.
    if (!parent)
        undoStack->push(command);
}

void ProjectController::removeSwatch(SwatchSP swatch)
{
    class UndoRemoveSwatch : public UndoRemoveListObject<SwatchSP, ZarnObjectModel<SwatchSP>>
    {
    public:
        using UndoRemoveListObject::UndoRemoveListObject;
        ~UndoRemoveSwatch() override = default;
    };

    // A null handle would match every material without a swatch.
    if (!project || !swatch)
        return;
    auto *command = new UndoRemoveSwatch(this, &ProjectController::swatchesModel, &project->m_swatches, swatch,
                                         tr("Remove Swatch"));
    // Collected before the push, because redo makes these materials drop the swatch and they could
    // no longer be found by it.
    const QVector<ObjectSP> users = materialsUsing(*project, swatch, &Material::swatch);
    // Passing command as the parent makes clearing the handles part of the removal, so one undo
    // brings back both the swatch and its uses.
    if (!users.isEmpty())
        setObjectProperty(users, QStringLiteral("swatch"), tr("Swatch"), QVariant::fromValue(SwatchSP()), false,
                          command);
    undoStack->push(command);
}

void ProjectController::addTexture(TextureSP texture)
{
    // Watching an added texture's file is the business of whoever made it.
    class UndoAddTexture : public UndoAddListObject<TextureSP, TexturesObjectModel>
    {
    public:
        using UndoAddListObject::UndoAddListObject;
        ~UndoAddTexture() override = default;

    protected:
        // The signal goes out on undo as well as on redo, since both change the list.
        void changed() override
        {
            m_controller->renderProject();
            emit m_controller->textureListChanged();
        }
    };

    if (!texture)
        return;
    undoStack->push(new UndoAddTexture(this, &ProjectController::texturesModel, texture, tr("Add Texture")));
}

void ProjectController::removeTexture(TextureSP texture)
{
    class UndoRemoveTexture : public UndoRemoveListObject<TextureSP, TexturesObjectModel>
    {
    public:
        using UndoRemoveListObject::UndoRemoveListObject;
        ~UndoRemoveTexture() override = default;

    protected:
        // Its archive entry goes at the next save, unless undone by then.
        void beforeRemove() override { m_controller->project->setTextureDeleted(m_object, true); }
        void afterRemove() override
        {
            emit m_controller->textureListChanged();
            // Watching stops only after the row is gone.
            if (m_controller->textureReferenceManager)
                m_controller->textureReferenceManager->removeTexture(m_object);
        }
        void beforeInsert() override { m_controller->project->setTextureDeleted(m_object, false); }
        void afterInsert() override
        {
            emit m_controller->textureListChanged();
            // The flag is read when the undo happens, not when the texture was removed: switching
            // it is no undo step, so the stack could not restore an earlier value.
            if (m_controller->textureReferenceManager && m_object->reference)
                m_controller->textureReferenceManager->addTexture(m_object);
        }
    };

    if (!project || !texture)
        return;
    auto *command = new UndoRemoveTexture(this, &ProjectController::texturesModel, &project->m_textures, texture,
                                          tr("Remove Texture"));
    const QVariant none = QVariant::fromValue(TextureSP());
    const QVector<ObjectSP> textureUsers = materialsUsing(*project, texture, &Material::texture);
    if (!textureUsers.isEmpty())
        setObjectProperty(textureUsers, QStringLiteral("texture"), tr("Texture"), none, false, command);
    // A material can use the same texture as both image and decal. It then appears in both user
    // lists and gets two children, one for each property.
    const QVector<ObjectSP> decalUsers = materialsUsing(*project, texture, &Material::decal);
    if (!decalUsers.isEmpty())
        setObjectProperty(decalUsers, QStringLiteral("decal"), tr("Decal"), none, false, command);
    undoStack->push(command);
}

void ProjectController::addFilter(FilterSP filter)
{
    class UndoAddFilter : public UndoAddListObject<FilterSP, ZarnObjectModel<FilterSP>>
    {
    public:
        using UndoAddListObject::UndoAddListObject;
        ~UndoAddFilter() override = default;
    };

    if (!filter)
        return;
    undoStack->push(new UndoAddFilter(this, &ProjectController::filtersModel, filter, tr("Add Filter")));
}

void ProjectController::removeFilter(FilterSP filter)
{
    // The looks and the renderer that use the filter keep it.
    class UndoRemoveFilter : public UndoRemoveListObject<FilterSP, ZarnObjectModel<FilterSP>>
    {
    public:
        using UndoRemoveListObject::UndoRemoveListObject;
        ~UndoRemoveFilter() override = default;
    };

    if (!project)
        return;
    undoStack->push(new UndoRemoveFilter(this, &ProjectController::filtersModel, &project->m_filters, filter,
                                         tr("Remove Filter")));
}

namespace {

// The logger is created on the first call, not during static initialization, so it does not depend
// on the order in which globals are set up. Returning by value copies only a light handle.
log4cplus::Logger controllerLogger()
{
    static const log4cplus::Logger s_logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("UI.ProjectController"));
    return s_logger;
}

} // namespace

// Reads, decodes and uploads one file and adds it as an undoable texture. The checks come first
// and return false with error filled in, so a rejected file leaves the project and the undo stack
// untouched. On success error is not written.
bool ProjectController::importTexture(const QString &path, QString &error)
{
    if (path.isEmpty()) {
        error = tr("Cannot import texture with empty file name");
        return false;
    }
    if (!project) {
        error = tr("File is not readable:    \n%1").arg(path);
        return false;
    }
    // A folder reads as readable; a pipe or device would block the read.
    const QFileInfo info(path);
    if (!info.exists() || !info.isReadable() || !TextureFile::isReadableRegularFile(path)) {
        error = tr("File is not readable:    \n%1").arg(path);
        return false;
    }
    QByteArray bytes;
    // The read can still fail after the checks above, for instance when the file vanishes in
    // between.
    if (!TextureFile::readFile(path, &bytes)) {
        error = tr("Error reading file:    \n%1").arg(path);
        return false;
    }
    // Decoded from the bytes the texture keeps, so it shows what it stores.
    // GL would take no image beyond its limit, and say nothing.
    QString problem;
    bool beyondLimit = false;
    const QImage image = TextureFile::decodeTextureImage(bytes, path, &problem, &beyondLimit);
    if (image.isNull()) {
        error = beyondLimit ? tr("The image cannot be drawn as a texture:\n    %1\n%2").arg(path, problem)
                            : tr("File has a not supported image format:\n    %1\n%2").arg(path, problem);
        return false;
    }

    const QString fileName = info.fileName();
    TextureSP texture(new Texture);
    // Only the display name is made unique within the project; filename below keeps the file's own
    // name.
    texture->name = uniqueObjectName<TextureSP>(project->m_textures, fileName);
    texture->filename = fileName;
    texture->fullFilepath = path;
    {
        // The upload needs a current GL context. The extra block ends the scope right after it,
        // before the settings and the undo stack are touched.
        Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
        texture->glTexture = TextureImage::upload(fileName, image);
    }
    ++texture->revision;
    texture->identifier = ZarnObjectHelpers::uniqueIdentifier(project->m_textures);
    texture->fileData = bytes;
    texture->saved = false;

    // Referencing is on unless the user's settings say otherwise.
    const bool reference =
        QSettings().value(QLatin1String(SettingsNamesOpenGL::kTextureRefEnableOnImport), true).toBool();
    setTextureReferencing(texture, reference);
    addTexture(texture);
    return true;
}

// Imports each path on its own: a failure does not stop the rest, and each success is its own undo
// step. With three paths of which one is unreadable, the report shows the error followed by the
// two imported paths, appears as a warning, and the result is true.
bool ProjectController::importTextures(const QStringList &paths)
{
    QStringList imported;
    QString report;
    bool failed = false;
    for (const QString &path : paths) {
        QString error;
        if (importTexture(path, error)) {
            imported.append(path);
        } else {
            report += error + QLatin1Char('\n');
            failed = true;
        }
    }
    if (!imported.isEmpty())
        report += tr("Imported textures:\n    %1").arg(imported.join(QStringLiteral("\n    ")));
    // An empty list of paths leaves the report empty, so no box appears and the result is false.
    if (!report.isEmpty()) {
        if (failed)
            Prompt::warning(nullptr, tr("Warning"), report, QMessageBox::Ok);
        else
            Prompt::information(nullptr, tr("Success"), report, QMessageBox::Ok);
    }
    return !imported.isEmpty();
}

void ProjectController::setTextureReferencing(Prax::TextureSP texture, bool on)
{
    // Returning when the flag already matches keeps the texture from being marked unsaved, or
    // registered with the manager again, for no change.
    if (!texture || texture->reference == on)
        return;
    texture->reference = on;
    // The flag is saved, but switching it is no undo step. An imported
    // texture gets it before it is in the project, where "Add Texture"
    // stands for it.
    markTextureUnsaved(texture);
    if (!textureReferenceManager)
        return;
    if (on)
        textureReferenceManager->addTexture(texture);
    else
        textureReferenceManager->removeTexture(texture);
}

void ProjectController::textureReloaded(Prax::TextureSP texture)
{
    // The next save writes the file's new bytes.
    markTextureUnsaved(texture);
    // The row's data is announced without touching the list, so selection and order in the views
    // stay as they are.
    if (texturesModel) {
        const QModelIndex index = texturesModel->indexOfObject(texture);
        if (index.isValid())
            emit texturesModel->dataChanged(index, index);
    }
    emit textureListChanged();
    if (!project || !texture || !materialsModel || !materialsModel->root())
        return;
    const QVector<MaterialSP> materials = materialsModel->root()->collectItems();
    QSet<MaterialSP> refreshed;
    // whatUses gives names, and two materials may share one. The name therefore only narrows the
    // search and the handles decide below: a namesake that does not use the texture is left alone
    // and triggers no rendering. The set keeps a material from being handled twice if its name is
    // listed twice.
    for (const QString &name : project->whatUses(texture)) {
        for (const MaterialSP &material : materials) {
            if (!material || material->name != name || refreshed.contains(material))
                continue;
            refreshed.insert(material);
            // Setting the same handle again announces the new image to the
            // material's rows and editors; a decal user keeps its texture.
            bool used = false;
            if (material->texture == texture) {
                applyObjectProperty(material, QStringLiteral("texture"), QVariant::fromValue(texture));
                used = true;
            }
            if (material->decal == texture) {
                applyObjectProperty(material, QStringLiteral("decal"), QVariant::fromValue(texture));
                used = true;
            }
            if (used)
                renderProject();
        }
    }
}

void ProjectController::textureReloadRefused(Prax::TextureSP texture, const QString &reason)
{
    if (!texture)
        return;
    // Each texture has at most one entry, and a newer reason replaces the older one. A file
    // refused three times in a row gives one line in the box.
    auto it = std::find_if(m_reloadRefusals.begin(), m_reloadRefusals.end(),
                           [&texture](const QPair<TextureSP, QString> &refusal) { return refusal.first == texture; });
    if (it != m_reloadRefusals.end())
        it->second = reason;
    else
        m_reloadRefusals.append(qMakePair(texture, reason));
    // Created on the first refusal and owned by the controller. Starting a running QTimer restarts
    // it, so the box waits until no refusal has come for kReloadRefusalQuietMs, and a burst of
    // them ends up in one message.
    if (!m_reloadRefusalTimer) {
        m_reloadRefusalTimer = new QTimer(this);
        m_reloadRefusalTimer->setSingleShot(true);
        m_reloadRefusalTimer->setInterval(kReloadRefusalQuietMs);
        connect(m_reloadRefusalTimer, &QTimer::timeout, this, &ProjectController::showReloadRefusals);
    }
    // While a box is up, what comes meanwhile waits for its close.
    if (!m_showingReloadRefusals)
        m_reloadRefusalTimer->start();
}

void ProjectController::showReloadRefusals()
{
    QStringList lines;
    for (const QPair<TextureSP, QString> &refusal : qAsConst(m_reloadRefusals)) {
        const TextureSP &texture = refusal.first;
        // A later write the watcher took, a removed file, or a texture no
        // longer watched leaves nothing to say.
        if (project && project->m_textures.contains(texture) && texture->reference
            && texture->referencingState == TextureReferenceManager::Changed)
            lines << tr("%1\n    %2").arg(texture->fullFilepath, refusal.second);
    }
    // Cleared before the box opens, so that whatever is in the list afterwards arrived while it
    // was up.
    m_reloadRefusals.clear();
    if (lines.isEmpty())
        return;
    MessageRequest request;
    request.icon = QMessageBox::Warning;
    request.title = tr("Warning");
    request.text = tr("These texture files changed but could not be loaded; their textures keep their last "
                      "image:\n%1")
                       .arg(lines.join(QLatin1Char('\n')));
    // Events are still handled while the box is open, and the controller may be deleted meanwhile.
    // The guard lives on the stack and turns null in that case, after which no member may be
    // touched.
    const QPointer<ProjectController> self(this);
    m_showingReloadRefusals = true;
    Prompt::message(request);
    if (!self)
        return;
    m_showingReloadRefusals = false;
    // Late refusals go through the quiet period again instead of opening a second box at once. The
    // timer exists by now, because the only code that adds entries creates it first.
    if (!m_reloadRefusals.isEmpty())
        m_reloadRefusalTimer->start();
}

// Only writes the dropped addresses to the log; nothing is imported here.
void ProjectController::logDroppedUrls(const QList<QUrl> &urls)
{
    const log4cplus::Logger logger = controllerLogger();
    // Checked once up front, so no address is converted to text when the level is switched off.
    if (!logger.isEnabledFor(log4cplus::INFO_LOG_LEVEL))
        return;
    for (const QUrl &url : urls) {
        // A dropped address may carry a password or a query: neither goes
        // into a log.
        const QString text = url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
        // The temporary byte array lives until the end of the streaming expression, so the pointer
        // from constData() stays valid while it is written.
        LOG4CPLUS_INFO(logger, "Importing " << text.toUtf8().constData());
    }
}

} // namespace Prax
