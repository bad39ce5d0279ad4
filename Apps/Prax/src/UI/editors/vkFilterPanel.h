#pragma once

#include "UI/common/vkUIFwd.h"
#include "UI/widgets/vkViewerPanelClient.h"

#include "Model/objects/vkModelFwd.h"

namespace Prax {

class FilterEditor;
class FilteredList;
class ProjectController;
class ToolButton;

// The effects panel of a project window: the project's filters, add and
// remove, and the editor of the selected filter's effects. The selected
// filter is always read back from the list; the panel keeps only the one
// the picture shows, which a search of the list leaves in place. The window
// owns it through its viewer panel; the controller is the window's. GUI
// thread only.
class FilterPanel : public ViewerPanelClient
{
    Q_OBJECT

public:
    FilterPanel(ProjectController *controller, QWidget *parent);

    // The filter of the one selected row, null without exactly one.
    FilterSP selectedFilter() const;
    // The filter the picture shows: the one the user last selected, also
    // while a search of the list hides its row.
    FilterSP pictureFilter() const { return m_pictureFilter; }
    FilterEditor *filterEditor() const { return m_filterEditor; }
    FilteredList *filterList() const { return m_filterList; }
    ToolButton *addButton() const { return m_addButton; }
    ToolButton *removeButton() const { return m_removeButton; }

    // The width of a new filter's thumbnail; the height keeps the project's
    // aspect.
    static constexpr int kFilterThumbnailWidth = 256;

Q_SIGNALS:
    // After the editor has been given the new selection; never for a
    // search of the list.
    void selectionChanged();

public Q_SLOTS:
    // An empty filter named "New N" with the working look's unfiltered
    // thumbnail, as the undo step "Add Filter", selected.
    void addFilter();
    // The selected filter as the undo step "Remove Filter"; nothing
    // without one.
    void removeFilter();

private Q_SLOTS:
    void filterSelectionChanged();
    // The search changed which rows are listed: the picture's filter is
    // picked again when its row is listed again; the editor and remove
    // follow what the list shows picked.
    void listRefiltered();

private:
    ProjectController *m_controller;
    FilteredList *m_filterList = nullptr;
    ToolButton *m_addButton = nullptr;
    ToolButton *m_removeButton = nullptr;
    FilterEditor *m_filterEditor = nullptr;
    FilterSP m_pictureFilter;
};

} // namespace Prax
