/*
 * Checks that commonValidMaterials keeps, from the material list it is given, the entries that
 * every selected part accepts, in the order of that list and not of a part. Each selection is
 * turned from strings into parts that share the test's material objects, and the result is turned
 * back into a string for comparison. An empty selection and one with a null part both give an
 * empty result.
 */
#include "UI/viewer/vkValidMaterials.h"

#include "Model/objects/vkMaterial.h"
#include "Model/objects/vkPart.h"

#include <gtest/gtest.h>

#include <QString>
#include <QVector>

namespace {

// Parts and lists are written as strings of material names, one letter a
// material; '0' in a selection stands for a null part.
TEST(ValidMaterialsTest, ThePickerOffersWhatEverySelectedPartAcceptsInTheProjectsOrder)
{
    const QString names = QStringLiteral("ABCDE");
    QVector<Prax::MaterialSP> materials;
    for (const QChar name : names) {
        Prax::MaterialSP material(new Prax::Material);
        material->name = name;
        materials.append(material);
    }
    // Both parts of the last case accept this material, yet it is not offered, because the result
    // is drawn from the list passed in.
    const Prax::MaterialSP stranger(new Prax::Material);
    stranger->name = QStringLiteral("X");

    auto part = [&](const QString &valid) {
        Prax::PartSP made(new Prax::Part);
        // X has no place in names: indexOf would return -1, which at() does not accept, so it is
        // mapped to the stranger first.
        for (const QChar name : valid)
            made->validMaterials.append(name == QLatin1Char('X') ? stranger : materials.at(names.indexOf(name)));
        return made;
    };
    auto asNames = [](const QVector<Prax::MaterialSP> &list) {
        QString text;
        for (const Prax::MaterialSP &material : list)
            text += material->name;
        return text;
    };

    const struct
    {
        const char *name;
        QStringList parts;
        const char *offered;
    } cases[] = {
        {"empty selection", {}, ""},
        {"one part, its own order", {"DBA"}, "ABD"},
        {"one part accepting everything", {"EDCBA"}, "ABCDE"},
        {"overlapping", {"ABCD", "CDE", "DCB"}, "CD"},
        {"disjoint", {"AB", "CD"}, ""},
        {"identical", {"CAE", "ECA", "ACE"}, "ACE"},
        {"one part accepting nothing", {"ABC", ""}, ""},
        {"one null part", {"ABC", "0"}, ""},
        {"a material outside the project", {"XB", "BX"}, "B"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QVector<Prax::PartSP> parts;
        for (const QString &valid : c.parts)
            parts.append(valid == QLatin1String("0") ? Prax::PartSP() : part(valid));
        EXPECT_EQ(asNames(Prax::commonValidMaterials(materials, parts)), QLatin1String(c.offered));
    }

    // The list's order is what the picker shows, whatever it is.
    QVector<Prax::MaterialSP> reversed(materials.rbegin(), materials.rend());
    // Both parts accept D and E. The reversed list runs EDCBA, so E comes first here, although BDE
    // names D first.
    EXPECT_EQ(asNames(Prax::commonValidMaterials(reversed, {part("BDE"), part("EDA")})), QStringLiteral("ED"));
    EXPECT_TRUE(Prax::commonValidMaterials({}, {part("ABC")}).isEmpty());
}

} // namespace
