/*
 * Checks the prompts twice over: with a recorder that answers from queues, and with the real
 * message boxes and file dialogs. A real prompt blocks in its own event loop, so whatever answers
 * it has to be set up first: whenModalShows queues a check that finds the modal dialog from inside
 * that loop, and DialogTyper watches the application for file dialogs and types into them. The
 * answer given there becomes the return value that the test compares.
 */
#include "UI/vkPromptRecorder.h"
#include "common/vkTestSupport.h"

#include "UI/common/vkPrompter.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QQueue>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextEdit>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace Prax;

namespace {

// Runs check on the modal dialog the next prompt opens, once it is up.
void whenModalShows(std::function<void(QWidget *)> check)
{
    // Must be called before the prompt, which blocks its caller: the timer fires in the prompt's
    // own event loop. The check is copied into the timer, but what it captures by reference has to
    // live until the prompt returns.
    QTimer::singleShot(0, [check] {
        QWidget *modal = nullptr;
        (void)QTest::qWaitFor([&] { return (modal = QApplication::activeModalWidget()) != nullptr; }, 5000);
        // A failed assertion returns from this lambda alone; the test body goes on once its prompt
        // returns.
        ASSERT_NE(modal, nullptr) << "no dialog came up";
        check(modal);
    });
}

// Types the next text into each showing of a file dialog's name field and
// presses Return, as a user does; a dialog shown with nothing left to type
// is cancelled.
class DialogTyper : public QObject
{
public:
    explicit DialogTyper(const QStringList &texts)
    {
        for (const QString &text : texts)
            m_texts.enqueue(text);
        // A filter on the application sees the events of all its objects, so the dialog is caught
        // although the prompter creates it internally and hands out no pointer.
        qApp->installEventFilter(this);
    }

    ~DialogTyper() override { qApp->removeEventFilter(this); }

    int shown = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *dialog = qobject_cast<QFileDialog *>(watched);
        // Returning false here and below lets the event go on to its receiver; the filter only
        // watches.
        if (!dialog || event->type() != QEvent::Show)
            return false;
        ++shown;
        // A null string marks that nothing is left to type. It is tested with isNull, so a queued
        // empty text would still be typed.
        const QString text = m_texts.isEmpty() ? QString() : m_texts.dequeue();
        // The Show event comes before the dialog is ready for keys, so typing waits for the next
        // turn of the event loop. With the dialog as context object, the timer is dropped if the
        // dialog is destroyed first.
        QTimer::singleShot(0, dialog, [dialog, text] {
            // The object name of the name field in Qt's own file dialog. Without that field the
            // dialog is rejected, so that the blocked call returns instead of waiting for ever.
            auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            if (text.isNull() || !edit) {
                dialog->reject();
                return;
            }
            edit->setFocus();
            // Typed keys then replace whatever name the dialog suggested instead of adding to it.
            edit->selectAll();
            QTest::keyClicks(edit, text);
            QTest::keyClick(edit, Qt::Key_Return);
        });
        return false;
    }

private:
    QQueue<QString> m_texts;
};

} // namespace

TEST(PromptRecorder, RecordsEveryPromptAndAnswersFromItsQueues)
{
    VkTest::PromptRecorder prompts;
    // One answer for three message prompts: the first takes it, and the other two show what an
    // empty queue gives.
    prompts.answerMessage(QMessageBox::No);
    // The inner list is the answer to one file dialog, so the save dialog further down finds the
    // queue empty and counts as cancelled.
    prompts.answerFile({QStringLiteral("/tmp/a.pxi")});

    EXPECT_EQ(Prompt::question(nullptr, QString(), QStringLiteral("Load it?"),
                               QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel),
              QMessageBox::No);
    EXPECT_EQ(Prompt::critical(nullptr, QStringLiteral("Error"), QStringLiteral("Broken")), QMessageBox::Ok)
        << "no answer queued: the only button";
    EXPECT_EQ(Prompt::question(nullptr, QString(), QStringLiteral("Overwrite?"),
                               QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel),
              QMessageBox::Cancel)
        << "no answer queued: what Escape would pick";

    QString selectedFilter;
    EXPECT_EQ(Prompt::getOpenFileName(nullptr, QStringLiteral("Open Project File"), QStringLiteral("/home"),
                                      QStringLiteral("PraxColor files (*.pxi);;All files (*.*)"), &selectedFilter),
              QStringLiteral("/tmp/a.pxi"));
    // The variable went in empty and comes back as the first entry of the filter list, the part
    // before the two semicolons.
    EXPECT_EQ(selectedFilter, QStringLiteral("PraxColor files (*.pxi)"));
    EXPECT_TRUE(Prompt::getSaveFileName(nullptr, QStringLiteral("Save Project")).isEmpty()) << "cancelled";

    // Prompts are recorded whether or not an answer was queued for them; the same holds for the
    // cancelled save dialog below.
    ASSERT_EQ(prompts.messages.size(), 3);
    EXPECT_EQ(prompts.messages[0].icon, QMessageBox::Question);
    EXPECT_EQ(prompts.messages[0].text, QStringLiteral("Load it?"));
    EXPECT_EQ(prompts.messages[1].icon, QMessageBox::Critical);
    EXPECT_EQ(prompts.messages[1].title, QStringLiteral("Error"));
    ASSERT_EQ(prompts.fileDialogs.size(), 2);
    EXPECT_EQ(prompts.fileDialogs[0].kind, FileDialogRequest::OpenFile);
    EXPECT_EQ(prompts.fileDialogs[0].caption, QStringLiteral("Open Project File"));
    EXPECT_EQ(prompts.fileDialogs[0].directory, QStringLiteral("/home"));
    EXPECT_EQ(prompts.fileDialogs[1].kind, FileDialogRequest::SaveFile);
}

TEST(PromptRecorder, NestedRecordersRestoreTheOuterOneAndThenTheRealDialogs)
{
    // Taken before a recorder exists, to compare with what is current after both are gone.
    Prompter *real = Prompter::current();
    {
        VkTest::PromptRecorder outer;
        {
            VkTest::PromptRecorder inner;
            Prompt::information(nullptr, QStringLiteral("Success"), QStringLiteral("Done"));
            EXPECT_EQ(inner.messageCount(), 1);
        }
        EXPECT_EQ(Prompter::current(), &outer);
        Prompt::warning(nullptr, QStringLiteral("Warning"), QStringLiteral("Careful"));
        // Exactly one: the warning arrived here, and the information shown while inner was current
        // did not.
        EXPECT_EQ(outer.messageCount(), 1);
    }
    EXPECT_EQ(Prompter::current(), real);
}

TEST(Prompter, ShowsTheRealBoxWithTheRequestedTextsAndButtons)
{
    MessageRequest request;
    request.title = QStringLiteral("Unsaved Changes");
    request.text = QStringLiteral("Save changes to 'a' before closing?");
    request.buttons = QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel;
    request.defaultButton = QMessageBox::Save;
    // Replaces the button's label only; the answer is still the standard button Discard.
    request.buttonTexts.insert(QMessageBox::Discard, QStringLiteral("&Don't Save"));
    request.buttonTexts.insert(QMessageBox::Save, QStringLiteral("&Save"));

    // Queued before the prompt is shown, since Prompt::message does not return until the click in
    // here has closed the box.
    whenModalShows([](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Unsaved Changes"));
        EXPECT_EQ(box->text(), QStringLiteral("Save changes to 'a' before closing?"));
        // The request sets no icon, so the box must not pick one by itself.
        EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
        EXPECT_EQ(box->standardButtons(), QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
        EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Save));
        ASSERT_NE(box->button(QMessageBox::Discard), nullptr);
        EXPECT_EQ(box->button(QMessageBox::Discard)->text(), QStringLiteral("&Don't Save"));
        QTest::mouseClick(box->button(QMessageBox::Discard), Qt::LeftButton);
    });
    EXPECT_EQ(Prompt::message(request), QMessageBox::Discard);

    whenModalShows([](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        QTest::keyClick(box, Qt::Key_Escape);
    });
    EXPECT_EQ(Prompt::critical(nullptr, QStringLiteral("Error"), QStringLiteral("Broken")), QMessageBox::Ok)
        << "Escape on a box with only OK answers OK, as QMessageBox does";
}

// A user's names go into boxes as they were typed: markup and entities in
// them are shown, never taken as formatting.
TEST(Prompter, ABoxShowsTheUsersNamesAsTyped)
{
    // Mixes complete tags, a lone less-than sign and an entity. Read as rich text, the tags would
    // vanish and the entity would shrink to a plain ampersand.
    const QString name = QStringLiteral("x<b>y</b>z a<b c &amp; <i>grp</i>");
    MessageRequest request;
    request.title = QStringLiteral("Unsaved Changes");
    request.text = QStringLiteral("Save changes to '%1' before closing?").arg(name);
    request.informativeText = name;
    whenModalShows([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        // Qt's object names for the two labels inside a message box. The labels do the drawing, so
        // their own format and text are checked as well as the format the box reports.
        auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_EQ(label->text(), request.text);
        auto *informative = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"));
        ASSERT_NE(informative, nullptr);
        EXPECT_EQ(informative->textFormat(), Qt::PlainText);
        EXPECT_EQ(informative->text(), name);
        VkTest::saveScreenshot(box->grab().toImage(), QStringLiteral("box-with-a-marked-up-name"));
        QTest::keyClick(box, Qt::Key_Escape);
    });
    Prompt::message(request);
}

// A box with details and no default button asked for: Return answers it
// with its accepting button and does not unfold the details. Which button
// the focus chain hands Return to depends on the window system (on X the
// details button comes first); the default button is what the box promises
// everywhere.
TEST(Prompter, ReturnAnswersABoxWithDetailsRatherThanUnfoldingThem)
{
    // Each row names the buttons of a box and the one that Return has to choose. The request sets
    // no default button, so the prompter has to find the accepting one.
    const struct
    {
        const char *name;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton answer;
    } cases[] = {
        {"only OK", QMessageBox::Ok, QMessageBox::Ok},
        {"Save and Cancel", QMessageBox::Save | QMessageBox::Cancel, QMessageBox::Save},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        MessageRequest request;
        request.icon = QMessageBox::Critical;
        request.title = QStringLiteral("Error");
        request.text = QStringLiteral("Can't write the file /a/b.pxi");
        request.informativeText = QStringLiteral("The file is damaged, or it is not a project file.");
        request.detailedText = QStringLiteral("database disk image is malformed");
        request.buttons = row.buttons;

        bool detailsOpened = false;
        bool answered = true;
        bool answerIsDefault = false;
        whenModalShows([&](QWidget *modal) {
            // Return may close and destroy the box while this lambda still runs; the guarded
            // pointer then turns null, and the check after the key press tests it.
            QPointer<QMessageBox> box = qobject_cast<QMessageBox *>(modal);
            ASSERT_NE(box, nullptr);
            // Read before the key press, while the box is sure to exist.
            answerIsDefault = box->defaultButton() && box->standardButton(box->defaultButton()) == row.answer;
            box->activateWindow();
            (void)QTest::qWaitForWindowActive(box);
            // Return goes to the widget with the focus, as from a keyboard. If the window never
            // became active there may be no such widget, and the box itself gets the key.
            QWidget *focus = QApplication::focusWidget();
            QTest::keyClick(focus ? focus : box.data(), Qt::Key_Return);
            if (box && box->isVisible()) {
                answered = false;
                // The details are shown in a text edit that is visible only while they are
                // unfolded, which tells that Return went to the details button.
                for (auto *text : box->findChildren<QTextEdit *>())
                    detailsOpened = detailsOpened || text->isVisible();
                // Ends the box's event loop by hand; otherwise showMessage would never return and
                // the test would hang instead of failing.
                box->done(-1);
            }
        });
        Prompter real;
        EXPECT_EQ(real.showMessage(request), row.answer);
        EXPECT_TRUE(answered) << "Return left the box up";
        EXPECT_FALSE(detailsOpened) << "Return pressed \"Show Details...\"";
        EXPECT_TRUE(answerIsDefault) << "the accepting button is not the box's default";
    }
}

TEST(Prompter, ShowsTheRealFileDialogAndReturnsTheChosenFile)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("b.pxi"));
    {
        // The dialog opens existing files, so an empty one is made first; the block closes it
        // before the dialog comes up.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    whenModalShows([&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Open Project File"));
        EXPECT_EQ(dialog->nameFilters(),
                  QStringList({QStringLiteral("PraxColor files (*.pxi)"), QStringLiteral("All files (*.*)")}));
        dialog->selectFile(path);
        // QFileDialog declares accept as protected, so it is called by name through the
        // meta-object.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    EXPECT_EQ(Prompt::getOpenFileName(nullptr, QStringLiteral("Open Project File"), folder.path(),
                                      QStringLiteral("PraxColor files (*.pxi);;All files (*.*)")),
              path);

    // Closing the window counts as a rejection, the same as pressing Cancel.
    whenModalShows([](QWidget *modal) { modal->close(); });
    EXPECT_TRUE(Prompt::getExistingDirectory(nullptr, QStringLiteral("Export Project Textures"), folder.path())
                    .isEmpty())
        << "a closed dialog answers nothing";
}

// A name typed into a save dialog is the file's name, quotes and all: Qt's
// dialog alone reads quoted parts as a list of names, and would save
// "My \"best\" bike" as best.pxi, or a path through a folder holding a quote
// into another folder.
TEST(Prompter, TheSaveDialogKeepsTheNameAsTyped)
{
    QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    const QDir folder(temporary.path());
    ASSERT_TRUE(folder.mkdir(QStringLiteral("a\"b")));
    const struct
    {
        const char *name;
        // One text for each time the dialog comes up. Typing the folder a"b brings it up again
        // inside that folder, where e then gives a"b/e.pxi.
        QStringList typed;
        QString chosen;
    } rows[] = {
        {"quotes inside the name", {QStringLiteral("My \"best\" bike.pxi")},
         folder.filePath(QStringLiteral("My \"best\" bike.pxi"))},
        {"quotes inside, the suffix added", {QStringLiteral("My \"best\" bike")},
         folder.filePath(QStringLiteral("My \"best\" bike.pxi"))},
        {"a name in quotes", {QStringLiteral("\"bike\"")}, folder.filePath(QStringLiteral("\"bike\".pxi"))},
        {"a path through a folder holding a quote", {folder.filePath(QStringLiteral("a\"b/c.pxi"))},
         folder.filePath(QStringLiteral("a\"b/c.pxi"))},
        {"a name in a folder holding a quote", {QStringLiteral("a\"b/d")}, folder.filePath(QStringLiteral("a\"b/d.pxi"))},
        {"a folder holding a quote, then a name in it", {QStringLiteral("a\"b"), QStringLiteral("e")},
         folder.filePath(QStringLiteral("a\"b/e.pxi"))},
        {"a plain name", {QStringLiteral("plain")}, folder.filePath(QStringLiteral("plain.pxi"))},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        FileDialogRequest request;
        request.kind = FileDialogRequest::SaveFile;
        request.caption = QStringLiteral("Save Project");
        request.directory = folder.path();
        request.selectedFilter = QStringLiteral("PraxColor files (*.pxi)");
        request.filter = request.selectedFilter + QStringLiteral(";;All files (*.*)");
        // Added when the typed name has no suffix: plain becomes plain.pxi, while a name already
        // ending in .pxi stays as it is.
        request.defaultSuffix = QStringLiteral("pxi");
        QString filter = request.selectedFilter;
        // Made before the dialog and destroyed at the end of the row, so each row has its own
        // texts and count and no filter stays installed.
        DialogTyper typer(row.typed);
        Prompter real;
        // Joined with a bar, so that an answer split into several names shows up as a mismatch
        // instead of passing on its first part.
        EXPECT_EQ(real.showFileDialog(request, &filter).join(QLatin1Char('|')).toStdString(), row.chosen.toStdString());
        // Catches both a dialog that came up again without need, which the typer cancels, and a
        // text that was never asked for.
        EXPECT_EQ(typer.shown, row.typed.size()) << "the dialog came up another number of times";
    }
}
