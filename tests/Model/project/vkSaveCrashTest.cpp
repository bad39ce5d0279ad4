// What a save leaves when the process dies in the middle of it, or the disk
// fills up, or a write fails: a child process (vksavecrashchild) saves a
// generated project and is killed at chosen and at random moments; the file
// must then open with the project's own code and hold exactly the old or
// exactly the new content, with every texture its documents name.
// VK_SAVE_CRASH_TRIALS sets the number of random kills of a save (the
// autosave and the looks export get a quarter each); VK_SAVE_CRASH_SEED
// repeats a run's delays.

#include "Model/archive/vkPraxColorFile.h"
#include "Model/archive/vkProjectFile.h"
#include "Model/documents/vkXMLProjectReader.h"
#include "Model/exchange/vkLumidorLooksFile.h"
#include "Model/looks/vkLook.h"
#include "Model/objects/vkTexture.h"
#include "Model/project/vkProject.h"

#include "vkProjectArchive.h"
#include "vkSceneDescription.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <list>
#include <map>
#include <random>
#include <string>

using namespace Prax;

namespace {

using Entries = std::map<std::string, QByteArray>;

enum class Outcome { Old, New, Unopenable, MissingEntry, Mixed, Absent };

const char *outcomeName(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Old:
        return "old";
    case Outcome::New:
        return "new";
    case Outcome::Unopenable:
        return "unopenable";
    case Outcome::MissingEntry:
        return "missing entry";
    case Outcome::Mixed:
        return "mixed";
    case Outcome::Absent:
        return "absent";
    }
    return "?";
}

// Steps at which --die-at can stop a save: before and after opening the
// batch, each of the five entry writes (two documents, the removed and the
// new texture, the thumbnail) and the commit.
const int kSaveSteps = 2 + 5 * 2 + 2;

int trialCount()
{
#ifdef __SANITIZE_ADDRESS__
    // Every child runs several times slower under the sanitizers.
    const int fallback = 8;
#else
    const int fallback = 40;
#endif
    bool ok = false;
    const int trials = qEnvironmentVariableIntValue("VK_SAVE_CRASH_TRIALS", &ok);
    return ok && trials >= 0 ? trials : fallback;
}

// Every entry with its bytes; empty when the archive does not open.
template <class Archive>
Entries snapshot(const QString &path, bool *opened = nullptr)
{
    Entries entries;
    Archive archive(path.toStdString());
    std::string error;
    const bool isOpen = archive.open(error, true);
    if (opened)
        *opened = isOpen;
    if (!isOpen)
        return entries;
    std::list<std::string> names;
    archive.listFiles(error, names);
    for (const std::string &name : names) {
        QByteArray bytes(archive.fileSize(name), Qt::Uninitialized);
        if (!bytes.isEmpty())
            archive.readFile(error, name, bytes.data(), quint64(bytes.size()));
        entries[name] = bytes;
    }
    return entries;
}

void copyFile(const QString &from, const QString &to)
{
    QFile::remove(to);
    ASSERT_TRUE(QFile::copy(from, to)) << from.toStdString() << " -> " << to.toStdString();
}

// Opens the project as the application does (read-write, which rolls a
// journal left behind back), reads its documents and looks for every
// texture they name, then compares the whole archive with the two states.
Outcome checkProject(const QString &path, const Entries &oldEntries, const Entries &newEntries, QString *detail)
{
    detail->clear();
    {
        Project project;
        QString error;
        if (!project.open(path, error, false)) {
            *detail = error;
            return Outcome::Unopenable;
        }
        XMLProjectReader reader(&project, path, false);
        if (reader.hasError()) {
            *detail = reader.errorString();
            return Outcome::Unopenable;
        }
        for (const TextureSP &texture : project.m_textures) {
            if (texture->identifier != 0 && project.m_projectFile->readTexture(texture).isNull()) {
                *detail = ProjectFile::textureEntryPath(*texture);
                return Outcome::MissingEntry;
            }
        }
    }
    const Entries entries = snapshot<PraxColorFile>(path);
    if (entries == oldEntries)
        return Outcome::Old;
    if (entries == newEntries)
        return Outcome::New;
    return Outcome::Mixed;
}

template <class Archive>
Outcome checkArchive(const QString &path, const Entries &oldEntries, const Entries &newEntries)
{
    if (!QFileInfo::exists(path))
        return Outcome::Absent;
    bool opened = false;
    const Entries entries = snapshot<Archive>(path, &opened);
    if (!opened)
        return Outcome::Unopenable;
    if (entries == oldEntries)
        return Outcome::Old;
    if (entries == newEntries)
        return Outcome::New;
    return Outcome::Mixed;
}

struct ChildRun
{
    bool ready = false;
    bool killed = false;
    int exitCode = -1;
    QString errorText;
    // From "ready" to the end of the process.
    double seconds = 0.0;
};

// Runs the child; with a kill delay (microseconds after "ready") it is
// killed then unless it has finished.
ChildRun runChild(const QStringList &arguments, qint64 killDelayMicroseconds = -1)
{
    ChildRun run;
    QProcess child;
    child.start(QStringLiteral(VK_SAVE_CRASH_CHILD), arguments);
    if (!child.waitForStarted(30000))
        return run;
    while (!child.canReadLine() && child.state() == QProcess::Running)
        child.waitForReadyRead(30000);
    run.ready = child.readLine().trimmed() == "ready";
    QElapsedTimer timer;
    timer.start();
    if (run.ready && killDelayMicroseconds >= 0) {
        QThread::usleep(static_cast<unsigned long>(killDelayMicroseconds));
        if (child.state() == QProcess::Running) {
            child.kill();
            run.killed = true;
        }
    }
    child.waitForFinished(60000);
    run.seconds = timer.nsecsElapsed() / 1e9;
    if (!run.killed && child.exitStatus() == QProcess::CrashExit)
        run.killed = true;
    run.exitCode = run.killed ? -1 : child.exitCode();
    run.errorText = QString::fromUtf8(child.readAllStandardError()).trimmed();
    return run;
}

class SaveCrashTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_folder = new QTemporaryDir;
        ProjectGen::GenOptions options;
        options.size = QSize(32, 24);
        options.viewCount = 1;
        options.frameCount = 1;
        options.partCount = 3;
        options.lightCount = 1;
        options.samplesPerAxis = 1;
        ProjectGen::SceneDescription scene;
        QString error;
        s_generated = ProjectGen::SceneDescription::make(options, &scene, &error)
                      && ProjectGen::ProjectArchive::write(scene, basePath(), &error);
        s_error = new QString(error);
    }

    static void TearDownTestSuite()
    {
        delete s_folder;
        delete s_error;
        s_folder = nullptr;
        s_error = nullptr;
    }

    void SetUp() override { ASSERT_TRUE(s_generated) << s_error->toStdString(); }

    static QString basePath() { return s_folder->filePath(QStringLiteral("Base.pxi")); }
    QString path(const QString &name) const { return m_dir.filePath(name); }

    // A fresh copy of the base project, with nothing of an earlier trial.
    QString freshCopy(const QString &name)
    {
        const QString target = path(name);
        QFile::remove(target + QStringLiteral("-journal"));
        QFile::remove(target + QStringLiteral("~tmp"));
        QFile::remove(target + QStringLiteral("~tmp~new"));
        copyFile(basePath(), target);
        return target;
    }

    struct SaveStates
    {
        Entries oldEntries;
        Entries newEntries;
        // Of one whole save, from "ready" to the end of the process.
        double seconds = 0.0;
    };

    // The archive before and after a save that runs to its end.
    void makeSaveStates(SaveStates *states)
    {
        states->oldEntries = snapshot<PraxColorFile>(basePath());
        const QString complete = freshCopy(QStringLiteral("Complete.pxi"));
        const ChildRun run = runChild({QStringLiteral("save"), complete});
        ASSERT_TRUE(run.ready);
        ASSERT_EQ(run.exitCode, 0) << run.errorText.toStdString();
        states->seconds = run.seconds;
        states->newEntries = snapshot<PraxColorFile>(complete);
        ASSERT_NE(states->newEntries, states->oldEntries);
        ASSERT_EQ(states->newEntries.count("Textures/900"), 1u);
        QString detail;
        ASSERT_EQ(checkProject(complete, states->oldEntries, states->newEntries, &detail), Outcome::New)
            << detail.toStdString();
    }

    QTemporaryDir m_dir;
    static QTemporaryDir *s_folder;
    static QString *s_error;
    static bool s_generated;
};

QTemporaryDir *SaveCrashTest::s_folder = nullptr;
QString *SaveCrashTest::s_error = nullptr;
bool SaveCrashTest::s_generated = false;

struct Tally
{
    std::map<Outcome, int> counts;
    QStringList failures;

    void add(Outcome outcome, const QString &trial)
    {
        ++counts[outcome];
        if (outcome != Outcome::Old && outcome != Outcome::New)
            failures << trial + QStringLiteral(": ") + QLatin1String(outcomeName(outcome));
    }
    QString summary() const
    {
        QStringList parts;
        for (const auto &count : counts)
            parts << QStringLiteral("%1 %2").arg(QLatin1String(outcomeName(count.first))).arg(count.second);
        return parts.join(QStringLiteral(", "));
    }
};

std::mt19937 makeRandom()
{
    bool ok = false;
    const int seed = qEnvironmentVariableIntValue("VK_SAVE_CRASH_SEED", &ok);
    return std::mt19937(ok ? quint32(seed) : 20261214u);
}

} // namespace

// A save killed before or after any of its steps leaves the old project
// up to the commit and the new one after it, whole.
TEST_F(SaveCrashTest, SaveKilledAtEachStepLeavesOldOrNewProject)
{
    SaveStates states;
    ASSERT_NO_FATAL_FAILURE(makeSaveStates(&states));
    Tally tally;
    QString detail;
    for (int step = 0; step < kSaveSteps; ++step) {
        const QString trial = freshCopy(QStringLiteral("Trial.pxi"));
        const ChildRun run =
            runChild({QStringLiteral("save"), trial, QStringLiteral("--die-at"), QString::number(step)});
        ASSERT_TRUE(run.ready);
        EXPECT_TRUE(run.killed) << "step " << step;
        const Outcome outcome = checkProject(trial, states.oldEntries, states.newEntries, &detail);
        tally.add(outcome, QStringLiteral("step %1 (%2)").arg(step).arg(detail));
        EXPECT_EQ(outcome, step < kSaveSteps - 1 ? Outcome::Old : Outcome::New) << "step " << step;
    }
    std::printf("Save kill trials at the %d steps: %s\n", kSaveSteps, qPrintable(tally.summary()));
    EXPECT_TRUE(tally.failures.isEmpty()) << tally.failures.join(QLatin1Char('\n')).toStdString();
}

// A save killed at a random moment within it leaves the old project or the
// new one, whole, with every texture its documents name.
TEST_F(SaveCrashTest, SaveKilledAtRandomLeavesOldOrNewProject)
{
    SaveStates states;
    ASSERT_NO_FATAL_FAILURE(makeSaveStates(&states));
    std::mt19937 random = makeRandom();
    const qint64 window = qint64(states.seconds * 1.3e6) + 1000;
    std::uniform_int_distribution<qint64> delay(0, window);
    const int trials = trialCount();
    Tally tally;
    QString detail;
    for (int i = 0; i < trials; ++i) {
        const QString trial = freshCopy(QStringLiteral("Trial.pxi"));
        const qint64 microseconds = delay(random);
        const ChildRun run = runChild({QStringLiteral("save"), trial}, microseconds);
        ASSERT_TRUE(run.ready);
        const Outcome outcome = checkProject(trial, states.oldEntries, states.newEntries, &detail);
        tally.add(outcome, QStringLiteral("kill after %1 us (%2)").arg(microseconds).arg(detail));
    }
    std::printf("Save kill trials: %d at random within %lld us: %s\n", trials, static_cast<long long>(window),
                qPrintable(tally.summary()));
    EXPECT_TRUE(tally.failures.isEmpty()) << tally.failures.join(QLatin1Char('\n')).toStdString();
}

// A disk that fills up at any point of a save, or a file that cannot grow,
// fails the save with a reason and leaves the old project.
TEST_F(SaveCrashTest, FullDiskOrWriteErrorLeavesOldProject)
{
    SaveStates states;
    ASSERT_NO_FATAL_FAILURE(makeSaveStates(&states));
    const Entries &oldEntries = states.oldEntries;
    const Entries &newEntries = states.newEntries;

    Tally tally;
    int failed = 0;
    const qint64 kib = 1024;
    for (const qint64 budget : {qint64(0), 4 * kib, 64 * kib, 1024 * kib, 2048 * kib, 3072 * kib, 4096 * kib,
                                6144 * kib, 8192 * kib, 16384 * kib}) {
        SCOPED_TRACE(budget);
        const QString trial = freshCopy(QStringLiteral("Trial.pxi"));
        const ChildRun run = runChild({QStringLiteral("save"), trial, QStringLiteral("--write-budget"),
                                       QString::number(budget)});
        ASSERT_TRUE(run.ready);
        ASSERT_TRUE(run.exitCode == 0 || run.exitCode == 3) << run.errorText.toStdString();
        QString detail;
        const Outcome outcome = checkProject(trial, oldEntries, newEntries, &detail);
        tally.add(outcome, QStringLiteral("budget %1 (%2)").arg(budget).arg(detail));
        if (run.exitCode == 3) {
            ++failed;
            EXPECT_TRUE(run.errorText.contains(QLatin1String("full"))) << run.errorText.toStdString();
            EXPECT_EQ(outcome, Outcome::Old);
        } else {
            EXPECT_EQ(outcome, Outcome::New);
        }
    }
    EXPECT_GE(failed, 5);

    // The archive may not grow at all: the new texture needs room.
    const QString trial = freshCopy(QStringLiteral("Trial.pxi"));
    const ChildRun run = runChild({QStringLiteral("save"), trial, QStringLiteral("--file-size-limit"),
                                   QString::number(QFileInfo(trial).size())});
    ASSERT_TRUE(run.ready);
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_FALSE(run.errorText.isEmpty());
    QString detail;
    const Outcome outcome = checkProject(trial, oldEntries, newEntries, &detail);
    tally.add(outcome, QStringLiteral("file size limit (%1)").arg(detail));
    EXPECT_EQ(outcome, Outcome::Old);
    std::printf("Save disk-full and write-error trials: %s\n", qPrintable(tally.summary()));
    EXPECT_TRUE(tally.failures.isEmpty()) << tally.failures.join(QLatin1Char('\n')).toStdString();
}

// The autosave side file and a looks export are built beside their target
// and put in place whole: a kill leaves the previous file or the new one.
TEST_F(SaveCrashTest, KilledAutosaveAndExportLeaveOldOrNewFile)
{
    // The previous side file and looks file, written in this process.
    const QString project = freshCopy(QStringLiteral("Side.pxi"));
    const QString looksFile = path(QStringLiteral("Looks.lkx"));
    {
        Project p;
        QString error;
        ASSERT_TRUE(p.open(project, error, false)) << error.toStdString();
        XMLProjectReader reader(&p, project, false);
        ASSERT_FALSE(reader.hasError()) << reader.errorString().toStdString();
        ASSERT_TRUE(p.saveToTmpFile());
        ASSERT_TRUE(p.exportLooks(looksFile, IOTarget::LumidorLooks, {}));
    }
    const QString oldSide = path(QStringLiteral("OldSide~tmp"));
    const QString oldLooks = path(QStringLiteral("OldLooks.lkx"));
    copyFile(project + QStringLiteral("~tmp"), oldSide);
    copyFile(looksFile, oldLooks);
    const Entries oldSideEntries = snapshot<PraxColorFile>(oldSide);
    const Entries oldLooksEntries = snapshot<LumidorLooksFile>(oldLooks);

    ChildRun autosave = runChild({QStringLiteral("autosave"), project});
    ASSERT_EQ(autosave.exitCode, 0) << autosave.errorText.toStdString();
    ChildRun exported = runChild({QStringLiteral("export"), project, looksFile});
    ASSERT_EQ(exported.exitCode, 0) << exported.errorText.toStdString();
    const Entries newSideEntries = snapshot<PraxColorFile>(project + QStringLiteral("~tmp"));
    const Entries newLooksEntries = snapshot<LumidorLooksFile>(looksFile);
    ASSERT_NE(newSideEntries, oldSideEntries);
    ASSERT_NE(newLooksEntries, oldLooksEntries);

    std::mt19937 random = makeRandom();
    const int trials = qMax(2, trialCount() / 4);
    Tally tally;
    for (int i = 0; i < trials; ++i) {
        const QString trial = freshCopy(QStringLiteral("Trial.pxi"));
        copyFile(oldSide, trial + QStringLiteral("~tmp"));
        const qint64 microseconds =
            std::uniform_int_distribution<qint64>(0, qint64(autosave.seconds * 1.3e6) + 1000)(random);
        runChild({QStringLiteral("autosave"), trial}, microseconds);
        tally.add(checkArchive<PraxColorFile>(trial + QStringLiteral("~tmp"), oldSideEntries, newSideEntries),
                  QStringLiteral("autosave killed after %1 us").arg(microseconds));
    }
    for (int i = 0; i < trials; ++i) {
        const QString trial = freshCopy(QStringLiteral("Trial.pxi"));
        const QString target = path(QStringLiteral("Trial.lkx"));
        copyFile(oldLooks, target);
        const qint64 microseconds =
            std::uniform_int_distribution<qint64>(0, qint64(exported.seconds * 1.3e6) + 1000)(random);
        runChild({QStringLiteral("export"), trial, target}, microseconds);
        tally.add(checkArchive<LumidorLooksFile>(target, oldLooksEntries, newLooksEntries),
                  QStringLiteral("export killed after %1 us").arg(microseconds));
    }
    std::printf("Autosave and export kill trials: %d each: %s\n", trials, qPrintable(tally.summary()));
    EXPECT_TRUE(tally.failures.isEmpty()) << tally.failures.join(QLatin1Char('\n')).toStdString();
}
