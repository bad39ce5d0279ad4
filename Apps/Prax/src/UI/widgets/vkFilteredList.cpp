/*
 * Puts a filter field above one view that can show its rows as a list or as icons. Typed text
 * becomes the proxy's filter, and the rows used for selecting are the proxy's, not the source
 * model's. setToListView and setToIconView restyle the view, store the choice in the settings
 * under the list's name and update the current mode, which the size setters consult. The
 * constructor reads the stored choice back and applies it last, when the view and its layout
 * exist, as far as the view options allow it.
 */
#include "UI/widgets/vkFilteredList.h"

#include "UI/widgets/vkButtonListView.h"
#include "UI/common/vkIcons.h"
#include "UI/common/vkToolButton.h"
#include "UI/widgets/vkRefilter.h"

#include <vkSearchField.h>

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSettings>
#include <QSortFilterProxyModel>
#include <QStyle>
#include <QVBoxLayout>

namespace Prax {

namespace {

// Both words are stored in the user's settings, so changing one makes existing stored choices
// unrecognised.
const char kIconValue[] = "icon";
const char kListValue[] = "list";

// A list named "parts" keeps its mode under "partsView"; lists with the same name share one stored
// mode.
QString settingsKey(const QString &name)
{
    return name + QStringLiteral("View");
}

} // namespace

FilteredList::FilteredList(const QString &name, QWidget *parent, QSortFilterProxyModel *proxy, int viewOptions,
                           int selectionMode)
    : DropAcceptingWidget<QWidget>(parent)
    , m_proxy(proxy)
    , m_name(name)
    , m_viewOptions(viewOptions)
{
    auto *outer = new QVBoxLayout(this);

    // A missing or unknown value counts as list.
    const bool storedIcon = QSettings().value(settingsKey(m_name)).toString() == QLatin1String(kIconValue);

    m_viewButtons = new QButtonGroup(this);
    m_viewButtons->setExclusive(true);
    m_listButton = new ToolButton(this);
    m_iconButton = new ToolButton(this);
    struct ButtonSpec
    {
        ToolButton *button;
        StandardIcon icon;
        QString toolTip;
        const char *group;
        bool checked;
    };
    const ButtonSpec specs[] = {
        {m_listButton, ListViewIcon, tr("View items as a list."), "left", !storedIcon},
        {m_iconButton, IconViewIcon, tr("View items as a grid of icons."), "right", storedIcon},
    };
    for (const ButtonSpec &spec : specs) {
        spec.button->setIcon(standardIcon(spec.icon, QPalette::Highlight));
        spec.button->setToolTip(spec.toolTip);
        // Has to come before setChecked, which Qt ignores on a button that is not checkable.
        spec.button->setCheckable(true);
        spec.button->setAutoRaise(true);
        spec.button->setFocusPolicy(Qt::NoFocus);
        spec.button->setProperty("group", QLatin1String(spec.group));
        m_viewButtons->addButton(spec.button);
        spec.button->setChecked(spec.checked);
    }
    // Bound to clicked, which only a user's click or click() emits, so setChecked moves the
    // pressed look without switching the view.
    connect(m_listButton, &QToolButton::clicked, this, [this] { setToListView(); });
    connect(m_iconButton, &QToolButton::clicked, this, [this] { setToIconView(); });

    m_filterField = new Vostrek::UI::SearchField(this);
    m_filterField->setPrompt(tr("Filter"));
    m_filterField->setHasCancelButton(true);

    m_listView = new ButtonListView(this);
    m_listView->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    m_listView->setSelectionMode(QAbstractItemView::SelectionMode(selectionMode));

    // Only a proxy made here becomes a child of this widget; one passed in keeps the parent it
    // has.
    if (!m_proxy)
        m_proxy = new QSortFilterProxyModel(this);
    m_proxy->setDynamicSortFilter(true);
    m_proxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
    m_listView->setModel(m_proxy);

    // Setting a model on the view gives it a new selection model, so this connection must follow
    // setModel above. FilteredList::setModel later changes only the proxy's source, which keeps
    // the connection valid.
    connect(m_listView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { Q_EMIT selectionChanged(); });
    // The flag is up while the filter changes, so selection changes arising from filtering can be
    // told from the user's own; it is down again before refiltered goes out. The text is matched
    // literally, so a typed dot finds only a dot.
    connect(m_filterField, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_refiltering = true;
        refilterKeepingSelection(m_proxy, {m_listView}, [this, &text] { m_proxy->setFilterFixedString(text); });
        m_refiltering = false;
        Q_EMIT refiltered();
    });
    connect(m_proxy, &QAbstractItemModel::dataChanged, this, [this] { dataChanged(); });

    auto *row = new QHBoxLayout;
    row->setContentsMargins(5, 5, 5, 0);
    row->setSpacing(0);
    if (m_viewOptions == Switchable) {
        row->addWidget(m_listButton);
        row->addWidget(m_iconButton);
        row->addSpacing(5);
    } else {
        m_listButton->hide();
        m_iconButton->hide();
    }
    row->addWidget(m_filterField);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addLayout(row);
    outer->addWidget(m_listView);
    setFocusPolicy(Qt::StrongFocus);
    setFocusProxy(m_listView);

    // A stored icon choice wins unless the options allow a list only. Without one, just the two
    // icon-only options start with icons, so a switchable list used for the first time opens as a
    // list.
    const bool iconFirst = storedIcon ? m_viewOptions != ListOnly
                                      : (m_viewOptions == IconsNoVerticalScroll
                                         || m_viewOptions == IconsNoHorizontalScroll);
    if (iconFirst)
        setToIconView();
    else
        setToListView();
}

FilteredList::~FilteredList() = default;

// Row 0 is asked of the proxy, so it is the first row that passes the filter, in sorted order,
// rather than the first of the model.
void FilteredList::setModel(QAbstractItemModel *model)
{
    m_proxy->setSourceModel(model);
    m_listView->selectionModel()->select(m_proxy->index(0, 0), QItemSelectionModel::SelectCurrent);
}

QAbstractItemModel *FilteredList::sourceModel() const
{
    return m_proxy->sourceModel();
}

// The size is remembered for its mode and reaches the view at once only if that mode is showing;
// otherwise the next switch applies it. The mode is also the array index, so other values are
// turned away.
void FilteredList::setIconSize(int mode, const QSize &size)
{
    if (mode != ListMode && mode != IconMode)
        return;
    m_iconSizes[mode] = size;
    if (m_mode == mode)
        m_listView->setIconSize(size);
}

void FilteredList::setGridSize(int mode, const QSize &size)
{
    if (mode != ListMode && mode != IconMode)
        return;
    m_gridSizes[mode] = size;
    if (m_mode == mode)
        m_listView->setGridSize(size);
}

QSize FilteredList::iconSize(int mode) const
{
    return mode == ListMode || mode == IconMode ? m_iconSizes[mode] : QSize();
}

QSize FilteredList::gridSize(int mode) const
{
    return mode == ListMode || mode == IconMode ? m_gridSizes[mode] : QSize();
}

// Changes the button only. The view keeps its mode, because the switch hangs on clicked.
void FilteredList::setIconViewChecked(int mode)
{
    if (ToolButton *button = viewButton(mode))
        button->setChecked(true);
}

ToolButton *FilteredList::viewButton(int mode) const
{
    if (mode == ListMode)
        return m_listButton;
    if (mode == IconMode)
        return m_iconButton;
    return nullptr;
}

// Steps on from the highest selected row and wraps to the top. With five rows, a selection of 1
// and 3 leads to 4, and a selection of 4 leads to 0; with nothing selected it starts at 0.
void FilteredList::selectNext()
{
    const int rows = m_proxy->rowCount();
    int highest = -1;
    const QModelIndexList selected = m_listView->selectionModel()->selectedRows(0);
    for (const QModelIndex &index : selected)
        highest = qMax(highest, index.row());
    int row = highest + 1;
    if (selected.isEmpty() || row >= rows)
        row = 0;
    selectRow(row);
}

// The mirror of selectNext: it steps back from the lowest selected row, so 1 and 3 lead to 0, and
// 0 of five rows leads to 4. Nothing selected starts at the last row.
void FilteredList::selectPrevious()
{
    const int rows = m_proxy->rowCount();
    const QModelIndexList selected = m_listView->selectionModel()->selectedRows(0);
    int lowest = rows;
    for (const QModelIndex &index : selected)
        lowest = qMin(lowest, index.row());
    int row = lowest - 1;
    if (selected.isEmpty() || row < 0)
        row = rows - 1;
    selectRow(row);
}

void FilteredList::selectRow(int row)
{
    const QModelIndex index = m_proxy->index(row, 0);
    // An empty list ends here, as selectNext then asks for row 0 and selectPrevious for row -1,
    // neither of which exists.
    if (!index.isValid())
        return;
    m_listView->selectionModel()->select(index, QItemSelectionModel::SelectCurrent);
    m_listView->scrollTo(index);
}

// Filtering follows from the field's textChanged, so setting the text it already holds does not
// filter again.
void FilteredList::setFilterText(const QString &text)
{
    m_filterField->setText(text);
}

// Public way in for ButtonListView, which passes on the drops it receives and cannot call the
// protected dropEvent itself.
void FilteredList::handleDrop(QDropEvent *event)
{
    dropEvent(event);
}

void FilteredList::setToIconView()
{
    // Returning when the mode is already set also avoids a needless write to the settings and a
    // repolish.
    if (m_viewOptions == ListOnly || m_mode == IconMode)
        return;
    storeMode(QLatin1String(kIconValue));
    m_listView->setViewMode(QListView::IconMode);
    m_listView->setIconSize(m_iconSizes[IconMode]);
    m_listView->setGridSize(m_gridSizes[IconMode]);
    m_listView->setWrapping(true);
    m_listView->setResizeMode(QListView::Adjust);
    // Icon mode lets the user drag items around by default; Static keeps them in the grid.
    m_listView->setMovement(QListView::Static);
    m_listView->setAlternatingRowColors(false);
    m_listView->setTextElideMode(Qt::ElideRight);
    m_listView->setProperty("iconView", true);
    if (m_viewOptions == IconsNoVerticalScroll)
        m_listView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    else if (m_viewOptions == IconsNoHorizontalScroll)
        m_listView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Comes after the "iconView" property is set, as the polish is what makes the style sheet read
    // the new value.
    repolishView();
    m_mode = IconMode;
}

void FilteredList::setToListView()
{
    // Icon-only lists are refused, which is why the scroll bars that setToIconView turns off for
    // them need no restoring here.
    if ((m_viewOptions != ListOnly && m_viewOptions != Switchable) || m_mode == ListMode)
        return;
    storeMode(QLatin1String(kListValue));
    m_listView->setViewMode(QListView::ListMode);
    m_listView->setIconSize(m_iconSizes[ListMode]);
    m_listView->setGridSize(m_gridSizes[ListMode]);
    m_listView->setWrapping(false);
    m_listView->setResizeMode(QListView::Adjust);
    m_listView->setMovement(QListView::Static);
    m_listView->setAlternatingRowColors(true);
    m_listView->setProperty("iconView", false);
    repolishView();
    m_mode = ListMode;
}

void FilteredList::dataChanged()
{
    repolishView();
}

// Icon-only lists fit their icons to the widget, leaving room for one scroll bar. When only the
// horizontal bar is off, an icon size of 100x50 in a 216x300 widget with a 16-pixel bar is fitted
// into 200x300, giving icons of 200x100 in cells of 200x116. When the vertical bar is off, the
// icon covers the remaining area instead of fitting inside it.
void FilteredList::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_viewOptions != IconsNoVerticalScroll && m_viewOptions != IconsNoHorizontalScroll)
        return;
    const int barWidth = m_listView->verticalScrollBar()->sizeHint().width();
    const QSize size = event->size();
    // Scaling starts from the configured size each time and the result goes only to the view, so
    // rounding does not add up over many resizes and iconSize() still returns what was set.
    QSize icon = m_iconSizes[IconMode];
    if (m_viewOptions == IconsNoVerticalScroll)
        icon = icon.scaled(size.width(), size.height() - barWidth, Qt::KeepAspectRatioByExpanding);
    else
        icon = icon.scaled(size.width() - barWidth, size.height(), Qt::KeepAspectRatio);
    m_listView->setIconSize(icon);
    m_listView->setGridSize(icon + QSize(0, 16));
}

void FilteredList::storeMode(const QString &value) const
{
    QSettings().setValue(settingsKey(m_name), value);
}

void FilteredList::repolishView()
{
    // Style-sheet rules that test "iconView" or the data apply only after a
    // fresh polish.
    m_listView->style()->unpolish(m_listView);
    m_listView->style()->polish(m_listView);
    m_listView->update();
}

} // namespace Prax
