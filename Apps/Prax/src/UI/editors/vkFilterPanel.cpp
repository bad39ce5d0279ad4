/*
 * Pairs a searchable list of the project's filters with an editor for the one selected. A
 * selection in the list goes through filterSelectionChanged(), which passes the filter to the
 * editor before the panel announces it. A search can hide the selected row, so m_pictureFilter
 * remembers the last pick and listRefiltered() selects it again once its row is back. Adding and
 * removing go through the controller.
 */
#include "UI/editors/vkFilterPanel.h"

#include "UI/common/vkIcons.h"
#include "UI/common/vkSharedGLWidget.h"
#include "UI/common/vkToolButton.h"
#include "UI/controller/vkProjectController.h"
#include "UI/editors/vkFilterEditor.h"
#include "UI/models/vkZarnObjectModel.h"
#include "UI/widgets/vkButtonListView.h"
#include "UI/widgets/vkFilteredList.h"

#include "Model/looks/vkFilter.h"
#include "Model/looks/vkLook.h"
#include "Model/objects/vkZarnObjectHelpers.h"
#include "Model/project/vkProject.h"

#include "OpenGL/vkScopedGLContext.h"

#include <vkHash.h>

#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QPixmap>
#include <QVBoxLayout>

#include <memory>

namespace Prax {

FilterPanel::FilterPanel(ProjectController *controller, QWidget *parent)
    : ViewerPanelClient(parent)
    , m_controller(controller)
{
    setObjectName(QStringLiteral("filterPanel"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    setMinimumWidth(300);
    setMaximumWidth(500);

    m_filterList = new FilteredList(QStringLiteral("filterList"), nullptr, nullptr, FilteredList::Switchable,
                                    QAbstractItemView::SingleSelection);
    // Without a controller the list has no model; selectedFilter() then yields null and the editor
    // stays disabled.
    m_filterList->setModel(m_controller ? m_controller->filtersModel : nullptr);
    m_filterList->setIconSize(FilteredList::ListMode, QSize(128, 64));
    m_filterList->setGridSize(FilteredList::ListMode, QSize(128, 68));

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(6, 2, 6, 6);
    m_addButton = new ToolButton;
    m_addButton->setIcon(standardIcon(AddIcon, QPalette::Shadow));
    m_addButton->setProperty("group", QStringLiteral("round"));
    m_removeButton = new ToolButton;
    m_removeButton->setIcon(standardIcon(RemoveIcon, QPalette::Shadow));
    m_removeButton->setProperty("group", QStringLiteral("round"));
    connect(m_addButton, &QToolButton::clicked, this, &FilterPanel::addFilter);
    connect(m_removeButton, &QToolButton::clicked, this, &FilterPanel::removeFilter);
    buttons->addWidget(m_addButton);
    buttons->addWidget(m_removeButton);
    buttons->addStretch();

    m_filterEditor = new FilterEditor(m_controller, nullptr);
    layout->addWidget(m_filterList);
    layout->addLayout(buttons);
    layout->addWidget(m_filterEditor);

    // The slot first: whoever hears the panel's signal finds the editor
    // already showing the new filter.
    connect(m_filterList, &FilteredList::selectionChanged, this, &FilterPanel::filterSelectionChanged);
    connect(m_filterList, &FilteredList::refiltered, this, &FilterPanel::listRefiltered);
    // Sets the starting state, with the remove button off while nothing is selected. It needs the
    // editor and the button, so it follows their creation.
    filterSelectionChanged();
}

FilterSP FilterPanel::selectedFilter() const
{
    QAbstractItemView *view = m_filterList->listView();
    QItemSelectionModel *selection = view ? view->selectionModel() : nullptr;
    if (!selection)
        return FilterSP();
    const QModelIndexList rows = selection->selectedRows(0);
    // Anything but exactly one selected row counts as no filter.
    if (rows.size() != 1)
        return FilterSP();
    // The filter comes from the row's data and not from its number, so it is right even when a
    // search has shifted the rows.
    return rows.first().data(ZarnObjectModel<FilterSP>::ObjectRole).value<FilterSP>();
}

void FilterPanel::filterSelectionChanged()
{
    // A row leaving the list under a search drops out of the selection:
    // no pick of the user's.
    if (m_filterList->isRefiltering())
        return;
    const FilterSP filter = selectedFilter();
    // Updated on real picks only, as the return above skips the changes a search causes.
    m_pictureFilter = filter;
    m_filterEditor->setFilter(filter);
    m_removeButton->setEnabled(!filter.isNull());
    Q_EMIT selectionChanged();
}

void FilterPanel::listRefiltered()
{
    QAbstractItemView *view = m_filterList->listView();
    const QAbstractItemModel *model = view ? view->model() : nullptr;
    // Say filter A is picked and a search hides its row: no row matches, so the editor empties
    // while m_pictureFilter stays A. When the search is cleared, the loop finds A's row and
    // selects it again.
    if (m_pictureFilter && model && view->selectionModel() && selectedFilter() != m_pictureFilter) {
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, 0);
            if (index.data(ZarnObjectModel<FilterSP>::ObjectRole).value<FilterSP>() == m_pictureFilter) {
                view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
                break;
            }
        }
    }
    const FilterSP shown = selectedFilter();
    // Set directly, because filterSelectionChanged does nothing as long as the list reports that
    // it is refiltering. If the selection above already reached the editor, setting the same
    // filter again keeps its effect editors.
    m_filterEditor->setFilter(shown);
    m_removeButton->setEnabled(!shown.isNull());
}

void FilterPanel::addFilter()
{
    if (!m_controller || !m_controller->project)
        return;
    Project *project = m_controller->project.data();
    const QSize size = project->m_size;
    QImage thumbnail;
    {
        Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
        // Keeps the project's shape and multiplies before dividing: at a width of 128, a 1920 by
        // 1080 project gives 128 * 1080 / 1920 = 72, where dividing first would give 0. A project
        // without a width gets height 0 instead of a division by zero.
        const int height = size.width() > 0 ? kFilterThumbnailWidth * size.height() / size.width() : 0;
        // Goes before the scope ends: its GL objects belong to the shared
        // context.
        std::unique_ptr<IThumbnailRenderer> renderer(
            m_controller->createThumbnailRenderer(QSize(kFilterThumbnailWidth, height)));
        if (renderer) {
            renderer->setOutputSRGB(true);
            // The picture shows the working look with no filter set, in line with a new filter
            // that has no effects yet. Without a renderer the thumbnail stays a null image and the
            // filter is still added.
            renderer->setFilter(FilterSP());
            renderer->renderLook(project->workingLook());
            thumbnail = renderer->outputImage();
        }
    }

    FilterSP filter(new Filter);
    // Name and identifier are chosen against the project's present filters, so both are set before
    // the filter joins them.
    filter->name = ZarnObjectHelpers::uniqueName(project->m_filters, tr("New"));
    filter->identifier = ZarnObjectHelpers::uniqueIdentifier(project->m_filters);
    filter->setThumbnail(QPixmap::fromImage(thumbnail), Vostrek::Base::Hash());
    m_controller->addFilter(filter);

    QAbstractItemView *view = m_filterList->listView();
    if (view && view->model() && view->selectionModel()) {
        const QModelIndex index = view->model()->index(project->m_filters.size() - 1, 0);
        view->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
    }
}

void FilterPanel::removeFilter()
{
    // This shared pointer keeps the filter alive through the removal. A filter can be selected
    // only if the list has the controller's model, so m_controller is not null past the test
    // below.
    const FilterSP filter = selectedFilter();
    if (!filter)
        return;
    m_controller->removeFilter(filter);
    m_controller->renderProject();
    // Called directly so that the editor and the remove button follow the removal even if the list
    // reports no change of selection.
    filterSelectionChanged();
}

} // namespace Prax
