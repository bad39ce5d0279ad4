/*
 * Checks what model objects have in common: the bytes their values feed into a hash, the choice of
 * free names and identifiers, copying, thumbnail stamps, access by property name, and the handles'
 * meta type names. Hash results are compared along two paths, the hash class fed with plain bytes
 * and a formula computed here, so that a wrong operator and a wrong hash show up separately. The
 * object tests then rely on such hashes as stamps and identities.
 */
#include "Model/looks/vkLookHelpers.h"
#include "Model/objects/vkHashOperators.h"
#include "Model/objects/vkModelFwd.h"
#include "Model/objects/vkPart.h"
#include "Model/objects/vkView.h"
#include "Model/objects/vkZarnObjectHelpers.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QPointF>
#include <QSize>
#include <QVector2D>
#include <QVector4D>

#include <vector>

using Vostrek::Base::Hash;

namespace {

Hash hashOfBytes(const std::vector<unsigned char> &bytes)
{
    Hash h;
    h.append(reinterpret_cast<const char *>(bytes.data()), int(bytes.size()));
    return h;
}

// h * 65599 + byte, computed here independently of the hash class.
quint64 referenceHash(const std::vector<unsigned char> &bytes)
{
    // Unsigned arithmetic wraps at 64 bits, which is part of the expected result. The bytes {1, 2}
    // give 1 * 65599 + 2 = 65601.
    quint64 h = 0;
    for (unsigned char b : bytes)
        h = h * 65599u + b;
    return h;
}

template <class T>
Hash fed(const T &value)
{
    using Prax::operator<<; // the operators live with the model, not with Hash
    Hash h;
    h << value;
    return h;
}

} // namespace

TEST(HashOperators, BytesFedForKnownInputs)
{
    // Each UTF-16 unit takes four bytes, low byte first, so 0x20AC becomes AC 20 00 00. Floats go
    // in as their IEEE bits: 1.0f is 0x3F800000 and gives 00 00 80 3F. QPointF holds doubles but
    // is fed as two floats, and a colour is fed as red, green, blue and alpha floats.
    const struct {
        const char *what;
        Hash actual;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"text AB", fed(QStringLiteral("AB")), {0x41, 0, 0, 0, 0x42, 0, 0, 0}},
        {"text beyond Latin-1", fed(QString(QChar(0x20AC))), {0xAC, 0x20, 0, 0}},
        {"empty text", fed(QString()), {}},
        {"size", fed(QSize(1, 2)), {1, 0, 0, 0, 2, 0, 0, 0}},
        {"negative size", fed(QSize(-1, -1)), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"vector2", fed(QVector2D(1.0f, -2.0f)), {0, 0, 0x80, 0x3F, 0, 0, 0, 0xC0}},
        {"point as floats", fed(QPointF(0.5, 1.0)), {0, 0, 0, 0x3F, 0, 0, 0x80, 0x3F}},
        {"vector4", fed(QVector4D(0, 0, 0, 1)), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x3F}},
        {"opaque red", fed(QColor::fromRgbF(1, 0, 0, 1)), {0, 0, 0x80, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x3F}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The first check tests the operator's bytes against the same hash class, the second tests
        // the class against the formula.
        EXPECT_EQ(c.actual.value(), hashOfBytes(c.bytes).value());
        EXPECT_EQ(c.actual.value(), referenceHash(c.bytes));
    }
    // Pinned values: a change of byte order or width shows here.
    EXPECT_EQ(fed(QStringLiteral("AB")).value(), 0xc8ff3b05663ff2bdULL);
    EXPECT_EQ(fed(QSize(1, 2)).value(), 0xd7c5e611001f533dULL);
}

TEST(HashOperators, ScalarsTakeFourBytesAndHashesEight)
{
    Hash a;
    Prax::hashAppendBool(a, true);
    EXPECT_EQ(a.value(), referenceHash({1, 0, 0, 0}));
    Hash b;
    // In two's complement -2 is 0xFFFFFFFE, so FE comes first.
    Prax::hashAppendInt32(b, -2);
    EXPECT_EQ(b.value(), referenceHash({0xFE, 0xFF, 0xFF, 0xFF}));
    Hash c;
    Prax::hashAppendFloat(c, 2.0f);
    EXPECT_EQ(c.value(), referenceHash({0, 0, 0, 0x40}));
    Hash d;
    // One byte on an empty hash gives 0 * 65599 + 120. Appending that hash feeds its 64-bit value,
    // low byte first, and not the letter again.
    Hash other("x"); // value 120
    Prax::hashAppendHash(d, other);
    EXPECT_EQ(d.value(), referenceHash({120, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(ZarnObjectHelpers, UniqueName)
{
    // The cases fit the lowest number from 1 whose full name is still free: with only "A 2" taken
    // the answer is "A 1". The bare base does not block a number, upper and lower case differ, and
    // an empty base keeps the space.
    const struct {
        QVector<QString> names;
        const char *base;
        const char *expected;
    } cases[] = {
        {{}, "Look", "Look 1"},
        {{QStringLiteral("Look 1")}, "Look", "Look 2"},
        {{QStringLiteral("Look")}, "Look", "Look 1"},
        {{}, "", " 1"},
        {{QStringLiteral("A 1"), QStringLiteral("A 2"), QStringLiteral("A 3")}, "A", "A 4"},
        {{QStringLiteral("A 2")}, "A", "A 1"},
        {{QStringLiteral("a 1")}, "A", "A 1"},
        {{QStringLiteral("Look 1"), QStringLiteral("Look 2")}, "Look", "Look 3"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(Prax::ZarnObjectHelpers::uniqueName(c.names, QString::fromLatin1(c.base)),
                  QString::fromLatin1(c.expected));
    }
}

TEST(ZarnObjectHelpers, UniqueNameAndIdentifierOverObjects)
{
    // Names each view after its identifier, so the same helper serves the identifier cases and the
    // name check at the end.
    const auto views = [](std::initializer_list<qint32> ids) {
        QVector<Prax::ViewSP> list;
        for (qint32 id : ids) {
            Prax::ViewSP v(new Prax::View);
            v->identifier = id;
            v->name = QStringLiteral("View %1").arg(id);
            list.append(v);
        }
        return list;
    };
    // The expected values fit a search that starts at the number of objects plus one and goes up
    // to the first free identifier. For {4, 5, 9} it starts at 4, finds 4 and 5 taken and gives 6;
    // for {5, 6} it starts at 3, which is free. The largest identifier is never incremented, so
    // 2147483647 does not overflow.
    const struct {
        QVector<Prax::ViewSP> objects;
        qint32 expected;
    } cases[] = {
        {views({}), 1},
        {views({1, 2, 3}), 4},
        {views({1, 4, 7}), 5},
        {views({4, 5, 9}), 6},
        {views({5, 6}), 3},
        {views({0, 5}), 3},
        {views({2147483647}), 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(Prax::ZarnObjectHelpers::uniqueIdentifier(c.objects), c.expected);
    }
    EXPECT_EQ(Prax::ZarnObjectHelpers::uniqueName(views({1, 2}), QStringLiteral("View")), QStringLiteral("View 3"));
}

TEST(ZarnObject, CopyKeepsNameIdentifierAndThumbnailOnly)
{
    Prax::Part source;
    source.name = QStringLiteral("Body");
    source.identifier = 12;
    source.zarnIdentifier = QStringLiteral("ex-12");
    source.generatedFrom = QStringLiteral("exporter");
    Hash stamp;
    stamp.append(quint64(99));
    source.setThumbnail(QIcon(), stamp);
    source.locked = true;

    const Prax::Part copy(source);
    EXPECT_EQ(copy.name, QStringLiteral("Body"));
    EXPECT_EQ(copy.identifier, 12);
    EXPECT_EQ(copy.thumbnailHash, stamp);
    // The copy constructor drops these two fields, while name, identifier, stamp and the locked
    // flag come along.
    EXPECT_TRUE(copy.zarnIdentifier.isEmpty());
    EXPECT_TRUE(copy.generatedFrom.isEmpty());
    EXPECT_TRUE(copy.locked);
    EXPECT_NE(copy.hash(), source.hash());

    Prax::Part target;
    // Filled beforehand, so that a field left alone can be told from one that was cleared or
    // overwritten.
    target.zarnIdentifier = QStringLiteral("keep");
    target.generatedFrom = QStringLiteral("mine");
    target = source;
    EXPECT_EQ(target.name, QStringLiteral("Body"));
    EXPECT_EQ(target.zarnIdentifier, QStringLiteral("keep"));
    EXPECT_EQ(target.generatedFrom, QStringLiteral("mine"));
}

TEST(ZarnObject, IdentityHashIsTheAddress)
{
    Prax::View view;
    Hash expected;
    // Widened to 64 bits before it is appended, so eight bytes are fed whatever the size of a
    // pointer.
    expected.append(quint64(reinterpret_cast<quintptr>(&view)));
    EXPECT_EQ(view.hash(), expected);
    EXPECT_EQ(view.hash(), view.hash());
}

TEST(ZarnObject, ThumbnailStampAndProtocol)
{
    Prax::View view;
    EXPECT_NE(view.thumbnailHash, view.hash()); // stale from the start

    // An empty hash means "stamp with the object's own hash"; any other hash, as below, is stored
    // as given.
    view.setThumbnail(QIcon(), Hash());
    EXPECT_EQ(view.thumbnailHash, view.hash());

    Hash other;
    other.append(quint64(5));
    view.setThumbnail(QIcon(), other);
    EXPECT_EQ(view.thumbnailHash, other);

    // Setting the icon by property name must not touch the stamp, which is still the one from the
    // call before.
    view.setProperty(QStringLiteral("thumbnail"), QVariant::fromValue(QIcon()));
    EXPECT_EQ(view.thumbnailHash, other);

    view.setProperty(QStringLiteral("name"), QStringLiteral("Front"));
    // Given as text and read back as the integer 7, so the setter converts.
    view.setProperty(QStringLiteral("identifier"), QStringLiteral("7"));
    view.setProperty(QStringLiteral("zarnIdentifier"), QStringLiteral("cam1"));
    EXPECT_EQ(view.property(QStringLiteral("name")), QVariant(QStringLiteral("Front")));
    EXPECT_EQ(view.property(QStringLiteral("identifier")), QVariant(7));
    EXPECT_EQ(view.property(QStringLiteral("zarnIdentifier")), QVariant(QStringLiteral("cam1")));
    EXPECT_EQ(view.property(QStringLiteral("thumbnail")).userType(), int(QMetaType::QIcon));

    EXPECT_FALSE(view.property(QStringLiteral("Name")).isValid());
    // An unknown key is ignored without an error: the frames keep their default of 1, and reading
    // the key gives an invalid value.
    view.setProperty(QStringLiteral("startFrame"), 5); // views have no frame keys
    EXPECT_EQ(view.startFrame, 1);
    EXPECT_EQ(view.endFrame, 1);
    EXPECT_FALSE(view.property(QStringLiteral("startFrame")).isValid());
}

TEST(Handles, RegisteredUnderTheirNames)
{
    // Calling qMetaTypeId while the table is built also registers each type, which the lookups by
    // name in the loop depend on.
    const struct {
        const char *name;
        int id;
    } cases[] = {
        {"Prax::LookSP", qMetaTypeId<Prax::LookSP>()},
        {"Prax::PartSP", qMetaTypeId<Prax::PartSP>()},
        {"Prax::PartGroupSP", qMetaTypeId<Prax::PartGroupSP>()},
        {"Prax::PartStateSP", qMetaTypeId<Prax::PartStateSP>()},
        {"Prax::LightSP", qMetaTypeId<Prax::LightSP>()},
        {"Prax::LightStateSP", qMetaTypeId<Prax::LightStateSP>()},
        {"Prax::MaterialSP", qMetaTypeId<Prax::MaterialSP>()},
        {"Prax::TextureSP", qMetaTypeId<Prax::TextureSP>()},
        {"Prax::SwatchSP", qMetaTypeId<Prax::SwatchSP>()},
        {"Prax::FilterSP", qMetaTypeId<Prax::FilterSP>()},
        {"Prax::EffectSP", qMetaTypeId<Prax::EffectSP>()},
        {"Prax::ViewSP", qMetaTypeId<Prax::ViewSP>()},
        {"Prax::RenderSettingsSP", qMetaTypeId<Prax::RenderSettingsSP>()},
        {"Prax::NullGroup", qMetaTypeId<Prax::ZarnObjectSP>()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_GE(c.id, int(QMetaType::User));
        EXPECT_EQ(QMetaType::type(c.name), c.id);
        EXPECT_STREQ(QMetaType::typeName(c.id), c.name);
    }
    // A second name for the same id: looking it up works, but typeName still answers
    // Prax::NullGroup.
    EXPECT_EQ(QMetaType::type("Prax::ZarnObjectSP"), qMetaTypeId<Prax::ZarnObjectSP>());
}

TEST(LookHelpers, WorkingLookNameAndListForm)
{
    EXPECT_EQ(Prax::kWorkingLookName, QStringLiteral("_working_"));

    const QVariant empty = Prax::toVariantList(QVector<Prax::PartSP>());
    // An empty vector must become an empty list, not an invalid QVariant.
    EXPECT_EQ(empty.userType(), int(QMetaType::QVariantList));
    EXPECT_TRUE(empty.toList().isEmpty());

    const Prax::PartSP part(new Prax::Part);
    const QVariant list = Prax::toVariantList(QVector<Prax::PartSP>{part, Prax::PartSP()});
    const QVariantList items = list.toList();
    ASSERT_EQ(items.size(), 2);
    EXPECT_STREQ(items[0].typeName(), "Prax::PartSP");
    EXPECT_EQ(items[0].value<Prax::PartSP>(), part);
    // The type name is checked first, since value() also gives a null handle when the element has
    // another type. Only both checks together show that a null entry keeps its type.
    EXPECT_STREQ(items[1].typeName(), "Prax::PartSP");
    EXPECT_TRUE(items[1].value<Prax::PartSP>().isNull());
    // Another handle type does not pass for this one.
    EXPECT_TRUE(items[0].value<Prax::LightSP>().isNull());
}
