#pragma once

#include <QVariant>

namespace Vostrek {
namespace PropertyUI {

class Property;

// Supplies the values a property panel shows and stores what the user sets.
class IPropertyEditorDelegate
{
public:
    enum ChangeFlags {
        NoChangeFlags = 0,
        // A further change of the sequence the same editor opened; the
        // receiver may merge it with the one before (one undo step a drag).
        ContinuedChange = 1
    };

    virtual ~IPropertyEditorDelegate() = default;
    virtual void setValue(Property *property, const QVariant &value, ChangeFlags flags) = 0;
    virtual QVariant value(Property *property) = 0;
};

} // namespace PropertyUI
} // namespace Vostrek
