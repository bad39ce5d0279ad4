/*
 * Builds the startup window and turns what the user does there into signals. The recent files fill
 * the list, a selection enables Open, and Open or a double click emits openRecentFile with the
 * chosen path. The handlers that open a project decide whether to hide the dialog right after the
 * emit, so the receivers must do their work before the emit returns.
 */
#include "UI/shell/vkStartupDialog.h"

#include "UI/shell/vkApplicationController.h"
#include "UI/shell/vkProjectListWidgetItem.h"
#include "UI/shell/vkRecentProjectListDelegate.h"
#include "UI/common/vkRecentFiles.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

namespace Prax {

StartupDialog::StartupDialog(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QCoreApplication::applicationName());
    setWindowIcon(QIcon(QStringLiteral("icons:Tavrine.png")));
    auto *grid = new QGridLayout(this);

    m_list = new QListWidget(this);
    m_list->setItemDelegate(new RecentProjectListDelegate(m_list));
    m_list->setMinimumWidth(400);
    m_list->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    const int size = ProjectListWidgetItem::kThumbnailSize;
    m_list->setIconSize(QSize(size, size));
    m_list->setViewMode(QListView::IconMode);
    m_list->setDragEnabled(false);
    m_list->setFocusPolicy(Qt::NoFocus);
    // The badge is painted on hover.
    m_list->setMouseTracking(true);
    // The selection signal is connected after this, and m_buttonBox is created later still. A
    // selection change reaching fileSelectionChanged before then would use an unset pointer.
    refreshRecentProjects();
    connect(m_list, &QListWidget::itemSelectionChanged, this, &StartupDialog::fileSelectionChanged);
    connect(m_list, &QListWidget::doubleClicked, this, &StartupDialog::itemDoubleClicked);

    m_openOtherButton = new QPushButton(tr("Open a Project..."), this);
    connect(m_openOtherButton, &QPushButton::clicked, this, &StartupDialog::openOtherProject);

    m_buttonBox = new QDialogButtonBox(QDialogButtonBox::Open | QDialogButtonBox::Close, this);
    m_buttonBox->button(QDialogButtonBox::Close)->setText(tr("Quit"));
    m_buttonBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Quit goes through close() because that delivers a close event, and closeEvent is where
    // startupDialogClosed is emitted.
    connect(m_buttonBox, &QDialogButtonBox::rejected, this, &QWidget::close);
    connect(m_buttonBox, &QDialogButtonBox::accepted, this, &StartupDialog::openRecentProject);

    auto *logo = new QLabel(this);
    logo->setPixmap(QPixmap(QStringLiteral("icons:StartupLogoLM.png")));
    grid->addWidget(logo, 0, 0, 1, 2, Qt::AlignCenter);
    grid->addWidget(new QLabel(tr("Recent Projects"), this), 1, 1);
    grid->addWidget(m_list, 2, 1);
    auto *column = new QVBoxLayout;
    column->addWidget(m_openOtherButton);
    column->addStretch();
    // Starts in row 1 and spans two rows, so the button stands beside both the caption and the
    // list.
    grid->addLayout(column, 1, 0, 2, 1);
    grid->addWidget(m_buttonBox, 3, 0, 1, 2);
    grid->setColumnStretch(0, 0);
    grid->setColumnStretch(1, 100);

    setFocusProxy(m_list);
    // Nothing is selected yet, so this starts with Open disabled. It needs m_buttonBox to exist.
    fileSelectionChanged();
}

StartupDialog::~StartupDialog() = default;

QSize StartupDialog::sizeHint() const
{
    return QSize(700, 600);
}

// Rebuilds the list from nothing, which deletes the old items and drops the selection. Paths no
// longer on disk are skipped here but stay in the recent files. Without a controller or its recent
// files the list is left empty.
void StartupDialog::refreshRecentProjects()
{
    m_list->clear();
    ApplicationController *controller = ApplicationController::instance();
    RecentFiles *recentFiles = controller ? controller->recentFiles() : nullptr;
    if (!recentFiles)
        return;
    for (const QString &path : recentFiles->files()) {
        const QFileInfo info(path);
        if (info.exists())
            m_list->addItem(new ProjectListWidgetItem(info));
    }
}

void StartupDialog::fileSelectionChanged()
{
    m_buttonBox->button(QDialogButtonBox::Open)->setEnabled(!m_list->selectedItems().isEmpty());
}

void StartupDialog::openRecentProject()
{
    const QList<QListWidgetItem *> selected = m_list->selectedItems();
    if (selected.isEmpty())
        return;
    // Opening processes events; the dialog takes no input meanwhile.
    setEnabled(false);
    // The item's tooltip doubles as the store of the path, so it has to remain a path that can be
    // opened.
    emit openRecentFile(selected.first()->data(Qt::ToolTipRole).toString());
    // The signal returns nothing, so success is read from the controller: the dialog stays up if
    // no project is open afterwards.
    ApplicationController *controller = ApplicationController::instance();
    if (controller && !controller->controllers().isEmpty())
        accept();
    // Needed after accept() too: the same dialog is shown again later and would come back
    // disabled.
    setEnabled(true);
}

void StartupDialog::openOtherProject()
{
    // The signal's return value is that of the connected slot. With no receiver it is false and
    // the dialog stays.
    if (emit openOtherFile())
        accept();
}

void StartupDialog::dontShowAgain(bool checked)
{
    // Stored the other way round from the argument: checked writes 0, unchecked writes 1.
    QSettings().setValue(QStringLiteral("showStartupDialog"), checked ? 0 : 1);
}

void StartupDialog::itemDoubleClicked(const QModelIndex &)
{
    // The index is not needed: the press has already selected the item, and openRecentProject
    // reads the selection.
    openRecentProject();
}

void StartupDialog::closeEvent(QCloseEvent *event)
{
    // Hiding through accept() brings no close event, so opening a project does not emit this.
    emit startupDialogClosed();
    QDialog::closeEvent(event);
}

void StartupDialog::keyPressEvent(QKeyEvent *event)
{
    // QDialog answers Escape with reject(), which would hide the window without passing through
    // closeEvent.
    if (event->key() == Qt::Key_Escape)
        return;
    QDialog::keyPressEvent(event);
}

} // namespace Prax
