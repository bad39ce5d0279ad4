/*
 * Pairs a category list with a stack of pages and passes the dialog's buttons on to the pages as
 * signals. addPage() appends to the list and the stack together, so a row and its page share one
 * index, and selection code relies on that. OK and Cancel end the dialog through accepted and
 * rejected, while Restore Defaults emits reverted and leaves it open.
 */
#include "UI/shell/vkSettingsDialog.h"

#include "UI/shell/vkCategoryListDelegate.h"
#include "UI/shell/vkSettingsPageBase.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace Vostrek {
namespace UI {

SettingsDialog::SettingsDialog(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(tr("Settings"));
    auto *outer = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    outer->addLayout(row);
    m_leftColumn = new QVBoxLayout;
    m_rightColumn = new QVBoxLayout;
    row->addLayout(m_leftColumn);
    row->addLayout(m_rightColumn);

    m_categoryList = new QListWidget(this);
    m_categoryList->setItemDelegate(new CategoryListDelegate(m_categoryList));
    m_categoryList->setFixedWidth(160);
    m_categoryList->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    m_leftColumn->addWidget(m_categoryList);
    connect(m_categoryList, &QListWidget::itemSelectionChanged, this, &SettingsDialog::categorySelectionChanged);

    m_pageStack = new QStackedWidget(this);
    m_rightColumn->addWidget(m_pageStack);

    m_buttonBox = new QDialogButtonBox(
        QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::RestoreDefaults, this);
    outer->addWidget(m_buttonBox);
    connect(m_buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    // This button triggers neither accepted nor rejected, so it needs its own connection.
    connect(m_buttonBox->button(QDialogButtonBox::RestoreDefaults), &QPushButton::clicked, this,
            &SettingsDialog::revert);
}

SettingsDialog::~SettingsDialog() = default;

QSize SettingsDialog::sizeHint() const
{
    return QSize(640, 480);
}

void SettingsDialog::addPage(QWidget *page, bool select, const char *toolTip)
{
    Q_ASSERT(page);
    if (!page)
        return;
    // The title is read once, here: a page must have its window title before it is added.
    auto *item = new QListWidgetItem(page->windowTitle());
    if (toolTip)
        item->setToolTip(QCoreApplication::translate("Vostrek::UI::SettingsDialog", toolTip));
    m_categoryList->addItem(item);
    m_pageStack->addWidget(page);
    // The count already includes the new item, so 1 means this is the first page. Its widget is in
    // the stack by now, ready for the selection signal to show it.
    if (select && m_categoryList->count() == 1)
        m_categoryList->setCurrentRow(0);

    if (auto *settingsPage = qobject_cast<SettingsPageBase *>(page)) {
        // Closing the window or pressing Escape also rejects the dialog, so cancel() runs then
        // too.
        connect(this, &QDialog::accepted, settingsPage, &SettingsPageBase::apply);
        connect(this, &QDialog::rejected, settingsPage, &SettingsPageBase::cancel);
        connect(this, &SettingsDialog::reverted, settingsPage, &SettingsPageBase::revert);
        settingsPage->initialize();
    }
}

QPushButton *SettingsDialog::button(QDialogButtonBox::StandardButton which) const
{
    return m_buttonBox->button(which);
}

void SettingsDialog::selectCategory(int index)
{
    m_pageStack->setCurrentIndex(index);
}

void SettingsDialog::selectCategory(QWidget *category)
{
    const int index = m_pageStack->indexOf(category);
    if (index < 0)
        return;
    // A row that is already current sends no selection change. After selectCategory(int) has moved
    // only the stack, this call alone would not bring the page back, so the stack is set directly
    // as well.
    m_categoryList->setCurrentRow(index);
    m_pageStack->setCurrentIndex(index);
}

void SettingsDialog::categorySelectionChanged()
{
    const int row = m_categoryList->currentRow();
    // The row is -1 when the list has no current item; the page shown then stays.
    if (row >= 0)
        m_pageStack->setCurrentIndex(row);
}

void SettingsDialog::revert()
{
    emit reverted();
}

} // namespace UI
} // namespace Vostrek
