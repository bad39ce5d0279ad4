// What a script pays for going through Python: a look rendered by
// ProjectRenderer.render against the same render and PNG encoding in C++,
// and a property read against the cheapest call into the module. The
// module is the one the executable carries (PyInit_qel), in an interpreter
// embedded in this process.
#include <Python.h>

#include "scripting/vkPythonModelObject.h"
#include "scripting/vkPythonModule.h"

#include "vkBenchSupport.h"

#include "Model/looks/vkLook.h"
#include "Model/project/vkProject.h"
#include "Model/render/vkProjectRenderer.h"
#include "OpenGL/vkScopedGLContext.h"
#include "UI/common/vkSharedGLWidget.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QImage>

namespace {

// The interpreter, started on first use and kept to the end of the run.
PyObject *globals()
{
    static PyObject *s_globals = [] {
        // The table of built-in modules is read when the interpreter starts, so qel has to be
        // registered before Py_InitializeEx; otherwise "import qel" would not find it there.
        PyImport_AppendInittab("qel", PyInit_qel);
        // Zero leaves Python's signal handlers uninstalled, so an interrupt still acts on the
        // process in the usual way.
        Py_InitializeEx(0);
        PyObject *dict = PyDict_New();
        PyDict_SetItemString(dict, "__builtins__", PyEval_GetBuiltins());
        return dict;
    }();
    return s_globals;
}

// Compiles and executes in one go, for set-up and clean-up outside the timed parts. The one
// dictionary serves as globals and locals, so names set here are visible to code evaluated later.
bool run(const char *statements, benchmark::State &state)
{
    PyObject *result = PyRun_String(statements, Py_file_input, globals(), globals());
    if (!result) {
        PyErr_Print();
        state.SkipWithError("the Python statements raised");
        return false;
    }
    Py_DECREF(result);
    return true;
}

// Compiling once ahead of the loop keeps parsing out of the timings. The caller owns the returned
// code object and releases it.
PyObject *compiled(const char *statements)
{
    return Py_CompileString(statements, "<bench>", Py_file_input);
}

// Leaves the benchmark state alone: a caller that gets false decides itself whether to skip.
bool evaluate(PyObject *code)
{
    PyObject *result = PyEval_EvalCode(code, globals(), globals());
    if (!result) {
        PyErr_Print();
        return false;
    }
    Py_DECREF(result);
    return true;
}

void BM_RenderLook(benchmark::State &state)
{
    const QByteArray path = VkBench::projectPath().toUtf8();
    PyDict_SetItemString(globals(), "path", PyUnicode_FromString(path.constData()));
    if (!run("import qel\n"
             "qel.load_effects()\n"
             "p = qel.Project(path)\n"
             "r = p.create_renderer(0, 0)\n"
             "looks = [p.look] + list(p.looks)\n"
             "i = 0\n",
             state))
        return;
    // Takes the C++ project behind the script's p, so both sides render the same project rather
    // than two loads of it.
    const QSharedPointer<Prax::Project> project =
        Prax::Python::handleFromWrapper<Prax::Project>(PyDict_GetItemString(globals(), "p"));
    const Prax::LookSP looks[2] = {project->workingLook(), project->looks().value(0, project->workingLook())};
    PyObject *render = compiled("png = r.render(looks[i % 2])\ni += 1\n");

    // Declared before the renderer so that the renderer is destroyed first, with the context scope
    // still open.
    Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
    Prax::ProjectRenderer renderer(project, QSize());
    renderer.outputSRGB = true;
    // Each side takes the looks in turn, so that every render is a whole one.
    int turn = 0;
    double figureTotal = 0.0;
    double floorTotal = 0.0;
    for (auto _ : state) {
        {
            VkBench::Stopwatch watch;
            renderer.renderLook(looks[turn % 2]);
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            renderer.outputImage().save(&buffer, "png", 100);
            benchmark::DoNotOptimize(bytes.size());
            floorTotal += watch.elapsed();
            ++turn;
        }
        VkBench::Stopwatch watch;
        if (!evaluate(render)) {
            // The loop is left with break, not return, so that the code object and the script's
            // names are still released below.
            state.SkipWithError("render raised");
            break;
        }
        const double seconds = watch.elapsed();
        figureTotal += seconds;
        // The floor's time is left out, so the library's own time column shows the script alone.
        state.SetIterationTime(seconds);
    }
    Py_DECREF(render);
    run("del r, p, looks", state);
    // 1.05 is a multiple of the floor: with a floor of 100 ms the target is 105 ms.
    VkBench::reportFigure(state, figureTotal, floorTotal, 1.05, "ms",
                          QStringLiteral("floor: renderLook and the PNG encoding in C++"));
}

void BM_PropertyRead(benchmark::State &state)
{
    // Must equal the range in both loops below, as their times are divided by it: a loop of 1 ms
    // gives 1e-3 * 1e9 / 20000 = 50 ns a read.
    const int reads = 20000;
    if (!run("import qel\nm = qel.Material()\n", state))
        return;
    PyObject *property = compiled("for _ in range(20000): m.reflectivity\n");
    PyObject *call = compiled("for _ in range(20000): qel.version()\n");
    double figureTotal = 0.0;
    double floorTotal = 0.0;
    for (auto _ : state) {
        {
            VkBench::Stopwatch watch;
            evaluate(call);
            floorTotal += watch.elapsed() * 1e9 / reads;
        }
        VkBench::Stopwatch watch;
        if (!evaluate(property)) {
            state.SkipWithError("the read raised");
            break;
        }
        const double seconds = watch.elapsed();
        figureTotal += seconds * 1e9 / reads;
        // Seconds for the whole loop of 20000 reads, unlike the per-read figure above.
        state.SetIterationTime(seconds);
    }
    Py_DECREF(property);
    Py_DECREF(call);
    VkBench::reportFigure(state, figureTotal, floorTotal, 3.0, "ns",
                          QStringLiteral("per read; floor: one call of qel.version()"));
}

} // namespace

BENCHMARK(BM_RenderLook)->Name("Python/RenderLook")->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_PropertyRead)->Name("Python/PropertyRead")->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

int main(int argc, char **argv)
{
    return VkBench::main(argc, argv, VkBench::Kind::GL);
}
