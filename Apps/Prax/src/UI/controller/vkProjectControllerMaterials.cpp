/*
 * Removes the materials picked in the material tree as one undoable step. removeMaterials narrows
 * the picked rows to what removableMaterials allows, asks about those still in use, and pushes an
 * UndoRemoveMaterials for the rest. The push runs redo at once, so the command's constructor only
 * notes where the rows are. Each redo records afresh which valid lists shrink and which states
 * showed a removed material, and undo works from those records.
 */
#include "UI/controller/vkProjectController.h"

#include "UI/common/vkPrompter.h"
#include "UI/controller/vkProjectControllerUpdateFlags.h"
#include "UI/models/vkTreeCommands.h"
#include "UI/models/vkTreeObjectModel.h"
#include "UI/models/vkTreeSelection.h"

#include "Model/looks/vkLook.h"
#include "Model/looks/vkPartState.h"
#include "Model/objects/vkMaterial.h"
#include "Model/objects/vkPart.h"
#include "Model/objects/vkPartGroup.h"
#include "Model/objects/vkTreeObjectNode.h"
#include "Model/project/vkProject.h"

#include <QMessageBox>
#include <QPair>
#include <QUndoCommand>
#include <QUndoStack>

#include <algorithm>

namespace Prax {

namespace {

using MaterialModel = TreeObjectModel<MaterialSP, ZarnObjectSP>;
using MaterialNode = MaterialModel::Node;

// Takes material rows out of the tree with everything that showed them:
// the parts lose the removed materials from their valid lists, and every
// part state of every look showing one falls back to its part's last valid
// material. Rows are kept as row paths and found again at every redo, as
// the tree removal does, so a redo after undoing past a move or an add
// never reaches a node that is gone. While done, the command owns the
// subtrees it took out and frees them with itself.
class UndoRemoveMaterials : public QUndoCommand
{
public:
    struct PartValidMaterials
    {
        PartSP part;
        QVector<MaterialSP> materials;
    };
    // Names a part state by identifiers instead of a pointer, so findState looks it up afresh on
    // each run. isGroupState tells whether partGroupStates or partStates is searched.
    struct MaterialUse
    {
        int lookIdentifier = 0;
        int partIdentifier = 0;
        bool isGroupState = false;
    };

    // Only turns the indexes into row paths; nothing leaves the tree until redo. The sort also
    // puts equal paths side by side, which std::unique needs to drop a row given twice.
    UndoRemoveMaterials(ProjectController *controller, const QModelIndexList &indexes, const QString &text)
        : QUndoCommand(text)
        , m_controller(controller)
    {
        for (const QModelIndex &index : indexes) {
            const MaterialNode *node = model()->nodeOf(index);
            if (node && model()->isInTree(node))
                m_paths.append(node->rowPath());
        }
        std::sort(m_paths.begin(), m_paths.end(), TreeCommandSupport::pathLess);
        m_paths.erase(std::unique(m_paths.begin(), m_paths.end()), m_paths.end());
    }

    // A picked child is taken out of its picked group before the group itself goes, so no node is
    // freed twice. After an undo the list is empty and nothing is freed.
    ~UndoRemoveMaterials() override { qDeleteAll(m_taken); }

    void redo() override
    {
        QUndoCommand::redo();
        Project *project = m_controller->project.data();
        // A filled m_taken means the removal is already done; running again would overwrite the
        // pointers to the subtrees the command owns.
        if (!project || !model() || !m_taken.isEmpty())
            return;
        // All paths are walked before anything moves.
        QVector<MaterialNode *> nodes;
        QVector<MaterialSP> removed;
        for (const QVector<int> &path : qAsConst(m_paths)) {
            MaterialNode *node = path.isEmpty() ? nullptr : model()->nodeAt(path);
            // A path that leads nowhere still gets a null entry, so that nodes, m_paths and later
            // m_taken match by position.
            nodes.append(node);
            if (!node)
                continue;
            if (node->isItem)
                removed.append(node->item);
            else
                removed += node->collectItems();
        }

        m_savedValidMaterials.clear();
        // Works out the shorter list without touching the part yet. With A, B, C valid and C
        // removed, the record holds A, B until exchangeValidMaterials swaps it for A, B, C.
        auto reduce = [&](const PartSP &part) {
            if (!part)
                return;
            QVector<MaterialSP> reduced;
            for (const MaterialSP &material : qAsConst(part->validMaterials)) {
                if (!removed.contains(material))
                    reduced.append(material);
            }
            if (reduced.size() < part->validMaterials.size())
                m_savedValidMaterials.append({part, reduced});
        };
        for (const PartSP &part : qAsConst(project->m_parts))
            reduce(part);
        for (const PartGroupSP &group : qAsConst(project->m_partGroups))
            reduce(group);

        m_taken.fill(nullptr, nodes.size());
        // Last first, so that the rows of the ones before stay put.
        for (int k = int(nodes.size()) - 1; k >= 0; --k) {
            MaterialNode *node = nodes.at(k);
            if (!node || !node->parent)
                continue;
            MaterialNode *parentNode = node->parent;
            const int row = int(parentNode->children.indexOf(node));
            if (row < 0)
                continue;
            // The root's children are addressed through an invalid parent index. Once taken, the
            // node belongs to the command and no longer to the tree.
            model()->takeNode(parentNode == model()->root() ? QModelIndex() : model()->indexOf(parentNode), row);
            m_taken[k] = node;
        }
        model()->updateProjectVectors();

        // The uses are gathered before any state is changed, because the fallback set below
        // replaces the very material that is matched here.
        QVector<LookSP> looks = project->m_looks;
        looks.append(project->workingLook());
        m_materialUses.clear();
        for (const MaterialSP &material : qAsConst(removed)) {
            QVector<MaterialUse> uses;
            for (const LookSP &look : qAsConst(looks)) {
                if (!look)
                    continue;
                for (bool isGroup : {false, true}) {
                    for (const PartStateSP &state : isGroup ? look->partGroupStates : look->partStates) {
                        if (state && state->part && state->material == material)
                            uses.append({look->identifier, state->part->identifier, isGroup});
                    }
                }
            }
            m_materialUses.append(qMakePair(material, uses));
        }

        // Must come before the fallback is chosen, so that last() reads the reduced list and
        // cannot return a removed material. A state showing C of A, B, C gets B; with nothing left
        // it gets a null material.
        exchangeValidMaterials();
        for (const auto &entry : qAsConst(m_materialUses)) {
            for (const MaterialUse &use : entry.second) {
                const PartStateSP state = findState(use);
                if (!state)
                    continue;
                const MaterialSP fallback =
                    state->part->validMaterials.isEmpty() ? MaterialSP() : state->part->validMaterials.last();
                m_controller->applyObjectProperty(state, QStringLiteral("material"), QVariant::fromValue(fallback));
            }
        }
        finish();
    }

    // Restores the valid lists first, then the nodes, and last the materials of the recorded
    // states, so the lists are whole again before a state is set.
    void undo() override
    {
        QUndoCommand::undo();
        if (!model())
            return;
        exchangeValidMaterials();
        for (int k = 0; k < m_taken.size() && k < m_paths.size(); ++k) {
            MaterialNode *node = m_taken.at(k);
            if (!node)
                continue;
            // Of rows 0 to 4 with 1 and 3 taken, 0, 2 and 4 remain; putting 1 back first makes row
            // 3 the right place for the other. An empty path never gets here, as redo left its
            // entry null.
            const QVector<int> &path = m_paths.at(k);
            const QVector<int> parentPath = path.mid(0, path.size() - 1);
            const bool placed = model()->nodeAt(parentPath)
                && model()->insertNode(TreeCommandSupport::indexAt(model(), parentPath), path.last(), node);
            // The parent is gone or the insertion failed. The list is cleared below, so this is
            // the last chance to free the node.
            if (!placed)
                delete node;
        }
        // Emptying the list keeps the destructor off the nodes now in the tree and lets the next
        // redo pass its guard.
        m_taken.clear();
        for (const auto &entry : qAsConst(m_materialUses)) {
            for (const MaterialUse &use : entry.second) {
                const PartStateSP state = findState(use);
                if (state)
                    m_controller->applyObjectProperty(state, QStringLiteral("material"),
                                                      QVariant::fromValue(entry.first));
            }
        }
        finish();
    }

private:
    MaterialModel *model() const { return m_controller->materialsModel; }

    // The parts hold one list, the records the other; each run swaps them.
    void exchangeValidMaterials()
    {
        for (PartValidMaterials &record : m_savedValidMaterials) {
            if (record.part)
                std::swap(record.materials, record.part->validMaterials);
        }
    }

    // Returns the state for a recorded use, or null if its look or part state can no longer be
    // found. The working look is tried first.
    PartStateSP findState(const MaterialUse &use) const
    {
        Project *project = m_controller->project.data();
        LookSP look = project->workingLook();
        if (!look || look->identifier != use.lookIdentifier) {
            look.reset();
            for (const LookSP &candidate : qAsConst(project->m_looks)) {
                if (candidate && candidate->identifier == use.lookIdentifier) {
                    look = candidate;
                    break;
                }
            }
        }
        if (!look)
            return {};
        for (const PartStateSP &state : use.isGroupState ? look->partGroupStates : look->partStates) {
            if (state && state->part && state->part->identifier == use.partIdentifier)
                return state;
        }
        return {};
    }

    // Shared last step of redo and undo, run once lists and states are settled. The signal carries
    // a null part instead of naming one of those changed.
    void finish()
    {
        m_controller->updateParts(kUpdateMaterials);
        emit m_controller->validMaterialsChanged(PartSP());
        m_controller->renderProject();
    }

    ProjectController *m_controller;
    QVector<PartValidMaterials> m_savedValidMaterials;
    // Per removed material, every state that showed it at the last redo.
    QVector<QPair<MaterialSP, QVector<MaterialUse>>> m_materialUses;
    // Ascending, depth first: undo puts the nodes back in this order.
    QVector<QVector<int>> m_paths;
    // Per path, the subtree the last redo took out (null when none stood
    // there).
    QVector<MaterialNode *> m_taken;
};

} // namespace

// Starts from the materials the rows select and takes out those that must stay. Only the working
// look holds a material back; states of other looks are left to the fallback in redo.
QSet<MaterialSP> ProjectController::removableMaterials(const QModelIndexList &rows) const
{
    QSet<MaterialSP> result;
    if (!materialsModel)
        return result;
    for (const MaterialSP &material : selectedObjects<MaterialSP>(materialsModel, rows))
        result.insert(material);
    const LookSP working = project ? project->workingLook() : LookSP();
    if (!working)
        return result;
    // A part keeps what it shows when the removal would leave it nothing to
    // show instead.
    for (const QVector<PartStateSP> *states : {&working->partStates, &working->partGroupStates}) {
        for (const PartStateSP &state : *states) {
            if (!state || !state->part)
                continue;
            const QVector<MaterialSP> &valid = state->part->validMaterials;
            // With A and B both picked, a part that allows just these and shows B keeps B, while A
            // stays removable. The set only shrinks, so a part that had a survivor keeps it. An
            // empty valid list also counts as all gone.
            const bool allGo = std::all_of(valid.cbegin(), valid.cend(),
                                           [&](const MaterialSP &material) { return result.contains(material); });
            if (allGo)
                result.remove(state->material);
        }
    }
    return result;
}

// Nothing changes until the push at the end, so Cancel on any material drops the whole removal.
// The ask flag governs questions about single materials; groups holding used materials are asked
// about whatever its value.
void ProjectController::removeMaterials(const QModelIndexList &indexes, bool ask)
{
    if (!materialsModel || !project)
        return;
    const QModelIndexList rows = selectedIndexesInTreeOrder<MaterialSP>(materialsModel, indexes);
    const QSet<MaterialSP> removable = removableMaterials(rows);

    QModelIndexList removal;
    for (const QModelIndex &row : rows) {
        if (!materialsModel->data(row, TreeObjectModelBase::IsItemRole).toBool()) {
            const MaterialNode *node = materialsModel->nodeOrRoot(row);
            if (!node)
                continue;
            const QVector<MaterialSP> all = node->collectItems();
            QVector<MaterialSP> candidates;
            for (const MaterialSP &material : all) {
                if (removable.contains(material))
                    candidates.append(material);
            }
            // Without a removable material, a group goes only if it is empty; one whose materials
            // are all held back stays.
            if (candidates.isEmpty()) {
                if (all.isEmpty())
                    removal.append(row);
                continue;
            }
            const bool used = std::any_of(candidates.cbegin(), candidates.cend(), [&](const MaterialSP &material) {
                return !project->whatUses(material).isEmpty();
            });
            if (used) {
                const QString text =
                    tr("The Group %1 contains Materials used in the scene.\n\nAre you sure you want to remove it?")
                        .arg(materialsModel->data(row, Qt::DisplayRole).toString());
                if (askAreYouSure(text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
                    continue;
            }
            // A group goes as a whole only if nothing in it must stay. If it holds A, B, C and B
            // is held back, the rows of A and C are removed singly and the group remains around B.
            if (candidates.size() == all.size()) {
                removal.append(row);
            } else {
                for (const MaterialSP &material : qAsConst(candidates))
                    removal.append(findTreeIndex<MaterialSP>(materialsModel, material));
            }
            continue;
        }

        const MaterialSP material =
            materialsModel->data(row, TreeObjectModelBase::ObjectRole).value<MaterialSP>();
        if (!material || !removable.contains(material))
            continue;
        const QStringList uses = project->whatUses(material);
        if (uses.isEmpty() || !ask) {
            removal.append(row);
            continue;
        }
        const QString text = uses.size() == 1
            ? tr("The Material '%1' is used by %2\n\nAre you sure you want to remove it?").arg(material->name, uses.first())
            : tr("The Material '%1' is used %2 times, by :\n\n    %3\n\nAre you sure you want to remove it?")
                  .arg(material->name)
                  .arg(uses.size())
                  .arg(uses.join(QStringLiteral("\n    ")));
        const QMessageBox::StandardButtons buttons = removable.size() == 1
            ? QMessageBox::Yes | QMessageBox::Cancel
            : QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::Cancel;
        const int answer = askAreYouSure(text, buttons, QMessageBox::Cancel);
        if (answer == QMessageBox::Cancel)
            return;
        // Later materials in use are then taken without a question, through the same branch as
        // unused ones.
        if (answer == QMessageBox::YesToAll)
            ask = false;
        if (answer == QMessageBox::Yes || answer == QMessageBox::YesToAll)
            removal.append(row);
    }
    if (removal.isEmpty())
        return;
    std::sort(removal.begin(), removal.end(), [](const QModelIndex &a, const QModelIndex &b) { return compare(a, b) < 0; });
    undoStack->push(new UndoRemoveMaterials(this, removal, tr("Remove Materials")));
}

} // namespace Prax
