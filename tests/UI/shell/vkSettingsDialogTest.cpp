/*
 * Drives a settings dialog through its own widgets, and paints one row of a category list to read
 * the pixels back. The dialog test adds three pages, then goes through selection, Restore
 * Defaults, Cancel and OK in that order, each step starting from the values the last one left.
 * Both value pages use one settings key, so the stored string tells which of them wrote last.
 */
#include "UI/shell/vkCategoryListDelegate.h"
#include "UI/shell/vkSettingsDialog.h"
#include "UI/shell/vkSettingsPage.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QStyleOptionViewItem>
#include <QTemporaryDir>

using Vostrek::UI::SettingsDialog;
using Vostrek::UI::SettingsPage;

namespace {

// Keeps one key, "page/value", in a field.
class ValuePage : public SettingsPage
{
public:
    ValuePage(const QString &title, QSettings *defaults)
        : SettingsPage(defaults)
    {
        setWindowTitle(title);
    }
    // Takes the value from whichever store is passed in, the user's settings or the defaults. A
    // missing key gives an empty string.
    void load(QSettings &settings) override { value = settings.value(QStringLiteral("page/value")).toString(); }
    void save(QSettings &settings) override { settings.setValue(QStringLiteral("page/value"), value); }
    void cancel() override { ++cancelled; }

    QString value;
    int cancelled = 0;
};

} // namespace

TEST(SettingsDialog, PagesAreListedSelectedAndToldOfEachButton)
{
    // Written before any page is added, because a page reads its value at that moment.
    QSettings().setValue(QStringLiteral("page/value"), QStringLiteral("mine"));
    QTemporaryDir folder;
    // Declared after the folder and so destroyed before it: the store can still flush its file
    // while the directory exists.
    QSettings defaults(folder.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
    defaults.setValue(QStringLiteral("page/value"), QStringLiteral("factory"));

    SettingsDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Settings"));
    EXPECT_EQ(dialog.sizeHint(), QSize(640, 480));
    auto *first = new ValuePage(QStringLiteral("First"), &defaults);
    auto *second = new ValuePage(QStringLiteral("Second"), nullptr);
    // Not a SettingsPage: a bare widget is listed too, under its window title, and has nothing to
    // load or save.
    auto *plain = new QWidget;
    plain->setWindowTitle(QStringLiteral("Plain"));
    dialog.addPage(first, true, "First's tip");
    dialog.addPage(second, true);
    dialog.addPage(plain, false);
    EXPECT_EQ(first->value, QStringLiteral("mine")) << "loaded when added";
    QListWidget *list = dialog.categoryList();
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(2)->text(), QStringLiteral("Plain"));
    EXPECT_EQ(list->item(0)->toolTip(), QStringLiteral("First's tip"));
    EXPECT_TRUE(list->item(1)->toolTip().isEmpty());
    EXPECT_EQ(list->currentRow(), 0) << "only the first page added is selected";

    // By index the page changes, the row stays; by widget both change.
    dialog.selectCategory(2);
    EXPECT_EQ(dialog.pageStack()->currentWidget(), plain);
    EXPECT_EQ(list->currentRow(), 0);
    dialog.selectCategory(second);
    EXPECT_EQ(dialog.pageStack()->currentWidget(), second);
    EXPECT_EQ(list->currentRow(), 1);
    // The other direction: choosing a row in the list switches the stack.
    list->setCurrentRow(0);
    EXPECT_EQ(dialog.pageStack()->currentWidget(), first);

    // Restore Defaults reloads every page that has defaults; nothing is
    // written until OK.
    first->value = QStringLiteral("edited");
    second->value = QStringLiteral("edited too");
    // click() runs the connected slots before it returns, so the results can be checked at once.
    dialog.button(QDialogButtonBox::RestoreDefaults)->click();
    EXPECT_EQ(first->value, QStringLiteral("factory"));
    EXPECT_EQ(second->value, QStringLiteral("edited too")) << "no defaults: unchanged";
    EXPECT_EQ(QSettings().value(QStringLiteral("page/value")).toString(), QStringLiteral("mine"));

    dialog.button(QDialogButtonBox::Cancel)->click();
    EXPECT_EQ(first->cancelled, 1);
    EXPECT_EQ(second->cancelled, 1);
    EXPECT_EQ(QSettings().value(QStringLiteral("page/value")).toString(), QStringLiteral("mine"));

    // OK saves in the order the pages were added: the second writes last.
    dialog.button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
    EXPECT_EQ(QSettings().value(QStringLiteral("page/value")).toString(), QStringLiteral("edited too"));
}

TEST(SettingsDialog, CategoryRowsAreOfOneHeightOverAGradient)
{
    Vostrek::UI::CategoryListDelegate delegate;
    QStyleOptionViewItem option;
    QListWidget list;
    list.addItem(QStringLiteral("A rather long category name that would want more room"));
    // The size stays 100 x 32 however long the text is.
    EXPECT_EQ(delegate.sizeHint(option, list.model()->index(0, 0)), QSize(100, 32));

    QImage image(100, 32, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels. Cleared, a row that painted nothing would read as black
    // at both ends, and the comparison below would fail.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    option.rect = QRect(0, 0, 100, 32);
    option.palette = list.palette();
    delegate.paint(&painter, option, list.model()->index(0, 0));
    // Ends all drawing on the image before its pixels are read.
    painter.end();
    // Column 99 is the last one, and rows 0 and 31 are the first and last of the 32.
    const QColor top(image.pixel(99, 0));
    const QColor bottom(image.pixel(99, 31));
    EXPECT_GT(top.lightness(), bottom.lightness()) << "lighter at the top";
}
