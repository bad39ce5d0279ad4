#include <property/vkPropertyConverters.h>

#include <gtest/gtest.h>

#include <QMetaType>
#include <QVariant>

using namespace Vostrek::PropertyUI;

namespace {

QMatrix3x3 matrixOf(std::initializer_list<float> rowMajor)
{
    QMatrix3x3 m;
    int i = 0;
    for (float v : rowMajor) {
        m(i / 3, i % 3) = v;
        ++i;
    }
    return m;
}

} // namespace

TEST(ValueTextForms, WrittenText)
{
    const struct {
        const char *what;
        QString actual;
        const char *expected;
    } cases[] = {
        {"vec3", QVector3D_toString(QVector3D(1, 0.5f, 0.25f)), "1 0.5 0.25"},
        {"vec3 zero", QVector3D_toString(QVector3D(0, 0, 0)), "0 0 0"},
        {"float noise hidden", QVector2D_toString(QVector2D(0.2f, -1.1f)), "0.2 -1.1"},
        {"small exponent", QPointF_toString(QPointF(0.00001, 0.0001)), "1e-05 0.0001"},
        {"large exponent", QPointF_toString(QPointF(123456789, 123456)), "1.23457e+08 123456"},
        {"vec4", QVector4D_toString(QVector4D(1, 2, 3, 4)), "1 2 3 4"},
        {"identity", QMatrix3x3_toString(QMatrix3x3()), "1 0 0 0 1 0 0 0 1"},
        {"row major", QMatrix3x3_toString(matrixOf({1, 2, 3, 4, 5, 6, 7, 8, 9})), "1 2 3 4 5 6 7 8 9"},
        {"texture choice", TextureChoice_toString(TextureChoice{QStringLiteral("wood.png"), {}, {}}), "wood.png"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.actual, QLatin1String(c.expected));
    }
}

TEST(ValueTextForms, ReadPointsAndVectors)
{
    const struct {
        const char *text;
        QPointF point;
        QVector2D v2;
        QVector3D v3;
        QVector4D v4;
    } cases[] = {
        {"0.5", {0.5, 0.5}, {0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f, 0.5f}},
        {"1 2", {1, 2}, {1, 2}, {}, {}},
        {"1 2 3", {}, {}, {1, 2, 3}, {}},
        {"1 2 3 4", {}, {}, {}, {1, 2, 3, 4}},
        // Doubled blank: three parts, the middle one empty.
        {"1  2", {}, {}, {1, 0, 2}, {}},
        {"", {}, {}, {}, {}},
        {"a b", {0, 0}, {0, 0}, {}, {}},
        {" 1 2", {}, {}, {0, 1, 2}, {}},
        {"1 2 ", {}, {}, {1, 2, 0}, {}},
        {"1\t 2", {1, 2}, {1, 2}, {}, {}},
        {"x", {}, {}, {}, {}},
        {"1e60 2", {0, 2}, {0, 2}, {}, {}},
        {"1 2 3 4 5", {}, {}, {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromLatin1(c.text);
        EXPECT_EQ(QPointF_fromString(text), c.point);
        EXPECT_EQ(QVector2D_fromString(text), c.v2);
        EXPECT_EQ(QVector3D_fromString(text), c.v3);
        EXPECT_EQ(QVector4D_fromString(text), c.v4);
    }
}

TEST(ValueTextForms, ReadMatrix)
{
    const QMatrix3x3 identity;
    const struct {
        const char *text;
        QMatrix3x3 expected;
    } cases[] = {
        {"1 2 3 4 5 6 7 8 9", matrixOf({1, 2, 3, 4, 5, 6, 7, 8, 9})},
        {"1 2 3 4 5 6 7 8", identity},
        {"1 2 3 4 5 6 7 8 9 10", identity},
        {"", identity},
        {"2", identity},
        {"1 0 0 0 1 0 0 0 x", matrixOf({1, 0, 0, 0, 1, 0, 0, 0, 0})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(QMatrix3x3_fromString(QString::fromLatin1(c.text)), c.expected);
    }
}

TEST(ValueTextForms, RoundTrips)
{
    // Points are read in float precision, so the sample is exact in float.
    const QPointF point(-3.25, 0.125);
    EXPECT_EQ(QPointF_fromString(QPointF_toString(point)), point);
    const QVector2D v2(0.2f, 7);
    EXPECT_EQ(QVector2D_fromString(QVector2D_toString(v2)), v2);
    const QVector3D v3(1, 0.5f, 0.25f);
    EXPECT_EQ(QVector3D_fromString(QVector3D_toString(v3)), v3);
    const QVector4D v4(-1, 0, 100000, 0.125f);
    EXPECT_EQ(QVector4D_fromString(QVector4D_toString(v4)), v4);
    const QMatrix3x3 m = matrixOf({0.5f, -0.25f, 3, 0, 2, -1.5f, 0, 0, 1});
    EXPECT_EQ(QMatrix3x3_fromString(QMatrix3x3_toString(m)), m);

    const TextureChoice back = TextureChoice_fromString(
        TextureChoice_toString(TextureChoice{QStringLiteral("Wood grain"), QImage(2, 2, QImage::Format_ARGB32), {}}));
    EXPECT_EQ(back.name, QStringLiteral("Wood grain"));
    EXPECT_TRUE(back.image.isNull());
    EXPECT_TRUE(back.icon.isNull());
}

TEST(ValueTextForms, ReadColour)
{
    const struct {
        const char *text;
        QColor expected; // invalid when the text gives no colour
    } cases[] = {
        {"0.5", QColor::fromRgbF(0.5, 0.5, 0.5, 0.5)},
        {"1 0 0", QColor::fromRgbF(1, 0, 0, 1)},
        {"#ff0000", QColor::fromRgbF(1, 0, 0, 1)},
        {"0 0 1 0.5", QColor::fromRgbF(0, 0, 1, 0.5)},
        {"red", QColor(Qt::red)},
        {"1 0", QColor()},
        {"", QColor()},
        {"nocolour", QColor()},
        {"1 0 0 1 1", QColor()},
        // Out of range: refused rather than made an extended colour.
        {"2", QColor()},
        {"1.5 0 0", QColor()},
        {"0 0 0 -1", QColor()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const QColor actual = QColor_fromString(QString::fromLatin1(c.text));
        EXPECT_EQ(actual.isValid(), c.expected.isValid());
        if (c.expected.isValid()) {
            EXPECT_EQ(actual.spec(), QColor::Rgb);
            EXPECT_EQ(actual.rgba64(), c.expected.rgba64());
        }
    }
}

TEST(ValueTextForms, ColourHelperRefusesOutOfRange)
{
    EXPECT_TRUE(QColor_fromRgbF(0, 1, 0.5).isValid());
    EXPECT_FALSE(QColor_fromRgbF(-0.01, 0, 0).isValid());
    EXPECT_FALSE(QColor_fromRgbF(0, 0, 0, 1.01).isValid());
    EXPECT_FALSE(QColor_fromRgbF(qQNaN(), 0, 0).isValid());
}

TEST(ValueTypes, TravelInVariantsUnderTheirNames)
{
    EXPECT_NE(QMetaType::type("Vostrek::PropertyUI::TextureChoice"), int(QMetaType::UnknownType));
    EXPECT_NE(QMetaType::type("Vostrek::PropertyUI::ImageFormatDesc"), int(QMetaType::UnknownType));
    EXPECT_EQ(QMetaType::type("QMatrix3x3"), qMetaTypeId<QMatrix3x3>());

    ImageFormatDesc format;
    EXPECT_TRUE(format.format.isEmpty());
    EXPECT_EQ(format.quality, 0);
    format.format = QStringLiteral("jpg");
    format.quality = 80;
    const QVariant v = QVariant::fromValue(format);
    EXPECT_STREQ(v.typeName(), "Vostrek::PropertyUI::ImageFormatDesc");
    EXPECT_EQ(v.value<ImageFormatDesc>().format, QStringLiteral("jpg"));
    EXPECT_EQ(v.value<ImageFormatDesc>().quality, 80);

    const QVariant t = QVariant::fromValue(TextureChoice_fromString(QStringLiteral("a")));
    EXPECT_STREQ(t.typeName(), "Vostrek::PropertyUI::TextureChoice");
    EXPECT_EQ(t.value<TextureChoice>().name, QStringLiteral("a"));
}
