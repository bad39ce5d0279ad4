#pragma once

#include "Model/objects/vkModelFwd.h"

#include <QString>
#include <QVector>

namespace Prax {

// What the model objects and the effects read of a project. The project
// implements it; the objects only read through it and never change a list
// (a duplicated material or look is added by the caller).
class IProject
{
public:
    virtual ~IProject() = default;

    // The path of the project's file; never fails.
    virtual QString projectFilePath() const = 0;
    // True for depth passes exported inverted (see the project's rule).
    virtual bool isDepthInverted() const = 0;
    // The largest depth value; 0 until known.
    virtual float maxDepth() const = 0;

    // In project-file order.
    virtual const QVector<TextureSP> &textures() const = 0;
    virtual const QVector<MaterialSP> &materials() const = 0;
    // Without the working look and without null handles.
    virtual const QVector<LookSP> &looks() const = 0;
    virtual const QVector<PartSP> &parts() const = 0;
    virtual const QVector<PartGroupSP> &partGroups() const = 0;
    virtual const QVector<LightSP> &lights() const = 0;
    // Light groups are lights too.
    virtual const QVector<LightSP> &lightGroups() const = 0;

    // Roots of the trees, or null when the project has none.
    virtual TreeObjectNode<PartSP, PartGroupSP> *partTree() const = 0;
    virtual TreeObjectNode<LightSP, LightSP> *lightTree() const = 0;
};

} // namespace Prax
