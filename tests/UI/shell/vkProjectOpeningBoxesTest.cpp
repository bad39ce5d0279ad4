#include <GL/glew.h>

#include "UI/vkApplicationWindowsTest.h"
#include "UI/vkUITestSupport.h"

#include "UI/shell/vkApplicationController.h"
#include "UI/common/vkPrompter.h"

#include "Model/archive/vkProjectFile.h"
#include "Model/documents/vkXMLProjectReader.h"
#include "Model/objects/vkTexture.h"
#include "Model/project/vkProject.h"

#include <Model/vkProjectTestSupport.h>
#include <vkDialogProgressManager.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>

namespace {

using VkUITest::projectWindows;

// Longer than the progress display's show delay (0.6 s): a display due
// while the box is up has come by the time the box is answered.
const int kAnswerAfterMs = 1200;
// An opening still running this long after its box was answered has hung
// on a box it cannot close. Counted from the answer: on a loaded machine
// the opening may take long to reach its box, which is no hang; and what
// comes after the box (the window, its first picture) takes its time there
// too. Both bounds together stay inside the test's own time limit.
const int kWatchdogMs = 60000;
// An opening that has shown no box this long has hung before it.
const int kFirstBoxWithinMs = 90000;

// Answers each real message box an opening shows as a user would: a key
// sent to the box's window through the window system's path, so that a
// modal window over the box takes the key away from it as it would the
// user's. A watchdog, started again at each answer, ends a run that hangs,
// recording it, by rejecting every dialog still shown. Lives on the test's
// stack; GUI thread.
class BoxAnswerer : public QObject
{
public:
    explicit BoxAnswerer(Qt::Key key)
        : m_key(key)
    {
        connect(&m_poll, &QTimer::timeout, this, [this] { poll(); });
        connect(&m_watchdog, &QTimer::timeout, this, [this] { rescue(); });
        m_poll.start(50);
        m_watchdog.setSingleShot(true);
        m_watchdog.start(kFirstBoxWithinMs);
    }

    // The texts of the boxes seen, in order.
    QStringList texts;
    // The class of a modal window found over a box when it was answered.
    QStringList coveredBy;
    bool hung = false;

private:
    void poll()
    {
        QMessageBox *box = nullptr;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *candidate = qobject_cast<QMessageBox *>(widget);
            if (candidate && candidate->isVisible() && candidate->windowHandle())
                box = candidate;
        }
        if (!box)
            return;
        if (box != m_box) {
            m_box = box;
            m_answered = false;
            m_shown.start();
            texts.append(box->text());
        }
        if (m_answered || m_shown.elapsed() < kAnswerAfterMs)
            return;
        m_answered = true;
        QWidget *modal = QApplication::activeModalWidget();
        if (modal != box)
            coveredBy.append(QString::fromLatin1(modal ? modal->metaObject()->className() : "no modal window"));
        QTest::keyClick(box->windowHandle(), m_key);
        if (!hung)
            m_watchdog.start(kWatchdogMs);
    }

    void rescue()
    {
        hung = true;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<QDialog *>(widget);
            if (dialog && dialog->isVisible())
                dialog->reject();
        }
        // A box that comes after these is rejected too.
        m_watchdog.setSingleShot(false);
        m_watchdog.start(500);
    }

    Qt::Key m_key;
    QTimer m_poll;
    QTimer m_watchdog;
    QPointer<QMessageBox> m_box;
    QElapsedTimer m_shown;
    bool m_answered = false;
};

// Whether a timer still fires: the application answers.
bool eventLoopAnswers()
{
    bool fired = false;
    QTimer::singleShot(0, qApp, [&fired] { fired = true; });
    QElapsedTimer clock;
    clock.start();
    while (!fired && clock.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return fired;
}

bool progressDialogShown()
{
    auto *manager = qobject_cast<Vostrek::UI::DialogProgressManager *>(
        Vostrek::UI::ProgressManager::defaultManager());
    return manager && manager->dialog() && manager->dialog()->isVisible();
}

QByteArray generatedProjectXml()
{
    QString error;
    Prax::Project project;
    if (!project.open(VkUITest::generatedProjectPath(&error), error, true)) {
        ADD_FAILURE() << error.toStdString();
        return QByteArray();
    }
    return project.m_projectFile->readFile(QStringLiteral("Project.xml"));
}

const QByteArray kAssetsXml("<?xml version=\"1.0\"?>\n<prax>\n<project width=\"64\" height=\"48\"/>\n</prax>\n");
const QByteArray kLargeAssetsXml("<?xml version=\"1.0\"?>\n<prax>\n<project width=\"4097\" height=\"10\"/>\n</prax>\n");
const QByteArray kProjectXml("<?xml version=\"1.0\"?>\n<prax>\n<project/>\n</prax>\n");

const char kProjectReadError[] =
    "<b>Can't read the project file</b><p>An error occurred reading the file <b>%1</b>\nProject.xml: Line ";
const char kAssetsReadError[] =
    "<b>Can't read the project file</b><p>An error occurred reading the file <b>%1</b>\nAssets.xml: Line ";
const char kOpenError[] = "Can't open project %1\n";

struct OpeningError
{
    const char *name;
    // Makes the file at path.
    std::function<void(const QString &path)> make;
    Qt::Key key;
    // The box's text starts with it; %1 is the file.
    const char *text;
    // A project whose images fail still opens, after its box.
    bool opens;
};

void PrintTo(const OpeningError &error, std::ostream *os)
{
    *os << error.name;
}

const OpeningError kOpeningErrors[] = {
    {"NoProjectXml",
     [](const QString &path) { VkTest::makeArchive(path, {{QStringLiteral("Assets.xml"), kAssetsXml}}); },
     Qt::Key_Return, kProjectReadError, false},
    {"ProjectXmlCutInHalf",
     [](const QString &path) {
         const QByteArray xml = generatedProjectXml();
         VkTest::makeArchive(path, {{QStringLiteral("Assets.xml"), kAssetsXml},
                                    {QStringLiteral("Project.xml"), xml.left(xml.size() / 2)}});
     },
     Qt::Key_Escape, kProjectReadError, false},
    {"NoAssetsXml",
     [](const QString &path) { VkTest::makeArchive(path, {{QStringLiteral("Project.xml"), kProjectXml}}); },
     Qt::Key_Return, kAssetsReadError, false},
    {"TooLarge",
     [](const QString &path) {
         VkTest::makeArchive(path, {{QStringLiteral("Assets.xml"), kLargeAssetsXml},
                                    {QStringLiteral("Project.xml"), kProjectXml}});
     },
     Qt::Key_Return, kOpenError, false},
    {"NoArchive", [](const QString &path) { VkTest::writeDisk(path, QByteArray("a note")); }, Qt::Key_Escape,
     kOpenError, false},
    {"Missing", [](const QString &) {}, Qt::Key_Return, kOpenError, false},
    {"TextureThatIsNoImage",
     [](const QString &path) {
         QString error;
         ASSERT_TRUE(VkUITest::copyGeneratedProject(path, &error)) << error.toStdString();
         Prax::Project project;
         ASSERT_TRUE(project.open(path, error, false)) << error.toStdString();
         Prax::XMLProjectReader reader(&project, path, false);
         ASSERT_FALSE(reader.hasError()) << reader.errorString().toStdString();
         // The first texture with an image of its own; 0 stands for none.
         Prax::TextureSP texture;
         for (const Prax::TextureSP &candidate : qAsConst(project.m_textures)) {
             if (!texture && candidate->identifier != 0)
                 texture = candidate;
         }
         ASSERT_TRUE(texture);
         ASSERT_TRUE(project.m_projectFile->writeTexture(texture, QByteArray("not an image")));
     },
     Qt::Key_Return, "<b>Problems loading project data</b>", true},
};

// Each opening error through the real box (no prompt recorder), answered
// by a key once a progress display would have come: the box takes the key,
// and the opening goes on to its end with no dialog left and the
// application answering.
class ProjectOpeningBoxesTest : public VkUITest::ApplicationWindowsTest,
                                public ::testing::WithParamInterface<OpeningError>
{
};

TEST_P(ProjectOpeningBoxesTest, TheRealBoxTakesItsKeyAndTheOpeningEnds)
{
    const OpeningError &c = GetParam();
    const QString file = path(QStringLiteral("%1.pxi").arg(QLatin1String(c.name)));
    c.make(file);
    if (::testing::Test::HasFatalFailure())
        return;

    Prax::ScopedPrompter realBoxes(nullptr);
    BoxAnswerer answerer(c.key);
    const bool opened = m_app->openFile(file);

    EXPECT_FALSE(answerer.hung) << "the opening hung on its box";
    EXPECT_TRUE(answerer.coveredBy.isEmpty()) << "a modal window over the box: "
                                              << answerer.coveredBy.join(QStringLiteral(", ")).toStdString();
    ASSERT_EQ(answerer.texts.size(), 1) << answerer.texts.join(QStringLiteral(" | ")).toStdString();
    QString text = QString::fromLatin1(c.text);
    if (text.contains(QLatin1String("%1")))
        text = text.arg(file);
    EXPECT_TRUE(answerer.texts.at(0).startsWith(text))
        << answerer.texts.at(0).toStdString();
    EXPECT_EQ(opened, c.opens);
    EXPECT_EQ(projectWindows().size(), m_windowsBefore + (c.opens ? 1 : 0));
    EXPECT_FALSE(progressDialogShown());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(eventLoopAnswers());
}

INSTANTIATE_TEST_SUITE_P(Errors, ProjectOpeningBoxesTest, ::testing::ValuesIn(kOpeningErrors),
                         [](const ::testing::TestParamInfo<OpeningError> &row) {
                             return std::string(row.param.name);
                         });

} // namespace
