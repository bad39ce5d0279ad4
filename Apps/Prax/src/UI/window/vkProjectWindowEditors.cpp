/*
 * Connects the panels' selections with the viewer and turns material commands into steps on the
 * undo stack. Changes of part selection, part lock or material lead to updateMaterialPicker(),
 * which works out afresh what the picker offers; the picker's signals come back to the methods
 * that apply, add or remove materials through the controller. For effects, the chosen filter goes
 * to the view layer and the working look, and updateEffectHandles() builds grips from the effects
 * selected in the filter editor. Panels and editors may be absent, in which case their selections
 * count as empty.
 */
#include "UI/window/vkProjectWindow.h"

#include "UI/common/vkSharedGLWidget.h"
#include "UI/controller/vkProjectController.h"
#include "UI/editors/vkFilterEditor.h"
#include "UI/editors/vkFilterPanel.h"
#include "UI/editors/vkMaterialEditor.h"
#include "UI/models/vkTreeCommands.h"
#include "UI/models/vkTreeObjectModel.h"
#include "UI/panels/vkLightPanel.h"
#include "UI/panels/vkLookPanel.h"
#include "UI/panels/vkPartPanel.h"
#include "UI/viewer/vkCentreRadiusCustomHandle.h"
#include "UI/viewer/vkMaterialPicker.h"
#include "UI/viewer/vkProjectViewLayer.h"
#include "UI/viewer/vkProjectViewer.h"
#include "UI/viewer/vkTransform2DHandle.h"
#include "UI/viewer/vkValidMaterials.h"

#include "Model/effects/vkEffect.h"
#include "Model/looks/vkLook.h"
#include "Model/looks/vkPartState.h"
#include "Model/objects/vkMaterial.h"
#include "Model/objects/vkPart.h"
#include "Model/objects/vkZarnObjectHelpers.h"
#include "Model/project/vkProject.h"
#include "Model/render/vkProjectRenderer.h"

#include "OpenGL/vkScopedGLContext.h"

#include <property/vkProperty.h>

#include <QUndoCommand>
#include <QUndoStack>

namespace Prax {

namespace {

// The parameters that get grips measured from a centre and a radius.
const QString kRadiusParameter = QStringLiteral("uRadius");
// Softness, roundness and aspect get a grip only if the effect lists a centre and then a radius
// ahead of them.
const QString kSoftnessParameter = QStringLiteral("uSoftness");
const QString kRoundnessParameter = QStringLiteral("uRoundness");
const QString kAspectParameter = QStringLiteral("uAspect");

} // namespace

// An absent panel gives an empty list, so callers need to handle only the case of no selection.
QVector<PartStateSP> ProjectWindow::selectedPartStates() const
{
    return m_partPanel ? m_partPanel->selectedPartStates() : QVector<PartStateSP>();
}

QVector<MaterialSP> ProjectWindow::selectedEditorMaterials() const
{
    return m_materialEditor ? m_materialEditor->selectedMaterials() : QVector<MaterialSP>();
}

void ProjectWindow::selectEditorMaterial(const MaterialSP &material)
{
    if (m_materialEditor)
        m_materialEditor->setSelectedMaterial(material);
}

// Rebuilds the picker's state from the current selection, so it can be called after any change
// without knowing what changed. It also tells the view layer which parts are selected and keeps
// the material editor on the common material.
void ProjectWindow::updateMaterialPicker()
{
    if (!m_controller || !m_viewer)
        return;
    Project *project = m_controller->project.data();
    ProjectViewLayer *layer = m_viewer->viewLayer();
    const QVector<PartStateSP> states = selectedPartStates();

    const LookSP working = project ? project->workingLook() : LookSP();
    // Set only for a single selected state that is not one of the working look's group states;
    // otherwise the renderer receives a null pointer.
    PartStateSP interactive;
    if (states.size() == 1 && !(working && working->partGroupStates.contains(states.first())))
        interactive = states.first();
    layer->renderer()->setInteractivePart(interactive);

    QVector<PartSP> parts;
    // One unlocked part is enough to show the picker, even if the others in the selection are
    // locked.
    bool anyUnlocked = false;
    for (const PartStateSP &state : states) {
        parts.append(state->part);
        if (state->part && !state->part->locked)
            anyUnlocked = true;
    }
    layer->setSelectedParts(parts);

    // Made on the first call and kept, so the signals are connected once and do not fire a slot
    // several times.
    if (!m_materialPicker) {
        m_materialPicker = new MaterialPicker(m_controller, m_viewer);
        m_materialPicker->setFlag(QGraphicsItem::ItemIsMovable);
        connect(m_materialPicker, &MaterialPicker::materialSelected, this, &ProjectWindow::applyMaterial);
        connect(m_materialPicker, &MaterialPicker::materialDoubleClicked, this, &ProjectWindow::editMaterial);
        connect(m_materialPicker, &MaterialPicker::materialRemoved, this, &ProjectWindow::removeValidMaterial);
        connect(m_materialPicker, &MaterialPicker::materialAdded, this, &ProjectWindow::addValidMaterial);
        connect(m_materialPicker, &MaterialPicker::beginColorChange, layer, &ProjectViewLayer::hideOverlaysTemporarily);
        connect(m_materialPicker, &MaterialPicker::endColorChange, layer, &ProjectViewLayer::showOverlaysTemporarily);
        connect(m_materialPicker, &MaterialPicker::addMaterialClicked, this, &ProjectWindow::addMaterial);
    }

    const QVector<MaterialSP> valid =
        project ? commonValidMaterials(project->materials(), parts) : QVector<MaterialSP>();

    // Finds the material the states share. Leading states without one are skipped, but after the
    // first material any difference, null included, clears the result: none, red, red gives red,
    // while red, none gives nothing.
    MaterialSP current;
    bool taken = false;
    for (const PartStateSP &state : states) {
        if (!taken) {
            if (state->material) {
                current = state->material;
                taken = true;
            }
        } else if (state->material != current) {
            current.reset();
            break;
        }
    }
    // A single valid material is taken as current even when the states disagree.
    if (valid.size() == 1)
        current = valid.first();

    if (states.isEmpty() || !anyUnlocked) {
        m_materialPicker->setShown(false);
    } else {
        m_materialPicker->setMaterials(valid);
        m_materialPicker->selectMaterial(current);
        m_materialPicker->setShown(true);
    }
    // This also runs when the picker is hidden, so the editor still follows the material of a
    // locked part.
    if (current)
        selectEditorMaterial(current);
}

void ProjectWindow::partSelectionChanged()
{
    updateMaterialPicker();
}

// Locks decide whether the picker is shown, so it has to be worked out again.
void ProjectWindow::partLockChanged()
{
    updateMaterialPicker();
}

// The object is ignored: a material change on any object refreshes the picker, which reads the
// selection itself.
void ProjectWindow::propertyChanged(ObjectSP, QString name)
{
    if (name == QLatin1String("material"))
        updateMaterialPicker();
}

void ProjectWindow::lookChanged(LookSP)
{
    // Applying a look gives the working look new states.
    if (m_partPanel)
        m_partPanel->clearSelection();
}

// Without a filter panel a null filter is passed on to the layer and the working look. The look is
// written directly, so this makes no undo step.
void ProjectWindow::filterSelectionChanged()
{
    const FilterSP filter = m_filterPanel ? m_filterPanel->pictureFilter() : FilterSP();
    if (m_viewer)
        m_viewer->viewLayer()->setFilter(filter);
    if (m_controller && m_controller->project) {
        if (const LookSP working = m_controller->project->workingLook())
            working->filter = filter;
    }
}

// Makes a new set of grips for the enabled effects in the selection. Each effect's properties are
// walked once in their own order, and that order decides which grips appear: a radius needs a
// centre before it, and the further shape grips need both.
void ProjectWindow::updateEffectHandles()
{
    if (!m_viewer)
        return;
    const QVector<EffectSP> effects =
        m_filterPanel ? m_filterPanel->filterEditor()->selectedEffects() : QVector<EffectSP>();
    // Without a project the size is invalid with equal sides, so the scales below stay at 1.
    const QSize size = m_controller && m_controller->project ? m_controller->project->m_size : QSize();
    ProjectViewLayer *layer = m_viewer->viewLayer();
    ViewTransform *transform = &layer->viewTransform;
    QVector<ViewerHandle *> handles;
    for (const EffectSP &effect : effects) {
        if (!effect || !effect->enabled)
            continue;
        const QVector<Vostrek::PropertyUI::Property *> parameters = effect->properties();
        // Only an Image effect passes a texture to its transform grip, namely the first texture
        // property it has; other effects pass null.
        const bool isImage = effect->name == QLatin1String("Image");
        Vostrek::PropertyUI::Property *image = nullptr;
        if (isImage) {
            for (Vostrek::PropertyUI::Property *parameter : parameters) {
                if (parameter && parameter->type == QLatin1String("texture")) {
                    image = parameter;
                    break;
                }
            }
        }
        // Declared inside the loop so that a centre or radius from one effect is not used for the
        // next.
        Vostrek::PropertyUI::Property *centre = nullptr;
        Vostrek::PropertyUI::Property *radius = nullptr;
        for (Vostrek::PropertyUI::Property *parameter : parameters) {
            if (!parameter)
                continue;
            if (parameter->type == Vostrek::PropertyUI::kPropertyTypeVec2) {
                handles.append(new ViewerHandle(m_controller, transform, effect, parameter));
                // A later vec2 replaces the centre for the properties that follow it.
                centre = parameter;
            } else if (parameter->type == Vostrek::PropertyUI::kPropertyTypeTransform2D) {
                // Scales the longer side down to the shorter for images: 1920 by 1080 gives ax =
                // 0.5625 and ay = 1, and 1080 by 1920 gives the reverse.
                double ax = 1.0;
                double ay = 1.0;
                if (isImage && size.width() > size.height())
                    ax = double(size.height()) / size.width();
                else if (isImage && size.height() > size.width())
                    ay = double(size.width()) / size.height();
                handles.append(new Transform2DHandle(m_controller, transform, effect, parameter, ax, ay, image));
            }
            if (!centre)
                continue;
            const QString &name = parameter->name;
            if (name == kRadiusParameter) {
                handles.append(new CentreRadiusHandle(m_controller, transform, effect, centre, parameter));
                radius = parameter;
            } else if (radius) {
                // Without a radius before it a grip would have no unit.
                if (name == kSoftnessParameter)
                    handles.append(new CentreRadiusCustomHandle(m_controller, transform, effect, centre, radius,
                                                                parameter, QPointF(0.7, -0.7), QPointF(0.8, -0.8)));
                else if (name == kRoundnessParameter)
                    handles.append(new CentreRadiusCustomHandle(m_controller, transform, effect, centre, radius,
                                                                parameter, QPointF(1, 1), QPointF(-0.25, -0.25)));
                else if (name == kAspectParameter)
                    handles.append(new CentreRadiusCustomHandle(m_controller, transform, effect, centre, radius,
                                                                parameter, QPointF(0.5, 0), QPointF(1, 0)));
            }
        }
    }
    // Passed on even when empty, so that a cleared selection reaches the layer too.
    layer->setEffectHandles(handles);
}

void ProjectWindow::selectPart(const PartSP &part, bool add)
{
    if (m_partPanel)
        m_partPanel->selectPart(part, add);
}

void ProjectWindow::selectAllParts()
{
    if (m_partPanel)
        m_partPanel->selectAll();
}

void ProjectWindow::selectAllLooks()
{
    if (m_lookPanel)
        m_lookPanel->selectAll();
}

void ProjectWindow::selectAllLights()
{
    if (m_lightPanel)
        m_lightPanel->selectAll();
}

// Clears the part selection only; looks and lights keep theirs.
void ProjectWindow::selectNone()
{
    if (m_partPanel)
        m_partPanel->clearSelection();
}

void ProjectWindow::applyMaterial(MaterialSP material)
{
    const QVector<PartStateSP> states = selectedPartStates();
    // Nothing selected: no empty step on the undo stack.
    if (states.isEmpty() || !m_controller)
        return;
    m_controller->setPartProperty(states, QStringLiteral("material"), tr("Material"), QVariant::fromValue(material),
                                  false, nullptr);
    selectEditorMaterial(material);
}

// Applying comes first and also selects the material in the editor, so the panel opens on it.
// Outside the editing mode a double click just applies the material.
void ProjectWindow::editMaterial(MaterialSP material)
{
    applyMaterial(material);
    // Through the row, as its command does: a panel on the same side goes,
    // the row's check mark and the full-screen auto-hide follow.
    if (m_controller && m_controller->editMode == kEditingMode)
        showPanel(MaterialsRow, true);
}

// Creates a material, as a copy of the first one selected in the editor if there is one, and gives
// it to the selected parts. The macro joins the steps into one undo, so every path after
// beginMacro() must reach endMacro().
void ProjectWindow::addMaterial()
{
    if (!m_controller || !m_controller->project)
        return;
    Project *project = m_controller->project.data();
    const QVector<MaterialSP> editorSelection = selectedEditorMaterials();
    const MaterialSP source = editorSelection.isEmpty() ? MaterialSP() : editorSelection.first();
    const QVector<PartStateSP> states = selectedPartStates();

    m_controller->undoStack->beginMacro(tr("Add Material"));
    MaterialSP material(source ? new Material(*source) : new Material);
    // Set after the copy, because a copy must not keep the name and identifier of its source.
    material->name = ZarnObjectHelpers::uniqueName(project->materials(), tr("Material"));
    material->identifier = ZarnObjectHelpers::uniqueIdentifier(project->materials());
    {
        // Keeps the shared widget's context current just for the thumbnail call, whose result is
        // not used here.
        Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
        material->thumbnail();
    }
    // removeValidMaterial() reads this flag: in presentation mode it removes only materials that
    // have it set.
    material->swatchEditable = m_controller->editMode != kEditingMode;
    if (source)
        material->color = source->color;
    if (m_controller->materialsModel)
        pushUndoAddTreeItem<MaterialSP>(m_controller, m_controller->materialsModel, QModelIndex(), material,
                                        tr("Add Material"));
    // The material joins each part's valid list before it is assigned below.
    for (const PartStateSP &state : states) {
        if (!state->part)
            continue;
        m_controller->setValidMaterials(state->part, state->part->validMaterials + QVector<MaterialSP>{material},
                                        nullptr);
    }
    m_controller->setPartProperty(states, QStringLiteral("material"), tr("Material"), QVariant::fromValue(material),
                                  false, nullptr);
    m_controller->undoStack->endMacro();
    updateMaterialPicker();
}

void ProjectWindow::addValidMaterial(const QVector<MaterialSP> &materials)
{
    if (!m_controller)
        return;
    auto *command = new QUndoCommand(QStringLiteral("Add Valid Material"));
    for (const PartStateSP &state : selectedPartStates()) {
        if (!state->part)
            continue;
        const QVector<MaterialSP> before = state->part->validMaterials;
        QVector<MaterialSP> list = before;
        for (const MaterialSP &material : materials) {
            if (!before.contains(material))
                list.append(material);
        }
        // A part that already allows all the given materials gets no change.
        if (list.size() > before.size())
            m_controller->setValidMaterials(state->part, list, command);
    }
    m_controller->undoStack->push(command);
}

// Removes the material from the valid list of each selected part and, where it was in use, assigns
// a replacement in the same undo command.
void ProjectWindow::removeValidMaterial(MaterialSP material)
{
    if (!m_controller)
        return;
    auto *command = new QUndoCommand(QStringLiteral("Remove Valid Material"));
    for (const PartStateSP &state : selectedPartStates()) {
        if (!state->part)
            continue;
        QVector<MaterialSP> list = state->part->validMaterials;
        const bool removable = material && (m_controller->editMode != kPresentationMode || material->swatchEditable);
        // A part keeps at least one valid material, so a list of one is left alone. In
        // presentation mode the material must also have an editable swatch.
        if (!list.contains(material) || list.size() < 2 || !removable)
            continue;
        // One occurrence: a list written elsewhere may hold a material
        // twice, and the part keeps the other.
        list.removeOne(material);
        m_controller->setValidMaterials(state->part, list, command);
        // The last remaining material takes over: with A, B, C valid and B in use, removing B
        // leaves A, C and assigns C.
        if (state->material == material && !list.isEmpty()) {
            m_controller->setPartProperty({state}, QStringLiteral("material"), tr("Material"),
                                          QVariant::fromValue(list.last()), false, command);
        }
    }
    m_controller->undoStack->push(command);
    updateMaterialPicker();
}

// Extends the valid lists with the materials selected in the editor and assigns the first of them.
// A part allowing A and B, with B and C selected, ends with A, B, C and uses B.
void ProjectWindow::applySelectedMaterialsToSelectedParts()
{
    if (!m_controller)
        return;
    const QVector<PartStateSP> states = selectedPartStates();
    const QVector<MaterialSP> materials = selectedEditorMaterials();
    // Returning before the command is created avoids an empty undo step.
    if (states.isEmpty() || materials.isEmpty())
        return;
    auto *command = new QUndoCommand(QStringLiteral("Apply Materials to Selected Parts"));
    for (const PartStateSP &state : states) {
        if (!state->part)
            continue;
        QVector<MaterialSP> list = state->part->validMaterials;
        for (const MaterialSP &material : materials) {
            if (!list.contains(material))
                list.append(material);
        }
        m_controller->setValidMaterials(state->part, list, command);
    }
    m_controller->setPartProperty(states, QStringLiteral("material"), tr("Material"),
                                  QVariant::fromValue(materials.first()), false, command);
    // The stack takes ownership of the command and runs its redo(), so the picker is refreshed
    // after this.
    m_controller->undoStack->push(command);
    updateMaterialPicker();
}

} // namespace Prax
