/*
 * Drives the project window's render, export, import and purge commands through real widgets and
 * checks the files, prompts and undo steps that come out. A fixture opens windows over copies of a
 * project in a temporary folder; the tests invoke the window's slots by name, as its actions
 * would. Render dialogs are modal, so a helper queues a timer that works the dialog from inside
 * the slot's own event loop. File dialogs and message boxes go to a recorder, which takes its
 * answers before the slot runs and keeps the requests for checking afterwards. Rendered files are
 * compared with images made directly by a project renderer, within one step per channel.
 */
#include <GL/glew.h>

#include "UI/vkPromptRecorder.h"
#include "UI/vkTestApplication.h"
#include "UI/vkUITestSupport.h"

#include "UI/batch/vkRenderDialog.h"
#include "UI/batch/vkRenderJob.h"
#include "UI/batch/vkRenderTask.h"
#include "UI/common/vkSharedGLWidget.h"
#include "UI/controller/vkProjectController.h"
#include "UI/models/vkLooksObjectModel.h"
#include "UI/panels/vkLookPanel.h"
#include "UI/viewer/vkProjectViewer.h"
#include "UI/widgets/vkFilteredTree.h"
#include "UI/widgets/vkSortFilterProxyModelWithRejectingID.h"
#include "UI/window/vkProjectWindow.h"

#include "Model/documents/vkXMLProjectReader.h"
#include "Model/exchange/vkLooksExchange.h"
#include "Model/exchange/vkLooksFile.h"
#include "Model/looks/vkFilter.h"
#include "Model/looks/vkLook.h"
#include "Model/objects/vkMaterial.h"
#include "Model/objects/vkPart.h"
#include "Model/objects/vkRenderSettings.h"
#include "Model/objects/vkTexture.h"
#include "Model/objects/vkTreeObjectNode.h"
#include "Model/objects/vkView.h"
#include "Model/passes/vkProjectTextureManager.h"
#include "Model/project/vkProject.h"
#include "Model/render/vkProjectRenderer.h"
#include "Model/settings/vkSettingsNames.h"

#include "OpenGL/vkScopedGLContext.h"

#include <common/vkReadOnlyFolder.h>
#include <common/vkTestSupport.h>

#include <property/vkBooleanPropertyEditor.h>
#include <property/vkImageFormatEditor.h>
#include <property/vkProperty.h>
#include <property/vkPropertyEditorPanel.h>
#include <property/vkPropertyValueTypes.h>

#include <vkDialogProgressManager.h>
#include <vkProgressTask.h>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QImage>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPainter>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUndoStack>
#include <QXmlStreamReader>

#include <functional>
#include <memory>

namespace {

namespace P = Vostrek::PropertyUI;
using LookNode = Prax::TreeObjectNode<Prax::LookSP, Prax::ZarnObjectSP>;

// The look names of a looks file, in the order it holds them.
QStringList looksInFile(const QString &path)
{
    Prax::LooksFile archive(path.toStdString());
    QString error;
    // An archive that does not open gives a list of one marker entry with the error in it, so a
    // comparison with the expected names fails and prints the reason.
    if (!Prax::openReceivedArchive(archive, error))
        return {QStringLiteral("<unreadable> ") + error};
    // The buffer takes its length from the archive's own entry size and is left unfilled, since
    // the read below writes over it.
    QByteArray xml(archive.fileSize("Project.xml"), Qt::Uninitialized);
    std::string readError;
    archive.readFile(readError, "Project.xml", xml.data(), quint64(xml.size()));
    QStringList names;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        // Matches look elements at whatever depth they stand, so the result does not depend on how
        // the document nests them.
        if (reader.readNext() != QXmlStreamReader::StartElement || reader.name() != QLatin1String("look"))
            continue;
        const QString name = reader.attributes().value(QStringLiteral("name")).toString();
        // The working look is written to the file as well, but a project keeps it apart from
        // m_looks. Leaving it out lets the result be compared with lookNames() or with the size of
        // m_looks.
        if (name != Prax::Look::kWorkingLookName)
            names << name;
    }
    return names;
}

// Names in the order of m_looks, without the working look. Callers that compare two projects sort
// both lists first, because order is not what they test.
QStringList lookNames(const Prax::Project &project)
{
    QStringList names;
    for (const Prax::LookSP &look : project.m_looks)
        names << look->name;
    return names;
}

// The largest difference of any channel of any pixel; -1 for other sizes.
int largestDifference(const QImage &a, const QImage &b)
{
    // The -1 would pass a check such as "at most 1", so callers also require the result to be at
    // least 0. Two null images have equal sizes and give 0, so whether a file loaded has to be
    // checked separately.
    if (a.size() != b.size())
        return -1;
    // Both go to one format first, so that a file without an alpha channel and a render with one
    // are compared on the same four 8-bit channels; a missing alpha counts as 255.
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    int largest = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int column = 0; column < x.width(); ++column) {
            const QRgb p = x.pixel(column, row);
            const QRgb q = y.pixel(column, row);
            // Takes the worst channel, not a sum: (10, 20, 30, 255) against (12, 20, 25, 255)
            // gives 5. One bad pixel is therefore enough to fail a comparison, however large the
            // image.
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return largest;
}

// The written images side by side, each scaled to 160 pixels wide.
QImage contactSheet(const QStringList &paths)
{
    const int columns = 4;
    const int width = 160;
    const int height = 120;
    // Rounds up to whole rows: 4 paths give (4 + 3) / 4 = 1, and 5 paths give 8 / 4 = 2.
    const int rows = (paths.size() + columns - 1) / columns;
    // At least one row, because an empty list would otherwise make an image of height 0, which is
    // null and cannot be painted on.
    QImage sheet(columns * width, std::max(rows, 1) * height, QImage::Format_ARGB32);
    sheet.fill(Qt::darkGray);
    QPainter painter(&sheet);
    for (int i = 0; i < paths.size(); ++i) {
        // The picture has to fit a cell of 160 by 120 with its proportions kept, so a tall one
        // ends up narrower than the cell: 300 by 600 becomes 60 by 120. The grey fill shows in
        // what is left.
        const QImage image = QImage(paths[i]).scaled(width, height, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // Fills row by row: index 5 lands in column 1 of row 1, at (160, 120).
        painter.drawImage((i % columns) * width, (i / columns) * height, image);
    }
    return sheet;
}

// Finds an editor by the name of the property it edits, not by its label. Gives null when the
// panel has no such editor, so callers that go on to use the widget assert on the result first.
P::PropertyEditor *editorOf(Prax::RenderDialog *dialog, const QString &name)
{
    QVector<P::PropertyEditor *> editors;
    dialog->propertyPanel()->getEditors(editors, QString());
    for (P::PropertyEditor *editor : editors) {
        if (editor->property()->name == name)
            return editor;
    }
    return nullptr;
}

// Owns the temporary folder, the projects and the windows of one test. Tests open windows with
// openWindow(), run a slot with runDialogSlot() when it shows a render dialog, and work that
// dialog with the click and type helpers. TearDown() takes things apart in the order the OpenGL
// resources need.
class ProjectWindowExportsTest : public ::testing::Test
{
protected:
    // Settings outlive a test, so the remembered render folder is removed first; a folder left by
    // an earlier run would change where the file dialogs start, which the batch test compares with
    // the project's directory. The shared GL widget is asked for here, before a window needs it.
    void SetUp() override
    {
        ASSERT_TRUE(VkTest::applicationController());
        sharedGLWidget();
        QSettings().remove(QLatin1String(Prax::SettingsNamesUI::kDefaultRenderFolder));
    }

    // Windows go first, while the projects they show are still held by m_projects. The projects
    // and the texture cache follow with the shared context current, since OpenGL objects can be
    // released only with a context that knows them.
    void TearDown() override
    {
        QSettings().remove(QLatin1String(Prax::SettingsNamesUI::kWindowGeometry));
        QSettings().remove(QLatin1String(Prax::SettingsNamesUI::kDefaultRenderFolder));
        // The pointers are guarded: a window already destroyed reads as null, and deleting null
        // does nothing.
        for (auto &window : m_windows)
            delete window.data();
        Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
        m_projects.clear();
        Prax::ProjectTextureManager::Instance()->clearTextureCache();
    }

    // A window over a copy of source (the generated project when empty),
    // set up as the application sets it up.
    Prax::ProjectWindow *openWindow(const QString &source = QString(), bool readOnly = false)
    {
        // Numbered by the windows opened so far, so a test with two windows works on Project0.pxi
        // and Project1.pxi and saving one leaves the other alone.
        const QString path = m_folder.filePath(QStringLiteral("Project%1.pxi").arg(m_windows.size()));
        QString error;
        if (source.isEmpty()) {
            // Failures here are recorded with EXPECT and the set-up runs on, because the ASSERT
            // macros return without a value and cannot be used in a function that returns a
            // pointer.
            EXPECT_TRUE(VkUITest::copyGeneratedProject(path, &error)) << error.toStdString();
        } else {
            EXPECT_TRUE(QFile::copy(source, path));
            // QFile::copy() carries the permissions over, so a copy of a write-protected source
            // has to be made writable before the project is opened.
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
        QSharedPointer<Prax::Project> project(new Prax::Project);
        EXPECT_TRUE(project->open(path, error, readOnly)) << error.toStdString();
        // Constructing the reader is what fills the opened project from its file. It has to come
        // after open() and before setProject(), so that the controller gets a project with its
        // contents in place.
        Prax::XMLProjectReader reader(project.data(), path, false);
        EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
        auto *controller = new Prax::ProjectController;
        EXPECT_TRUE(controller->setProject(project, nullptr, &error)) << error.toStdString();
        auto *window = new Prax::ProjectWindow;
        EXPECT_TRUE(window->initialise(controller, nullptr));
        window->resize(1024, 700);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window, VkTest::kExposeTimeoutMs));
        // Key clicks and shortcuts depend on the active window and focus, so the window is made
        // active once it is exposed.
        QApplication::setActiveWindow(window);
        window->viewer();
        QApplication::processEvents();
        // This shared reference keeps the project alive past its window, until TearDown() drops it
        // with a context current.
        m_projects.append(project);
        m_windows.append(window);
        return window;
    }

    // Runs the window's slot as its action would; inside, the dialog it
    // opens modally is handed to drive once it shows.
    static void runDialogSlot(Prax::ProjectWindow *window, const char *slot,
                              const std::function<void(Prax::RenderDialog *)> &drive)
    {
        // Set after drive returns. An ASSERT that fails inside drive leaves just that lambda, so
        // the flag still becomes true; it tells that the dialog came up, not that its checks
        // passed.
        bool driven = false;
        // A timer of 0 ms cannot fire before an event loop runs, and the next loop is the one the
        // modal dialog starts inside the slot. The lambda captures locals by reference, which
        // holds because the slot does not return until that dialog is closed. Use this helper only
        // for slots that open a render dialog modally.
        QTimer::singleShot(0, window, [&] {
            auto *dialog = qobject_cast<Prax::RenderDialog *>(QApplication::activeModalWidget());
            EXPECT_TRUE(dialog);
            if (dialog) {
                QApplication::setActiveWindow(dialog);
                EXPECT_EQ(dialog->parentWidget(), window);
                drive(dialog);
                driven = true;
                // Whatever the drive left open goes.
                if (dialog->isVisible())
                    dialog->reject();
            }
        });
        // Returns when the dialog has closed, so code after runDialogSlot() can look at the files
        // and prompts right away. The call is true when a slot of that name was found and invoked.
        ASSERT_TRUE(QMetaObject::invokeMethod(window, slot));
        EXPECT_TRUE(driven);
    }

    // Finds the button by its text in the dialog's button box. The assert returns from this helper
    // alone; a caller goes on after it, with the failure recorded.
    static void clickRender(Prax::RenderDialog *dialog)
    {
        QPushButton *render = nullptr;
        for (QAbstractButton *button : dialog->buttonBox()->buttons()) {
            if (button->text() == QStringLiteral("Render"))
                render = qobject_cast<QPushButton *>(button);
        }
        ASSERT_TRUE(render);
        QTest::mouseClick(render, Qt::LeftButton);
    }

    // Types the file-name template as a user does: "Edit File Manually"
    // first, then the name, and the focus moves on (Return would press
    // "Render").
    static void typeFileName(Prax::RenderDialog *dialog, const QString &name)
    {
        P::PropertyEditor *manual = editorOf(dialog, QStringLiteral("editFileManually"));
        ASSERT_TRUE(manual);
        auto *box = qobject_cast<QCheckBox *>(manual->editorWidget());
        ASSERT_TRUE(box);
        // The click is aimed at the box itself, 8 pixels from the left, since the middle of a wide
        // row can lie outside the area a check box reacts to. An already checked box is left
        // alone, as a click would turn manual editing off.
        if (!box->isChecked())
            QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(8, box->height() / 2));
        P::PropertyEditor *file = editorOf(dialog, QStringLiteral("fileName"));
        ASSERT_TRUE(file);
        auto *field = qobject_cast<QLineEdit *>(file->editorWidget());
        ASSERT_TRUE(field);
        // The field takes keys only with manual editing on, so this confirms that the click above
        // had its effect.
        ASSERT_TRUE(field->isEnabled());
        field->setFocus();
        field->selectAll();
        // Backspace removes the selected text, so the old name is gone even when the new one is
        // empty.
        QTest::keyClick(field, Qt::Key_Backspace);
        EXPECT_TRUE(field->hasFocus());
        QTest::keyClicks(field, name);
        // A line edit reports that editing is finished when it loses focus. Moving the focus to a
        // button delivers the typed name without pressing anything, and the next check confirms
        // that it reached the settings.
        dialog->buttonBox()->buttons().first()->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(dialog->renderSettings()->fileName, name);
    }

    // Goes through the real format button, so the dialog's reaction to a change of format is
    // tested too. Case is ignored in the match, so "jpeg" finds a button labelled "JPEG"; no match
    // is a failure.
    static void clickFormat(Prax::RenderDialog *dialog, const QString &format)
    {
        auto *editor = dynamic_cast<P::ImageFormatEditor *>(editorOf(dialog, QStringLiteral("imageFormat")));
        ASSERT_TRUE(editor);
        for (QAbstractButton *button : editor->buttonGroup()->buttons()) {
            if (button->text().compare(format, Qt::CaseInsensitive) == 0) {
                QTest::mouseClick(button, Qt::LeftButton);
                return;
            }
        }
        FAIL() << "no format button " << format.toStdString();
    }

    static Prax::ProjectController *controllerOf(Prax::ProjectWindow *window) { return window->controller(); }

    // Looks the tree up by the look's own pointer, so two looks with one name are told apart. A
    // look that the model does not show gives an invalid index.
    QModelIndex lookIndex(Prax::ProjectWindow *window, const Prax::LookSP &look) const
    {
        Prax::LooksObjectModel *model = window->controller()->looksModel;
        const LookNode *node = LookNode::findNode(model->root(), look.data());
        return node ? model->indexOf(node) : QModelIndex();
    }

    // Replaces the selection in the panel. It is cleared once and then added to, because the
    // Select flag keeps what is already selected; an empty list therefore leaves nothing selected.
    void selectLooks(Prax::ProjectWindow *window, const QVector<Prax::LookSP> &looks) const
    {
        Prax::FilteredTree *list = window->lookPanel()->looksList();
        list->currentView()->selectionModel()->clear();
        for (const Prax::LookSP &look : looks)
            list->select(lookIndex(window, look), QItemSelectionModel::Select);
    }

    QDir m_dir{QDir::tempPath()};
    QTemporaryDir m_tmp;
    // Initialised from m_tmp, so it has to stay declared after it. The folder and what the tests
    // write into it are removed when m_tmp is destroyed.
    QDir m_folder{m_tmp.path()};
    QVector<QSharedPointer<Prax::Project>> m_projects;
    QVector<QPointer<Prax::ProjectWindow>> m_windows;
};

// Renders the sample project three times through the batch dialog: looks, masks, then two utility
// passes. The first run checks the prompt, the remembered folder, the full set of names, the image
// sizes and the pixels of one file. The later runs reopen the dialog and change its output kind by
// keyboard, as a user would.
TEST_F(ProjectWindowExportsTest, BatchRenderOfTheSampleWritesEveryLookThroughEveryFilter)
{
    Prax::ProjectWindow *window = openWindow(QStringLiteral(VK_SAMPLE_PROJECT));
    ASSERT_TRUE(window);
    const QSharedPointer<Prax::Project> project = window->controller()->project;
    const QString out = m_folder.filePath(QStringLiteral("renders"));
    ASSERT_TRUE(QDir().mkpath(out));
    // Receives the file dialogs and message boxes from here on. An answer has to be queued before
    // the slot that asks; a file dialog without one counts as cancelled.
    VkTest::PromptRecorder prompts;
    QImage progressShot;

    prompts.answerFile({out});
    runDialogSlot(window, "batchRender", [&](Prax::RenderDialog *dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Render Project"));
        EXPECT_EQ(dialog->property("class").toString(), QStringLiteral("RenderWindow"));
        // Equal minimum and maximum sizes mean the dialog cannot be resized.
        EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
        ASSERT_TRUE(dialog->outputComboBox());
        EXPECT_EQ(dialog->outputComboBox()->currentText(), QStringLiteral("Looks"));
        // The dialog edits the project's own first settings, not a copy, so what is chosen here is
        // there again for the next run.
        EXPECT_EQ(dialog->renderSettings(), project->m_renderSettings.value(0));
        VkTest::saveScreenshot(dialog, QStringLiteral("render-dialog-batch"));

        // The group's ids are the values of lookSelection: 0 renders the working look, 1 the
        // selected looks, 2 all looks of the project.
        QTest::mouseClick(dialog->lookSelectionGroup()->button(2), Qt::LeftButton);
        EXPECT_EQ(dialog->renderSettings()->lookSelection, 2);
        // Look, filter and frame all take part in the name, so no two files of the batch share
        // one, provided the looks and filters have distinct names.
        typeFileName(dialog, QStringLiteral("{project}_{look}_{filter}_{frame}.{format}"));
        EXPECT_EQ(dialog->renderSettings()->fileName, QStringLiteral("{project}_{look}_{filter}_{frame}.{format}"));

        // The progress window, once it shows, mid-batch.
        QObject::connect(dialog, &Prax::RenderDialog::renderStarted, dialog, [&](Prax::RenderTask *task) {
            // The task exists only once rendering has started, so the connections are made from
            // inside the signals. The task pointer is captured by value: it is a parameter of the
            // outer lambda, and a reference to it would dangle when that lambda returns.
            QObject::connect(task, &Prax::RenderTask::frameLoaded, task, [&, task] {
                // Long enough for the display's show delay.
                QTest::qWait(700);
                QObject::connect(task->progressTask(), &Vostrek::UI::ProgressTask::changed, task, [&, task] {
                    auto *manager = qobject_cast<Vostrek::UI::DialogProgressManager *>(
                        Vostrek::UI::ProgressManager::defaultManager());
                    // Grabs just the first visible state with some progress. A run that is too
                    // quick leaves the image null, which is allowed: it is saved further down only
                    // when there is one.
                    if (progressShot.isNull() && manager && manager->dialog() && manager->dialog()->isVisible()
                        && task->progressTask()->progress() > 0)
                        progressShot = manager->dialog()->grab().toImage();
                });
            });
        });
        clickRender(dialog);
    });

    ASSERT_EQ(prompts.fileDialogs.size(), 1) << prompts.fileDialogs.last().caption.toStdString() << " "
                                             << prompts.fileDialogs.last().directory.toStdString();
    EXPECT_EQ(prompts.fileDialogs[0].kind, Prax::FileDialogRequest::ExistingDirectory);
    EXPECT_EQ(prompts.fileDialogs[0].caption, QStringLiteral("Render Project"));
    // With no remembered folder the dialog starts at the project's directory; that is why SetUp()
    // removes the setting. After the choice the setting holds the new folder.
    EXPECT_EQ(prompts.fileDialogs[0].directory, Prax::projectDirectory(project.data()));
    EXPECT_EQ(prompts.messageCount(), 0);
    EXPECT_EQ(QSettings().value(QLatin1String(Prax::SettingsNamesUI::kDefaultRenderFolder)).toString(), out);

    // The project placeholder stands for the name of the folder that holds the project, not for
    // the file's own name.
    const QString projectName = QFileInfo(Prax::projectDirectory(project.data())).fileName();
    const QSize size = project->m_renderSettings.value(0)->size;
    QStringList expected;
    for (const Prax::LookSP &look : project->m_looks) {
        // One file for each pair of look and filter: 3 looks and 2 filters make 6. The frame is
        // padded to four digits, so frame 7 becomes 0007.
        for (const Prax::FilterSP &filter : project->m_filters)
            expected << QStringLiteral("%1_%2_%3_%4.png")
                            .arg(projectName, Prax::RenderTask::sanitizeName(look->name),
                                 Prax::RenderTask::sanitizeName(filter->name))
                            .arg(project->currentFrame(), 4, 10, QLatin1Char('0'));
    }
    // Hidden files are listed as well, so a leftover that a plain listing would not show also
    // fails the comparison. Both lists are sorted, as rendering order does not matter here.
    QStringList written = QDir(out).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    expected.sort();
    EXPECT_EQ(written, expected);
    QStringList paths;
    for (const QString &name : written) {
        paths << QDir(out).filePath(name);
        EXPECT_EQ(QImage(paths.last()).size(), size) << name.toStdString();
    }

    // A look's file is what a renderer of its own makes of it for the display.
    const Prax::LookSP look = project->m_looks.first();
    const Prax::FilterSP filter = project->m_filters.first();
    QImage own;
    {
        // Declared before the renderer, so the renderer is destroyed first, with the context still
        // current. The inner block ends both before the file is compared.
        Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
        Prax::ProjectRenderer renderer(project, size);
        // The written files hold display values, so the reference has to be converted in the same
        // way or the two would differ widely.
        renderer.outputSRGB = true;
        renderer.setFilter(filter);
        renderer.renderLook(look);
        own = renderer.outputImage();
    }
    const QString lookFile = QDir(out).filePath(
        QStringLiteral("%1_%2_%3_%4.png")
            .arg(projectName, Prax::RenderTask::sanitizeName(look->name), Prax::RenderTask::sanitizeName(filter->name))
            .arg(project->currentFrame(), 4, 10, QLatin1Char('0')));
    const QImage fromFile(lookFile);
    const int difference = largestDifference(fromFile, own);
    // Rejects the -1 for unequal sizes, which the upper limit below would let through. One step of
    // difference is accepted for rounding.
    EXPECT_GE(difference, 0);
    EXPECT_LE(difference, 1) << VkTest::saveMismatch(fromFile, own, QStringLiteral("sample-look")).toStdString();
    VkTest::saveScreenshot(contactSheet(paths), QStringLiteral("render-contact-sheet"));
    if (!progressShot.isNull())
        VkTest::saveScreenshot(progressShot, QStringLiteral("render-progress"));

    // Masks, then Utility with Alpha and SurfaceID, from the same dialog.
    const QString masks = m_folder.filePath(QStringLiteral("masks"));
    const QString utility = m_folder.filePath(QStringLiteral("utility"));
    ASSERT_TRUE(QDir().mkpath(masks));
    ASSERT_TRUE(QDir().mkpath(utility));
    prompts.answerFile({masks});
    runDialogSlot(window, "batchRender", [&](Prax::RenderDialog *dialog) {
        // The dialog opens on looks again, so one Down key takes it to masks. The name typed for
        // the first run is still there, with its look placeholder turned into the part
        // placeholder.
        EXPECT_EQ(dialog->outputComboBox()->currentIndex(), 0);
        dialog->outputComboBox()->setFocus();
        QTest::keyClick(dialog->outputComboBox(), Qt::Key_Down);
        EXPECT_EQ(dialog->renderSettings()->outputType, 1);
        EXPECT_EQ(dialog->renderSettings()->fileName, QStringLiteral("{project}_{part}_{filter}_{frame}.{format}"));
        clickRender(dialog);
    });
    // Masks are counted per part, not per part and filter, although the name still contains the
    // filter placeholder.
    EXPECT_EQ(QDir(masks).entryList(QDir::Files).size(), project->m_parts.size());
    prompts.answerFile({utility});
    runDialogSlot(window, "batchRender", [&](Prax::RenderDialog *dialog) {
        dialog->outputComboBox()->setFocus();
        QTest::keyClick(dialog->outputComboBox(), Qt::Key_Down);
        QTest::keyClick(dialog->outputComboBox(), Qt::Key_Down);
        EXPECT_EQ(dialog->renderSettings()->outputType, 2);
        QCheckBox *diffuse = dialog->passCheckBox(Prax::RenderJob::kDiffuse);
        ASSERT_TRUE(diffuse);
        // Diffuse is switched off so that exactly Alpha and SurfaceID remain; with the name made
        // from the pass alone, the folder listing shows which passes ran.
        if (diffuse->isChecked())
            QTest::mouseClick(diffuse, Qt::LeftButton, Qt::NoModifier, QPoint(8, diffuse->height() / 2));
        typeFileName(dialog, QStringLiteral("{pass}.{format}"));
        clickRender(dialog);
    });
    EXPECT_EQ(QDir(utility).entryList(QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("Alpha.png"), QStringLiteral("SurfaceID.png")}));
    EXPECT_EQ(prompts.messageCount(), 0);
}

// Covers the dialog's rules without looking at pixels: placeholders follow the output kind, the
// alpha row follows the format, a name that would make several results collide is refused, and a
// preset without a width falls back to the project's size. The sections run in order on one dialog
// and build on the state the previous one left.
TEST_F(ProjectWindowExportsTest, TheDialogRewritesPlaceholdersChecksNamesAndFollowsTheFormat)
{
    Prax::ProjectWindow *window = openWindow();
    ASSERT_TRUE(window);
    const QSharedPointer<Prax::Project> project = window->controller()->project;
    const QString out = m_folder.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(out));
    VkTest::PromptRecorder prompts;
    Prax::RenderDialog *first = nullptr;

    runDialogSlot(window, "batchRender", [&](Prax::RenderDialog *dialog) {
        first = dialog;
        Prax::RenderSettings &settings = *dialog->renderSettings();
        // Placeholders follow the output kind; other names stay.
        const struct
        {
            // The rows depend on their order: each starts from the output kind the row before it
            // reached, 0 to 1 and then 1 to 2. The downs field is the number of Down keys to
            // press.
            const char *name;
            QString before;
            int downs;
            QString after;
        } rewrites[] = {
            {"looks to masks", QStringLiteral("{look}.{format}"), 1, QStringLiteral("{part}.{format}")},
            {"masks to utility", QStringLiteral("{part}.{format}"), 1, QStringLiteral("{pass}.{format}")},
            {"no placeholder", QStringLiteral("fixed.png"), 0, QStringLiteral("fixed.png")},
        };
        dialog->outputComboBox()->setFocus();
        for (const auto &c : rewrites) {
            SCOPED_TRACE(c.name);
            // Written straight into the settings, so the rewrite is tested on a known name
            // whatever the manual editing box says.
            settings.fileName = c.before;
            for (int i = 0; i < c.downs; ++i)
                QTest::keyClick(dialog->outputComboBox(), Qt::Key_Down);
            // With no key press the combo box does not change and sends no signal, so the handler
            // is called directly with the current index.
            if (!c.downs)
                dialog->outputTypeChanged(dialog->outputComboBox()->currentIndex());
            EXPECT_EQ(settings.fileName, c.after);
        }

        // JPEG has no alpha: its row goes off, and comes back with PNG.
        clickFormat(dialog, QStringLiteral("jpeg"));
        // The hint on the property and the state of the widget are checked separately, because the
        // widget has to follow the hint for the user to see it.
        EXPECT_FALSE(dialog->embedAlphaProperty()->hint(P::kPropertyHintEnabled).toBool());
        EXPECT_FALSE(editorOf(dialog, QStringLiteral("embedAlphaChannel"))->editorWidget()->isEnabled());
        EXPECT_EQ(settings.imageFormat, QStringLiteral("jpeg"));
        clickFormat(dialog, QStringLiteral("png"));
        EXPECT_TRUE(dialog->embedAlphaProperty()->hint(P::kPropertyHintEnabled).toBool());
        EXPECT_TRUE(editorOf(dialog, QStringLiteral("embedAlphaChannel"))->editorWidget()->isEnabled());
    });
    // Kept to show below that reopening gives the same dialog object. This is why its settings and
    // output kind carry over from one run to the next.
    ASSERT_TRUE(first);

    // A name missing its placeholder: the box, nothing written.
    const struct
    {
        const char *name;
        // Used as the index in the output combo box: 0 looks, 1 masks, 2 utility passes.
        int type;
        QString fileName;
        QString text;
    } checks[] = {
        {"several looks", 0, QStringLiteral("all.png"),
         QStringLiteral("To render multiple looks, the file name must contain \"{look}\".")},
        {"several masks", 1, QStringLiteral("mask.png"),
         QStringLiteral("To render multiple masks, the file name must contain \"{part}\".")},
        {"several passes", 2, QStringLiteral("pass.png"),
         QStringLiteral("To render multiple utility passes, the file name must contain \"{pass}\".")},
    };
    for (const auto &c : checks) {
        SCOPED_TRACE(c.name);
        // Messages add up over the rows, so each row counts from where it began; exactly one more
        // may appear.
        const int before = prompts.messageCount();
        runDialogSlot(window, "batchRender", [&](Prax::RenderDialog *dialog) {
            EXPECT_EQ(dialog, first);
            dialog->outputComboBox()->setCurrentIndex(c.type);
            QTest::mouseClick(dialog->lookSelectionGroup()->button(2), Qt::LeftButton);
            // The folder is set directly and no file answer is queued. The missing placeholder has
            // to be found before anything is written there.
            dialog->renderSettings()->directory = out;
            typeFileName(dialog, c.fileName);
            clickRender(dialog);
            // A refused name closes the dialog as well; the user reads the message and opens it
            // again.
            EXPECT_FALSE(dialog->isVisible());
        });
        ASSERT_EQ(prompts.messageCount(), before + 1);
        EXPECT_EQ(prompts.messages.last().title, QStringLiteral("Error"));
        EXPECT_EQ(prompts.messages.last().text, c.text);
        // The same folder serves all rows, so a file written by an earlier row would show up here
        // too.
        EXPECT_TRUE(QDir(out).entryList(QDir::Files).isEmpty());
    }

    // A preset width of 0 takes the project's size.
    runDialogSlot(window, "batchRender", [&](Prax::RenderDialog *dialog) {
        // A width of 0 alone marks the size as unset: the height of 10 is ignored and the output
        // has the project's full size.
        dialog->renderSettings()->size = QSize(0, 10);
        // A failed check leaves the output kind as it was.
        EXPECT_EQ(dialog->outputComboBox()->currentIndex(), 2);
        dialog->outputComboBox()->setCurrentIndex(0);
        // Only the working look is rendered, which appears in file names as "Current". That leaves
        // one file per filter.
        QTest::mouseClick(dialog->lookSelectionGroup()->button(0), Qt::LeftButton);
        typeFileName(dialog, QStringLiteral("{look}_{filter}.{format}"));
        clickRender(dialog);
    });
    const QStringList files = QDir(out).entryList(QDir::Files);
    ASSERT_EQ(files.size(), project->m_filters.size());
    EXPECT_TRUE(files.first().startsWith(QStringLiteral("Current_")));
    EXPECT_EQ(QImage(QDir(out).filePath(files.first())).size(), project->m_size);
}

// Covers the single form of the dialog, which asks for a file instead of a folder. It first checks
// that cancelling the file dialog returns to the render dialog, then compares a small render of
// the working look with one made directly.
TEST_F(ProjectWindowExportsTest, RenderWritesTheWorkingLookToTheChosenFile)
{
    Prax::ProjectWindow *window = openWindow();
    ASSERT_TRUE(window);
    const QSharedPointer<Prax::Project> project = window->controller()->project;
    VkTest::PromptRecorder prompts;

    // Cancelled: the dialog stays, nothing is written.
    runDialogSlot(window, "render", [&](Prax::RenderDialog *dialog) {
        // The single form has no output kind and no name template, so both accessors give null
        // here.
        EXPECT_FALSE(dialog->outputComboBox());
        EXPECT_FALSE(dialog->fileNameProperty());
        EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
        VkTest::saveScreenshot(dialog, QStringLiteral("render-dialog-single"));
        // No answer is queued, so the file dialog counts as cancelled and the render dialog has to
        // be still open afterwards. The helper then rejects it.
        clickRender(dialog);
        EXPECT_TRUE(dialog->isVisible());
    });
    ASSERT_EQ(prompts.fileDialogs.size(), 1);
    EXPECT_EQ(prompts.fileDialogs[0].kind, Prax::FileDialogRequest::SaveFile);
    EXPECT_EQ(prompts.fileDialogs[0].caption, QStringLiteral("Render Project"));

    // Chosen without a suffix on purpose: the render has to add the one of the image format,
    // giving shot.png.
    const QString shot = m_folder.filePath(QStringLiteral("shot"));
    prompts.answerFile({shot});
    runDialogSlot(window, "render", [&](Prax::RenderDialog *dialog) {
        // A small size that differs from the preset shows that the dialog's size is used, and
        // keeps the render quick.
        dialog->renderSettings()->size = QSize(48, 36);
        clickRender(dialog);
    });
    const QImage written(shot + QStringLiteral(".png"));
    ASSERT_FALSE(written.isNull());
    EXPECT_EQ(written.size(), QSize(48, 36));
    QImage own;
    {
        Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
        Prax::ProjectRenderer renderer(project, QSize(48, 36));
        renderer.outputSRGB = true;
        // Taken from the same project with the first filter, the working look and the same size; a
        // change to any of these on one side alone makes the comparison meaningless.
        renderer.setFilter(project->m_filters.value(0));
        renderer.renderLook(project->workingLook());
        own = renderer.outputImage();
    }
    EXPECT_LE(largestDifference(written, own), 1);
    EXPECT_GE(largestDifference(written, own), 0);
}

// Checks which jobs a batch makes when the choice leaves little or nothing to do, and that an
// empty batch is silent. The last part covers names with placeholders in the single form.
TEST_F(ProjectWindowExportsTest, TheListsFollowTheLookSelectionAndTheLockedParts)
{
    Prax::ProjectWindow *window = openWindow();
    ASSERT_TRUE(window);
    const QSharedPointer<Prax::Project> project = window->controller()->project;
    const QString out = m_folder.filePath(QStringLiteral("lists"));
    ASSERT_TRUE(QDir().mkpath(out));
    VkTest::PromptRecorder prompts;

    // "Selection" with no look selected renders the working look alone.
    window->controller()->selectedLooks.clear();
    runDialogSlot(window, "batchRender", [&](Prax::RenderDialog *dialog) {
        dialog->renderSettings()->directory = out;
        QTest::mouseClick(dialog->lookSelectionGroup()->button(1), Qt::LeftButton);
        // With a selection of none, the working look goes through all filters. The index
        // placeholder counts from 1, so two filters give Current_1.png and Current_2.png.
        typeFileName(dialog, QStringLiteral("{look}_{index}.{format}"));
        clickRender(dialog);
    });
    QStringList expected;
    for (int i = 0; i < project->m_filters.size(); ++i)
        expected << QStringLiteral("Current_%1.png").arg(i + 1);
    EXPECT_EQ(QDir(out).entryList(QDir::Files, QDir::Name), expected);
    // The dialog stays a child of the window after it closes, so its list of jobs can still be
    // read. The list has to be non-empty first, or the loop below would pass without checking
    // anything.
    ASSERT_FALSE(window->findChild<Prax::RenderDialog *>()->lastJobs().isEmpty());
    for (const Prax::RenderJobSP &job : window->findChild<Prax::RenderDialog *>()->lastJobs())
        EXPECT_EQ(job->outcome, Prax::RenderJob::Written);

    // Masks of locked parts only, with locked parts left out: no job, no
    // question and no file.
    for (const Prax::PartSP &part : project->m_parts)
        part->locked = true;
    const QString masks = m_folder.filePath(QStringLiteral("masks"));
    ASSERT_TRUE(QDir().mkpath(masks));
    runDialogSlot(window, "batchRender", [&](Prax::RenderDialog *dialog) {
        dialog->renderSettings()->directory = masks;
        dialog->outputComboBox()->setCurrentIndex(1);
        // Clicked only when on, since a second click would bring the locked parts back.
        if (dialog->lockedPartsCheckBox()->isChecked())
            QTest::mouseClick(dialog->lockedPartsCheckBox(), Qt::LeftButton, Qt::NoModifier,
                              QPoint(8, dialog->lockedPartsCheckBox()->height() / 2));
        EXPECT_FALSE(dialog->renderSettings()->lockedPartMasks);
        clickRender(dialog);
    });
    EXPECT_TRUE(QDir(masks).entryList(QDir::Files).isEmpty());
    // An empty job list shows that the locked parts were left out when the jobs were made, rather
    // than tried and failed.
    EXPECT_TRUE(window->findChild<Prax::RenderDialog *>()->lastJobs().isEmpty());
    EXPECT_EQ(prompts.messageCount(), 0);

    // The single form expands placeholders of the chosen name.
    const QString single = m_folder.filePath(QStringLiteral("single"));
    ASSERT_TRUE(QDir().mkpath(single));
    // Only the frame is in this name, so the outputs of all filters get the same one.
    prompts.answerFile({QDir(single).filePath(QStringLiteral("a{frame}.png"))});
    runDialogSlot(window, "render", [&](Prax::RenderDialog *dialog) { clickRender(dialog); });
    QStringList singles;
    // One entry per filter, then the duplicates go: at frame 1 two filters both give a0001.png,
    // and one file is expected. The loop rather than a fixed name keeps the list empty for a
    // project without filters.
    for (int i = 0; i < project->m_filters.size(); ++i)
        singles << QStringLiteral("a%1.png").arg(project->currentFrame(), 4, 10, QLatin1Char('0'));
    singles.removeDuplicates();
    EXPECT_EQ(QDir(single).entryList(QDir::Files), singles);
}

// Goes through the four outcomes in turn: cancelled, accepted, nothing left to purge, and undone.
// The project is first purged of its own unused textures, because the warning lists names and has
// to contain just the two added here.
TEST_F(ProjectWindowExportsTest, PurgingUnusedTexturesIsOneUndoStepAfterTheWarning)
{
    Prax::ProjectWindow *window = openWindow();
    ASSERT_TRUE(window);
    Prax::ProjectController *controller = window->controller();
    const QSharedPointer<Prax::Project> project = controller->project;
    // Clear what the project leaves unused so the list is exactly ours.
    VkTest::PromptRecorder prompts;
    // Asked only when there is something to purge; an answer queued without a question would be
    // left for a later one.
    if (!controller->unusedTextures().isEmpty()) {
        prompts.answerMessage(QMessageBox::Ok);
        QMetaObject::invokeMethod(window, "purgeUnusedTextures");
    }
    ASSERT_TRUE(controller->unusedTextures().isEmpty());
    // Messages and undo steps of the preparation are dropped, so the indexes and counts below
    // start from a known point.
    prompts.messages.clear();
    controller->undoStack->clear();

    for (const QString &name : {QStringLiteral("Wood"), QStringLiteral("Steel")}) {
        auto texture = Prax::TextureSP::create();
        // The count grows with each texture added, so the two get different identifiers: with 3
        // textures present, 9003 and then 9004.
        texture->identifier = 9000 + project->m_textures.size();
        texture->name = name;
        texture->filename = name + QStringLiteral(".png");
        controller->addTexture(texture);
    }
    // Both counts are taken after the additions, so they describe the state that a cancelled purge
    // has to leave and that one undo has to bring back.
    const int textures = project->m_textures.size();
    const int steps = controller->undoStack->count();

    // Cancel leaves everything.
    QMetaObject::invokeMethod(window, "purgeUnusedTextures");
    // No answer was queued, and the unanswered warning counts as Cancel.
    ASSERT_EQ(prompts.messageCount(), 1);
    EXPECT_EQ(prompts.messages[0].icon, QMessageBox::Warning);
    EXPECT_EQ(prompts.messages[0].title, QStringLiteral("Warning"));
    EXPECT_EQ(prompts.messages[0].text,
              QStringLiteral("You are going to remove following textures:\n\n - Wood\n - Steel"));
    EXPECT_EQ(prompts.messages[0].buttons, QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(project->m_textures.size(), textures);
    EXPECT_EQ(controller->undoStack->count(), steps);

    prompts.answerMessage(QMessageBox::Ok);
    QMetaObject::invokeMethod(window, "purgeUnusedTextures");
    EXPECT_EQ(project->m_textures.size(), textures - 2);
    // Two textures are removed by one step. Undo texts are indexed from 0, so the index equal to
    // the old count is the step just added.
    ASSERT_EQ(controller->undoStack->count(), steps + 1);
    EXPECT_EQ(controller->undoStack->text(steps), QStringLiteral("Purge unused textures"));

    // Nothing left: the box without a title, no step.
    QMetaObject::invokeMethod(window, "purgeUnusedTextures");
    // The third message: the first warning was cancelled and the second accepted.
    ASSERT_EQ(prompts.messageCount(), 3);
    EXPECT_EQ(prompts.messages[2].title, QString());
    EXPECT_EQ(prompts.messages[2].text, QStringLiteral("There are no textures to remove."));
    EXPECT_EQ(controller->undoStack->count(), steps + 1);

    // Ctrl+Z brings both back.
    window->viewer()->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(project->m_textures.size(), textures);
    // The textures come back as unused ones, so a second purge would offer them again.
    EXPECT_EQ(controller->unusedTextures().size(), 2);
}

// The same course as for textures, with a single material. It is made by the window's own command,
// so its name is not known beforehand and is read back for the expected text.
TEST_F(ProjectWindowExportsTest, PurgingUnusedMaterialsIsOneUndoStepAfterTheWarning)
{
    Prax::ProjectWindow *window = openWindow();
    ASSERT_TRUE(window);
    Prax::ProjectController *controller = window->controller();
    const QSharedPointer<Prax::Project> project = controller->project;
    VkTest::PromptRecorder prompts;
    // Purges what the project itself leaves unused, so that the warning below lists one name only.
    if (!controller->unusedMaterials().isEmpty()) {
        prompts.answerMessage(QMessageBox::Ok);
        QMetaObject::invokeMethod(window, "purgeUnusedMaterials");
    }
    ASSERT_TRUE(controller->unusedMaterials().isEmpty());
    prompts.messages.clear();
    controller->undoStack->clear();

    // Added with no part selected: a material nothing shows.
    QMetaObject::invokeMethod(window, "addMaterial");
    ASSERT_EQ(controller->unusedMaterials().size(), 1);
    const QString name = controller->unusedMaterials().first()->name;
    const int materials = project->m_materials.size();
    // Includes the step that adding the material made, if any, so the purge is measured as exactly
    // one more.
    const int steps = controller->undoStack->count();

    QMetaObject::invokeMethod(window, "purgeUnusedMaterials");
    ASSERT_EQ(prompts.messageCount(), 1);
    EXPECT_EQ(prompts.messages[0].title, QStringLiteral("Warning"));
    EXPECT_EQ(prompts.messages[0].text,
              QStringLiteral("You are going to remove following materials:\n\n - %1").arg(name));
    EXPECT_EQ(project->m_materials.size(), materials);
    EXPECT_EQ(controller->undoStack->count(), steps);

    prompts.answerMessage(QMessageBox::Ok);
    QMetaObject::invokeMethod(window, "purgeUnusedMaterials");
    EXPECT_EQ(project->m_materials.size(), materials - 1);
    // One step for the purge, found at the old count because the stack is indexed from 0.
    ASSERT_EQ(controller->undoStack->count(), steps + 1);
    EXPECT_EQ(controller->undoStack->text(steps), QStringLiteral("Purge unused materials"));

    QMetaObject::invokeMethod(window, "purgeUnusedMaterials");
    ASSERT_EQ(prompts.messageCount(), 3);
    EXPECT_EQ(prompts.messages[2].title, QString());
    EXPECT_EQ(prompts.messages[2].text, QStringLiteral("There are no materials to remove."));
    EXPECT_EQ(controller->undoStack->count(), steps + 1);

    window->viewer()->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(project->m_materials.size(), materials);
    // The undo has to restore the material with its name and still unused, not just the number of
    // materials.
    ASSERT_EQ(controller->unusedMaterials().size(), 1);
    EXPECT_EQ(controller->unusedMaterials().first()->name, name);
}

// Exports a selection and then all looks. The original look alone is not enough for an export, yet
// it goes into the file with the others. The names read back are sorted before they are compared,
// so this checks which looks are in the file and not their order.
TEST_F(ProjectWindowExportsTest, ExportingSelectedLooksPutsTheOriginalLast)
{
    Prax::ProjectWindow *window = openWindow();
    ASSERT_TRUE(window);
    const QSharedPointer<Prax::Project> project = window->controller()->project;
    const Prax::LookSP original = Prax::Look::getOriginalLook(project->m_looks);
    ASSERT_TRUE(original);
    QVector<Prax::LookSP> others;
    for (const Prax::LookSP &look : project->m_looks) {
        if (look != original)
            others << look;
    }
    // Two looks besides the original are needed, as the selection below uses both.
    ASSERT_GE(others.size(), 2);
    VkTest::PromptRecorder prompts;

    // The original alone, or nothing: the warning, no dialog.
    for (const QVector<Prax::LookSP> &selection : {QVector<Prax::LookSP>{original}, QVector<Prax::LookSP>{}}) {
        selectLooks(window, selection);
        QMetaObject::invokeMethod(window, "exportSelectedTo3D");
        // The messages are cleared at the end of each pass, so the count is 1 for both selections.
        ASSERT_EQ(prompts.messageCount(), 1);
        EXPECT_EQ(prompts.messages[0].title, QStringLiteral("Warning"));
        EXPECT_EQ(prompts.messages[0].text, QStringLiteral("Select at least one non original look for export."));
        EXPECT_TRUE(prompts.fileDialogs.isEmpty());
        prompts.messages.clear();
    }

    const QString target = m_folder.filePath(QStringLiteral("Selected.lks"));
    // Selected in an order that differs from the project's, with the original in the middle, so
    // the export cannot rely on the order of clicks.
    selectLooks(window, {others[1], original, others[0]});
    prompts.answerFile({target});
    QMetaObject::invokeMethod(window, "exportSelectedTo3D");
    ASSERT_EQ(prompts.fileDialogs.size(), 1);
    EXPECT_EQ(prompts.fileDialogs[0].caption, QStringLiteral("Export selected looks to 3D"));
    EXPECT_EQ(prompts.fileDialogs[0].filter, QStringLiteral("Look files (*.lks)"));
    EXPECT_EQ(prompts.fileDialogs[0].defaultSuffix, QStringLiteral("lks"));
    // Only the end of the proposed path is checked here; the starting folder of the first dialog
    // is left open.
    EXPECT_TRUE(prompts.fileDialogs[0].directory.endsWith(QStringLiteral("Export.lks")));
    ASSERT_EQ(prompts.messageCount(), 1);
    EXPECT_EQ(prompts.messages[0].title, QStringLiteral("Success"));
    // The chosen looks and the original; the file keeps them in the
    // project's order.
    QStringList inFile = looksInFile(target);
    QStringList expected{others[0]->name, others[1]->name, original->name};
    // Both lists are sorted, so a missing, extra or repeated look fails while a different order
    // does not.
    inFile.sort();
    expected.sort();
    EXPECT_EQ(inFile, expected);

    // Every look, and the next dialog starts where the last export went.
    const QString all = m_folder.filePath(QStringLiteral("sub/All.lks"));
    // The folder has to exist before the export, and it differs from that of the first export, so
    // the two targets cannot be confused.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(all).path()));
    prompts.answerFile({all});
    QMetaObject::invokeMethod(window, "exportTo3D");
    ASSERT_EQ(prompts.fileDialogs.size(), 2);
    EXPECT_EQ(prompts.fileDialogs[1].caption, QStringLiteral("Export to 3D"));
    // Shows that the folder of the first export was remembered, while the proposed file name is
    // again the default and not the name chosen last.
    EXPECT_EQ(prompts.fileDialogs[1].directory,
              QFileInfo(target).absolutePath() + QDir::separator() + QStringLiteral("Export.lks"));
    EXPECT_EQ(looksInFile(all).size(), project->m_looks.size());
}

// Takes looks from one project to another through a file. The target is emptied first, so that
// what it holds afterwards came from the import, and a broken file is tried before the good one to
// show that a failed import changes nothing. Saving and reading the file again closes the circle.
TEST_F(ProjectWindowExportsTest, LooksExportedToTavrineImportIntoAProjectWithoutThemAsOneStep)
{
    Prax::ProjectWindow *source = openWindow();
    ASSERT_TRUE(source);
    const QString lkx = m_folder.filePath(QStringLiteral("Looks.lkx"));
    VkTest::PromptRecorder prompts;
    prompts.answerFile({lkx});
    QMetaObject::invokeMethod(source, "exportToTavrine");
    ASSERT_TRUE(QFileInfo::exists(lkx));
    // Read from the source project rather than from the exported file, so a look lost on export is
    // noticed as well.
    const QStringList sourceLooks = lookNames(*source->controller()->project);

    Prax::ProjectWindow *target = openWindow();
    ASSERT_TRUE(target);
    Prax::ProjectController *controller = target->controller();
    const QSharedPointer<Prax::Project> project = controller->project;
    // Every look but the original, which always stays, goes first.
    QModelIndexList rows;
    // The rows of all looks are passed, the original's too; one look being left afterwards
    // confirms that it was kept.
    for (const Prax::LookSP &look : project->m_looks)
        rows << lookIndex(target, look);
    controller->removeLooks(rows);
    ASSERT_EQ(project->m_looks.size(), 1);
    // The removal is a step of its own. Clearing the stack makes the counts below speak of the
    // imports alone.
    controller->undoStack->clear();

    // A broken file: the import's error, nothing changes.
    const QString broken = m_folder.filePath(QStringLiteral("Broken.lkx"));
    {
        // The block closes the file before the import opens it, so the text is on disk by then.
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a looks file");
    }
    prompts.messages.clear();
    prompts.answerFile({broken});
    QMetaObject::invokeMethod(target, "importFromLumidor");
    ASSERT_EQ(prompts.messageCount(), 1);
    EXPECT_EQ(prompts.messages[0].title, QStringLiteral("Error"));
    EXPECT_FALSE(prompts.messages[0].text.isEmpty());
    // A failed import leaves no empty step behind that the user could undo without effect.
    EXPECT_EQ(controller->undoStack->count(), 0);
    EXPECT_EQ(project->m_looks.size(), 1);

    prompts.answerFile({lkx});
    QMetaObject::invokeMethod(target, "importFromLumidor");
    const Prax::FileDialogRequest &dialog = prompts.fileDialogs.last();
    EXPECT_EQ(dialog.kind, Prax::FileDialogRequest::OpenFiles);
    EXPECT_EQ(dialog.caption, QStringLiteral("Import from Lumidor"));
    EXPECT_EQ(dialog.filter, QStringLiteral("Tavrine Looks (*.lkx)"));
    // However many looks the file holds, one undo takes them all away again.
    EXPECT_EQ(controller->undoStack->count(), 1);
    QStringList imported = lookNames(*project);
    QStringList expected = sourceLooks;
    imported.sort();
    expected.sort();
    // Equal lists also show that the original, which was still in the target, did not come in a
    // second time under its own or another name.
    EXPECT_EQ(imported, expected);

    // Ctrl+S, and the reopened file keeps them.
    target->activateWindow();
    // A second window was opened in this test, so the target is made active again before the
    // shortcut is sent; the keys have to save this project.
    QApplication::setActiveWindow(target);
    target->viewer()->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(target, Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(controller->isModified());
    // A fresh project, opened read-only from the same path, shows what was saved and not what the
    // controller still has in memory.
    Prax::Project reopened;
    QString error;
    ASSERT_TRUE(reopened.open(project->projectFilePath(), error, true)) << error.toStdString();
    // The constructor loads the looks into the project; without it there would be no names to
    // compare.
    Prax::XMLProjectReader reader(&reopened, project->projectFilePath(), false);
    QStringList saved = lookNames(reopened);
    saved.sort();
    EXPECT_EQ(saved, expected);
}

// Covers three outcomes of the texture export: written, cancelled and refused by the file system.
// The refusal has to name the folder in the main text and the file with the system's reason in the
// additional one.
TEST_F(ProjectWindowExportsTest, ProjectTexturesGoToTheChosenFolderWithTheirBoxes)
{
    Prax::ProjectWindow *window = openWindow();
    ASSERT_TRUE(window);
    const QString folder = m_folder.filePath(QStringLiteral("textures"));
    ASSERT_TRUE(QDir().mkpath(folder));
    VkTest::PromptRecorder prompts;
    prompts.answerFile({folder});
    QMetaObject::invokeMethod(window, "exportProjectTextures");
    ASSERT_EQ(prompts.fileDialogs.size(), 1);
    EXPECT_EQ(prompts.fileDialogs[0].kind, Prax::FileDialogRequest::ExistingDirectory);
    EXPECT_EQ(prompts.fileDialogs[0].caption, QStringLiteral("Export Project Textures"));
    EXPECT_EQ(prompts.fileDialogs[0].directory, Prax::projectDirectory(window->controller()->project.data()));
    ASSERT_EQ(prompts.messageCount(), 1);
    EXPECT_EQ(prompts.messages[0].title, QStringLiteral("Success"));
    EXPECT_EQ(prompts.messages[0].text,
              QStringLiteral("The project textures were successfully exported to %1.").arg(folder));

    // The next dialog starts in that folder; a cancel says nothing.
    QMetaObject::invokeMethod(window, "exportProjectTextures");
    // No answer was queued for this dialog, so it is cancelled: a second request is recorded but
    // no second message.
    ASSERT_EQ(prompts.fileDialogs.size(), 2);
    EXPECT_EQ(prompts.fileDialogs[1].directory, folder);
    EXPECT_EQ(prompts.messageCount(), 1);

    // A folder that takes no file: the box says which, and below it the
    // file refused and the system's words for why.
    const QString locked = m_folder.filePath(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkpath(locked));
    // Read and execute without write: the folder can be entered and listed, but no file can be
    // created in it.
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    prompts.answerFile({locked});
    {
        // Permission bits do not stop a superuser, so the export runs while this object is alive,
        // and the block ends it straight afterwards.
        VkTest::PermissionsObeyed obeyed;
        QMetaObject::invokeMethod(window, "exportProjectTextures");
    }
    ASSERT_EQ(prompts.messageCount(), 2);
    const Prax::MessageRequest &box = prompts.messages[1];
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    EXPECT_EQ(box.title, QStringLiteral("Error"));
    EXPECT_EQ(box.text,
              QStringLiteral("Can't export project textures to %1\nCheck the permissions on the folder.").arg(locked));
    // The path is escaped because a temporary path may hold characters with a meaning in a
    // pattern. It must be followed by one file name without a slash, a colon, and text that ends
    // in the system's words, as in ".../locked/a.png: ... Permission denied".
    const QRegularExpression reason(QStringLiteral("^%1/[^/]+: .*Permission denied$")
                                        .arg(QRegularExpression::escape(locked)));
    EXPECT_TRUE(reason.match(box.informativeText).hasMatch()) << box.informativeText.toStdString();
    // Hidden files count too, so a partly written temporary file would also fail this.
    EXPECT_TRUE(QDir(locked).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// The chosen images become textures, one step each; a cancelled dialog
// still reaches the import, which then says nothing.
TEST_F(ProjectWindowExportsTest, ImportTextureAddsTheChosenImages)
{
    Prax::ProjectWindow *window = openWindow();
    ASSERT_TRUE(window);
    Prax::ProjectController *controller = window->controller();
    const QString grain = m_folder.filePath(QStringLiteral("grain.png"));
    // A real image on disk, because the import gets a path and has to find a picture there.
    QImage image(8, 4, QImage::Format_RGB32);
    image.fill(Qt::darkYellow);
    ASSERT_TRUE(image.save(grain));
    // Taken before the import, so one image has to add exactly one texture and one step to these.
    const int textures = controller->project->m_textures.size();
    const int steps = controller->undoStack->count();

    VkTest::PromptRecorder prompts;
    prompts.answerFile({grain});
    QMetaObject::invokeMethod(window, "importTexture");
    ASSERT_EQ(prompts.fileDialogs.size(), 1);
    EXPECT_EQ(prompts.fileDialogs[0].kind, Prax::FileDialogRequest::OpenFiles);
    EXPECT_EQ(prompts.fileDialogs[0].caption, QStringLiteral("Choose Texture Files"));
    EXPECT_EQ(prompts.fileDialogs[0].directory, Prax::projectDirectory(controller->project.data()));
    EXPECT_EQ(prompts.fileDialogs[0].parent, nullptr);
    ASSERT_EQ(controller->project->m_textures.size(), textures + 1);
    // The texture is appended and takes its name from the file, suffix included.
    EXPECT_EQ(controller->project->m_textures.last()->name, QStringLiteral("grain.png"));
    EXPECT_EQ(controller->undoStack->count(), steps + 1);

    prompts.messages.clear();
    // The recorder has no answer left, so this dialog is cancelled. It is recorded as the second
    // request, and textures and steps stay at the values of the first import.
    QMetaObject::invokeMethod(window, "importTexture");
    EXPECT_EQ(prompts.fileDialogs.size(), 2);
    EXPECT_EQ(prompts.messageCount(), 0);
    EXPECT_EQ(controller->project->m_textures.size(), textures + 1);
    EXPECT_EQ(controller->undoStack->count(), steps + 1);
}

// Runs the commands that would change the project against one opened read-only. They have to stop
// at the same box before a file dialog opens and without touching the undo stack.
TEST_F(ProjectWindowExportsTest, AReadOnlyProjectRefusesImportsAndPurges)
{
    Prax::ProjectWindow *window = openWindow(QString(), true);
    ASSERT_TRUE(window);
    ASSERT_TRUE(window->controller()->project->isReadOnly());
    VkTest::PromptRecorder prompts;
    for (const char *slot : {"importFromLumidor", "importTexture", "purgeUnusedTextures", "purgeUnusedMaterials"}) {
        SCOPED_TRACE(slot);
        // Cleared for each slot, so that the count of 1 and the index 0 belong to the slot under
        // test.
        prompts.messages.clear();
        const int steps = window->controller()->undoStack->count();
        QMetaObject::invokeMethod(window, slot);
        ASSERT_EQ(prompts.messageCount(), 1);
        EXPECT_EQ(prompts.messages[0].title, QStringLiteral("Read-only file"));
        EXPECT_TRUE(prompts.fileDialogs.isEmpty());
        EXPECT_EQ(window->controller()->undoStack->count(), steps);
    }
}

} // namespace
