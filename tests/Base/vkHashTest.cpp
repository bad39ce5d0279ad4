/*
 * Checks the hash against fixed values and against the same arithmetic written out in the tests:
 * each byte, taken as unsigned, is added to 65599 times the value so far, modulo 2^64.
 * Construction, append and reset are compared with one another, and inputs that must not change a
 * value are tried on a hash that already holds one.
 */
#include <vkHash.h>

#include <gtest/gtest.h>

#include <string>

using Vostrek::Base::Hash;

TEST(Hash, ReferenceValues)
{
    // For "ab" the value is 97 * 65599 + 98 = 6363201. The rows with bytes above 127 fail if char
    // is taken as signed.
    const struct {
        const char *text;
        quint64 expected;
    } cases[] = {
        {"", 0},
        {"a", 97},
        {"ab", 6363201},
        {"abc", 417419622498ULL},
        {"\xC3\xA9", 12791974},
        {"\xFF", 255},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Hash(c.text).value(), c.expected);
        EXPECT_EQ(Hash(std::string(c.text)).value(), c.expected);
        EXPECT_EQ(Hash(c.text, -1).value(), c.expected);
    }
}

TEST(Hash, NullAndEmptyInputsGiveZeroOrLeaveValue)
{
    EXPECT_EQ(Hash().value(), 0u);
    EXPECT_EQ(Hash(static_cast<const char *>(nullptr)).value(), 0u);
    EXPECT_EQ(Hash(nullptr, 4).value(), 0u);

    Hash h("abc");
    const quint64 before = h.value();
    h.append("xyz", 0);
    // A negative length adds nothing here, while the constructor takes -1 as "up to the NUL".
    h.append("xyz", -5);
    h.append(nullptr, 4);
    EXPECT_EQ(h.value(), before);
}

TEST(Hash, AppendContinuesWhereItStopped)
{
    Hash h("ab");
    h.append(std::string("c"));
    EXPECT_EQ(h.value(), Hash("abc").value());
}

TEST(Hash, EmbeddedNulStopsStringFormsOnly)
{
    const std::string withNul("ab\0c", 4);
    EXPECT_EQ(Hash(withNul).value(), Hash("ab").value());
    Hash appended;
    appended.append(withNul);
    EXPECT_EQ(appended.value(), Hash("ab").value());

    Hash raw;
    // With a length given, the NUL is hashed like another byte and the c behind it counts.
    raw.append(withNul.data(), 4);
    quint64 expected = 0;
    for (unsigned char b : withNul)
        expected = expected * 65599 + b;
    EXPECT_EQ(raw.value(), expected);
    EXPECT_EQ(Hash(withNul.data(), 4).value(), expected);

    Hash reset("zzz");
    reset.reset(withNul);
    EXPECT_EQ(reset.value(), Hash("ab").value());
}

TEST(Hash, SeventyHighBytesWrapAround)
{
    const std::string bytes(70, '\xFF');
    quint64 expected = 0;
    for (int i = 0; i < 70; ++i)
        expected = expected * 65599u + 255u;
    EXPECT_EQ(Hash(bytes.data(), 70).value(), expected);
}

TEST(Hash, AppendQuint64IsLittleEndian)
{
    Hash one;
    one.append(quint64(1));
    // The 1 goes in first and seven zero bytes follow, so this is 65599 to the 7th power modulo
    // 2^64.
    EXPECT_EQ(one.value(), 15547521674245157311ULL);

    Hash zero;
    zero.append(quint64(0));
    EXPECT_EQ(zero.value(), 0u);

    const quint64 v = 0x0102030405060708ULL;
    const unsigned char le[8] = {8, 7, 6, 5, 4, 3, 2, 1};
    Hash byValue;
    byValue.append(v);
    Hash byBytes(reinterpret_cast<const char *>(le), 8);
    EXPECT_EQ(byValue, byBytes);
}
