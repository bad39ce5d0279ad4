#pragma once

#include "Model/objects/vkModelFwd.h"

#include <QSet>
#include <QWidget>

class QLabel;
class QListView;

namespace Prax {

class ProjectController;

// Edits which of the project's materials the material picker offers for
// one part: the part's name and picture above the materials, each with a
// badge that toggles it through the controller as one undo step. A part
// with an empty list accepts every material and is shown so. Without a
// controller it stays empty and takes no part. Owned by whoever makes it;
// the controller must outlive it. GUI thread only.
class ValidMaterialsPanel : public QWidget
{
    Q_OBJECT

public:
    ValidMaterialsPanel(ProjectController *controller, QWidget *parent = nullptr);

    // The materials currently badged valid.
    const QSet<MaterialSP> &validMaterials() const { return m_validMaterials; }
    PartSP part() const { return m_part; }

    QListView *materialList() const { return m_materialList; }
    QLabel *titleLabel() const { return m_titleLabel; }
    QLabel *imageLabel() const { return m_imageLabel; }

    // Flips the material's badge and stores the part's new list, in the
    // project's material order, as one undo step. Nothing without a part.
    void toggleMaterial(const MaterialSP &material);

public slots:
    // A null part clears the panel.
    void setPart(Prax::PartSP part);

private slots:
    void validMaterialsChanged(Prax::PartSP part);

private:
    ProjectController *m_controller;
    QListView *m_materialList;
    QLabel *m_titleLabel;
    QLabel *m_imageLabel;
    QSet<MaterialSP> m_validMaterials;
    PartSP m_part;
};

} // namespace Prax
