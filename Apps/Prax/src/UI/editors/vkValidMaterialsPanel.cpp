/*
 * Keeps the set of materials valid for the current part and shows it over a list of all the
 * controller's materials. setPart rebuilds the set from the part, while the list's model stays the
 * same for every part. toggleMaterial changes the set and sends the result to the controller,
 * whose validMaterialsChanged signal leads back into setPart, so edits made elsewhere are picked
 * up the same way.
 */
#include "UI/editors/vkValidMaterialsPanel.h"

#include "UI/controller/vkProjectController.h"
#include "UI/editors/vkMaterialListDelegate.h"
#include "UI/editors/vkMaterialListModel.h"
#include "UI/models/vkTreeObjectModel.h"

#include "Model/objects/vkMaterial.h"
#include "Model/objects/vkPart.h"
#include "Model/project/vkProject.h"

#include <QIcon>
#include <QLabel>
#include <QListView>
#include <QPixmap>
#include <QVBoxLayout>

namespace Prax {

namespace {

const int kImageWidth = 256;

QString noSelectionTitle()
{
    // Borrows the panel's tr, so the text is translated in the panel's context although this is a
    // free function.
    return ValidMaterialsPanel::tr("Valid materials: No selection");
}

QPixmap partImage(const PartSP &part)
{
    // The size is an upper bound: QIcon may return a smaller picture but does not enlarge one.
    return part->thumbnail().pixmap(QSize(kImageWidth, 192), QIcon::Normal, QIcon::Off);
}

} // namespace

ValidMaterialsPanel::ValidMaterialsPanel(ProjectController *controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_materialList(new QListView(this))
    , m_titleLabel(new QLabel(noSelectionTitle(), this))
    , m_imageLabel(new QLabel(this))
{
    setObjectName(QStringLiteral("validMaterialsPanel"));
    // The title carries the part's name, which may hold anything.
    m_titleLabel->setTextFormat(Qt::PlainText);
    setMinimumWidth(300);
    setMaximumWidth(500);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(m_titleLabel, 0, Qt::AlignCenter);
    layout->addWidget(m_imageLabel, 0, Qt::AlignCenter);
    layout->addWidget(m_materialList);

    // A default QSize has width -1, so without a project the test below gives height 0.
    const QSize projectSize = controller && controller->project ? controller->project->m_size : QSize();
    // Keeps the project's proportions: 1024 by 768 gives 256 * 768 / 1024 = 192. Multiplying first
    // matters, as 768 / 1024 in integers is 0. Worked out once, when the panel is built.
    const int imageHeight = projectSize.width() > 0 ? kImageWidth * projectSize.height() / projectSize.width() : 0;
    m_imageLabel->setFixedSize(kImageWidth, imageHeight);

    if (controller)
        m_materialList->setModel(new MaterialListModel(controller->materialsModel, this));
    m_materialList->setDragDropMode(QAbstractItemView::DropOnly);
    m_materialList->setIconSize(QSize(48, 48));
    m_materialList->setGridSize(QSize(60, 70));
    m_materialList->setViewMode(QListView::IconMode);
    m_materialList->setWrapping(true);
    m_materialList->setResizeMode(QListView::Adjust);
    // Icon mode by itself lets the user move icons around; Static holds them in the grid.
    m_materialList->setMovement(QListView::Static);
    m_materialList->setItemDelegate(new MaterialListDelegate(this, controller));
    // Stays disabled until setPart receives a part.
    m_materialList->setEnabled(false);

    if (controller) {
        connect(controller, &ProjectController::validMaterialsChanged, this,
                &ValidMaterialsPanel::validMaterialsChanged);
        connect(controller, qOverload<MaterialSP>(&ProjectController::thumbnailChanged), m_materialList->viewport(),
                qOverload<>(&QWidget::update));
        // Part pictures arrive after the project opens, and again after
        // light edits.
        connect(controller, &ProjectController::partThumbnailsChanged, this, [this] {
            if (m_part)
                m_imageLabel->setPixmap(partImage(m_part));
        });
    }
}

void ValidMaterialsPanel::setPart(PartSP part)
{
    // Every list and edit goes through the controller: without one there is
    // nothing to show.
    if (!m_controller || part == m_part)
        return;
    m_part = part;
    if (!part) {
        m_materialList->clearSelection();
        m_materialList->setEnabled(false);
        m_titleLabel->setText(noSelectionTitle());
        m_imageLabel->setPixmap(QPixmap());
        return;
    }

    // An empty list stands for every material, so the project's whole list is taken in its place.
    const QVector<MaterialSP> &valid = part->validMaterials.isEmpty() && m_controller->project
        ? m_controller->project->materials()
        : part->validMaterials;
    m_validMaterials = QSet<MaterialSP>(valid.begin(), valid.end());
    m_materialList->setEnabled(true);
    // The model has not changed, so nothing else tells the view to repaint for the new set.
    m_materialList->viewport()->update();
    m_titleLabel->setText(tr("Valid materials for %1").arg(part->name));
    m_imageLabel->setPixmap(partImage(part));
}

void ValidMaterialsPanel::validMaterialsChanged(PartSP part)
{
    // A signal with a null part concerns every part, so it refreshes whichever is shown.
    if (part && part != m_part)
        return;
    const PartSP current = m_part;
    // setPart returns early for the part it already has, so m_part is emptied first to force the
    // rebuild. With no part shown, both are null and nothing happens.
    m_part.reset();
    setPart(current);
}

void ValidMaterialsPanel::toggleMaterial(const MaterialSP &material)
{
    if (!m_controller || !m_part || !material || !m_controller->project)
        return;
    // remove returns true if the material was in the set, so the insert runs only when it was not.
    // For a part with an empty list in a project of 5 materials, the set starts with 5, and the
    // first toggle sends the other 4 as an explicit list.
    if (!m_validMaterials.remove(material))
        m_validMaterials.insert(material);
    // QSet has no fixed order, so the list is built by walking the project's materials.
    QVector<MaterialSP> materials;
    for (const MaterialSP &candidate : m_controller->project->materials())
        if (m_validMaterials.contains(candidate))
            materials.append(candidate);
    m_controller->setValidMaterials(m_part, materials, nullptr);
}

} // namespace Prax
