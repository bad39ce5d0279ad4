/*
 * Lets Python scripts read and change model objects through small wrappers that hold a shared
 * handle on them. addWrapperType fills and readies one slot of a static type table, base types
 * before derived ones, and until it has run for a type that type's wrappers can be neither made
 * nor recognised. A read tries Python's own lookup, then turns the model property into a Python
 * value with variantToPython. A write goes the other way through propertyValue, which fits tuples,
 * views and frames to the property and leaves other values to pythonToVariant. When a wrapper
 * dies, its handle goes to the GL thread to be released.
 */
#include <Python.h>

#include "scripting/vkPythonModelObject.h"

#include "scripting/vkPythonProject.h"
#include "scripting/vkPythonRendererObject.h"
#include "scripting/vkPythonSupport.h"

#include "Model/effects/vkEffect.h"
#include "Model/effects/vkEffectRegistry.h"
#include "Model/looks/vkFilter.h"
#include "Model/looks/vkLightState.h"
#include "Model/looks/vkLook.h"
#include "Model/looks/vkPartState.h"
#include "Model/objects/vkLight.h"
#include "Model/objects/vkMaterial.h"
#include "Model/objects/vkPart.h"
#include "Model/objects/vkSwatch.h"
#include "Model/objects/vkTexture.h"
#include "Model/objects/vkView.h"
#include "Model/objects/vkZarnObject.h"
#include "Model/project/vkProject.h"

#include <QBuffer>
#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QPoint>
#include <QPointF>
#include <QSize>
#include <QSizeF>
#include <QVector2D>
#include <QVector3D>
#include <QVector4D>

#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

namespace Prax {
namespace Python {

namespace {

// Indexed by WrapperType. The slots have static storage, so a type's address is fixed before it is
// readied and can serve as another type's tp_base.
PyTypeObject s_types[kWrapperTypeCount];

// Must stay in the order of WrapperType, since entries are picked by int(type). These short names
// are the module's attribute names and the types' doc strings.
const char *const kTypeNames[kWrapperTypeCount] = {
    "BaseObject", "ZarnObject", "Look",    "Material", "Light",  "Part",    "LightState",     "PartState",
    "Texture",    "Swatch",     "View",    "Filter",   "Effect", "Project", "ProjectRenderer",
};

// The qualified names Python shows in reprs and messages.
const char *const kQualifiedTypeNames[kWrapperTypeCount] = {
    "qel.BaseObject", "qel.ZarnObject", "qel.Look",   "qel.Material", "qel.Light",
    "qel.Part",       "qel.LightState", "qel.PartState", "qel.Texture", "qel.Swatch",
    "qel.View",       "qel.Filter",     "qel.Effect", "qel.Project",  "qel.ProjectRenderer",
};

// A plain reinterpretation of the pointer, valid only for an object laid out as ModelObject.
// Callers check the type first or get self from a slot of such a type.
ModelObject *asModelObject(PyObject *object)
{
    return reinterpret_cast<ModelObject *>(object);
}

// The numbers become Python floats in the order given. PyTuple_SET_ITEM takes over the reference
// of each new float, so nothing is released here.
PyObject *tupleOf(std::initializer_list<double> values)
{
    PyObject *tuple = PyTuple_New(Py_ssize_t(values.size()));
    if (!tuple)
        return nullptr;
    Py_ssize_t i = 0;
    for (double value : values)
        PyTuple_SET_ITEM(tuple, i++, PyFloat_FromDouble(value));
    return tuple;
}

PyObject *intPair(int a, int b)
{
    return Py_BuildValue("(ii)", a, b);
}

// Gives the icon as PNG file bytes, drawn in its normal, off state, or None for a null icon. An
// icon with several sizes is drawn at the first one listed.
PyObject *iconToPython(const QIcon &icon)
{
    if (icon.isNull())
        Py_RETURN_NONE;
    const QList<QSize> sizes = icon.availableSizes();
    // An icon with no listed size (drawn by an engine) is asked for its
    // pixmap at the size Qt uses for large icons.
    const QPixmap pixmap = icon.pixmap(sizes.isEmpty() ? QSize(128, 128) : sizes.first(), QIcon::Normal, QIcon::Off);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    pixmap.save(&buffer, "PNG");
    return PyBytes_FromStringAndSize(bytes.constData(), bytes.size());
}

// Lists come out as tuples, so a script cannot take a change to the result for a change to the
// model. Elements go back through variantToPython, which calls this again for a nested list: a
// list of 1 and the list (2, 3) reads as (1, (2, 3)).
PyObject *listToPython(const QVariantList &list)
{
    PyObject *tuple = PyTuple_New(list.size());
    if (!tuple)
        return nullptr;
    for (int i = 0; i < list.size(); ++i) {
        PyObject *element = variantToPython(list.at(i));
        if (!element) {
            // A null element means two things: with a Python error set the conversion failed and
            // the whole tuple is dropped, without one the value merely has no Python form.
            if (PyErr_Occurred()) {
                Py_DECREF(tuple);
                return nullptr;
            }
            // An element with no Python form keeps its place.
            element = Py_NewRef(Py_None);
        }
        PyTuple_SET_ITEM(tuple, i, element);
    }
    return tuple;
}

// Compares the exact metatype id, so a handle stored under another type is not matched. True means
// the type matched, not that wrapping worked: if the allocation fails, result is null with a
// Python error set, and the caller must still stop trying other types.
template <class Handle>
bool wrapIfHandle(const QVariant &value, PyObject **result)
{
    if (value.userType() != qMetaTypeId<Handle>())
        return false;
    *result = wrapHandle(value.value<Handle>());
    return true;
}

// Stores the handle in the variant under its own typed form (a Material wrapper gives a
// MaterialSP), so that wrapIfHandle finds it by its id when it is read back. Instances of Python
// subclasses match too.
template <class T>
bool variantIfWrapper(PyObject *value, QVariant *result)
{
    if (!isWrapper<T>(value))
        return false;
    *result = QVariant::fromValue(handleFromWrapper<T>(value));
    return true;
}

// The tuples the model's colours and vectors read as go back the same
// way: two numbers make a QVector2D, three or four a colour (alpha 1 when
// left out). Any other tuple has no form.
QVariant numberTupleToVariant(PyObject *tuple)
{
    const Py_ssize_t size = PyTuple_GET_SIZE(tuple);
    if (size < 2 || size > 4)
        return QVariant();
    // The fourth entry is the alpha used when the tuple has three numbers: (1, 0, 0) becomes
    // opaque red.
    double numbers[4] = {0.0, 0.0, 0.0, 1.0};
    for (Py_ssize_t i = 0; i < size; ++i) {
        PyObject *item = PyTuple_GET_ITEM(tuple, i);
        // A Python bool is also an int, so it has to be refused before the int check would let it
        // pass.
        if (PyBool_Check(item) || !(PyFloat_Check(item) || PyLong_Check(item)))
            return QVariant();
        numbers[i] = PyFloat_AsDouble(item);
        // An int too large for a double raises OverflowError. It is cleared because an invalid
        // variant, not a Python error, is how this function reports a misfit.
        if (PyErr_Occurred()) {
            PyErr_Clear();
            return QVariant();
        }
    }
    if (size == 2)
        return QVector2D(float(numbers[0]), float(numbers[1]));
    return QColor::fromRgbF(numbers[0], numbers[1], numbers[2], numbers[3]);
}

// The tuple's numbers, when it holds count of them (bools are no numbers
// here) and, for integers, each is a whole number.
bool tupleNumbers(PyObject *tuple, Py_ssize_t count, bool integers, double *numbers)
{
    // Entries past count are left as the caller set them, which tupleAsType relies on for the
    // default alpha. After a false return the first entries may already be overwritten.
    if (PyTuple_GET_SIZE(tuple) != count)
        return false;
    for (Py_ssize_t i = 0; i < count; ++i) {
        PyObject *item = PyTuple_GET_ITEM(tuple, i);
        if (PyBool_Check(item) || !(PyFloat_Check(item) || PyLong_Check(item)))
            return false;
        numbers[i] = PyFloat_AsDouble(item);
        if (PyErr_Occurred()) {
            PyErr_Clear();
            return false;
        }
        // The range test is written so that NaN fails it, and it comes before the caller's cast to
        // int, which is undefined for a double out of range. 640.0 passes as a whole number, 640.5
        // does not.
        if (integers
            && !(numbers[i] >= double(INT_MIN) && numbers[i] <= double(INT_MAX)
                 && std::trunc(numbers[i]) == numbers[i]))
            return false;
    }
    return true;
}

// What a value written to a property of this type must be, for the
// message about a tuple that does not fit.
const char *expectedForm(int type)
{
    // The cases must agree with what tupleAsType accepts, since a script sees this text when that
    // function turns its tuple down. The scalar types are listed because they take no tuple at
    // all.
    switch (type) {
    case QMetaType::QSize:
        return "two integers (width, height)";
    case QMetaType::QPoint:
        return "two integers (x, y)";
    case QMetaType::QSizeF:
        return "two numbers (width, height)";
    case QMetaType::QPointF:
    case QMetaType::QVector2D:
        return "two numbers (x, y)";
    case QMetaType::QVector3D:
        return "three numbers (x, y, z)";
    case QMetaType::QVector4D:
        return "four numbers (x, y, z, w)";
    case QMetaType::QColor:
        return "three or four numbers from 0 to 1 (red, green, blue, alpha)";
    case QMetaType::Float:
    case QMetaType::Double:
        return "a number";
    case QMetaType::Int:
        return "an int";
    case QMetaType::Bool:
        return "a bool";
    case QMetaType::QString:
        return "a str";
    case QMetaType::UnknownType:
        return "no tuple (it is no property of the object)";
    // Other types, such as the model handles, are named as Qt's metatype system registered them.
    default:
        return QMetaType::typeName(type);
    }
}

// The tuple as a value of the property's own type, or an invalid value for
// a tuple that type does not take.
QVariant tupleAsType(PyObject *tuple, int type)
{
    // Preset as a colour: the last entry stays 1 when three components are given. The other cases
    // read just the entries that tupleNumbers filled.
    double n[4] = {0.0, 0.0, 0.0, 1.0};
    switch (type) {
    case QMetaType::QSize:
        return tupleNumbers(tuple, 2, true, n) ? QVariant(QSize(int(n[0]), int(n[1]))) : QVariant();
    case QMetaType::QPoint:
        return tupleNumbers(tuple, 2, true, n) ? QVariant(QPoint(int(n[0]), int(n[1]))) : QVariant();
    case QMetaType::QSizeF:
        return tupleNumbers(tuple, 2, false, n) ? QVariant(QSizeF(n[0], n[1])) : QVariant();
    case QMetaType::QPointF:
        return tupleNumbers(tuple, 2, false, n) ? QVariant(QPointF(n[0], n[1])) : QVariant();
    case QMetaType::QVector2D:
        return tupleNumbers(tuple, 2, false, n) ? QVariant(QVector2D(float(n[0]), float(n[1]))) : QVariant();
    case QMetaType::QVector3D:
        return tupleNumbers(tuple, 3, false, n) ? QVariant(QVector3D(float(n[0]), float(n[1]), float(n[2])))
                                                : QVariant();
    case QMetaType::QVector4D:
        return tupleNumbers(tuple, 4, false, n)
            ? QVariant(QVector4D(float(n[0]), float(n[1]), float(n[2]), float(n[3])))
            : QVariant();
    case QMetaType::QColor:
        // The count is checked before anything is written, so trying three numbers on a tuple of
        // four leaves n untouched for the second try.
        if (!tupleNumbers(tuple, 3, false, n) && !tupleNumbers(tuple, 4, false, n))
            return QVariant();
        // Checks the alpha too, which passes as 1 when it was left out. (1, 0.5, 0) is taken as an
        // opaque orange, while (255, 128, 0) is refused, as is a NaN component.
        for (double component : n) {
            if (!(component >= 0.0 && component <= 1.0))
                return QVariant();
        }
        return QColor::fromRgbF(n[0], n[1], n[2], n[3]);
    default:
        return QVariant();
    }
}

// The value a Python value written to the object's property becomes. A
// tuple takes the property's own type, and a view must be one of the
// project's; anything else converts as pythonToVariant does, and a
// project's frame must be one of its view's. False with a TypeError set when
// the value does not fit, a ValueError for a frame outside the view's.
bool propertyValue(const ObjectSP &object, const char *key, PyObject *value, QVariant *result)
{
    const QString name = QString::fromUtf8(key);
    if (value && PyTuple_Check(value)) {
        // The property's present value tells which type to build, so the same tuple (4, 3) becomes
        // a QSize for one property and a QPointF for another.
        const int type = object->property(name).userType();
        *result = tupleAsType(value, type);
        if (result->isValid())
            return true;
        PyErr_Format(PyExc_TypeError, "%s expects %s, not a tuple of %zd", key, expectedForm(type),
                     PyTuple_GET_SIZE(value));
        return false;
    }
    // Views are handled here because pythonToVariant has no case for them. Written to a property
    // of some other type, a view converts to an invalid variant.
    if (object->property(name).userType() == qMetaTypeId<ViewSP>()) {
        const QSharedPointer<Project> project = object.dynamicCast<Project>();
        // Null for a deletion, for None and for anything that is not a View wrapper, so one test
        // covers them all.
        const ViewSP view = handleFromWrapper<View>(value);
        // The list of views is checked only when the object is a project. The comparison is by
        // handle, so a view with the same name and frames as one of the project's is still
        // refused.
        if (!view || (project && !project->m_views.contains(view))) {
            PyErr_Format(PyExc_TypeError, "%s expects one of the project's views, %.200s found", key,
                         value ? Py_TYPE(value)->tp_name : "deletion");
            return false;
        }
        *result = QVariant::fromValue(view);
        return true;
    }
    const QSharedPointer<Project> project = object.dynamicCast<Project>();
    // A frame is a whole number: a text, a float or a bool would be taken
    // by a conversion that rounds, wraps or reads it as a number.
    if (project && name == QLatin1String("frame") && value && (!PyLong_Check(value) || PyBool_Check(value))) {
        PyErr_Format(PyExc_TypeError, "frame expects an int, %.200s found", Py_TYPE(value)->tp_name);
        return false;
    }
    *result = pythonToVariant(value);
    // A frame the view has no passes for would draw black without a word.
    const ViewSP view = project && name == QLatin1String("frame") ? project->currentView() : ViewSP();
    // Null unless a project's frame is being written and the project has a current view. Without a
    // view there is no range to hold the frame to.
    if (view) {
        // Read before pythonToVariant's 32-bit wrap, which would take 2**32 + 1 for 1.
        int overflow = 0;
        // At this point a value that is present is known to be an int, so the second branch serves
        // a deletion, whose invalid variant reads as 0. With frames 1 to 10 a deletion is refused;
        // with 0 to 10 it passes.
        const long long frame = value && PyLong_Check(value) && !PyBool_Check(value)
                                    ? PyLong_AsLongLongAndOverflow(value, &overflow)
                                    : result->toInt();
        // An int beyond 64 bits comes back as -1 with overflow set, and -1 could lie within a
        // view's range, so the flag has to be tested as well.
        if (overflow != 0 || frame < view->startFrame || frame > view->endFrame) {
            const QByteArray viewName = view->name.toUtf8();
            // The message for a deletion is separate because %R needs an object to print.
            if (value)
                PyErr_Format(PyExc_ValueError, "frame must be %d to %d (the frames of the view %s), not %R",
                             view->startFrame, view->endFrame, viewName.constData(), value);
            else
                PyErr_Format(PyExc_ValueError, "frame must be %d to %d (the frames of the view %s), not a deletion",
                             view->startFrame, view->endFrame, viewName.constData());
            return false;
        }
    }
    return true;
}

// Types that cannot be called from Python: their wrappers come from the
// model's own objects only.
PyObject *newRefused(PyTypeObject *type, PyObject *, PyObject *)
{
    // Blocks calls from Python only. wrapObject allocates directly and does not pass through
    // tp_new, so the model's own objects still get wrappers of these types.
    PyErr_Format(PyExc_TypeError, "cannot create '%.100s' instances", type->tp_name);
    return nullptr;
}

// The model object is made here and not in the constructor step, so a Python subclass whose
// __init__ does not call the base one still has a working object. Arguments are ignored here and
// checked in initNoArguments.
template <class T>
PyObject *newDefault(PyTypeObject *type, PyObject *, PyObject *)
{
    PyObject *self = allocModelObject(type);
    if (self)
        asModelObject(self)->object = QSharedPointer<T>::create().template staticCast<Object>();
    return self;
}

// Leaves the handle null, since the effect to create is not known until initEffect has read its
// key. Until then model properties read as missing and writes to them have no effect.
PyObject *newEmpty(PyTypeObject *type, PyObject *, PyObject *)
{
    return allocModelObject(type);
}

// The constructor step of a type made by its allocation: no arguments.
template <WrapperType Type>
int initNoArguments(PyObject *, PyObject *args, PyObject *kwargs)
{
    // Nothing stands before the first colon, so the parser accepts no arguments; the text after it
    // is the function name in its error messages. Being static in a template, it is built once for
    // each type.
    static const QByteArray format = QByteArray(":") + kTypeNames[int(Type)] + ":__init__";
    // Python passes null for kwargs when the call has none, hence the test before the size is
    // read.
    if (kwargs && PyDict_Size(kwargs) > 0) {
        PyErr_Format(PyExc_TypeError, "%s() takes no keyword arguments", kTypeNames[int(Type)]);
        return -1;
    }
    return PyArg_ParseTuple(args, format.constData()) ? 0 : -1;
}

// Takes one argument, the key the registry knows the effect by. The handle is assigned last, so a
// bad argument or an unknown key leaves the wrapper as it was, which for a new one means empty.
int initEffect(PyObject *self, PyObject *args, PyObject *kwargs)
{
    if (kwargs && PyDict_Size(kwargs) > 0) {
        PyErr_SetString(PyExc_TypeError, "Effect() takes no keyword arguments");
        return -1;
    }
    QString key;
    if (!PyArg_ParseTuple(args, "O&:Effect:__init__", textConverter, &key))
        return -1;
    const EffectSP effect = EffectRegistry::Instance()->createEffect(key);
    if (!effect) {
        PyErr_Format(PyExc_RuntimeError, "Unknown Effect %.200s", key.toUtf8().constData());
        return -1;
    }
    asModelObject(self)->object = effect.staticCast<Object>();
    return 0;
}

// Only effects needs its own path, because pythonToVariant gives a Python list no form. Other
// names go on to setAttribute.
int setFilterAttribute(PyObject *self, PyObject *name, PyObject *value)
{
    if (!PyUnicode_Check(name) || PyUnicode_CompareWithASCIIString(name, "effects") != 0)
        return setAttribute(self, name, value);
    // A str is a sequence too, of one-letter strs.
    if (value && (PyUnicode_Check(value) || PyBytes_Check(value))) {
        PyErr_Format(PyExc_TypeError, "Expected sequence of Effects, %.200s found", Py_TYPE(value)->tp_name);
        return -1;
    }
    if (!value || !PySequence_Check(value))
        return 0;
    // Gives back a list or tuple as it is and copies other sequences into a list. In both cases
    // this is a new reference, to be dropped on every way out, while the items read from it are
    // borrowed.
    PyObject *items = PySequence_Fast(value, "Expected sequence of Effects");
    if (!items)
        return -1;
    QVariantList effects;
    const Py_ssize_t count = PySequence_Fast_GET_SIZE(items);
    for (Py_ssize_t i = 0; i < count; ++i) {
        PyObject *item = PySequence_Fast_GET_ITEM(items, i);
        // The whole sequence is checked before the filter is touched: in [effect, 3] the 3 raises
        // TypeError and the filter keeps its present effects.
        if (!isWrapper<Effect>(item)) {
            PyErr_Format(PyExc_TypeError, "Expected sequence of Effects, %.200s found", Py_TYPE(item)->tp_name);
            Py_DECREF(items);
            return -1;
        }
        effects.append(QVariant::fromValue(handleFromWrapper<Effect>(item)));
    }
    // The borrowed items may go from here on, as the variants hold their own handles on the
    // effects.
    Py_DECREF(items);
    if (ObjectSP object = asModelObject(self)->object)
        object->setProperty(QStringLiteral("effects"), effects);
    return 0;
}

// A material draws its texture only while the texture's identifier is not
// 0, which names the project's "None", and renders tell a texture's change
// by its revision: a texture a script numbers 0, or numbers again, draws
// the same on the renderers it already has as on those it makes next.
int setTextureAttribute(PyObject *self, PyObject *name, PyObject *value)
{
    // The handle and the old state are taken before the write, so that the two can be compared
    // after it.
    const TextureSP texture = handleFromWrapper<Texture>(self);
    const bool wasNumbered = texture && texture->identifier != 0;
    const int result = setAttribute(self, name, value);
    // Counts only a step across 0: identifier 0 to 5 or 5 to 0 raises the revision, 5 to 7 does
    // not. Writes to other attributes leave the comparison equal.
    if (texture && (texture->identifier != 0) != wasNumbered)
        ++texture->revision;
    return result;
}

// Backs Part.materials(). The vector is held by value, so the part's own list may change without
// upsetting the loop. A wrapper without a part gives an empty tuple, and a null material in the
// list would show as None.
PyObject *partMaterials(PyObject *self, PyObject *)
{
    const PartSP part = handleFromWrapper<Part>(self);
    const QVector<MaterialSP> materials = part ? part->validMaterials : QVector<MaterialSP>();
    PyObject *tuple = PyTuple_New(materials.size());
    if (!tuple)
        return nullptr;
    for (int i = 0; i < materials.size(); ++i) {
        PyObject *wrapper = wrapHandle(materials.at(i));
        if (!wrapper) {
            Py_DECREF(tuple);
            return nullptr;
        }
        PyTuple_SET_ITEM(tuple, i, wrapper);
    }
    return tuple;
}

// The type keeps a pointer to this table, so it must outlive the type. The null entry marks its
// end.
PyMethodDef s_partMethods[] = {
    {"materials", partMaterials, METH_NOARGS, "materials()\n\n    Returns the valid materials for the part."},
    {nullptr, nullptr, 0, nullptr},
};

// Fills in the slots of a zeroed type object before PyType_Ready, which takes the slots left null
// from the base type. The common slots come first so that the switch can replace them, as it does
// with tp_setattro for Texture and Filter.
void setUpModelType(PyTypeObject *type, WrapperType which)
{
    // The allocator reserves this many bytes, which must cover the handle behind the Python
    // header.
    type->tp_basicsize = sizeof(ModelObject);
    type->tp_itemsize = 0;
    // The base type flag lets scripts derive their own classes from these types.
    type->tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE;
    type->tp_doc = kTypeNames[int(which)];
    type->tp_alloc = PyType_GenericAlloc;
    // Pairs with PyType_GenericAlloc for a type that takes no part in garbage collection, as these
    // do not.
    type->tp_free = PyObject_Del;
    type->tp_dealloc = deallocModelObject;
    type->tp_getattro = getAttribute;
    type->tp_setattro = setAttribute;

    switch (which) {
    case WrapperType::BaseObject:
    case WrapperType::LightState:
    case WrapperType::PartState:
        type->tp_new = newRefused;
        break;
    case WrapperType::ZarnObject:
        type->tp_new = newDefault<ZarnObject>;
        type->tp_init = initNoArguments<WrapperType::ZarnObject>;
        break;
    case WrapperType::Look:
        type->tp_new = newDefault<Look>;
        type->tp_init = initNoArguments<WrapperType::Look>;
        break;
    case WrapperType::Material:
        type->tp_new = newDefault<Material>;
        type->tp_init = initNoArguments<WrapperType::Material>;
        break;
    case WrapperType::Light:
        type->tp_new = newDefault<Light>;
        type->tp_init = initNoArguments<WrapperType::Light>;
        break;
    case WrapperType::Part:
        type->tp_new = newDefault<Part>;
        type->tp_init = initNoArguments<WrapperType::Part>;
        type->tp_methods = s_partMethods;
        break;
    case WrapperType::Texture:
        type->tp_new = newDefault<Texture>;
        type->tp_init = initNoArguments<WrapperType::Texture>;
        type->tp_setattro = setTextureAttribute;
        break;
    case WrapperType::Swatch:
        type->tp_new = newDefault<Swatch>;
        type->tp_init = initNoArguments<WrapperType::Swatch>;
        break;
    case WrapperType::View:
        type->tp_new = newDefault<View>;
        type->tp_init = initNoArguments<WrapperType::View>;
        break;
    case WrapperType::Filter:
        type->tp_new = newDefault<Filter>;
        type->tp_init = initNoArguments<WrapperType::Filter>;
        type->tp_setattro = setFilterAttribute;
        break;
    case WrapperType::Effect:
        type->tp_new = newEmpty;
        type->tp_init = initEffect;
        break;
    // addWrapperType sends these two to their own set-up functions, so there is nothing to fill in
    // here.
    case WrapperType::Project:
    case WrapperType::ProjectRenderer:
        break;
    }

    // ZarnObject and BaseObject both derive from object; the named model
    // types derive from ZarnObject and the states from BaseObject.
    switch (which) {
    case WrapperType::Look:
    case WrapperType::Material:
    case WrapperType::Light:
    case WrapperType::Part:
    case WrapperType::Texture:
    case WrapperType::Swatch:
    case WrapperType::View:
    case WrapperType::Filter:
    case WrapperType::Effect:
        // Just an address, valid even if the base is not readied yet; addWrapperType checks that
        // before it goes on.
        type->tp_base = wrapperType(WrapperType::ZarnObject);
        break;
    case WrapperType::LightState:
    case WrapperType::PartState:
        type->tp_base = wrapperType(WrapperType::BaseObject);
        break;
    // A null tp_base makes PyType_Ready use Python's object.
    default:
        break;
    }
}

} // namespace

// Gives the slot whether or not it is readied, so callers about to use the type test
// Py_TPFLAGS_READY themselves.
PyTypeObject *wrapperType(WrapperType type)
{
    return &s_types[int(type)];
}

int addWrapperType(PyObject *module, WrapperType which)
{
    PyTypeObject *type = wrapperType(which);
    // A type stays readied for the process: a second module (a host that
    // imports the module again after removing it) adds the same one.
    if (!(type->tp_flags & Py_TPFLAGS_READY)) {
        // Starts from a blank slot even when an earlier attempt failed halfway. The reference
        // count is then set by hand, to the 1 that a static type normally gets from its
        // initialiser.
        std::memset(static_cast<void *>(type), 0, sizeof(PyTypeObject));
        Py_SET_REFCNT(reinterpret_cast<PyObject *>(type), 1);
        type->tp_name = kQualifiedTypeNames[int(which)];
        if (which == WrapperType::Project)
            setUpProjectType(type);
        else if (which == WrapperType::ProjectRenderer)
            setUpRendererType(type);
        else
            setUpModelType(type, which);
        // Adding the types in the order of WrapperType satisfies this, as BaseObject and
        // ZarnObject stand first.
        if (type->tp_base && !(type->tp_base->tp_flags & Py_TPFLAGS_READY)) {
            PyErr_Format(PyExc_TypeError, "%s needs its base type first", kTypeNames[int(which)]);
            return -1;
        }
        if (PyType_Ready(type) < 0)
            return -1;
    }
    // PyModule_AddObject takes over a reference, but only when it succeeds. The extra one keeps
    // the static type's own count intact, and on failure it must be given back.
    Py_INCREF(type);
    if (PyModule_AddObject(module, kTypeNames[int(which)], reinterpret_cast<PyObject *>(type)) < 0) {
        Py_DECREF(type);
        return -1;
    }
    return 0;
}

bool isWrapper(PyObject *object, WrapperType type)
{
    PyTypeObject *typeObject = wrapperType(type);
    // A type that is not readied has no instances, and its zeroed slot is not fit for a type
    // check.
    if (!object || !(typeObject->tp_flags & Py_TPFLAGS_READY))
        return false;
    return PyObject_TypeCheck(object, typeObject);
}

// Makes a new wrapper on every call, so reading the same property twice gives two Python objects
// that share one model object; comparing them with "is" gives False.
PyObject *wrapObject(const ObjectSP &object, WrapperType type)
{
    if (!object)
        Py_RETURN_NONE;
    PyTypeObject *typeObject = wrapperType(type);
    // Before it is readied the slot may have no allocator to call.
    if (!(typeObject->tp_flags & Py_TPFLAGS_READY)) {
        PyErr_Format(PyExc_RuntimeError, "The type %s is not ready", kTypeNames[int(type)]);
        return nullptr;
    }
    // Skips tp_new and the constructor step, which would refuse the state types and make a fresh
    // model object for the others.
    PyObject *wrapper = allocModelObject(typeObject);
    if (wrapper)
        asModelObject(wrapper)->object = object;
    return wrapper;
}

// The allocator hands back zeroed memory and runs no C++ constructor, so the handle is constructed
// in place here. Wrappers must come from this function, because deallocModelObject destroys that
// handle explicitly.
PyObject *allocModelObject(PyTypeObject *type)
{
    PyObject *self = type->tp_alloc(type, 0);
    if (self)
        new (&asModelObject(self)->object) ObjectSP();
    return self;
}

void deallocModelObject(PyObject *self)
{
    // The last handle may take GL textures with it (a project's, a
    // texture's), and a script's thread may drop it.
    ObjectSP &object = asModelObject(self)->object;
    if (object) {
        // The move empties the wrapper's handle. The closure shares a single handle through the
        // shared_ptr, so copies of the closure add no references to the model object, and reset
        // gives this one up where the closure runs.
        auto held = std::make_shared<ObjectSP>(std::move(object));
        releaseOnGLThread([held] { held->reset(); });
    }
    // Ends the lifetime begun by the placement new in allocModelObject; the memory itself is freed
    // apart from it.
    object.~ObjectSP();
    // Asks the instance's real type, because a Python subclass may have been allocated with
    // garbage collection and then needs a different free function.
    Py_TYPE(self)->tp_free(self);
}

// Tries Qt's plain types first, then the model handles, then vectors, icons and lists. Null
// without a Python error tells the caller that the value has no Python form: getAttribute turns
// that into an AttributeError, listToPython into None.
PyObject *variantToPython(const QVariant &value)
{
    const int type = value.userType();
    switch (type) {
    case QMetaType::Float:
        return PyFloat_FromDouble(double(value.value<float>()));
    case QMetaType::Bool:
        return PyBool_FromLong(value.toBool() ? 1 : 0);
    case QMetaType::Int:
        return PyLong_FromLong(value.toInt());
    case QMetaType::Double:
        return PyFloat_FromDouble(value.toDouble());
    case QMetaType::QString: {
        const QByteArray utf8 = value.toString().toUtf8();
        return PyUnicode_FromStringAndSize(utf8.constData(), utf8.size());
    }
    case QMetaType::QSize: {
        const QSize size = value.toSize();
        return intPair(size.width(), size.height());
    }
    case QMetaType::QSizeF: {
        const QSizeF size = value.toSizeF();
        return tupleOf({size.width(), size.height()});
    }
    case QMetaType::QPoint: {
        const QPoint point = value.toPoint();
        return intPair(point.x(), point.y());
    }
    case QMetaType::QPointF: {
        const QPointF point = value.toPointF();
        return tupleOf({point.x(), point.y()});
    }
    // Reads as four floats, alpha included, which is also a form tupleAsType accepts, so a colour
    // read from one object can be written to another.
    case QMetaType::QColor: {
        const QColor color = value.value<QColor>();
        return tupleOf({color.redF(), color.greenF(), color.blueF(), color.alphaF()});
    }
    default:
        break;
    }

    // The handle types get their metatype ids at run time, so they cannot be cases of the switch.
    // The chain ends at the first matching type, even if its wrapper could not be allocated.
    PyObject *wrapper = nullptr;
    if (wrapIfHandle<MaterialSP>(value, &wrapper) || wrapIfHandle<LookSP>(value, &wrapper)
        || wrapIfHandle<FilterSP>(value, &wrapper) || wrapIfHandle<EffectSP>(value, &wrapper)
        || wrapIfHandle<PartSP>(value, &wrapper) || wrapIfHandle<PartStateSP>(value, &wrapper)
        || wrapIfHandle<LightSP>(value, &wrapper) || wrapIfHandle<LightStateSP>(value, &wrapper)
        || wrapIfHandle<TextureSP>(value, &wrapper) || wrapIfHandle<SwatchSP>(value, &wrapper)
        || wrapIfHandle<ViewSP>(value, &wrapper))
        return wrapper;

    switch (type) {
    case QMetaType::QVector2D: {
        const QVector2D v = value.value<QVector2D>();
        return tupleOf({double(v.x()), double(v.y())});
    }
    case QMetaType::QVector3D: {
        const QVector3D v = value.value<QVector3D>();
        return tupleOf({double(v.x()), double(v.y()), double(v.z())});
    }
    case QMetaType::QVector4D: {
        const QVector4D v = value.value<QVector4D>();
        return tupleOf({double(v.x()), double(v.y()), double(v.z()), double(v.w())});
    }
    case QMetaType::QIcon:
        return iconToPython(value.value<QIcon>());
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return listToPython(value.toList());
    default:
        break;
    }
    // Catches other containers that Qt can convert to a list of variants. Strings have already
    // returned above and are not split up.
    if (value.isValid() && value.canConvert<QVariantList>())
        return listToPython(value.value<QVariantList>());
    return nullptr;
}

// The type of the Python value alone decides the result, without regard to the property it is
// meant for; propertyValue deals with the cases where the property matters. None and lists have no
// form here and give an invalid variant.
QVariant pythonToVariant(PyObject *value)
{
    // Python passes a null value when an attribute is deleted.
    if (!value)
        return QVariant();
    if (PyUnicode_Check(value)) {
        Py_ssize_t size = 0;
        const char *utf8 = PyUnicode_AsUTF8AndSize(value, &size);
        if (!utf8) {
            // Lone surrogates have no UTF-8 form.
            PyErr_Clear();
            return QVariant();
        }
        return QString::fromUtf8(utf8, int(size));
    }
    if (PyBytes_Check(value))
        return QString::fromUtf8(PyBytes_AS_STRING(value), int(PyBytes_GET_SIZE(value)));
    // Must stand before the int test, which a bool would also pass, turning True into the number
    // 1.
    if (PyBool_Check(value))
        return value == Py_True;
    // Keeps the low 32 bits and does not raise on a large int: 2**32 + 5 becomes 5, 2**31 becomes
    // -2147483648, and -1 stays -1.
    if (PyLong_Check(value))
        return qint32(quint32(PyLong_AsUnsignedLongLongMask(value)));
    // Stored in single precision, so 0.1 reads back as about 0.10000000149.
    if (PyFloat_Check(value))
        return QVariant::fromValue(float(PyFloat_AS_DOUBLE(value)));
    if (PyTuple_Check(value))
        return numberTupleToVariant(value);
    QVariant result;
    if (variantIfWrapper<Material>(value, &result) || variantIfWrapper<Look>(value, &result)
        || variantIfWrapper<Filter>(value, &result) || variantIfWrapper<Effect>(value, &result)
        || variantIfWrapper<Part>(value, &result) || variantIfWrapper<PartState>(value, &result)
        || variantIfWrapper<Light>(value, &result) || variantIfWrapper<LightState>(value, &result)
        || variantIfWrapper<Texture>(value, &result) || variantIfWrapper<Swatch>(value, &result))
        return result;
    return QVariant();
}

PyObject *getAttribute(PyObject *self, PyObject *name)
{
    // Python's lookup without its AttributeError: most reads are model
    // properties, and making an exception object for each would cost more
    // than the read itself.
    PyObject *found = _PyObject_GenericGetAttrWithDict(self, name, nullptr, 1);
    // Methods and other attributes of the Python type win over a model property of the same name.
    // An error still set here is something other than a missing attribute and is passed on.
    if (found || PyErr_Occurred())
        return found;
    const char *key = PyUnicode_AsUTF8(name);
    if (!key)
        return nullptr;
    // A copy of the handle, which keeps the model object alive through the read.
    const ObjectSP object = asModelObject(self)->object;
    PyObject *value = object ? variantToPython(object->property(QString::fromUtf8(key))) : nullptr;
    // An error already set, such as running out of memory, must not be replaced by the message
    // about a missing attribute.
    if (!value && !PyErr_Occurred())
        PyErr_Format(PyExc_AttributeError, "No such attribute: %s", key);
    return value;
}

int setAttribute(PyObject *self, PyObject *name, PyObject *value)
{
    // A write that Python itself accepts ends here and does not reach the model. For model
    // properties this is expected to fail, and its error is cleared before the property is tried.
    if (PyObject_GenericSetAttr(self, name, value) == 0)
        return 0;
    PyErr_Clear();
    const char *key = PyUnicode_AsUTF8(name);
    if (!key)
        return -1;
    const ObjectSP object = asModelObject(self)->object;
    // An Effect whose constructor failed has nothing to write to; the write is dropped without an
    // error.
    if (!object)
        return 0;
    // Every render works it out again from the look's mutes and solos: a
    // value written would be lost unseen.
    if (std::strcmp(key, "enabled") == 0 && (isWrapper<PartState>(self) || isWrapper<LightState>(self))) {
        PyErr_SetString(PyExc_AttributeError, "enabled is derived from mute and solo: write mute or solo instead");
        return -1;
    }
    QVariant converted;
    // The Python error is already set by propertyValue, and the model has not been touched.
    if (!propertyValue(object, key, value, &converted))
        return -1;
    object->setProperty(QString::fromUtf8(key), converted);
    return 0;
}

} // namespace Python
} // namespace Prax
