#pragma once

#include "UI/common/vkUIFwd.h"

#include "Model/objects/vkModelFwd.h"

#include <QSharedPointer>
#include <QString>
#include <QUndoCommand>
#include <QVector>

namespace Prax {

// The per-look states of part groups follow the part tree: the redo of this
// command drops, from every look and the working look, the part-group
// states whose group is no longer one of the project's part groups; undo
// gives every look its list from before. Pushed inside a group edit after
// the tree command, under an UndoPartGroupChange that recomputes.
class UndoRemovePartGroupState : public QUndoCommand
{
public:
    explicit UndoRemovePartGroupState(QSharedPointer<Project> project, QUndoCommand *parent = nullptr);
    ~UndoRemovePartGroupState() override;

    void undo() override;
    void redo() override;

    QSharedPointer<Project> project;
    // One list per project look in project order, the working look's last.
    QVector<QVector<PartStateSP>> snapshot;
};

// The same for the light-group states and the project's light groups.
class UndoRemoveLightGroupState : public QUndoCommand
{
public:
    explicit UndoRemoveLightGroupState(QSharedPointer<Project> project, QUndoCommand *parent = nullptr);
    ~UndoRemoveLightGroupState() override;

    void undo() override;
    void redo() override;

    QSharedPointer<Project> project;
    QVector<QVector<LightStateSP>> snapshot;
};

// Runs its children, then recomputes what depends on the part tree (locks,
// enabled states, group thumbnails, materials), in both directions. Without
// children it only recomputes.
class UndoPartGroupChange : public QUndoCommand
{
public:
    UndoPartGroupChange(ProjectController *controller, const QString &text);
    ~UndoPartGroupChange() override;

    void undo() override;
    void redo() override;

    ProjectController *controller;
};

// The same over the light tree.
class UndoLightGroupChange : public QUndoCommand
{
public:
    UndoLightGroupChange(ProjectController *controller, const QString &text);
    ~UndoLightGroupChange() override;

    void undo() override;
    void redo() override;

    ProjectController *controller;
};

} // namespace Prax
