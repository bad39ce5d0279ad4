#pragma once

#include <list>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <typeinfo>

namespace Vostrek {
namespace Base {

// One named, typed item of information carried by an exception. The name
// is not copied: it must outlive the item, which string literals do.
class ExceptionInfoBase
{
public:
    explicit ExceptionInfoBase(const char *itemName)
        : name(itemName)
    {
    }
    virtual ~ExceptionInfoBase();

    // A heap copy that the caller owns.
    virtual ExceptionInfoBase *Clone() const = 0;
    virtual std::ostream &Print(std::ostream &stream) const = 0;
    virtual const std::type_info &Type() const = 0;

    const char *name;

protected:
    ExceptionInfoBase(const ExceptionInfoBase &) = default;
    ExceptionInfoBase &operator=(const ExceptionInfoBase &) = default;
};

template <typename T>
class ExceptionInfo : public ExceptionInfoBase
{
public:
    ExceptionInfo(const char *itemName, const T &itemValue)
        : ExceptionInfoBase(itemName)
        , value(itemValue)
    {
    }

    ExceptionInfo *Clone() const override { return new ExceptionInfo(*this); }
    std::ostream &Print(std::ostream &stream) const override { return stream << value; }
    const std::type_info &Type() const override { return typeid(T); }

    T value;
};

extern template class ExceptionInfo<int>;
extern template class ExceptionInfo<std::string>;

// The named items of one exception, each stored at most once, in byte-wise
// name order. Owns its items.
class ExceptionDecoration
{
public:
    ExceptionDecoration() = default;
    ExceptionDecoration(const ExceptionDecoration &other);
    virtual ~ExceptionDecoration();

    // Stores a copy; an item of the same name is replaced.
    ExceptionDecoration &operator<<(const ExceptionInfoBase &item);

    // Merges rather than replaces: items the target already has keep their
    // values, so a decoration assigned over another never loses items.
    ExceptionDecoration &operator=(const ExceptionDecoration &other);
    void Merge(const ExceptionDecoration &other);

    const ExceptionInfoBase *Find(const std::string &name) const;

    // Writes the text with every "%%(name)%%" replaced by that item's value,
    // or by "(name unknown)" when there is no such item. Not recursive.
    std::ostream &Fill(std::ostream &stream, const std::string &text) const;
    // The filled value of a text item; "" when absent or not a text.
    std::string FilledText(const std::string &name) const;

    std::string UserMessage() const;
    std::string UserSummary() const;
    std::string UserDetail() const;
    std::string UserTitle() const;

    void Print(std::ostream &stream, int indent) const;

    std::map<std::string, std::unique_ptr<ExceptionInfoBase>> items;
};

std::ostream &operator<<(std::ostream &stream, const ExceptionDecoration &decoration);

// Base of the library's exceptions. Caught by reference; it is not a
// std::exception. `previous` holds the decorations of the exceptions that
// led to this one, the most recent first.
class Exception : public ExceptionDecoration
{
public:
    Exception() = default;
    Exception(const Exception &other) = default;
    Exception &operator=(const Exception &other);
    ~Exception() override;

    void AddPrevious(const Exception &earlier);

    void Report(std::ostream &stream) const;
    std::string Report() const;

    std::list<ExceptionDecoration> previous;
};

namespace Exceptions {

class OSException : public Exception
{
public:
    OSException() = default;
    OSException(const OSException &other) = default;
    OSException &operator=(const OSException &other) = default;
    ~OSException() override;
};

} // namespace Exceptions

// The readable form of a mangled type name, with no blank after the commas
// of template argument lists; the input itself when it cannot be demangled.
std::string DemangledTypeName(const char *mangledName);

// Adds the throw site's items (message, file, line, function, class name)
// to the exception and throws a copy of it.
template <typename E>
[[noreturn]] void ThrowException(E exception, const std::string &message, const char *file, int line,
                                 const char *function)
{
    exception << ExceptionInfo<std::string>("UserMessage", message)
              << ExceptionInfo<std::string>("ThrowFile", file ? file : "")
              << ExceptionInfo<int>("ThrowLine", line)
              << ExceptionInfo<std::string>("ThrowFunction", function ? function : "")
              << ExceptionInfo<std::string>("ExceptionClass",
                                            DemangledTypeName(typeid(exception).name()));
    throw exception;
}

} // namespace Base
} // namespace Vostrek

#define VK_THROW_EXCEPTION(ExceptionClass, message)                                                \
    ::Vostrek::Base::ThrowException(ExceptionClass(), (message), __FILE__, __LINE__, __PRETTY_FUNCTION__)
