#pragma once

#include "Model/objects/vkModelFwd.h"

#include <benchmark/benchmark.h>

#include <QPair>
#include <QSharedPointer>
#include <QString>
#include <QVector>

#include <chrono>
#include <functional>

namespace Prax {
class Project;
}

namespace VkBench {

enum class Kind {
    // No display: the archive and the XML documents only.
    Logic,
    // A GL context on the X display the bench script provides.
    GL
};

// The bench programs' common main: starts again with huge pages as the
// application does (vkHugePages.h), isolates HOME and the XDG folders in a
// temporary folder (the project reader creates a cache database there),
// creates the Qt application, reads the built-in effects as the
// application's start-up does, makes the GL context for Kind::GL, runs the
// registered benchmarks and prints a table of every figure with its floor
// and ratio. Exit status 1 when a benchmark failed or set-up was
// impossible.
int main(int argc, char **argv, Kind kind);

// The project every benchmark works on: the environment variable
// VK_BENCH_PROJECT, else the generated sample in the build's bundle.
QString projectPath();

// Opens the project read-only and reads both documents, as the application
// does when it opens a project; null with a reason on failure.
QSharedPointer<Prax::Project> openProject(QString *error);

// Makes the bench GL context current; false with a reason when none could
// be made.
bool makeGLCurrent(QString *error);

// The set-up the frame benchmarks share: the GL context current and the
// project opened at its current view's start frame. Null, with the state
// skipped and the reason given, on failure.
QSharedPointer<Prax::Project> openProjectAtStartFrame(benchmark::State &state);

// One open of the project to its first image, as the application makes
// it: open, preload the frame (the renderers' programs, then the viewer's
// renderer and its buffers, are made in its waits) and render the working
// look. The floor's later render is the same renderer's whole-frame render
// once it has made its programs and buffers (another frame and back).
// Seconds.
struct FirstImageTimes
{
    double opened = 0.0;      // open and preload
    double firstImage = 0.0;  // open, preload and the first image
    double later = 0.0;       // the later whole-frame render alone
    double buffers = 0.0;     // making the renderer and its buffers in the preload
    int programsMadeAhead = 0; // programs made before the first render
    int programs = 0;          // programs there after the renders
};

// Measures one open to first image and lets the textures and renderer go
// again; false, with the state skipped, when the project does not open.
// With buffersInPreload off, the renderer is made after the preload and
// makes its buffers in its first render, as before the preload made them.
bool measureFirstImage(benchmark::State &state, FirstImageTimes *times, bool buffersInPreload = true);

// Runs after the benchmarks with the bench GL context still current, for
// whatever holds GL objects beyond one benchmark.
void atExit(const std::function<void()> &cleanup);

// Seconds of wall time between construction (or restart) and elapsed().
class Stopwatch
{
public:
    Stopwatch() : m_start(std::chrono::steady_clock::now()) {}
    void restart() { m_start = std::chrono::steady_clock::now(); }
    double elapsed() const
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
    }

private:
    std::chrono::steady_clock::time_point m_start;
};

// Sets the counters the summary table reads. figure and floor are totals
// over the run's iterations (seconds, or bytes with unit "MB"); target is
// the highest acceptable figure/floor ratio, or 0 when there is none. The
// figure's own time must already be set through SetIterationTime.
void reportFigure(benchmark::State &state, double figure, double floor, double target, const char *unit,
                  const QString &note = QString());

// Makes HOME and the XDG folders under root, each readable by its owner
// alone, and gives each variable with its folder: the bench programs run
// in folders of their own, and so do the applications they start.
QVector<QPair<QString, QString>> makeUserFolders(const QString &root);

// A field of /proc/<pid>/status ("VmHWM", "VmRSS") in bytes; pid 0 reads
// this process's. -1 when it cannot be read.
qint64 statusBytes(const char *field, qint64 pid = 0);

} // namespace VkBench
