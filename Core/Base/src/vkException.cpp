/*
 * Implements exceptions that carry named, typed items and can print themselves as a report.
 * Throwing code adds items with operator<<, which replaces, while assignment and Merge keep what
 * the target already has. Message texts are templates: Fill puts item values into their markers
 * when a text is asked for, not when it is stored. AddPrevious turns an earlier exception into a
 * history entry at the front of the list, and Report prints the exception followed by that list.
 */
#include "vkException.h"

#include <cxxabi.h>

#include <cstdlib>
#include <sstream>

namespace Vostrek {
namespace Base {

// These match the extern template declarations in the header: units that include it do not
// instantiate the two classes but link to these.
template class ExceptionInfo<int>;
template class ExceptionInfo<std::string>;

namespace {

const char kOpening[] = "%%(";
const char kClosing[] = ")%%";
// Fill steps over both markers with this one length, so it must stay equal to the length of each
// of them.
constexpr size_t kMarkerLength = 3;

// Every line of a report ends with a flush, so that a report written while
// the process is going down still reaches the stream.
void endLine(std::ostream &stream)
{
    stream << std::endl;
}

// The type comparison is what makes the static_cast valid. An item with the right name but another
// type counts as absent: a ThrowLine stored as text is reported as an unknown line.
template <typename T>
const ExceptionInfo<T> *findTyped(const ExceptionDecoration &decoration, const std::string &name)
{
    const ExceptionInfoBase *item = decoration.Find(name);
    if (!item || item->Type() != typeid(T))
        return nullptr;
    return static_cast<const ExceptionInfo<T> *>(item);
}

// Print gives these items in its opening lines, so its list of decorations leaves them out.
bool isThrowSiteItem(const std::string &name)
{
    return name == "ExceptionClass" || name == "ThrowFile" || name == "ThrowLine" || name == "ThrowFunction";
}

// Element-wise so that decorations present in both lists keep their own
// items (decoration assignment merges); the rest is copied or dropped.
void assignDecorations(std::list<ExceptionDecoration> &target, const std::list<ExceptionDecoration> &source)
{
    auto t = target.begin();
    auto s = source.begin();
    for (; t != target.end() && s != source.end(); ++t, ++s)
        *t = *s;
    // Either way the target ends with the source's length. With one entry against three, the first
    // is merged and two are copied; with three against one, the last two are erased.
    if (s != source.end())
        target.insert(target.end(), s, source.end());
    else
        target.erase(t, target.end());
}

} // namespace

ExceptionInfoBase::~ExceptionInfoBase() = default;

// The map holds unique pointers, so each item is cloned and the two decorations share nothing.
ExceptionDecoration::ExceptionDecoration(const ExceptionDecoration &other)
{
    for (const auto &entry : other.items)
        items.emplace(entry.first, std::unique_ptr<ExceptionInfoBase>(entry.second->Clone()));
}

ExceptionDecoration::~ExceptionDecoration() = default;

ExceptionDecoration &ExceptionDecoration::operator<<(const ExceptionInfoBase &item)
{
    // A null name is stored under the empty key. The clone is made before reset deletes the old
    // item, so passing the item already stored here works.
    items[item.name ? item.name : ""].reset(item.Clone());
    return *this;
}

ExceptionDecoration &ExceptionDecoration::operator=(const ExceptionDecoration &other)
{
    if (this != &other)
        Merge(other);
    return *this;
}

// On a name clash the target's item stays and the other is not even cloned. Merging a decoration
// into itself therefore changes nothing.
void ExceptionDecoration::Merge(const ExceptionDecoration &other)
{
    for (const auto &entry : other.items) {
        if (items.find(entry.first) == items.end())
            items.emplace(entry.first, std::unique_ptr<ExceptionInfoBase>(entry.second->Clone()));
    }
}

// The pointer is borrowed: it is valid until the item is replaced or the decoration is destroyed.
const ExceptionInfoBase *ExceptionDecoration::Find(const std::string &name) const
{
    const auto it = items.find(name);
    return it == items.end() ? nullptr : it->second.get();
}

// With File set to a.txt, "Cannot open %%(File)%%!" has its opening at 12, its key from 15 and its
// closing at 19. The loop writes "Cannot open ", then a.txt, and goes on from 22, leaving "!" for
// the last write. An opening without a closing ends the loop, and the rest is written as it
// stands.
std::ostream &ExceptionDecoration::Fill(std::ostream &stream, const std::string &text) const
{
    size_t pos = 0;
    for (;;) {
        const size_t opening = text.find(kOpening, pos);
        if (opening == std::string::npos)
            break;
        const size_t keyStart = opening + kMarkerLength;
        const size_t closing = text.find(kClosing, keyStart);
        if (closing == std::string::npos)
            break;
        stream << text.substr(pos, opening - pos);
        const std::string key = text.substr(keyStart, closing - keyStart);
        if (const ExceptionInfoBase *item = Find(key))
            item->Print(stream);
        else
            stream << '(' << key << " unknown)";
        pos = closing + kMarkerLength;
    }
    stream << text.substr(pos);
    return stream;
}

// The template and the values for its markers come from the same decoration. An item's value is
// written unfilled, so a text that names itself does not loop.
std::string ExceptionDecoration::FilledText(const std::string &name) const
{
    const ExceptionInfo<std::string> *item = findTyped<std::string>(*this, name);
    if (!item)
        return std::string();
    std::ostringstream stream;
    Fill(stream, item->value);
    return stream.str();
}

std::string ExceptionDecoration::UserMessage() const
{
    return FilledText("UserMessage");
}

std::string ExceptionDecoration::UserSummary() const
{
    return FilledText("UserSummary");
}

std::string ExceptionDecoration::UserDetail() const
{
    return FilledText("UserDetail");
}

std::string ExceptionDecoration::UserTitle() const
{
    return FilledText("UserTitle");
}

void ExceptionDecoration::Print(std::ostream &stream, int indent) const
{
    // A negative indent is treated as 0; converted directly to size_t it would become a huge
    // length.
    const std::string indentation(indent > 0 ? size_t(indent) : 0, ' ');
    const auto *exceptionClass = findTyped<std::string>(*this, "ExceptionClass");
    const auto *file = findTyped<std::string>(*this, "ThrowFile");
    const auto *line = findTyped<int>(*this, "ThrowLine");
    const auto *function = findTyped<std::string>(*this, "ThrowFunction");

    stream << indentation << "Threw exception of type "
           << (exceptionClass ? exceptionClass->value : std::string("unknown type"));
    endLine(stream);

    if (file)
        stream << indentation << "From " << file->value;
    else
        stream << " unknown source file";
    if (line)
        stream << ':' << line->value;
    else
        stream << " at unknown line";
    if (function)
        stream << " in '" << function->value << '\'';
    else
        stream << " in unknown function";
    endLine(stream);

    // The heading waits for the first item that is not part of the throw site, so an exception
    // without extra items prints no empty section.
    bool headerWritten = false;
    for (const auto &entry : items) {
        if (isThrowSiteItem(entry.first))
            continue;
        if (!headerWritten) {
            stream << indentation << "Decoration is...";
            endLine(stream);
            headerWritten = true;
        }
        stream << indentation << "  [" << entry.first << "] = ";
        entry.second->Print(stream);
        endLine(stream);
    }
}

std::ostream &operator<<(std::ostream &stream, const ExceptionDecoration &decoration)
{
    decoration.Print(stream, 0);
    return stream;
}

// The items are merged, but the history takes the other's length. Only entries at positions both
// lists have are merged as well.
Exception &Exception::operator=(const Exception &other)
{
    if (this != &other) {
        ExceptionDecoration::operator=(other);
        assignDecorations(previous, other.previous);
    }
    return *this;
}

Exception::~Exception() = default;

void Exception::AddPrevious(const Exception &earlier)
{
    // Copied before `previous` changes: the earlier exception may be this one.
    ExceptionDecoration front(earlier);
    // The filled texts go under names of their own, so the templates stay beside them. The message
    // is stored even when empty; the summary, detail and title only when they have text.
    front << ExceptionInfo<std::string>("FilledUserMessage", earlier.UserMessage());
    const struct {
        const char *name;
        std::string text;
    } optionalTexts[] = {
        {"FilledUserSummary", earlier.UserSummary()},
        {"FilledUserDetail", earlier.UserDetail()},
        {"FilledUserTitle", earlier.UserTitle()},
    };
    for (const auto &t : optionalTexts) {
        if (!t.text.empty())
            front << ExceptionInfo<std::string>(t.name, t.text);
    }

    // The history is taken over before the new entry goes to the front. If this one is empty and
    // the earlier exception holds B then C, the result is earlier, B, C. When an exception is
    // added to itself, its history is already in place.
    if (&earlier != this)
        assignDecorations(previous, earlier.previous);
    previous.push_front(front);
}

void Exception::Report(std::ostream &stream) const
{
    const std::string plusLine(80, '+');
    stream << plusLine;
    endLine(stream);
    stream << "EXCEPTION REPORT";
    endLine(stream);
    stream << "  User message is '" << UserMessage() << '\'';
    endLine(stream);
    Print(stream, 2);

    // Each older entry moves two columns further in: 4, 6, 8 and so on, against 2 for the
    // exception itself.
    int indent = 4;
    for (const ExceptionDecoration &decoration : previous) {
        const std::string indentation(size_t(indent), ' ');
        endLine(stream);
        stream << indentation << "-------";
        endLine(stream);
        stream << indentation << "PREVIOUSLY THREW";
        endLine(stream);
        decoration.Print(stream, indent);
        stream << indentation << "-------";
        endLine(stream);
        indent += 2;
    }

    stream << plusLine;
    endLine(stream);
}

std::string Exception::Report() const
{
    std::ostringstream stream;
    Report(stream);
    return stream.str();
}

Exceptions::OSException::~OSException() = default;

std::string DemangledTypeName(const char *mangledName)
{
    if (!mangledName)
        return std::string();
    // This runs while an exception is being prepared, so a failure to allocate a string here falls
    // back to the mangled name instead of replacing the exception about to be thrown.
    try {
        int status = 0;
        // The result comes from malloc and has to go through free. It is null when demangling
        // fails, which free accepts.
        char *demangled = abi::__cxa_demangle(mangledName, nullptr, nullptr, &status);
        std::string result = demangled ? std::string(demangled) : std::string(mangledName);
        std::free(demangled);
        // Only the blank is erased and the comma stays: "Map<int, char>" becomes "Map<int,char>".
        for (size_t pos = result.find(", "); pos != std::string::npos; pos = result.find(", ", pos + 1))
            result.erase(pos + 1, 1);
        return result;
    } catch (...) {
        return std::string(mangledName);
    }
}

} // namespace Base
} // namespace Vostrek
