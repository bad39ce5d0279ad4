#pragma once

#include <vkDropAcceptingWidget.h>

#include <QSize>
#include <QString>
#include <QWidget>

class QAbstractItemModel;
class QButtonGroup;
class QItemSelectionModel;
class QSortFilterProxyModel;

namespace Vostrek {
namespace UI {
class SearchField;
}
} // namespace Vostrek

namespace Prax {

class ButtonListView;
class ToolButton;

// A flat item list behind a filter field, shown as a list or as a grid of
// icons. The layout last shown is kept in the settings under the list's
// name followed by "View" and comes back with the next list of that name.
// Local files dropped on it are handed on as paths when drops are accepted.
// Owns its view, field, buttons and a proxy it made; the source model is
// the caller's. GUI thread only.
class FilteredList : public Vostrek::UI::DropAcceptingWidget<QWidget>
{
    Q_OBJECT

public:
    enum Mode { ListMode = 0, IconMode = 1 };
    // Fixed at construction: which layouts the list may show.
    enum ViewOptions { ListOnly = 0, IconsNoVerticalScroll = 1, IconsNoHorizontalScroll = 2, Switchable = 3 };

    // Without a proxy the list makes its own; one given stays the caller's.
    FilteredList(const QString &name, QWidget *parent, QSortFilterProxyModel *proxy, int viewOptions,
                 int selectionMode);
    ~FilteredList() override;

    // Shows model and selects its first row.
    void setModel(QAbstractItemModel *model);
    QAbstractItemModel *sourceModel() const;
    QSortFilterProxyModel *proxyModel() const { return m_proxy; }
    ButtonListView *listView() const { return m_listView; }
    Vostrek::UI::SearchField *filterField() const { return m_filterField; }
    // The layout shown: ListMode, IconMode, or 2 before the first one.
    int mode() const { return m_mode; }
    int viewOptions() const { return m_viewOptions; }
    QString name() const { return m_name; }

    // The sizes of one mode; applied at once while that mode is shown.
    void setIconSize(int mode, const QSize &size);
    void setGridSize(int mode, const QSize &size);
    QSize iconSize(int mode) const;
    QSize gridSize(int mode) const;

    // The switch slots leave the buttons alone: a caller that switches in
    // code checks the matching button with this.
    void setIconViewChecked(int mode);
    ToolButton *viewButton(int mode) const;

    // Step the selection after the last or before the first selected row,
    // wrapping around at either end.
    void selectNext();
    void selectPrevious();
    void setFilterText(const QString &text);
    // While the filter field's text changes which rows are listed: a
    // selection change then is none of the user's.
    bool isRefiltering() const { return m_refiltering; }

    // The list view hands its drops here.
    void handleDrop(QDropEvent *event);

Q_SIGNALS:
    void selectionChanged();
    // After the filter field's text changed which rows are listed.
    void refiltered();
    void droppedUrls(const QStringList &paths) override;

public Q_SLOTS:
    void setToListView();
    void setToIconView();
    // Re-polishes the view: style rules may depend on the data.
    void dataChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void storeMode(const QString &value) const;
    void repolishView();
    void selectRow(int row);

    Vostrek::UI::SearchField *m_filterField = nullptr;
    bool m_refiltering = false;
    ButtonListView *m_listView = nullptr;
    QSortFilterProxyModel *m_proxy = nullptr;
    QButtonGroup *m_viewButtons = nullptr;
    ToolButton *m_listButton = nullptr;
    ToolButton *m_iconButton = nullptr;
    QSize m_iconSizes[2];
    QSize m_gridSizes[2];
    QString m_name;
    int m_mode = 2;
    int m_viewOptions = Switchable;
};

} // namespace Prax
