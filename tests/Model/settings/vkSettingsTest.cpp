/*
 * Pins setting keys, version constants and the property and hash behaviour of a few model objects.
 * The setting tests work on the application's real QSettings store, so they remove the display key
 * before they rely on its default, and a value written directly must be removed again at the end.
 * The object tests set values by property name, then read them back through the property, the
 * field or the hash.
 */
#include "Model/objects/vkRenderSettings.h"
#include "Model/objects/vkSwatch.h"
#include "Model/objects/vkTexture.h"
#include "Model/settings/vkSettingsNames.h"
#include "Model/settings/vkVersion.h"
#include "Model/vkModelTestSupport.h"

#include <property/vkPropertyValueTypes.h>

#include <gtest/gtest.h>

#include <QDateTime>
#include <QSettings>

using Vostrek::PropertyUI::ImageFormatDesc;

// Stored values are found by these strings, so a changed key would no longer find what was saved
// under the old one. The list and the named constants are checked separately, as either could
// drift from the other.
TEST(SettingsNames, KeysInOrder)
{
    const char *expected[] = {
        "defaultRenderFolder",
        "autoSave/enabled",
        "autoSave/interval",
        "display/displaySRGB",
        "display/inputSRGB",
        "textureReferencing/autoReload",
        "textureReferencing/deepCompare",
        "textureReferencing/enableOnImport",
        "textureCache/overrideSize",
        "textureCache/ramSizeMB",
        "textureCache/gpuSizeMB",
    };
    // Fatal, because the loop indexes expected, which has eleven entries, up to this count.
    ASSERT_EQ(Prax::kSettingNamesCount, 11);
    for (int i = 0; i < Prax::kSettingNamesCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(Prax::kSettingsNames[i], expected[i]);
    }
    const struct {
        const char *constant;
        const char *key;
    } named[] = {
        {Prax::SettingsNamesUI::kDefaultRenderFolder, "defaultRenderFolder"},
        {Prax::SettingsNamesUI::kAutoSaveEnabled, "autoSave/enabled"},
        {Prax::SettingsNamesUI::kAutoSaveInterval, "autoSave/interval"},
        {Prax::SettingsNamesModel::kDisplaySRGB, "display/displaySRGB"},
        {Prax::SettingsNamesModel::kInputSRGB, "display/inputSRGB"},
        {Prax::SettingsNamesOpenGL::kTextureRefAutoReload, "textureReferencing/autoReload"},
        {Prax::SettingsNamesOpenGL::kTextureRefDeepCompare, "textureReferencing/deepCompare"},
        {Prax::SettingsNamesOpenGL::kTextureRefEnableOnImport, "textureReferencing/enableOnImport"},
        {Prax::SettingsNamesOpenGL::kTextureMemoryOverride, "textureCache/overrideSize"},
        {Prax::SettingsNamesOpenGL::kTextureMemoryRAMSize, "textureCache/ramSizeMB"},
        {Prax::SettingsNamesOpenGL::kTextureMemoryGPUSize, "textureCache/gpuSizeMB"},
    };
    for (const auto &n : named) {
        SCOPED_TRACE(n.key);
        EXPECT_STREQ(n.constant, n.key);
    }
}

TEST(SettingsNames, DisplaySRGBIsReadAtEveryCall)
{
    // With the key absent the function must fall back to false, whatever an earlier run had
    // stored.
    QSettings().remove(QLatin1String(Prax::SettingsNamesModel::kDisplaySRGB));
    EXPECT_FALSE(Prax::displaySRGB());
    {
        VkTest::ScopedDisplaySRGB on(true);
        EXPECT_TRUE(Prax::displaySRGB());
    }
    // The value flips back as soon as the scope ends, which shows that without a snapshot no
    // earlier result is kept.
    EXPECT_FALSE(Prax::displaySRGB());
}

TEST(SettingsNames, DisplaySRGBSnapshotHoldsTheValueItRead)
{
    QSettings().remove(QLatin1String(Prax::SettingsNamesModel::kDisplaySRGB));
    {
        Prax::DisplaySRGBSnapshot snapshot;
        // A change while it lives shows only once the last snapshot ends.
        QSettings().setValue(QLatin1String(Prax::SettingsNamesModel::kDisplaySRGB), true);
        EXPECT_FALSE(Prax::displaySRGB());
        {
            // The stored value is already true here, yet the nested snapshot must go on with the
            // false held by the outer one. Its end must not release that value either, as the
            // check after the block shows.
            Prax::DisplaySRGBSnapshot inner;
            EXPECT_FALSE(Prax::displaySRGB());
        }
        EXPECT_FALSE(Prax::displaySRGB());
    }
    EXPECT_TRUE(Prax::displaySRGB());
    {
        // A snapshot begun after the others ended reads the store afresh and does not bring back
        // the earlier false.
        Prax::DisplaySRGBSnapshot snapshot;
        EXPECT_TRUE(Prax::displaySRGB());
    }
    // The true was written straight to QSettings, so no scope object undoes it; left in place it
    // would reach later tests.
    QSettings().remove(QLatin1String(Prax::SettingsNamesModel::kDisplaySRGB));
    EXPECT_FALSE(Prax::displaySRGB());
}

TEST(Version, Constants)
{
    EXPECT_EQ(Prax::kVersionMajor, 1);
    EXPECT_EQ(Prax::kVersionMinor, 2);
    EXPECT_STREQ(Prax::kVersionRelease, "v2");
    EXPECT_EQ(Prax::kVersionBuildNumber, 142);
    // Only the format is fixed, so the build time may change as long as it still parses.
    EXPECT_TRUE(QDateTime::fromString(QLatin1String(Prax::kVersionBuildDateTime), QStringLiteral("yyyy-MM-ddTHH:mm:ss")).isValid());
}

TEST(RenderSettings, DefaultsAndKeys)
{
    Prax::RenderSettings settings;
    EXPECT_EQ(settings.property(QStringLiteral("size")), QVariant(QSize(1280, 1080)));
    const auto format = settings.property(QStringLiteral("imageFormat")).value<ImageFormatDesc>();
    EXPECT_EQ(format.format, QStringLiteral("png"));
    EXPECT_EQ(format.quality, 50);
    EXPECT_EQ(settings.property(QStringLiteral("embedAlphaChannel")), QVariant(false));
    EXPECT_TRUE(settings.lockedPartMasks);
    // Fatal, since the loop tests bits 0 to 6 and a shorter array would be read out of range.
    ASSERT_EQ(settings.outputPasses.size(), 7);
    for (int bit = 0; bit < 7; ++bit) {
        SCOPED_TRACE(bit);
        EXPECT_EQ(settings.outputPasses.testBit(bit), bit == 1 || bit == 2 || bit == 5);
    }

    const char *intKeys[] = {"viewSelection", "lookSelection", "filterSelection", "frameSelection", "outputType"};
    // The keys get different numbers, 1 to 5, so a read that returned the previous key's value
    // would fail.
    int n = 1;
    for (const char *key : intKeys) {
        SCOPED_TRACE(key);
        settings.setProperty(QLatin1String(key), n);
        EXPECT_EQ(settings.property(QLatin1String(key)), QVariant(n));
        ++n;
    }
    settings.setProperty(QStringLiteral("directory"), QStringLiteral("/out"));
    settings.setProperty(QStringLiteral("fileName"), QStringLiteral("{look}"));
    EXPECT_EQ(settings.property(QStringLiteral("directory")), QVariant(QStringLiteral("/out")));
    EXPECT_EQ(settings.property(QStringLiteral("fileName")), QVariant(QStringLiteral("{look}")));

    ImageFormatDesc jpeg;
    jpeg.format = QStringLiteral("jpg");
    jpeg.quality = 90;
    // One property covers two fields: the descriptor is split into imageFormat and imageQuality.
    settings.setProperty(QStringLiteral("imageFormat"), QVariant::fromValue(jpeg));
    EXPECT_EQ(settings.imageFormat, QStringLiteral("jpg"));
    EXPECT_EQ(settings.imageQuality, 90);
    // A bare string is not an ImageFormatDesc. Even a valid format name clears both fields, and
    // the earlier jpg and 90 are not kept.
    settings.setProperty(QStringLiteral("imageFormat"), QStringLiteral("png"));
    EXPECT_TRUE(settings.imageFormat.isEmpty());
    EXPECT_EQ(settings.imageQuality, 0);

    // Text that is no size gives QSize(-1, -1), Qt's invalid default size, and the former size is
    // lost.
    settings.setProperty(QStringLiteral("size"), QStringLiteral("big"));
    EXPECT_EQ(settings.size, QSize(-1, -1));
    settings.setProperty(QStringLiteral("name"), QStringLiteral("Preset"));
    EXPECT_EQ(settings.name, QStringLiteral("Preset"));
}

TEST(Swatch, HashFollowsColourOnly)
{
    Prax::Swatch a;
    Prax::Swatch b;
    a.setColor(QColor(Qt::red));
    b.setColor(QColor(Qt::red));
    // Two swatches of the same red still hash differently, so equal hashes cannot be used to find
    // equal colours in different swatches.
    EXPECT_NE(a.hash(), b.hash());
    const auto h = a.hash();
    a.setProperty(QStringLiteral("color"), QColor(Qt::red));
    EXPECT_EQ(a.hash(), h);
    {
        // Unlike a texture's hash, a swatch's hash does not depend on the display setting.
        VkTest::ScopedDisplaySRGB on(true);
        EXPECT_EQ(a.hash(), h);
    }
    a.setProperty(QStringLiteral("g"), 0.5);
    EXPECT_NE(a.hash(), h);
    // The tolerance allows for QColor keeping its channels as 16-bit integers, where 0.5 can come
    // back as about 0.500008.
    EXPECT_NEAR(a.property(QStringLiteral("g")).toDouble(), 0.5, 1e-4);
    EXPECT_FALSE(Prax::Swatch().color.isValid());
}

TEST(Texture, HashFieldsAndKeys)
{
    Prax::Texture t;
    t.setProperty(QStringLiteral("filename"), QStringLiteral("wood.png"));
    // Rebuilds the hash by hand, so both the fields and their order are fixed: object address,
    // file name, revision, display setting. Because of the address, two textures with the same
    // file name hash differently.
    Vostrek::Base::Hash expected;
    expected.append(quint64(reinterpret_cast<quintptr>(&t)));
    expected.append("wood.png", -1);
    expected.append("\0\0\0\0", 4); // revision 0
    expected.append("\0\0\0\0", 4); // display setting off
    EXPECT_EQ(t.hash(), expected);

    // The path, the reference flag, the file data and the saved flag stay out of the hash. New
    // data alone therefore does not change it; the revision has to be raised as well.
    auto h = t.hash();
    t.setProperty(QStringLiteral("fullFilepath"), QStringLiteral("/a/wood.png"));
    t.setProperty(QStringLiteral("reference"), true);
    t.fileData = "bytes";
    t.saved = true;
    EXPECT_EQ(t.hash(), h);
    EXPECT_EQ(t.property(QStringLiteral("fullFilepath")), QVariant(QStringLiteral("/a/wood.png")));
    EXPECT_EQ(t.property(QStringLiteral("reference")), QVariant(true));

    ++t.revision;
    EXPECT_NE(t.hash(), h);
    // Taken again before the next change, so each comparison tests a single field.
    h = t.hash();
    t.filename = QStringLiteral("wood2.png");
    EXPECT_NE(t.hash(), h);
    h = t.hash();
    {
        VkTest::ScopedDisplaySRGB on(true);
        EXPECT_NE(t.hash(), h);
    }
}
