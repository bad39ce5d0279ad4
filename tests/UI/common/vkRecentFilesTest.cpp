/*
 * Checks the list of recent projects together with the three things that follow it: the numbered
 * keys in the settings, the thumbnail files in the cache folder and the shared menu. Tests change
 * the list by adding, removing, choosing a menu entry or clearing the menu, then compare the
 * others with it. A RecentFiles object reads the settings when it is made, so tests prepare or
 * clear them before that. The newest project comes first in the list, at key 0 and at the top of
 * the menu.
 */
#include "UI/common/vkRecentFiles.h"

#include "Model/archive/vkProjectCacheFile.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

using Prax::RecentFiles;

namespace {

class RecentFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Entries stored by an earlier test would otherwise be loaded into the next RecentFiles.
        QSettings().clear();
        ASSERT_TRUE(m_folder.isValid());
    }

    // A project path in the test's folder; the file exists when asked.
    QString project(const QString &name, bool create = true)
    {
        const QString path = m_folder.filePath(name);
        if (create) {
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        }
        return path;
    }

    static void writeThumbnail(const QString &projectPath)
    {
        // The content does not matter, as the tests ask only whether the file exists. Asking for
        // the path also makes the cache folder, so the file can be opened for writing.
        QFile file(RecentFiles::thumbnailPath(projectPath));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("png");
    }

    static bool hasThumbnail(const QString &projectPath)
    {
        return QFileInfo::exists(RecentFiles::thumbnailPath(projectPath));
    }

    static QStringList storedKeys()
    {
        QSettings settings;
        settings.beginGroup(QStringLiteral("recentFile"));
        QStringList keys = settings.childKeys();
        // Sorted as text, which matches the order of the numbers as long as the keys have one
        // digit.
        keys.sort();
        return keys;
    }

    QTemporaryDir m_folder;
};

} // namespace

TEST_F(RecentFilesTest, ThumbnailsAreNamedByTheHashOfThePathInTheCacheFolder)
{
    const QString folder = Prax::ProjectCacheFile::cacheFolder();
    // Removed first, to show that asking for a path is enough to make the folder.
    QDir(folder).removeRecursively();
    // A fixed name pins the hash: with another one, thumbnails already in the cache folder would
    // no longer be found.
    EXPECT_EQ(RecentFiles::thumbnailPath(QStringLiteral("/tmp/acc/a.pxi")),
              folder + QStringLiteral("/3c8540441d917fdb"));
    EXPECT_TRUE(QDir(folder).exists()) << "the cache folder is made when missing";
    EXPECT_EQ(RecentFiles::thumbnailPath(QString()), folder + QStringLiteral("/0"));
    EXPECT_NE(RecentFiles::thumbnailPath(QStringLiteral("/tmp/A.pxi")),
              RecentFiles::thumbnailPath(QStringLiteral("/tmp/a.pxi")))
        << "paths differing in case are two projects";
}

TEST_F(RecentFilesTest, TheEleventhProjectDropsTheOldestAndItsThumbnail)
{
    RecentFiles recent;
    QStringList added;
    // Eleven projects for ten places. Prepending keeps the newest first, as in the list, so p0.pxi
    // ends up last in added and is the one dropped.
    for (int i = 0; i < 11; ++i) {
        const QString path = project(QStringLiteral("p%1.pxi").arg(i));
        writeThumbnail(path);
        recent.addRecentFile(path);
        added.prepend(path);
    }
    ASSERT_EQ(recent.files().size(), 10);
    EXPECT_EQ(recent.files(), added.mid(0, 10));
    EXPECT_FALSE(hasThumbnail(added.last())) << "the dropped project's thumbnail goes";
    for (const QString &path : recent.files())
        EXPECT_TRUE(hasThumbnail(path)) << path.toStdString();

    // Re-adding a listed project moves it to the front and keeps its thumbnail.
    const QString third = recent.files().at(2);
    // The path was copied out of the list before this call reorders it.
    recent.addRecentFile(third);
    EXPECT_EQ(recent.files().first(), third);
    EXPECT_EQ(recent.files().count(third), 1);
    EXPECT_EQ(recent.files().size(), 10);
    EXPECT_TRUE(hasThumbnail(third));

    // A second object knows nothing but the settings, so equal lists show that each change was
    // saved.
    RecentFiles reloaded;
    EXPECT_EQ(reloaded.files(), recent.files()) << "the settings mirror the list";

    recent.removeRecentFile(third);
    EXPECT_FALSE(recent.files().contains(third));
    EXPECT_FALSE(hasThumbnail(third));
    // Nine keys for nine projects: the removal leaves no stale last key behind.
    EXPECT_EQ(storedKeys().size(), 9);
}

TEST_F(RecentFilesTest, AGapInTheSettingsClosesAndTheNextSaveRenumbers)
{
    {
        // Written before the RecentFiles below is made, since it loads its list then. Keys 0, 2
        // and 7 become positions 0, 1 and 2.
        QSettings settings;
        settings.setValue(QStringLiteral("recentFile/0"), QStringLiteral("/p/a.pxi"));
        settings.setValue(QStringLiteral("recentFile/1"), QString());
        settings.setValue(QStringLiteral("recentFile/2"), QStringLiteral("/p/c.pxi"));
        settings.setValue(QStringLiteral("recentFile/7"), QStringLiteral("/p/a.pxi"));
    }
    RecentFiles recent;
    EXPECT_EQ(recent.files(), QStringList({QStringLiteral("/p/a.pxi"), QStringLiteral("/p/c.pxi"),
                                           QStringLiteral("/p/a.pxi")}))
        << "empty keys are skipped; equal entries from the settings stay";

    // Puts d in front of a, c, a. The four entries are saved under 0 to 3, and the old key 7 has
    // to go or it would be loaded again as a fifth entry.
    recent.addRecentFile(QStringLiteral("/p/d.pxi"));
    EXPECT_EQ(storedKeys(), QStringList({QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"),
                                         QStringLiteral("3")}))
        << "keys renumbered, the one at 7 gone";
    // From d, a, c, a the first a is taken out and put in front, giving a, d, c, a; the last a
    // stays.
    recent.addRecentFile(QStringLiteral("/p/a.pxi"));
    EXPECT_EQ(recent.files(), QStringList({QStringLiteral("/p/a.pxi"), QStringLiteral("/p/d.pxi"),
                                           QStringLiteral("/p/c.pxi"), QStringLiteral("/p/a.pxi")}))
        << "adding removes the first equal entry only";
    QSettings settings;
    EXPECT_EQ(settings.value(QStringLiteral("recentFile/1")).toString(), QStringLiteral("/p/d.pxi"));
    EXPECT_EQ(settings.value(QStringLiteral("recentFile/3")).toString(), QStringLiteral("/p/a.pxi"));
    EXPECT_FALSE(settings.contains(QStringLiteral("recentFile/4")));
}

TEST_F(RecentFilesTest, TheMenuFollowsTheListAndOpensWhatIsChosen)
{
    RecentFiles recent;
    const QString missing = project(QStringLiteral("gone.pxi"), false);
    const QString present = project(QStringLiteral("here.pxi"));
    // Added first, so the missing project sits second in the menu once the present one is added.
    recent.addRecentFile(missing);
    recent.addRecentFile(present);

    QMenu *menu = recent.createMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(recent.createMenu(), menu) << "one menu, shared by every window";
    EXPECT_EQ(menu->title(), QStringLiteral("Open Recent"));
    EXPECT_EQ(menu->menuAction()->objectName(), QStringLiteral("vostrek.menu.recentFiles"));
    // These pointers are used again after the list changes: the menu updates its ten file actions
    // in place and does not replace them.
    const QList<QAction *> actions = menu->actions();
    ASSERT_EQ(actions.size(), 12) << "ten file actions, a separator and Clear Menu";
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(actions[i]->objectName(), QStringLiteral("vostrek.application.recentFile%1").arg(i));
        EXPECT_EQ(actions[i]->data().toInt(), i);
    }
    EXPECT_TRUE(actions[10]->isSeparator());
    EXPECT_EQ(actions[11]->objectName(), QStringLiteral("vostrek.application.clearRecentFiles"));
    EXPECT_EQ(actions[11]->text(), QStringLiteral("Clear Menu"));

    EXPECT_EQ(actions[0]->text(), present);
    EXPECT_TRUE(actions[0]->isVisible());
    EXPECT_TRUE(actions[0]->isEnabled());
    EXPECT_EQ(actions[0]->shortcut(), QKeySequence(QStringLiteral("Alt+Shift+1")));
    EXPECT_EQ(actions[1]->text(), missing);
    EXPECT_TRUE(actions[1]->isVisible()) << "a missing project keeps its place";
    EXPECT_FALSE(actions[1]->isEnabled());
    // Places beyond the end of the list keep their action, hidden and disabled.
    EXPECT_FALSE(actions[2]->isVisible());
    EXPECT_FALSE(actions[2]->isEnabled());
    EXPECT_EQ(actions[8]->shortcut(), QKeySequence(QStringLiteral("Alt+Shift+9")));
    EXPECT_EQ(actions[9]->shortcut().count(), 1);
    EXPECT_EQ(int(actions[9]->shortcut()[0]), int(Qt::Key_unknown)) << "Qt 5 cannot read \"Alt+Shift+10\"";

    // The signal carries the path itself, not the position in the menu.
    QSignalSpy opened(&recent, &RecentFiles::openRecentFile);
    actions[0]->trigger();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.at(0).at(0).toString(), present);

    // A new entry shifts the others down the menu.
    const QString newest = project(QStringLiteral("new.pxi"));
    recent.addRecentFile(newest);
    EXPECT_EQ(actions[0]->text(), newest);
    EXPECT_EQ(actions[2]->text(), missing);
    // This place was hidden while the list had two entries. It now shows the missing project,
    // which stays disabled after the move.
    EXPECT_TRUE(actions[2]->isVisible());
    EXPECT_FALSE(actions[2]->isEnabled());
}

// Whoever opens the chosen entry puts it at the front of the list while it
// still reads the path it was given, as the application does: each entry,
// first, middle and last, moves to the front unchanged and the others keep
// their order.
TEST_F(RecentFilesTest, AChosenEntryGoesToTheFrontWhileItsReceiverStillReadsIt)
{
    const QStringList names = {QStringLiteral("one.pxi"), QStringLiteral("two.pxi"), QStringLiteral("three.pxi"),
                               QStringLiteral("four.pxi")};
    for (int chosen = 0; chosen < names.size(); ++chosen) {
        SCOPED_TRACE(chosen);
        // Each round starts from an empty list, so the order left by the round before does not
        // count.
        QSettings().clear();
        RecentFiles recent;
        QStringList paths;
        for (const QString &name : names) {
            // Newest first, so that position chosen means the same entry in paths, in the list and
            // in the menu.
            paths.prepend(project(name));
            recent.addRecentFile(paths.first());
        }
        QMenu *menu = recent.createMenu();
        QStringList received;
        // The parameter is a reference, and addRecentFile reorders the list while it is in use.
        // The path is noted after that call, so a reference into the list would show here as
        // another entry's path.
        QObject::connect(&recent, &RecentFiles::openRecentFile, &recent, [&](const QString &file) {
            recent.addRecentFile(file);
            received << file;
        });
        menu->actions().at(chosen)->trigger();
        QStringList expected = paths;
        // With 2 chosen, four, three, two, one becomes two, four, three, one.
        expected.move(chosen, 0);
        EXPECT_EQ(received, QStringList{paths.at(chosen)});
        EXPECT_EQ(recent.files(), expected);
        EXPECT_EQ(menu->actions().at(0)->text(), paths.at(chosen));
    }
}

TEST_F(RecentFilesTest, ClearMenuEmptiesTheListTheSettingsAndTheThumbnails)
{
    RecentFiles recent;
    QStringList paths;
    // The last two differ in case alone and must count as two projects, which the three stored
    // keys below confirm.
    for (const char *name : {"a.pxi", "b.pxi", "B.pxi"}) {
        paths << project(QLatin1String(name));
        writeThumbnail(paths.last());
        recent.addRecentFile(paths.last());
    }
    // Has a thumbnail in the same folder but is never added to the list, so clearing has to go by
    // the list and not empty the folder.
    const QString unlisted = project(QStringLiteral("other.pxi"));
    writeThumbnail(unlisted);
    QMenu *menu = recent.createMenu();
    ASSERT_EQ(storedKeys().size(), 3);

    // Clear Menu stands at 11, after the ten file actions and the separator.
    menu->actions().at(11)->trigger();
    EXPECT_TRUE(recent.files().isEmpty());
    EXPECT_TRUE(storedKeys().isEmpty());
    for (const QString &path : paths)
        EXPECT_FALSE(hasThumbnail(path)) << path.toStdString();
    EXPECT_TRUE(hasThumbnail(unlisted)) << "only the listed projects' thumbnails go";
    // Clearing hides the file actions but leaves them in the menu, so the positions stay valid.
    for (int i = 0; i < 10; ++i) {
        EXPECT_FALSE(menu->actions().at(i)->isVisible());
        EXPECT_FALSE(menu->actions().at(i)->isEnabled());
    }
}
