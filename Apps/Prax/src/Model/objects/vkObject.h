#pragma once

#include <QString>
#include <QVariant>

namespace Prax {

// Root of the model: one string-keyed property protocol through which the
// editors, the undo commands and the effect factory change any object.
// A class handles its own keys and passes every other key to its base; a
// key nobody knows is ignored by setProperty and gives an invalid QVariant
// from property. GUI thread only.
class Object
{
public:
    Object() = default;
    // A copy never takes over what the project files recorded for the source.
    Object(const Object &) {}
    Object &operator=(const Object &) { return *this; }
    virtual ~Object() = default;

    virtual void setProperty(const QString &key, const QVariant &value) = 0;
    virtual QVariant property(const QString &key) const = 0;

    // Free text recorded by the project files; nothing here interprets it.
    QString generatedFrom;
};

} // namespace Prax
