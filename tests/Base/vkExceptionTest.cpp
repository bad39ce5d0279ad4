/*
 * Pins down how exception decorations are stored, merged, filled into text and printed, and how
 * exceptions chain earlier ones and survive being copied. Small helpers turn each result into a
 * string, so the tests compare exact output, down to indentation and line breaks. Any change to
 * the report layout therefore has to be made in the expected texts too. The items are expected in
 * order of their names, not in the order they were added.
 */
#include <vkException.h>

#include <gtest/gtest.h>

#include <exception>
#include <sstream>
#include <string>
#include <utility>

using Vostrek::Base::DemangledTypeName;
using Vostrek::Base::Exception;
using Vostrek::Base::ExceptionDecoration;
using Vostrek::Base::ExceptionInfo;
using Vostrek::Base::ExceptionInfoBase;
using Vostrek::Base::Exceptions::OSException;

namespace {

using Text = ExceptionInfo<std::string>;
using Number = ExceptionInfo<int>;

// Frames a report above and below; its length is part of the expected text.
const std::string kPlusLine(80, '+');

std::string filled(const ExceptionDecoration &decoration, const std::string &text)
{
    std::ostringstream stream;
    decoration.Fill(stream, text);
    return stream.str();
}

std::string printed(const ExceptionDecoration &decoration, int indent)
{
    std::ostringstream stream;
    decoration.Print(stream, indent);
    return stream.str();
}

std::string textItem(const ExceptionDecoration &decoration, const std::string &name)
{
    const ExceptionInfoBase *item = decoration.Find(name);
    if (!item || item->Type() != typeid(std::string))
        return "<none>";
    return static_cast<const Text *>(item)->value;
}

} // namespace

TEST(ExceptionDecoration, FillReplacesReferences)
{
    ExceptionDecoration d;
    // The value of Name looks like a reference itself, to show whether filling runs over its own
    // output.
    d << Text("ThrowFile", "src/x.cpp") << Number("ThrowLine", 42) << Text("Name", "n%%(ThrowFile)%%");

    // The name between the marks is looked up exactly, spaces included, so " ThrowLine " is not
    // ThrowLine. A name that is not found is written as "(name unknown)", and an opening or
    // closing mark without its partner stays as it is.
    const struct {
        const char *text;
        const char *expected;
    } cases[] = {
        {"at %%(ThrowFile)%%:%%(ThrowLine)%%", "at src/x.cpp:42"},
        {"%%(Missing)%% here", "(Missing unknown) here"},
        {"%%()%%", "( unknown)"},
        {"%%( ThrowLine )%%", "( ThrowLine  unknown)"},
        {"only %%( opening", "only %%( opening"},
        {"only )%% closing", "only )%% closing"},
        {"a %%(ThrowLine)%% b %%(open", "a 42 b %%(open"},
        {"%%(ThrowLine)%%%%(ThrowLine)%%", "4242"},
        // Values are written as they are, never filled again.
        {"%%(Name)%%", "n%%(ThrowFile)%%"},
        {"", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(filled(d, c.text), c.expected);
    }

    // An empty name is a valid key: the reference that gave "( unknown)" above now finds an item.
    d << Text("", "empty key");
    EXPECT_EQ(filled(d, "[%%()%%]"), "[empty key]");

    ExceptionDecoration none;
    EXPECT_EQ(filled(none, "%%(ThrowFile)%%"), "(ThrowFile unknown)");
}

TEST(ExceptionDecoration, FilledTextAndUserTexts)
{
    ExceptionDecoration d;
    d << Text("Path", "/x/y") << Number("Count", 3)
      << Text("UserMessage", "Cannot open %%(Path)%% (%%(Count)%% tries)") << Text("UserTitle", "Open");
    // The text is stored with its references and filled on reading, numbers included. Title and
    // message are present here; the absent summary and detail read as empty strings.
    EXPECT_EQ(d.UserMessage(), "Cannot open /x/y (3 tries)");
    EXPECT_EQ(d.UserTitle(), "Open");
    EXPECT_EQ(d.UserSummary(), "");
    EXPECT_EQ(d.UserDetail(), "");
    // Count exists but holds an int, and only string items count as text here, although a
    // reference to it inside another text is filled with 3.
    EXPECT_EQ(d.FilledText("Count"), "");
    EXPECT_EQ(d.FilledText("Absent"), "");
}

TEST(ExceptionDecoration, AddingReplacesAndAssignmentMerges)
{
    ExceptionDecoration d;
    d << Text("A", "first");
    d << Text("A", "second") << Number("B", 1);
    EXPECT_EQ(textItem(d, "A"), "second");
    // Adding under an existing name replaces the item, so A counts once beside B.
    EXPECT_EQ(d.items.size(), 2u);

    ExceptionDecoration copy(d);
    copy << Text("A", "changed");
    EXPECT_EQ(textItem(d, "A"), "second");
    // Different addresses show that the copy has items of its own instead of sharing them.
    EXPECT_NE(copy.Find("A"), d.Find("A"));

    ExceptionDecoration target;
    target << Text("A", "target's") << Text("C", "only target");
    // Assignment merges instead of replacing: names already in the target win, and only missing
    // ones are taken over. A and C stay, B is added, which makes three items. This is the reverse
    // of <<, where the newer item wins.
    target = d;
    EXPECT_EQ(textItem(target, "A"), "target's");
    EXPECT_EQ(textItem(target, "C"), "only target");
    ASSERT_NE(target.Find("B"), nullptr);
    EXPECT_EQ(target.Find("B")->Type(), typeid(int));

    // Through a reference, as a self-assignment reaches it in real code.
    const ExceptionDecoration &same = target;
    target = same;
    EXPECT_EQ(target.items.size(), 3u);
}

TEST(ExceptionDecoration, PrintWithoutThrowInformation)
{
    ExceptionDecoration d;
    d << Text("UserMessage", "hello");
    // The indent of 2 applies to the heading lines and the items sit two deeper, at 4. The line
    // for an unknown source keeps its single leading space at any indent.
    EXPECT_EQ(printed(d, 2),
              "  Threw exception of type unknown type\n"
              " unknown source file at unknown line in unknown function\n"
              "  Decoration is...\n"
              "    [UserMessage] = hello\n");

    // Throw-site items of the wrong type count as absent; nothing else to list.
    ExceptionDecoration wrongTypes;
    // The names of the throw-site items are left out of the decoration list even when their type
    // is wrong, so no list heading appears.
    wrongTypes << Number("ThrowFile", 1) << Text("ThrowLine", "7");
    EXPECT_EQ(printed(wrongTypes, 0),
              "Threw exception of type unknown type\n"
              " unknown source file at unknown line in unknown function\n");

    std::ostringstream stream;
    stream << d;
    EXPECT_EQ(stream.str(), printed(d, 0));
}

TEST(Exception, ReportOfThrownException)
{
    try {
        OSException e;
        e << Number("Attempt", 3);
        // The message keeps its reference when thrown. The report below shows it filled as the
        // user message and unfilled in the decoration list, while the throw-site items appear only
        // in the heading lines.
        Vostrek::Base::ThrowException(e, "Disk full at %%(Attempt)%%", "Core/Base/src/vkOSUtils", 12, "void f()");
        FAIL() << "nothing thrown";
    } catch (const Exception &caught) {
        // The type is named as OSException although the handler catches the base class: the name
        // comes from an item recorded at the throw, not from the type of the handler.
        EXPECT_EQ(caught.Report(),
                  kPlusLine + "\n"
                  "EXCEPTION REPORT\n"
                  "  User message is 'Disk full at 3'\n"
                  "  Threw exception of type Vostrek::Base::Exceptions::OSException\n"
                  "  From Core/Base/src/vkOSUtils:12 in 'void f()'\n"
                  "  Decoration is...\n"
                  "    [Attempt] = 3\n"
                  "    [UserMessage] = Disk full at %%(Attempt)%%\n"
                  + kPlusLine + "\n");
    }

    // An exception that was never thrown still gives a full report, with an empty message and no
    // decoration list.
    Exception empty;
    EXPECT_EQ(empty.Report(),
              kPlusLine + "\n"
              "EXCEPTION REPORT\n"
              "  User message is ''\n"
              "  Threw exception of type unknown type\n"
              " unknown source file at unknown line in unknown function\n"
              + kPlusLine + "\n");
}

TEST(Exception, AddPreviousChainsReports)
{
    Exception first;
    first << Text("UserMessage", "first") << Text("UserSummary", "sum %%(Path)%%") << Text("Path", "/x");

    Exception second;
    second << Text("UserMessage", "second") << Text("ThrowFile", "b.cpp") << Number("ThrowLine", 7)
           << Text("ThrowFunction", "void g()") << Text("ExceptionClass", "Vostrek::Base::Exception");
    // Puts a copy of the first exception's decoration at the front of the history and adds its
    // user texts in filled form. UserSummary stays "sum %%(Path)%%" beside FilledUserSummary "sum
    // /x"; title and detail were never set, so they get no filled item.
    second.AddPrevious(first);
    ASSERT_EQ(second.previous.size(), 1u);
    const ExceptionDecoration &front = second.previous.front();
    EXPECT_EQ(textItem(front, "FilledUserMessage"), "first");
    EXPECT_EQ(textItem(front, "FilledUserSummary"), "sum /x");
    EXPECT_EQ(front.Find("FilledUserTitle"), nullptr);
    EXPECT_EQ(front.Find("FilledUserDetail"), nullptr);

    Exception third;
    third << Text("UserMessage", "third");
    // Brings along the history of second, so the report runs from newest to oldest: third, second,
    // first. Each earlier exception is printed two columns deeper, at 4 and then 6.
    third.AddPrevious(second);

    std::ostringstream report;
    third.Report(report);
    EXPECT_EQ(report.str(),
              kPlusLine + "\n"
              "EXCEPTION REPORT\n"
              "  User message is 'third'\n"
              "  Threw exception of type unknown type\n"
              " unknown source file at unknown line in unknown function\n"
              "  Decoration is...\n"
              "    [UserMessage] = third\n"
              "\n"
              "    -------\n"
              "    PREVIOUSLY THREW\n"
              "    Threw exception of type Vostrek::Base::Exception\n"
              "    From b.cpp:7 in 'void g()'\n"
              "    Decoration is...\n"
              "      [FilledUserMessage] = second\n"
              "      [UserMessage] = second\n"
              "    -------\n"
              "\n"
              "      -------\n"
              "      PREVIOUSLY THREW\n"
              "      Threw exception of type unknown type\n"
              " unknown source file at unknown line in unknown function\n"
              "      Decoration is...\n"
              "        [FilledUserMessage] = first\n"
              "        [FilledUserSummary] = sum /x\n"
              "        [Path] = /x\n"
              "        [UserMessage] = first\n"
              "        [UserSummary] = sum %%(Path)%%\n"
              "      -------\n"
              + kPlusLine + "\n");

    // A copy owns its own items and earlier decorations.
    Exception copy(third);
    // Changing the copy's history must leave the original's alone, so the list has to be copied in
    // depth.
    copy.previous.front() << Text("UserMessage", "changed");
    EXPECT_EQ(textItem(third.previous.front(), "UserMessage"), "second");
}

TEST(Exception, AddPreviousOfItselfAndOverExistingHistory)
{
    Exception e;
    e << Text("UserMessage", "self");
    Exception older;
    older << Text("UserMessage", "older");
    e.AddPrevious(older);

    // The argument is the object being changed. Its history held only older; afterwards it holds
    // self, then older.
    e.AddPrevious(e);
    ASSERT_EQ(e.previous.size(), 2u);
    EXPECT_EQ(textItem(e.previous.front(), "FilledUserMessage"), "self");
    EXPECT_EQ(textItem(e.previous.back(), "FilledUserMessage"), "older");

    // Decorations present in both histories keep the target's items.
    Exception other;
    other << Text("UserMessage", "other");
    Exception otherPrevious;
    otherPrevious << Text("UserMessage", "from other") << Text("Extra", "x");
    other.AddPrevious(otherPrevious);
    // Before the call the history is self, older, and other brings one entry of its own. That
    // entry merges into self, which keeps its message and gains Extra; other goes in front. With
    // two entries expected, older is no longer among them.
    e.AddPrevious(other);
    ASSERT_EQ(e.previous.size(), 2u);
    auto it = e.previous.begin();
    EXPECT_EQ(textItem(*it, "FilledUserMessage"), "other");
    ++it;
    EXPECT_EQ(textItem(*it, "FilledUserMessage"), "self");
    EXPECT_EQ(textItem(*it, "Extra"), "x");
}

TEST(Exception, ThrownCopyTravelsAsExceptionPointer)
{
    std::exception_ptr captured;
    int throwLine = 0;
    try {
        // Records the line of the throw, so the macro has to stay on the very next line.
        throwLine = __LINE__ + 1;
        VK_THROW_EXCEPTION(OSException, "moved");
    } catch (...) {
        // The pointer keeps the exception alive after the handler ends.
        captured = std::current_exception();
    }
    // Rethrowing a null pointer is undefined, so the test stops here if nothing was caught.
    ASSERT_TRUE(captured);
    try {
        std::rethrow_exception(captured);
    } catch (const OSException &e) {
        EXPECT_EQ(e.UserMessage(), "moved");
        EXPECT_EQ(textItem(e, "ExceptionClass"), "Vostrek::Base::Exceptions::OSException");
        EXPECT_EQ(textItem(e, "ThrowFile"), __FILE__);
        ASSERT_NE(e.Find("ThrowLine"), nullptr);
        EXPECT_EQ(static_cast<const Number *>(e.Find("ThrowLine"))->value, throwLine);
        // Only the test name is searched for, since the wording of a function signature differs
        // between compilers.
        EXPECT_NE(textItem(e, "ThrowFunction").find("ThrownCopyTravelsAsExceptionPointer"), std::string::npos);
    }
}

namespace {
// Gives the demangling test nested template arguments inside an unnamed namespace.
template <typename A, typename B>
struct Pair
{
};
} // namespace

// Expected names have no space after a comma, so "int, long" comes out as "int,long". Text that is
// not a mangled name passes through with the same change, its other spaces kept.
TEST(Exception, DemangledTypeName)
{
    const struct {
        std::string mangled;
        const char *expected;
    } cases[] = {
        {typeid(OSException).name(), "Vostrek::Base::Exceptions::OSException"},
        {typeid(std::pair<int, long>).name(), "std::pair<int,long>"},
        {typeid(Pair<Pair<int, char>, double>).name(), "(anonymous namespace)::Pair<(anonymous namespace)::Pair<int,char>,double>"},
        {"not a mangled, name, at all", "not a mangled,name,at all"},
        {"", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mangled);
        EXPECT_EQ(DemangledTypeName(c.mangled.c_str()), c.expected);
    }
    // Kept out of the table because a std::string cannot be built from a null pointer.
    EXPECT_EQ(DemangledTypeName(nullptr), "");
}
