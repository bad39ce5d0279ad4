/*
 * Runs names containing markup and ampersands through the real dialogs, menus and panels and
 * checks that they appear as typed. One project is opened and its first part renamed in each
 * round, while the same name also serves as a file name. That file goes through Save As, then into
 * the recent files, which feed both the menu and the startup dialog. A timer plays the user,
 * because the file dialog blocks the test until it closes.
 */
#include <GL/glew.h>

#include "UI/vkTestApplication.h"
#include "UI/vkUITestSupport.h"
#include "common/vkTestSupport.h"

#include "UI/common/vkPrompter.h"
#include "UI/common/vkRecentFiles.h"
#include "UI/common/vkSharedGLWidget.h"
#include "UI/controller/vkProjectController.h"
#include "UI/editors/vkValidMaterialsPanel.h"
#include "UI/shell/vkApplicationController.h"
#include "UI/shell/vkStartupDialog.h"

#include "Model/objects/vkPart.h"
#include "Model/project/vkProject.h"

#include "OpenGL/vkScopedGLContext.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QHelpEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>

namespace {

// The real file dialogs, with the message boxes recorded and answered from
// a queue instead of shown.
class MessageRecorder : public Prax::Prompter
{
public:
    // The scope member registers this object as the prompter for as long as it lives, so a
    // recorder declared in a block covers just that block.
    MessageRecorder()
        : m_scope(this)
    {
    }

    QList<Prax::MessageRequest> messages;
    // Used from the front. Once the list is empty the answer is Cancel, so an unexpected question
    // is recorded and does not wait for a user.
    QList<QMessageBox::StandardButton> answers;

    QMessageBox::StandardButton showMessage(const Prax::MessageRequest &request) override
    {
        messages.append(request);
        return answers.isEmpty() ? QMessageBox::Cancel : answers.takeFirst();
    }

private:
    Prax::ScopedPrompter m_scope;
};

// What a text shows where Qt guesses its format (tool tips): the markup
// taken as such when it looks like some.
QString shownText(const QString &text)
{
    // Text that Qt would take for rich text comes back as it would be drawn. An unescaped break
    // tag would turn into a new line and no longer match the path.
    if (!Qt::mightBeRichText(text))
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

// Names of projects holding markup and ampersands, each shown as typed in
// every place that shows a project's or a part's name: the question of Save
// As over an existing file, File > Open Recent, the startup dialog's tool
// tip and the valid-materials panel's title.
TEST(NamesAsTyped, EveryBoxAndMenuShowsTheNameAsTyped)
{
    ASSERT_TRUE(VkTest::applicationController());
    Prax::RecentFiles *recent = Prax::ApplicationController::instance()->recentFiles();
    ASSERT_TRUE(recent);
    sharedGLWidget();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QString error;
    QSharedPointer<Prax::Project> project = VkUITest::openProject(folder.path(), &error);
    ASSERT_TRUE(project) << error.toStdString();
    std::unique_ptr<Prax::ProjectController> controller = VkUITest::makeController(project);
    ASSERT_TRUE(controller->setProject(project, nullptr, &error)) << error.toStdString();
    ASSERT_FALSE(project->m_parts.isEmpty());
    // Shares the project's own part, so the name set on it below is the one the panel reads.
    const Prax::PartSP part = project->m_parts.first();

    const char *const names[] = {
        "<u>old & q",
        "a<br>b",
        "<b>bold</b> R&D",
        "x &amp; y && z",
        "My \"best\" <i>bike</i>",
    };
    // Taken by reference so that &raw - names gives the index, 0 to 4, which numbers the
    // screenshots.
    for (const char *const &raw : names) {
        const QString name = QString::fromUtf8(raw);
        SCOPED_TRACE(raw);
        // A slash in a name would make a folder: the file takes '_' for it.
        const QString file = QString(name).replace(QLatin1Char('/'), QLatin1Char('_')) + QStringLiteral(".pxi");
        const QString path = folder.filePath(file);
        {
            // The file has to exist for the dialog to ask about replacing it. The inner scope
            // closes it before the dialog opens.
            QFile existing(path);
            ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        }

        {
            SCOPED_TRACE("Save As over the file");
            MessageRecorder prompts;
            // No must bring the dialog back and Yes must end it, so two showings and two questions
            // are expected.
            prompts.answers = {QMessageBox::No, QMessageBox::Yes};
            int dialogsShown = 0;
            QStringList qtBoxes;
            Prax::FileDialogRequest request;
            request.kind = Prax::FileDialogRequest::SaveFile;
            request.caption = QStringLiteral("Save Project");
            request.directory = folder.path();
            request.selectedFilter = QStringLiteral("PraxColor files (*.pxi)");
            request.filter = request.selectedFilter + QStringLiteral(";;All files (*.*)");
            request.defaultSuffix = QStringLiteral("pxi");
            QString filter = request.selectedFilter;
            // The user types the name into each showing of the dialog and
            // presses Save; a showing is answered once the question about
            // the last one was asked.
            QTimer driver;
            driver.setInterval(20);
            QElapsedTimer clock;
            clock.start();
            QObject::connect(&driver, &QTimer::timeout, [&] {
                QWidget *modal = QApplication::activeModalWidget();
                // A message box found here comes from Qt itself and not from the prompter. It is
                // noted for the check below and closed, as it would otherwise block the dialog.
                if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                    qtBoxes << box->text();
                    if (QAbstractButton *yes = box->button(QMessageBox::Yes))
                        yes->click();
                    else
                        box->done(0);
                    return;
                }
                auto *dialog = qobject_cast<QFileDialog *>(modal);
                // Stuck: the test fails on what it sees, it does not hang.
                if (dialog && clock.elapsed() > 30000) {
                    dialog->reject();
                    return;
                }
                // Types once per showing. At the start 0 shown equals 0 asked, so the name is
                // entered. With 1 shown and 0 asked the timer waits; after the No it is 1 and 1,
                // and the name is entered again.
                if (!dialog || !dialog->isVisible() || dialogsShown != prompts.messages.size())
                    return;
                ++dialogsShown;
                // The object name that Qt's own, non-native file dialog gives its name field.
                auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
                ASSERT_TRUE(edit);
                edit->setText(file);
                // Queued, so that the dialog handles it from its event loop after this callback
                // has returned.
                QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
            });
            driver.start();
            const QStringList chosen = prompts.showFileDialog(request, &filter);
            driver.stop();

            EXPECT_TRUE(qtBoxes.isEmpty()) << "Qt's own box asked: " << qtBoxes.join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(dialogsShown, 2) << "No did not keep the dialog up";
            EXPECT_EQ(chosen, QStringList{path});
            ASSERT_EQ(prompts.messages.size(), 2);
            for (const Prax::MessageRequest &asked : qAsConst(prompts.messages)) {
                // The question names the file without its folder. The plain text format checked
                // next keeps the box from reading the name as markup.
                EXPECT_EQ(asked.text, file + QStringLiteral(" already exists.\nDo you want to replace it?"));
                EXPECT_EQ(asked.textFormat, Qt::PlainText);
                EXPECT_EQ(asked.icon, QMessageBox::Warning);
                EXPECT_EQ(asked.title, QStringLiteral("Save Project"));
                EXPECT_EQ(asked.buttons, QMessageBox::Yes | QMessageBox::No);
                EXPECT_EQ(asked.defaultButton, QMessageBox::No);
            }
        }

        {
            SCOPED_TRACE("File > Open Recent");
            recent->addRecentFile(path);
            QMenu *menu = recent->createMenu();
            ASSERT_TRUE(menu);
            // The path just added is expected at the top. value(0) gives null for an empty menu,
            // where at(0) would be out of range.
            QAction *entry = menu->actions().value(0);
            ASSERT_TRUE(entry);
            // What the menu draws: the text less its mnemonic marks.
            EXPECT_EQ(entry->iconText(), path);
            // An ampersand in the path must be doubled in the menu text: R&D has to be stored as
            // R&&D, or the D would become a shortcut letter.
            EXPECT_TRUE(QKeySequence::mnemonic(entry->text()).isEmpty())
                << "a letter is underlined: " << entry->text().toStdString();
        }

        {
            SCOPED_TRACE("the startup dialog's tool tip");
            Prax::StartupDialog dialog(nullptr);
            dialog.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, VkTest::kExposeTimeoutMs));
            QListWidgetItem *item = nullptr;
            for (int i = 0; i < dialog.list()->count(); ++i) {
                // The item itself holds the bare path. What matters is the text that reaches the
                // tool tip, checked below.
                if (dialog.list()->item(i)->data(Qt::ToolTipRole).toString() == path)
                    item = dialog.list()->item(i);
            }
            ASSERT_TRUE(item) << "the project is not listed";
            QWidget *viewport = dialog.list()->viewport();
            const QPoint at = dialog.list()->visualItemRect(item).center();
            // Sent straight to the viewport with the item's centre as position, in place of a
            // hovering mouse and its delay.
            QHelpEvent help(QEvent::ToolTip, at, viewport->mapToGlobal(at));
            QApplication::sendEvent(viewport, &help);
            EXPECT_TRUE(QToolTip::isVisible());
            EXPECT_EQ(shownText(QToolTip::text()), path) << QToolTip::text().toStdString();
            // QToolTip offers no access to its widget, so the visible one is found among the
            // top-level windows by the object name Qt gives it.
            for (QWidget *tip : QApplication::topLevelWidgets()) {
                if (tip->objectName() == QLatin1String("qtooltip_label") && tip->isVisible())
                    VkTest::saveScreenshot(tip, QStringLiteral("startup-dialog-path-tool-tip-%1").arg(&raw - names));
            }
            VkTest::saveScreenshot(&dialog, QStringLiteral("startup-dialog-marked-up-path"));
            // Hidden so that the next round does not find this round's tip still showing.
            QToolTip::hideText();
        }

        {
            SCOPED_TRACE("the valid-materials panel's title");
            Prax::ValidMaterialsPanel panel(controller.get());
            // Renamed before setPart, so that the title is made from the new name.
            part->name = name;
            panel.setPart(part);
            EXPECT_EQ(panel.titleLabel()->textFormat(), Qt::PlainText);
            EXPECT_EQ(panel.titleLabel()->text(), QStringLiteral("Valid materials for ") + name);
        }
    }
    // Makes the shared context current while the controller and then the project are released, so
    // that OpenGL objects freed with them have a context.
    Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
    controller.reset();
    project.reset();
}

} // namespace
