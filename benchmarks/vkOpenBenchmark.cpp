// Opening a project against the floor of reading the same entries' bytes
// from its archive.

#include "vkBenchSupport.h"

#include "Model/archive/vkProjectFile.h"
#include "Model/documents/vkXMLProjectReader.h"
#include "Model/objects/vkLight.h"
#include "Model/objects/vkPart.h"
#include "Model/objects/vkTexture.h"
#include "Model/objects/vkView.h"
#include "Model/project/vkProject.h"

#include <benchmark/benchmark.h>

#include <QScopedPointer>
#include <QStringList>

namespace {

// Passes every call on to the archive it wraps and notes the name of each
// entry read, so that the floor reads exactly what an open reads.
class RecordingProjectFile : public Prax::ProjectFile
{
public:
    // Takes ownership of inner, which must not be null: its path is read here to build the base.
    // The base's own state is never opened, so state queries such as isOpen and version must be
    // answered by the wrapped archive.
    explicit RecordingProjectFile(Prax::ProjectFile *inner)
        : ProjectFile(inner->path(), nullptr)
        , m_inner(inner)
    {
    }

    // In the order of the calls, with repeats kept: an entry read twice is listed twice, and the
    // floor then reads it twice too.
    QStringList entries;

    bool open(QString *error, bool readOnly) override { return m_inner->open(error, readOnly); }
    QString path() const override { return m_inner->path(); }
    QByteArray readFile(const QString &entryPath, QString *error = nullptr) const override
    {
        // readFile is const in the interface, yet the name has to be noted; the cast is valid
        // because the recorder is created as a non-const object. The name goes in before the read,
        // so an entry whose read fails is listed as well.
        const_cast<RecordingProjectFile *>(this)->entries.append(entryPath);
        return m_inner->readFile(entryPath, error);
    }
    bool writeFile(const QString &entryPath, const QByteArray &bytes) override
    {
        return m_inner->writeFile(entryPath, bytes);
    }
    QByteArray readPartPass(const Prax::PartSP &part, const Prax::ViewSP &view, int frame, const QString &pass,
                            QString *error = nullptr) override
    {
        // Building the entry path dereferences both pointers, so a null one goes unrecorded but is
        // still passed on. The wrapped archive's own internal calls do not come back through this
        // class, so one pass read adds one name here.
        if (part && view)
            entries.append(partPassEntryPath(*part, *view, frame, pass));
        return m_inner->readPartPass(part, view, frame, pass, error);
    }
    QByteArray readLightPass(const Prax::LightSP &light, const Prax::ViewSP &view, int frame, const QString &pass,
                             QString *error = nullptr) override
    {
        if (light && view)
            entries.append(lightPassEntryPath(*light, *view, frame, pass));
        return m_inner->readLightPass(light, view, frame, pass, error);
    }
    QByteArray readProjectPass(const Prax::ViewSP &view, int frame, const QString &pass,
                               QString *error = nullptr) override
    {
        if (view)
            entries.append(projectPassEntryPath(*view, frame, pass));
        return m_inner->readProjectPass(view, frame, pass, error);
    }
    QByteArray readTexture(const Prax::TextureSP &texture, QString *error = nullptr) override
    {
        if (texture)
            entries.append(textureEntryPath(*texture));
        return m_inner->readTexture(texture, error);
    }
    bool writeTexture(const Prax::TextureSP &texture, const QByteArray &bytes) override
    {
        return m_inner->writeTexture(texture, bytes);
    }
    quint32 magicNumber() const override { return m_inner->magicNumber(); }
    int version() const override { return m_inner->version(); }
    int currentVersion() const override { return m_inner->currentVersion(); }
    bool isReadOnly() const override { return m_inner->isReadOnly(); }
    bool isOpen() const override { return m_inner->isOpen(); }
    bool convert(const QString &path, int kind) override { return m_inner->convert(path, kind); }
    bool upgrade(std::string &error, const std::string &targetPath) override
    {
        return m_inner->upgrade(error, targetPath);
    }

private:
    QScopedPointer<Prax::ProjectFile> m_inner;
};

// The entries an open of the project reads, in the order read.
bool entriesReadByOpen(const QString &path, QStringList *entries, QString *error)
{
    // Owns the recorder once it is installed below, so the list has to be copied out before this
    // function returns.
    Prax::Project project;
    QString openError;
    if (!project.open(path, openError, true)) {
        *error = QStringLiteral("Cannot open %1: %2").arg(path, openError);
        return false;
    }
    // take() gives up the opened archive without deleting it; the recorder then owns the archive
    // and the project owns the recorder. Whatever project.open() read came before the swap and is
    // not listed, which suits the floor, since it calls open() itself.
    auto *recorder = new RecordingProjectFile(project.m_projectFile.take());
    project.m_projectFile.reset(recorder);
    // Has to follow the swap, so that its reads pass through the recorder.
    Prax::XMLProjectReader reader(&project, path, false);
    if (reader.hasError()) {
        *error = QStringLiteral("Cannot read %1: %2").arg(path, reader.errorString());
        return false;
    }
    *entries = recorder->entries;
    return true;
}

// Records the entry list once, untimed, then in each iteration times the floor and after it the
// full open. Any failure skips the benchmark without reporting a figure.
void BM_Open(benchmark::State &state)
{
    const QString path = VkBench::projectPath();
    QStringList entries;
    QString error;
    if (!entriesReadByOpen(path, &entries, &error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    qint64 entryBytes = 0;
    double figureTotal = 0.0;
    double floorTotal = 0.0;
    for (auto _ : state) {
        // Floor: open the archive (header, key, database) and read the
        // same entries' bytes, nothing else.
        {
            // Read before the block ends, so destroying the bare project is not counted.
            VkBench::Stopwatch watch;
            Prax::Project bare;
            QString openError;
            if (!bare.open(path, openError, true)) {
                state.SkipWithError(qPrintable(openError));
                return;
            }
            // Restarted in each iteration, so the note gives the bytes of one pass over the
            // entries: 1000, 2000 and 3000 bytes make 6000, shown as 5 KB by integer division.
            entryBytes = 0;
            for (const QString &entry : entries)
                entryBytes += bare.m_projectFile->readFile(entry).size();
            floorTotal += watch.elapsed();
        }
        // Figure: the application's open of a project, both documents
        // read into the model with every default filled in.
        VkBench::Stopwatch watch;
        Prax::Project project;
        QString openError;
        if (!project.open(path, openError, true)) {
            state.SkipWithError(qPrintable(openError));
            return;
        }
        Prax::XMLProjectReader reader(&project, path, false);
        // Taken before the error check and before the reader and project are destroyed, so neither
        // counts.
        const double seconds = watch.elapsed();
        if (reader.hasError()) {
            state.SkipWithError(qPrintable(reader.errorString()));
            return;
        }
        figureTotal += seconds;
        // Only the full open is handed over as the iteration's time; the floor is summed
        // separately.
        state.SetIterationTime(seconds);
    }
    // Both totals cover the same iterations, so their ratio equals the ratio of the means.
    VkBench::reportFigure(state, figureTotal, floorTotal, 2.0, "ms",
                          QStringLiteral("floor reads %1 entries, %2 KB: %3")
                              .arg(entries.size())
                              .arg(entryBytes / 1024)
                              .arg(entries.join(QStringLiteral(", "))));
}

} // namespace

// With manual time, the two-second minimum is measured against the reported open times alone, so
// the whole run takes longer by the floors.
BENCHMARK(BM_Open)->Name("Open")->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char **argv)
{
    return VkBench::main(argc, argv, VkBench::Kind::Logic);
}
