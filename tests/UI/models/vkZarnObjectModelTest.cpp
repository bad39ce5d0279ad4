/*
 * Checks the ZarnObjectModel list models, for swatches, textures and filters, against lists that
 * the tests own. A model holds a pointer to its list, so what a test does to the list shows
 * through the model, and the other way round. Renames go through setData to a ProjectController
 * and end up on its undo stack, which is why the fixture opens a project although the listed
 * objects don't come from it. Adding, removing and replacing objects go straight to the model, and
 * signal spies tell whether views were told.
 */
#include "UI/vkUITestSupport.h"

#include "common/vkTestSupport.h"

#include "UI/common/vkMimeTypes.h"
#include "UI/models/vkObjectMimeData.h"
#include "UI/controller/vkProjectController.h"
#include "UI/common/vkSharedGLWidget.h"
#include "UI/models/vkTexturesObjectModel.h"
#include "UI/models/vkTreeObjectModel.h"
#include "UI/models/vkZarnObjectModel.h"

#include "Model/looks/vkFilter.h"
#include "Model/objects/vkSwatch.h"
#include "Model/objects/vkTexture.h"
#include "Model/project/vkProject.h"

#include <gtest/gtest.h>

#include <QGLContext>
#include <QGLWidget>
#include <QListView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>

#include <memory>

namespace {

using Prax::FilterSP;
using Prax::SwatchSP;
using Prax::TextureSP;
using SwatchesModel = Prax::ZarnObjectModel<SwatchSP>;

// A swatch that notes which GL context was current when its thumbnail was
// read.
class ContextNotingSwatch : public Prax::Swatch
{
public:
    QIcon thumbnail() const override
    {
        contextSeen = QGLContext::currentContext();
        return Prax::Swatch::thumbnail();
    }
    // Mutable because thumbnail() is const; null until the first read, and also when no context
    // was current then.
    mutable const QGLContext *contextSeen = nullptr;
};

// Makes an object that belongs to no project. Two calls with the same arguments give two distinct
// objects, which the removal test relies on.
template <class T>
QSharedPointer<T> named(const QString &name, int identifier = 1)
{
    auto object = QSharedPointer<T>::create();
    object->name = name;
    object->identifier = identifier;
    return object;
}

QStringList namesOf(const QAbstractItemModel &model)
{
    QStringList names;
    for (int row = 0; row < model.rowCount(); ++row)
        names << model.index(row, 0).data().toString();
    return names;
}

// The list models over lists of their own, with a controller over the
// generated project for the rename commands.
class ZarnObjectModelTest : public ::testing::Test
{
protected:
    // A failed ASSERT here makes googletest skip the test body but still run TearDown, which copes
    // because resetting an empty pointer does nothing.
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        QString error;
        m_project = VkUITest::openProject(m_folder.path(), &error);
        ASSERT_TRUE(m_project) << error.toStdString();
        m_controller = VkUITest::makeController(m_project);
    }

    void TearDown() override
    {
        // The controller was made over the project, so it goes first. Models parented to it and
        // still alive are deleted with it.
        m_controller.reset();
        m_project.reset();
    }

    QUndoStack *undoStack() const { return m_controller->undoStack; }

    QTemporaryDir m_folder;
    QSharedPointer<Prax::Project> m_project;
    std::unique_ptr<Prax::ProjectController> m_controller;
};

TEST_F(ZarnObjectModelTest, RowsAreTheProjectListItself)
{
    QVector<SwatchSP> swatches;
    // The controller is the QObject parent and deletes this model in TearDown, so the test has no
    // delete.
    auto *model = new SwatchesModel(&swatches, m_controller.get(), QString::fromLatin1(Prax::kMimeTypeSwatches));
    EXPECT_EQ(model->parent(), m_controller.get());
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_FALSE(model->index(0, 0).isValid());

    auto ocean = named<Prax::Swatch>(QStringLiteral("Ocean"));
    ocean->color = QColor(0, 80, 160);
    swatches << ocean << named<Prax::Swatch>(QStringLiteral("Sand"), 2);
    EXPECT_EQ(model->rowCount(), 2);
    // The column has no upper bound; rows have no children.
    const QModelIndex column3 = model->index(0, 3);
    EXPECT_TRUE(column3.isValid());
    EXPECT_EQ(model->rowCount(model->index(0, 0)), 0);
    EXPECT_FALSE(model->index(0, 0, model->index(1, 0)).isValid());
    EXPECT_FALSE(model->index(2, 0).isValid());
    EXPECT_FALSE(model->index(-1, 0).isValid());

    const QModelIndex first = model->index(0, 0);
    EXPECT_EQ(first.data(Qt::DisplayRole).toString(), QStringLiteral("Ocean"));
    EXPECT_EQ(first.data(Qt::EditRole).toString(), QStringLiteral("Ocean"));
    // Role 32 hands out the shared pointer itself, so a caller reaches the object in the list and
    // not a copy. value() would give a null pointer for a variant of an unrelated type.
    const QVariant handle = first.data(32);
    EXPECT_STREQ(handle.typeName(), "Prax::SwatchSP");
    EXPECT_EQ(handle.value<SwatchSP>(), ocean);
    EXPECT_FALSE(first.data(Qt::ToolTipRole).isValid());
    EXPECT_FALSE(model->data(QModelIndex(), Qt::DisplayRole).isValid());
    EXPECT_EQ(model->mimeTypes(), QStringList{QStringLiteral("application/x.tavrine")});

    // The thumbnail is read with the shared context current, which is given
    // back afterwards.
    auto noting = QSharedPointer<ContextNotingSwatch>::create();
    noting->name = QStringLiteral("Noting");
    noting->color = QColor(10, 200, 30);
    swatches << noting;
    // Leaves no context current, so the one the swatch notes must have been made current by the
    // model, and a null current context afterwards shows that the earlier state was restored.
    sharedGLWidget()->doneCurrent();
    const QIcon icon = model->index(2, 0).data(Qt::DecorationRole).value<QIcon>();
    EXPECT_FALSE(icon.isNull());
    EXPECT_EQ(noting->contextSeen, sharedGLWidget()->context());
    EXPECT_EQ(QGLContext::currentContext(), nullptr);
}

// A rename through setData becomes a command on the controller's undo stack. The cases share one
// model and one list, so later ones see what earlier ones left unless it is put back.
TEST_F(ZarnObjectModelTest, RenamingIsOneUndoableCommandWithAUniqueName)
{
    QVector<SwatchSP> swatches{named<Prax::Swatch>(QStringLiteral("B"), 1),
                               named<Prax::Swatch>(QStringLiteral("B (1)"), 2),
                               named<Prax::Swatch>(QStringLiteral("C"), 3)};
    SwatchesModel model(&swatches, nullptr, QString::fromLatin1(Prax::kMimeTypeSwatches));
    model.controller = m_controller.get();
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    struct Case
    {
        const char *name;
        int row;
        QString value;
        int role;
        bool result;
        QString expected;
        int commands;
    };
    // Row 1 asks for B: B is held by row 0 and B (1) by row 1 itself, so the first free number is
    // 2. Asking for c while the object is called C is a real change, since the two count as
    // different names.
    const Case cases[] = {
        // The renamed object counts with its current name, so B (1) is taken.
        {"to a taken name", 1, QStringLiteral("B"), Qt::EditRole, true, QStringLiteral("B (2)"), 1},
        {"to its own name", 2, QStringLiteral("C"), Qt::EditRole, true, QStringLiteral("C"), 0},
        {"to a free name", 2, QStringLiteral("D"), Qt::EditRole, true, QStringLiteral("D"), 1},
        {"compared case-sensitively", 2, QStringLiteral("c"), Qt::EditRole, true, QStringLiteral("c"), 1},
        {"through the display role", 2, QStringLiteral("E"), Qt::DisplayRole, false, QStringLiteral("C"), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Row 2 is put back by hand because the redo at the end of a case leaves the new name in
        // place. Row 1 is left alone and stays B (2) until the end of the test.
        swatches[2]->name = QStringLiteral("C");
        undoStack()->clear();
        changed.clear();
        const QModelIndex index = model.index(c.row, 0);
        const QString before = swatches.at(c.row)->name;
        EXPECT_EQ(model.setData(index, c.value, c.role), c.result);
        EXPECT_EQ(swatches.at(c.row)->name, c.expected);
        ASSERT_EQ(undoStack()->count(), c.commands);
        // The model itself announces nothing; the controller does.
        EXPECT_EQ(changed.count(), 0);
        if (c.commands == 1) {
            EXPECT_EQ(undoStack()->text(0), QStringLiteral("Change Name"));
            undoStack()->undo();
            EXPECT_EQ(swatches.at(c.row)->name, before);
            undoStack()->redo();
            EXPECT_EQ(swatches.at(c.row)->name, c.expected);
        }
    }

    // Role 10 only announces the one row, whatever the value.
    undoStack()->clear();
    // Qt::CheckStateRole has the value 10. The name is still B (2) from the first case afterwards,
    // which shows that the value was dropped.
    EXPECT_TRUE(model.setData(model.index(1, 0), QStringLiteral("ignored"), Qt::CheckStateRole));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toModelIndex(), model.index(1, 0));
    EXPECT_EQ(changed.at(0).at(1).toModelIndex(), model.index(1, 0));
    EXPECT_EQ(swatches.at(1)->name, QStringLiteral("B (2)"));
    EXPECT_FALSE(model.setData(QModelIndex(), QStringLiteral("X"), Qt::EditRole));
    EXPECT_FALSE(model.setData(QModelIndex(), QVariant(), Qt::CheckStateRole));
    EXPECT_EQ(undoStack()->count(), 0);
}

TEST_F(ZarnObjectModelTest, TexturesNamedLikeOthersGetTheNextFreeNumber)
{
    QVector<TextureSP> textures{named<Prax::Texture>(QStringLiteral("Wood"), 1),
                                named<Prax::Texture>(QStringLiteral("Wood (1)"), 2),
                                named<Prax::Texture>(QStringLiteral("Stone"), 3)};
    Prax::TexturesObjectModel model(&textures, m_controller.get());
    EXPECT_EQ(model.mimeType, QStringLiteral("application/x.tavrine.textures"));
    EXPECT_TRUE(model.setData(model.index(2, 0), QStringLiteral("Wood")));
    EXPECT_EQ(textures.at(2)->name, QStringLiteral("Wood (2)"));
    // After the rename Wood, Wood (1) and Wood (2) are taken, so the answer is 3. Metal, which no
    // texture holds, comes back without a number.
    EXPECT_EQ(Prax::uniqueObjectName(textures, QStringLiteral("Wood")), QStringLiteral("Wood (3)"));
    EXPECT_EQ(Prax::uniqueObjectName(textures, QStringLiteral("Metal")), QStringLiteral("Metal"));
}

TEST_F(ZarnObjectModelTest, OnlyTextureZeroIsNotEditable)
{
    QVector<TextureSP> textures{named<Prax::Texture>(QStringLiteral("Built-in"), 0),
                                named<Prax::Texture>(QStringLiteral("Wood"), 7)};
    Prax::TexturesObjectModel texturesModel(&textures, m_controller.get());
    QVector<FilterSP> filters{named<Prax::Filter>(QStringLiteral("Warm"), 0)};
    Prax::ZarnObjectModel<FilterSP> filtersModel(&filters, m_controller.get(),
                                                 QString::fromLatin1(Prax::kMimeTypeFilters));

    // The two values differ by 2, which is Qt::ItemIsEditable: 0x2f has it and 0x2d doesn't. The
    // rest, 0x2d, is selectable (1), drag enabled (4), drop enabled (8) and enabled (32), so
    // texture 0 can still be selected and dragged.
    EXPECT_EQ(int(texturesModel.flags(texturesModel.index(0, 0))), 0x2d);
    EXPECT_EQ(int(texturesModel.flags(texturesModel.index(1, 0))), 0x2f);
    EXPECT_EQ(int(texturesModel.flags(QModelIndex())), 0x2f);
    // Filters and swatches are editable whatever their identifier.
    EXPECT_EQ(int(filtersModel.flags(filtersModel.index(0, 0))), 0x2f);
    EXPECT_EQ(int(filtersModel.flags(QModelIndex())), 0x2f);
}

TEST_F(ZarnObjectModelTest, DragDataCarriesTheColumnZeroObjectsInListOrder)
{
    QVector<SwatchSP> swatches{named<Prax::Swatch>(QStringLiteral("Red"), 1),
                               named<Prax::Swatch>(QStringLiteral("Green"), 2),
                               named<Prax::Swatch>(QStringLiteral("Blue"), 3)};
    SwatchesModel model(&swatches, m_controller.get(), QString::fromLatin1(Prax::kMimeTypeSwatches));

    // Four indexes go in and two objects come out: row 1 is skipped because its index is in column
    // 1, and the invalid index is skipped too. The order is that of the index list, so Blue from
    // row 2 comes before Red from row 0. The caller owns the returned data, hence the unique_ptr.
    std::unique_ptr<QMimeData> data(
        model.mimeData({model.index(2, 0), model.index(1, 1), model.index(0, 0), QModelIndex()}));
    const auto *objects = dynamic_cast<const Prax::ObjectMimeData<SwatchSP> *>(data.get());
    ASSERT_TRUE(objects);
    EXPECT_EQ(objects->objects, (QVector<SwatchSP>{swatches.at(2), swatches.at(0)}));
    EXPECT_EQ(objects->formats(), QStringList{QStringLiteral("application/x.tavrine.swatches")});
    EXPECT_EQ(objects->text(), QStringLiteral("Blue\nRed\n"));

    // An empty index list still gives a data object, unlike QAbstractItemModel's own mimeData(),
    // which returns null then.
    std::unique_ptr<QMimeData> empty(model.mimeData({}));
    const auto *none = dynamic_cast<const Prax::ObjectMimeData<SwatchSP> *>(empty.get());
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->objects.isEmpty());
    EXPECT_TRUE(none->text().isEmpty());
}

// An object is recognised by its pointer, not by its name or identifier. An operation that changes
// nothing must emit nothing, or attached views would count rows that aren't there.
TEST_F(ZarnObjectModelTest, RowOperationsAnnounceOnlyRealChanges)
{
    QVector<FilterSP> filters{named<Prax::Filter>(QStringLiteral("A"), 1)};
    Prax::ZarnObjectModel<FilterSP> model(&filters, m_controller.get(), QString::fromLatin1(Prax::kMimeTypeFilters));
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    const FilterSP b = named<Prax::Filter>(QStringLiteral("B"), 2);
    const FilterSP c = named<Prax::Filter>(QStringLiteral("C"), 3);

    model.appendObject(b);
    model.insertObject(0, c);
    EXPECT_EQ(namesOf(model), (QStringList{"C", "A", "B"}));
    ASSERT_EQ(inserted.count(), 2);
    // Arguments 1 and 2 of rowsInserted are the first and last new row. B was appended to a list
    // of one, so both are 1; C then went in at row 0 and moved A and B down.
    EXPECT_EQ(inserted.at(0).at(1).toInt(), 1);
    EXPECT_EQ(inserted.at(0).at(2).toInt(), 1);
    EXPECT_EQ(inserted.at(1).at(1).toInt(), 0);

    // Already listed, or not listed: nothing moves.
    model.appendObject(b);
    model.insertObject(2, c);
    // A new object with A's name and identifier, but not the one in the list, so A stays.
    model.removeObject(named<Prax::Filter>(QStringLiteral("A"), 1));
    EXPECT_EQ(inserted.count(), 2);
    EXPECT_EQ(removed.count(), 0);
    EXPECT_EQ(filters.size(), 3);

    model.removeObject(filters.at(1));
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.at(0).at(1).toInt(), 1);
    EXPECT_EQ(namesOf(model), (QStringList{"C", "B"}));

    // A row past either end inserts at that end.
    model.insertObject(9, named<Prax::Filter>(QStringLiteral("Last"), 4));
    model.insertObject(-3, named<Prax::Filter>(QStringLiteral("First"), 5));
    EXPECT_EQ(namesOf(model), (QStringList{"First", "C", "B", "Last"}));
}

TEST_F(ZarnObjectModelTest, SetObjectsMakesAnAttachedViewReadItsRowsAgain)
{
    QVector<SwatchSP> swatches{named<Prax::Swatch>(QStringLiteral("Red"), 1)};
    SwatchesModel model(&swatches, m_controller.get(), QString::fromLatin1(Prax::kMimeTypeSwatches));
    QListView view;
    view.setModel(&model);
    view.resize(200, 120);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, VkTest::kExposeTimeoutMs));
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    // The import adds to the project's list behind the model's back, then
    // hands the same list over.
    swatches << named<Prax::Swatch>(QStringLiteral("Green"), 2) << named<Prax::Swatch>(QStringLiteral("Blue"), 3);
    // The argument is the list the model already points at, so setObjects() has to cope with being
    // given its own data: the size is still 3 afterwards and one reset is sent.
    model.setObjects(swatches);
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(swatches.size(), 3);
    // Lets the event loop run, so the view can lay out the new rows before their rectangles are
    // read.
    QTest::qWait(20);
    const QModelIndex last = model.index(2, 0);
    EXPECT_FALSE(view.visualRect(last).isEmpty());
    EXPECT_EQ(view.indexAt(view.visualRect(last).center()), last);
    VkTest::saveScreenshot(&view, QStringLiteral("swatch-list"));

    model.setObjects({swatches.at(1)});
    EXPECT_EQ(reset.count(), 2);
    EXPECT_EQ(namesOf(model), QStringList{QStringLiteral("Green")});
    EXPECT_FALSE(view.visualRect(model.index(0, 0)).isEmpty());
    EXPECT_FALSE(model.index(1, 0).isValid());
}

} // namespace
