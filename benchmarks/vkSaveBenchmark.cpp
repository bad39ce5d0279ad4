// Saving a project into its archive against the floor of writing the same
// bytes into a plain file and syncing it: once with every entry committed
// on its own, as saves were written before, and once as one write batch.

#include "vkBenchSupport.h"

#include "Model/archive/vkProjectFile.h"
#include "Model/documents/vkXMLProjectReader.h"
#include "Model/documents/vkXMLProjectWriter.h"
#include "Model/objects/vkTexture.h"
#include "Model/project/vkProject.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

namespace {

// What one save writes besides the documents: a newly imported texture and
// the thumbnail, sized like a photo texture and a 256-pixel thumbnail PNG.
QByteArray noise(int size, quint32 seed)
{
    // Nothing reads the bytes before the loop has set them, so zeroing them first is skipped.
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) {
        // A linear congruential step that wraps modulo 2^32, so a given seed yields the same bytes
        // in each run.
        seed = seed * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat after short
        // periods. Seed 7 becomes 7 * 1664525 + 1013904223 = 1025555898, whose top byte is 61.
        bytes[i] = char(seed >> 24);
    }
    return bytes;
}

// Serialises one of the project's two documents into memory, so that a save can later be timed
// without the cost of producing the XML.
QByteArray document(Prax::Project &project, bool assets)
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    Prax::XMLProjectWriter writer(&project);
    if (assets)
        writer.writeAssets(&buffer, nullptr);
    else
        writer.writeProject(&buffer, false, nullptr, {});
    return buffer.data();
}

// State shared by the iterations of one benchmark. The folder is declared first and so destroyed
// last, after the project whose archive lies in it.
struct SaveFixture
{
    QTemporaryDir folder;
    Prax::Project project;
    Prax::TextureSP texture;
    QByteArray projectXml;
    QByteArray assetsXml;
    QByteArray textureBytes = noise(768 * 1024, 7);
    QByteArray thumbnail = noise(60 * 1024, 11);

    // A copy of the bench project, opened for writing, documents read.
    bool make(QString *error)
    {
        // Saves go to this copy, so the bench project itself stays as it was.
        const QString copy = folder.filePath(QStringLiteral("Save.pxi"));
        if (!QFile::copy(VkBench::projectPath(), copy)) {
            *error = QStringLiteral("Cannot copy %1").arg(VkBench::projectPath());
            return false;
        }
        if (!project.open(copy, *error, false))
            return false;
        Prax::XMLProjectReader reader(&project, copy, false);
        if (reader.hasError()) {
            *error = reader.errorString();
            return false;
        }
        texture = Prax::TextureSP::create();
        texture->identifier = 9000;
        texture->name = QStringLiteral("Imported");
        // Appended before the documents are made, so both are written from a project that already
        // holds the texture.
        project.m_textures.append(texture);
        projectXml = document(project, false);
        assetsXml = document(project, true);
        return true;
    }

    // Called before each timed save, so that each one starts with the texture's data present and
    // marked unsaved, whatever the previous save left behind. The assignment shares the bytes
    // instead of copying 768 KB.
    void markTextureNew()
    {
        texture->fileData = textureBytes;
        texture->saved = false;
    }

    qint64 bytes() const
    {
        return projectXml.size() + assetsXml.size() + textureBytes.size() + thumbnail.size();
    }

    // The same bytes into a plain file, synced as a commit syncs.
    double floorSeconds()
    {
        QFile file(folder.filePath(QStringLiteral("floor.bin")));
        VkBench::Stopwatch watch;
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0.0;
        for (const QByteArray *part : {&projectXml, &assetsXml, &textureBytes, &thumbnail})
            file.write(*part);
        // Hands QFile's own buffer to the system first; fsync covers only what the system already
        // has, so the order matters.
        file.flush();
        ::fsync(file.handle());
        file.close();
        return watch.elapsed();
    }
};

// The floor and the texture reset run before the stopwatch starts. A failed save ends the
// benchmark without a report.
void runSave(benchmark::State &state, bool oneBatch)
{
    SaveFixture fixture;
    QString error;
    if (!fixture.make(&error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    Prax::ProjectFile &file = *fixture.project.m_projectFile;
    double figureTotal = 0.0;
    double floorTotal = 0.0;
    for (auto _ : state) {
        floorTotal += fixture.floorSeconds();
        fixture.markTextureNew();
        VkBench::Stopwatch watch;
        bool saved = false;
        if (oneBatch) {
            saved = fixture.project.saveToProjectFile(fixture.projectXml, fixture.assetsXml, fixture.thumbnail,
                                                      nullptr, &error);
        } else {
            // The chain stops at the first entry that fails. These calls are not given the error
            // string, so the message is then taken from the archive file.
            saved = file.writeFile(QString::fromLatin1(Prax::ProjectFile::kProjectEntry), fixture.projectXml)
                    && file.writeFile(QString::fromLatin1(Prax::ProjectFile::kAssetsEntry), fixture.assetsXml)
                    && file.writeTexture(fixture.texture, fixture.texture->fileData)
                    && file.writeFile(QString::fromLatin1(Prax::ProjectFile::kThumbnailEntry), fixture.thumbnail);
        }
        const double seconds = watch.elapsed();
        if (!saved) {
            state.SkipWithError(qPrintable(error.isEmpty() ? file.errorString() : error));
            return;
        }
        figureTotal += seconds;
        state.SetIterationTime(seconds);
    }
    // The 768 KB texture and the 60 KB thumbnail make 828 KB before the documents are added; the
    // division drops any remainder.
    VkBench::reportFigure(state, figureTotal, floorTotal, 0.0, "ms",
                          QStringLiteral("floor writes and syncs the same %1 KB to a plain file")
                              .arg(fixture.bytes() / 1024));
}

void BM_SaveEntryByEntry(benchmark::State &state)
{
    runSave(state, false);
}

void BM_SaveOneBatch(benchmark::State &state)
{
    runSave(state, true);
}

} // namespace

BENCHMARK(BM_SaveEntryByEntry)->Name("Save/EntryByEntry")->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SaveOneBatch)->Name("Save/OneBatch")->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char **argv)
{
    return VkBench::main(argc, argv, VkBench::Kind::Logic);
}
