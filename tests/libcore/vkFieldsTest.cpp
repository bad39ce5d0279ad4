#include <vkBubbleWidget.h>
#include <vkCore.h>
#include <vkDisclosureButton.h>
#include <vkFilenameField.h>
#include <vkSearchField.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTest>
#include <QVBoxLayout>

using namespace Vostrek::UI;

TEST(SearchField, ClearButtonAndEscapeAnnounceTheEmptyText)
{
    SearchField field;
    field.setPrompt(QStringLiteral("Filter"));
    field.setHasCancelButton(true);
    field.resize(200, 24);
    field.show();
    QLabel *prompt = field.findChild<QLabel *>();
    ASSERT_NE(prompt, nullptr);
    EXPECT_TRUE(prompt->isVisible());
    EXPECT_EQ(prompt->text(), QStringLiteral("Filter"));

    QSignalSpy changed(&field, &QLineEdit::textChanged);
    QTest::keyClicks(&field, QStringLiteral("ab"));
    EXPECT_FALSE(prompt->isVisible());
    ASSERT_EQ(changed.count(), 2);

    QToolButton *clear = field.findChild<QToolButton *>();
    ASSERT_NE(clear, nullptr) << "the field has a clear button";
    clear->click();
    ASSERT_EQ(changed.count(), 3);
    EXPECT_EQ(changed.last().at(0).toString(), QString());
    EXPECT_TRUE(prompt->isVisible());

    field.setText(QStringLiteral("x"));
    QTest::keyClick(&field, Qt::Key_Escape);
    EXPECT_EQ(field.text(), QString());
    EXPECT_EQ(changed.last().at(0).toString(), QString());
}

TEST(DisclosureButton, ClickAnywhereToggles)
{
    DisclosureButton button(nullptr, true);
    button.resize(16, 16);
    QSignalSpy toggled(&button, &QAbstractButton::toggled);
    QTest::mouseClick(&button, Qt::LeftButton, Qt::NoModifier, QPoint(1, 14));
    QTest::mouseClick(&button, Qt::LeftButton, Qt::NoModifier, QPoint(8, 8));
    ASSERT_EQ(toggled.count(), 2);
    EXPECT_TRUE(toggled.at(0).at(0).toBool());
    EXPECT_FALSE(toggled.at(1).at(0).toBool());
    // Folded and unfolded look different.
    const QImage folded = button.grab().toImage();
    button.setChecked(true);
    EXPECT_NE(folded, button.grab().toImage());
}

TEST(FilenameField, OnlyTheUsersChoiceIsReported)
{
    FilenameField field(nullptr, QFileDialog::ExistingFile, false);
    QSignalSpy set(&field, &FilenameField::filenameSet);
    field.setFilename(QStringLiteral("/tmp/a.png"));
    EXPECT_EQ(set.count(), 0);
    EXPECT_EQ(field.filename(), QStringLiteral("/tmp/a.png"));

    // Leaving the field unchanged reports nothing; a typed name once.
    emit field.lineEdit()->editingFinished();
    EXPECT_EQ(set.count(), 0);
    field.lineEdit()->setText(QStringLiteral("  /tmp/b.png "));
    emit field.lineEdit()->editingFinished();
    emit field.lineEdit()->editingFinished();
    EXPECT_EQ(set.count(), 1);
    EXPECT_EQ(field.filename(), QStringLiteral("/tmp/b.png"));
}

TEST(FilenameField, DialogChoiceIsReported)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    FilenameField field(nullptr, QFileDialog::Directory, false);
    field.setFilename(QDir::tempPath());
    QSignalSpy set(&field, &FilenameField::filenameSet);
    field.browseButton()->click();
    QFileDialog *dialog = field.dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->testOption(QFileDialog::ShowDirsOnly));
    emit dialog->fileSelected(folder.path());
    EXPECT_EQ(set.count(), 1);
    EXPECT_EQ(field.filename(), folder.path());
    dialog->close();
}

TEST(BubbleWidget, PopsUpOnScreenAndItsWidgetsTakeClicks)
{
    BubbleWidget bubble(nullptr);
    auto *layout = new QVBoxLayout(&bubble);
    auto *button = new QPushButton(QStringLiteral("Pick"), &bubble);
    layout->addWidget(button);
    QSignalSpy clicked(button, &QPushButton::clicked);

    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    bubble.popup(screen.bottomRight());
    EXPECT_TRUE(bubble.isVisible());
    EXPECT_TRUE(screen.contains(bubble.frameGeometry())) << "kept on the screen";
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
    bubble.setVisible(false);
    EXPECT_FALSE(bubble.isVisible());
}

TEST(Core, ApplicationDirPathIsTheExecutablesFolder)
{
    Initialise();
    Initialise();
    EXPECT_TRUE(IsInitialised());
    const QString expected = QCoreApplication::applicationDirPath();
    EXPECT_EQ(ApplicationDirPath(QString()), expected);
    EXPECT_EQ(ApplicationDirPath(QStringLiteral("some/relative/name")), expected);
}
