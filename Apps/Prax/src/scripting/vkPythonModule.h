#pragma once

#include <Python.h>

namespace Prax {
namespace Python {

// Embeds an interpreter in the running application: the module under the
// name "_quillmarsh", the bundle's Resources/site-packages first on
// sys.path and the package "quillmarsh" imported from it (an import error
// is printed and start-up goes on). Leaves the interpreter lock free. Only
// the first call in a process starts one; later calls return at once.
void startInterpreter();

// Ends the interpreter on the thread that started it; nothing when none is
// running.
void stopInterpreter();

// The module with the three functions and the fifteen types, under the
// name; null with a Python error when it cannot be made.
PyObject *createModule(const char *name);

} // namespace Python
} // namespace Prax

// The extension module's entry point: a Python host that imports "qel"
// (the module beside the bundle, or the executable loaded as one) gets the
// module; it makes the Qt application and the shared GL widget when the host
// has none.
PyMODINIT_FUNC PyInit_qel();
