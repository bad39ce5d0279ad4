#pragma once

#include <Python.h>

#include "Model/objects/vkModelFwd.h"

#include <QSharedPointer>
#include <QVariant>

namespace Prax {
namespace Python {

// The layout of every model wrapper (and of Project): the Python object
// header and a shared handle on one model object, null only in a wrapper
// just allocated or an Effect whose constructor failed. Wrappers run with
// the interpreter lock held, on whichever thread holds it.
struct ModelObject
{
    PyObject_HEAD
    ObjectSP object;
};

// The module's types in the order the module carries them.
enum class WrapperType {
    BaseObject,
    ZarnObject,
    Look,
    Material,
    Light,
    Part,
    LightState,
    PartState,
    Texture,
    Swatch,
    View,
    Filter,
    Effect,
    Project,
    ProjectRenderer
};
constexpr int kWrapperTypeCount = int(WrapperType::ProjectRenderer) + 1;

// The type object; readied by addWrapperType.
PyTypeObject *wrapperType(WrapperType type);

// Readies the type (once per process) and adds it to the module under its
// name; -1 with a Python error when Python cannot ready it.
int addWrapperType(PyObject *module, WrapperType type);

// An instance of the type, subclasses included; false for null.
bool isWrapper(PyObject *object, WrapperType type);

// A new wrapper of the type holding a copy of the handle; None for a null
// handle. Null with a Python error when allocation fails.
PyObject *wrapObject(const ObjectSP &object, WrapperType type);

// The model class each wrapper type stands for.
template <class T>
struct WrapperTypeOf;

#define VK_WRAPPER_TYPE_OF(CLASS, TYPE)                                   \
    template <>                                                           \
    struct WrapperTypeOf<Prax::CLASS>                                     \
    {                                                                     \
        static constexpr WrapperType value = WrapperType::TYPE;           \
    };
VK_WRAPPER_TYPE_OF(Object, BaseObject)
VK_WRAPPER_TYPE_OF(ZarnObject, ZarnObject)
VK_WRAPPER_TYPE_OF(Look, Look)
VK_WRAPPER_TYPE_OF(Material, Material)
VK_WRAPPER_TYPE_OF(Light, Light)
VK_WRAPPER_TYPE_OF(Part, Part)
VK_WRAPPER_TYPE_OF(LightState, LightState)
VK_WRAPPER_TYPE_OF(PartState, PartState)
VK_WRAPPER_TYPE_OF(Texture, Texture)
VK_WRAPPER_TYPE_OF(Swatch, Swatch)
VK_WRAPPER_TYPE_OF(View, View)
VK_WRAPPER_TYPE_OF(Filter, Filter)
VK_WRAPPER_TYPE_OF(Effect, Effect)
VK_WRAPPER_TYPE_OF(Project, Project)
#undef VK_WRAPPER_TYPE_OF

template <class T>
bool isWrapper(PyObject *object)
{
    return isWrapper(object, WrapperTypeOf<T>::value);
}

// The typed handle of an instance of T's wrapper type, sharing the
// wrapper's reference count; null for anything else. Needs T complete.
template <class T>
QSharedPointer<T> handleFromWrapper(PyObject *object)
{
    if (!isWrapper<T>(object))
        return QSharedPointer<T>();
    return qSharedPointerDynamicCast<T>(reinterpret_cast<ModelObject *>(object)->object);
}

// A new wrapper of T's type; None for a null handle. Needs T complete.
template <class T>
PyObject *wrapHandle(const QSharedPointer<T> &handle)
{
    return wrapObject(handle.template staticCast<Object>(), WrapperTypeOf<T>::value);
}

// A new Python object for the value, or null without a Python error when
// the value has no Python form.
PyObject *variantToPython(const QVariant &value);

// The value a Python object stores through the property protocol; an
// invalid QVariant for one that has no such form.
QVariant pythonToVariant(PyObject *value);

// The attribute protocol shared by the model types and Project: Python's
// own lookup first, then the model's property.
PyObject *getAttribute(PyObject *self, PyObject *name);
int setAttribute(PyObject *self, PyObject *name, PyObject *value);

// The type operations the other wrapper files share.
void deallocModelObject(PyObject *self);
PyObject *allocModelObject(PyTypeObject *type);

} // namespace Python
} // namespace Prax
