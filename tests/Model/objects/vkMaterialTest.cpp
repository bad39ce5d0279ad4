/*
 * Checks how a material takes values by string key, hashes itself, copies and duplicates itself,
 * and builds its texture coordinate matrices. Fields are written directly, through setProperty, or
 * on the textures and swatches a material shares, and the hash is then read again to see which
 * changes count. That matters because a thumbnail is kept for as long as the hash stays the same.
 * The sRGB display setting lives outside the material yet enters the hash, so it is changed
 * through a scoped guard.
 */
#include "Model/objects/vkMaterial.h"
#include "Model/objects/vkSwatch.h"
#include "Model/objects/vkTexture.h"
#include "Model/vkModelTestSupport.h"

#include <gtest/gtest.h>

#include <QMatrix4x4>
#include <QVector4D>

using Prax::Material;
using Prax::MaterialSP;

TEST(Material, Defaults)
{
    const Material m;
    EXPECT_EQ(m.color, QColor(Qt::white));
    EXPECT_EQ(m.reflectivity, 1.0f);
    EXPECT_EQ(m.diffuse, 1.0f);
    EXPECT_FALSE(m.overrideReflectivity);
    EXPECT_EQ(m.textureWrappingS, 1);
    EXPECT_EQ(m.textureWrappingT, 1);
    EXPECT_EQ(m.textureBlendingMode, 1);
    EXPECT_EQ(m.decalWrappingS, 0);
    EXPECT_EQ(m.decalWrappingT, 0);
    EXPECT_EQ(m.decalBlendingMode, 0);
    EXPECT_TRUE(m.decalUnpremultiplied);
    EXPECT_EQ(m.textureScale, QVector2D(1, 1));
    EXPECT_EQ(m.decalScale, QVector2D(1, 1));
    // Two untouched materials hold the same values but must hash differently, so the hash tells
    // objects apart and does not just sum up their fields.
    const Material other;
    EXPECT_NE(m.hash(), other.hash());
}

TEST(Material, Keys)
{
    Material m;
    const struct {
        const char *key;
        QVariant value;
        QVariant expected;
    } cases[] = {
        {"color", QColor(Qt::red), QColor(Qt::red)},
        {"textureTint", QStringLiteral("#00ff00"), QColor(Qt::green)},
        {"decalTint", 5, QColor()},
        {"overrideReflectivity", true, true},
        {"reflectivity", 0.5, 0.5f},
        {"diffuse", 0.75, 0.75f},
        {"textureWrappingS", 0, 0},
        {"decalBlendingMode", QStringLiteral("2"), 2},
        {"clonedFromID", 9, 9},
        {"textureTranslate", QVariant::fromValue(QVector2D(0.25f, 0)), QVariant::fromValue(QVector2D(0.25f, 0))},
        {"decalScale", QStringLiteral("no vector"), QVariant::fromValue(QVector2D(0, 0))},
        {"textureInvert", true, true},
        {"decalUnpremultiplied", false, false},
    };
    // Input that cannot be converted still overwrites the old value: 5 leaves decalTint an invalid
    // colour, and "no vector" turns decalScale from its default (1, 1) into (0, 0).
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        m.setProperty(QLatin1String(c.key), c.value);
        const QVariant actual = m.property(QLatin1String(c.key));
        // QVariant compares numbers across types, so a double 0.5 would equal the expected float
        // 0.5. Only the type check notices a key that returns the wrong type.
        EXPECT_EQ(actual.userType(), c.expected.userType());
        EXPECT_EQ(actual, c.expected);
    }

    // The XY key writes one number to both axes but reads back x alone, so a scale of (3, 4) reads
    // as 3.
    m.setProperty(QStringLiteral("textureScaleXY"), 2);
    EXPECT_EQ(m.textureScale, QVector2D(2, 2));
    EXPECT_EQ(m.property(QStringLiteral("textureScaleXY")), QVariant(2.0));
    m.setProperty(QStringLiteral("textureScale"), QVariant::fromValue(QVector2D(3, 4)));
    EXPECT_EQ(m.property(QStringLiteral("textureScaleXY")), QVariant(3.0));

    m.setProperty(QStringLiteral("color"), QColor(Qt::white));
    m.setProperty(QStringLiteral("a"), 0.5);
    // QColor keeps 16 bits per channel: 0.5 is stored as 32768 of 65535 and comes back as about
    // 0.500008, hence the tolerance.
    EXPECT_NEAR(m.property(QStringLiteral("a")).toDouble(), 0.5, 1e-4);
    EXPECT_DOUBLE_EQ(m.property(QStringLiteral("r")).toDouble(), 1.0);

    const Prax::TextureSP texture(new Prax::Texture);
    m.setProperty(QStringLiteral("decal"), QVariant::fromValue(texture));
    EXPECT_EQ(m.property(QStringLiteral("decal")).value<Prax::TextureSP>(), texture);
    // A shared pointer to the wrong type clears the decal instead of leaving the previous one in
    // place.
    m.setProperty(QStringLiteral("decal"), QVariant::fromValue(Prax::SwatchSP(new Prax::Swatch)));
    EXPECT_TRUE(m.decal.isNull());

    m.setProperty(QStringLiteral("name"), QStringLiteral("Steel"));
    EXPECT_EQ(m.name, QStringLiteral("Steel"));
}

TEST(Material, HashCountsOnlyWhatIsDrawn)
{
    Material m;
    auto h = m.hash();
    // With no texture linked, its tint and rotation have nothing to act on and must not count. The
    // name, clonedFromID and swatchEditable are bookkeeping.
    m.textureTint = QColor(Qt::red);
    m.textureRotate = 45;
    m.swatchEditable = true;
    m.clonedFromID = 3;
    m.name = QStringLiteral("renamed");
    EXPECT_EQ(m.hash(), h);

    const Prax::TextureSP texture(new Prax::Texture);
    m.texture = texture;
    EXPECT_NE(m.hash(), h);
    h = m.hash();
    m.textureTint = QColor(Qt::blue);
    EXPECT_NE(m.hash(), h);
    h = m.hash();
    // The material hash reaches into the linked texture: a new revision counts, while its file
    // path and reference flag do not. From here on h is taken anew after each change that counts,
    // so every check isolates one step.
    texture->revision = 1;
    EXPECT_NE(m.hash(), h);
    h = m.hash();
    texture->fullFilepath = QStringLiteral("/elsewhere.png");
    texture->reference = true;
    EXPECT_EQ(m.hash(), h);

    m.decal = texture;
    EXPECT_NE(m.hash(), h);
    h = m.hash();
    m.decalUnpremultiplied = false;
    EXPECT_NE(m.hash(), h);
    h = m.hash();

    // Linking a swatch of the very same colour still changes the hash.
    const Prax::SwatchSP swatch(new Prax::Swatch);
    swatch->color = m.color;
    m.swatch = swatch;
    EXPECT_NE(m.hash(), h);
    h = m.hash();
    // The swatch is shared, so recolouring it must change the hash although no field of the
    // material was touched.
    swatch->setColor(QColor(Qt::yellow));
    EXPECT_NE(m.hash(), h);
    h = m.hash();
    m.color = QColor(Qt::black); // hidden by the swatch
    EXPECT_EQ(m.hash(), h);

    {
        VkTest::ScopedDisplaySRGB on(true);
        EXPECT_NE(m.hash(), h);
    }
    EXPECT_EQ(m.hash(), h);
}

TEST(Material, CopyAndDuplicate)
{
    Material source;
    source.identifier = 7;
    source.name = QStringLiteral("Red");
    source.zarnIdentifier = QStringLiteral("x");
    source.texture.reset(new Prax::Texture);
    source.diffuse = 0.3f;
    // Copying is not cloning every field: the copy drops the name and identifier, remembers
    // identifier 7 as its origin, and shares the texture object instead of duplicating it.
    const Material copy(source);
    EXPECT_EQ(copy.clonedFromID, 7);
    EXPECT_TRUE(copy.name.isEmpty());
    EXPECT_EQ(copy.identifier, 0);
    EXPECT_EQ(copy.texture, source.texture);
    EXPECT_EQ(copy.diffuse, 0.3f);

    VkTest::FakeProject project;
    const char *names[] = {"Red", "Red copy 1", "Red copy 2"};
    for (int i = 0; i < 3; ++i) {
        MaterialSP m(new Material);
        m->name = QLatin1String(names[i]);
        m->identifier = i + 1;
        project.m_materials.append(m);
    }
    const QString pattern = QStringLiteral("%1 copy");
    // Here source is an index into m_materials, not an identifier. Identifiers were handed out as
    // index + 1, which is why clonedFromID is compared with source + 1.
    const struct {
        int source;
        const char *expected;
    } cases[] = {
        {2, "Red copy 3"},
        {0, "Red copy 3"},
    };
    // "Red copy 2" is reduced to its base "Red" before numbering, otherwise the result would be
    // "Red copy 2 copy 1". Since 1 and 2 are taken, both sources arrive at 3. Both also get
    // identifier 4, because the first duplicate was never added to the project.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected);
        const MaterialSP dup = project.m_materials[c.source]->duplicate(&project, pattern);
        EXPECT_EQ(dup->name, QLatin1String(c.expected));
        EXPECT_EQ(dup->identifier, 4);
        EXPECT_EQ(dup->clonedFromID, c.source + 1);
    }
    EXPECT_EQ(project.m_materials.size(), 3); // the caller adds the copy

    // "copy" without a number is part of the name.
    MaterialSP studio(new Material);
    studio->name = QStringLiteral("Studio copy");
    project.m_materials.append(studio);
    EXPECT_EQ(studio->duplicate(&project, pattern)->name, QStringLiteral("Studio copy copy 1"));
    studio->name = QStringLiteral("Studio");
    EXPECT_EQ(studio->duplicate(&project, pattern)->name, QStringLiteral("Studio copy 1"));
    // A null project is accepted: with no names to collide with, numbering starts at 1.
    EXPECT_EQ(studio->duplicate(nullptr, pattern)->name, QStringLiteral("Studio copy 1"));
}

TEST(Material, LayerMatricesOnSamplePoints)
{
    const struct {
        const char *what;
        float rotate;
        QVector2D scale;
        QVector2D translate;
        QVector2D in;
        QVector2D out;
    } cases[] = {
        {"identity", 0, {1, 1}, {0, 0}, {0.3f, 0.8f}, {0.3f, 0.8f}},
        {"scale 2 about the centre", 0, {2, 2}, {0, 0}, {0.75f, 0.25f}, {1.0f, 0.0f}},
        {"scale 2 at a corner", 0, {2, 2}, {0, 0}, {0, 0}, {-0.5f, -0.5f}},
        {"translate", 0, {1, 1}, {0.25f, 0}, {0.5f, 0.5f}, {0.25f, 0.5f}},
        {"rotate 90 about the centre", 90, {1, 1}, {0, 0}, {1.0f, 0.5f}, {0.5f, 1.0f}},
        {"scale 2 by 4", 0, {2, 4}, {0, 0}, {1.0f, 1.0f}, {1.5f, 2.5f}},
    };
    // The expected points follow (in - 0.5) * scale + 0.5 - translate. For scale 2, x = 0.75 gives
    // 0.25 * 2 + 0.5 = 1.0, and a translate of 0.25 moves x = 0.5 to 0.25. Rotating by 90 turns
    // the offset (0.5, 0) from the centre into (0, 0.5), giving (0.5, 1.0). Texture and decal must
    // agree on every row.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Material m;
        m.textureRotate = c.rotate;
        m.textureScale = c.scale;
        m.textureTranslate = c.translate;
        m.decalRotate = c.rotate;
        m.decalScale = c.scale;
        m.decalTranslate = c.translate;
        QMatrix4x4 texture;
        texture.translate(9, 9); // must be overwritten, not multiplied
        m.fillTextureMatrix(texture);
        QMatrix4x4 decal;
        m.fillDecalMatrix(decal);
        const QVector4D in(c.in.x(), c.in.y(), 0, 1);
        for (const QMatrix4x4 *matrix : {&texture, &decal}) {
            const QVector4D out = *matrix * in;
            EXPECT_NEAR(out.x(), c.out.x(), 1e-5);
            EXPECT_NEAR(out.y(), c.out.y(), 1e-5);
            EXPECT_NEAR(out.w(), 1.0, 1e-6);
        }
    }
    Material identity;
    QMatrix4x4 m;
    identity.fillTextureMatrix(m);
    // isIdentity compares exactly, so moving to the centre and back must leave no rounding residue
    // for a default material.
    EXPECT_TRUE(m.isIdentity());
}
