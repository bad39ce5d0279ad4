/*
 * Checks the data objects that drags carry: what a tree drag copies and owns, which formats it
 * reports, and which drags a receiver accepts. Tree drags are built from node copies over parts
 * that count their releases, so ownership can be read off as a number. On the receiving side,
 * projectObjectMimeData and indexListOf hand back the drag itself when its contents belong to the
 * receiver, and null otherwise. Each test builds its own data and shares no state with the others.
 */
#include "UI/common/vkIndexList.h"
#include "UI/common/vkMimeTypes.h"
#include "UI/models/vkObjectMimeData.h"
#include "UI/models/vkTreeObjectMimeData.h"

#include "Model/looks/vkLook.h"
#include "Model/objects/vkMaterial.h"
#include "Model/objects/vkPart.h"
#include "Model/objects/vkPartGroup.h"
#include "Model/objects/vkTreeObjectNode.h"

#include <gtest/gtest.h>

#include <QMimeData>
#include <QStandardItemModel>
#include <QStringList>

#include <memory>

namespace {

using Prax::LookSP;
using Prax::MaterialSP;
using Prax::PartGroupSP;
using Prax::PartSP;
using PartNode = Prax::TreeObjectNode<PartSP, PartGroupSP>;
using LookNode = Prax::TreeObjectNode<LookSP, Prax::ZarnObjectSP>;
using PartDrag = Prax::TreeObjectMimeData<PartSP, PartGroupSP>;
using LookDrag = Prax::TreeObjectMimeData<LookSP, Prax::ZarnObjectSP>;

// A part whose release is counted, so a test sees when the last handle goes.
PartSP countedPart(const QString &name, int *released)
{
    // The deleter runs once, when the last handle to the part goes. It writes through the captured
    // pointer, so the counter must outlive every handle, including those held by nodes and drags.
    PartSP part(new Prax::Part, [released](Prax::Part *p) {
        ++*released;
        delete p;
    });
    part->name = name;
    return part;
}

QStringList names(const QVector<PartSP> &parts)
{
    QStringList result;
    for (const PartSP &part : parts)
        result << part->name;
    return result;
}

TEST(TreeObjectMimeData, GroupDragCarriesEveryItemBelowItDepthFirst)
{
    // Declared before the tree, so it is destroyed after it and the deleters still have a counter
    // to write to.
    int released = 0;
    // Group "Body" holding A, group "Inner" (B, C) and D; item E at the top.
    auto *inner = new PartNode(QStringLiteral("Inner"), true, PartGroupSP(new Prax::PartGroup),
                               {new PartNode(countedPart("B", &released), nullptr),
                                new PartNode(countedPart("C", &released), nullptr)},
                               nullptr);
    // Inner stands between A and D so that the order of the walk shows: depth first gives
    // A,B,C,D,E, while taking one level at a time would give E,A,D,B,C.
    auto *body = new PartNode(QStringLiteral("Body"), true, PartGroupSP(new Prax::PartGroup),
                              {new PartNode(countedPart("A", &released), nullptr), inner,
                               new PartNode(countedPart("D", &released), nullptr)},
                              nullptr);
    std::unique_ptr<PartNode> root(new PartNode(QString(), true, PartGroupSP(),
                                                {body, new PartNode(countedPart("E", &released), nullptr)}, nullptr));

    // The drag deletes the nodes it is given, so it gets copies; passing body itself would free a
    // node that root still owns.
    auto *drag = new PartDrag({new PartNode(*body), new PartNode(*root->children.at(1))}, QModelIndexList(),
                              QString::fromLatin1(Prax::kMimeTypeParts));
    EXPECT_EQ(names(drag->objects), (QStringList{"A", "B", "C", "D", "E"}));
    ASSERT_EQ(drag->nodes.size(), 2);
    EXPECT_EQ(drag->nodes.at(0)->children.size(), 3);
    EXPECT_EQ(drag->nodes.at(0)->children.at(1)->children.size(), 2);
    EXPECT_NE(drag->nodes.at(0), body);
    // A copy is the top of its own subtree. It must not point back into the dragged tree, which
    // can be gone before the drag is.
    EXPECT_EQ(drag->nodes.at(0)->parent, nullptr);

    // The drag's copies go with it; the dragged tree stays whole.
    delete drag;
    EXPECT_EQ(released, 0);
    // Reading two levels down shows that the copy was deep: with shared child nodes, these would
    // have been freed along with the drag.
    ASSERT_EQ(body->children.size(), 3);
    EXPECT_EQ(body->children.at(1)->children.at(1)->item->name, QStringLiteral("C"));

    // And the copies held their own handles: releasing the tree after a new
    // drag keeps the parts alive until the drag goes.
    drag = new PartDrag({new PartNode(*root)}, QModelIndexList(), QString::fromLatin1(Prax::kMimeTypeParts));
    // From here on body and inner dangle; only the drag's own nodes may be used.
    root.reset();
    EXPECT_EQ(released, 0);
    delete drag;
    // One release for each of A to E. The copied nodes and the objects list both hold handles, so
    // both have to let go.
    EXPECT_EQ(released, 5);
}

TEST(TreeObjectMimeData, FormatsTextAndBytes)
{
    const LookSP look(new Prax::Look);
    look->name = QStringLiteral("A");
    QStandardItemModel model(1, 2);
    const QModelIndexList indexes{model.index(0, 0), model.index(0, 1)};
    LookDrag drag({new LookNode(look, nullptr)}, indexes, QString::fromLatin1(Prax::kMimeTypeLooks));
    // The text is stored but its format is not listed: hasText goes by the formats and says no,
    // while text still returns what was set.
    drag.setText(QStringLiteral("A\n"));

    EXPECT_EQ(drag.formats(), (QStringList{"application/x.tavrine.treenode", "application/x.tavrine.looks"}));
    EXPECT_TRUE(drag.hasFormat(QStringLiteral("application/x.tavrine.treenode")));
    EXPECT_TRUE(drag.hasFormat(QStringLiteral("application/x.tavrine.looks")));
    EXPECT_FALSE(drag.hasFormat(QStringLiteral("application/x.tavrine")));
    EXPECT_FALSE(drag.hasFormat(QStringLiteral("text/plain")));
    EXPECT_FALSE(drag.hasText());
    EXPECT_EQ(drag.text(), QStringLiteral("A\n"));
    // The format is only a label and carries no bytes; a receiver takes the contents from the drag
    // object itself.
    EXPECT_TRUE(drag.data(QStringLiteral("application/x.tavrine.looks")).isEmpty());

    // A drop handler gets a QMimeData pointer, so the test starts from one too. The cast then has
    // to cross to the IndexList base at run time.
    const Prax::IndexList *list = dynamic_cast<const Prax::IndexList *>(static_cast<const QMimeData *>(&drag));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->indexes(), indexes);
    EXPECT_EQ(drag.objects, QVector<LookSP>{look});

    // A list drag has exactly its own format.
    Prax::ObjectMimeData<LookSP> listDrag({look}, QString::fromLatin1(Prax::kMimeTypeTextures));
    EXPECT_EQ(listDrag.formats(), QStringList{"application/x.tavrine.textures"});
    EXPECT_EQ(dynamic_cast<const Prax::IndexList *>(static_cast<const QMimeData *>(&listDrag)), nullptr);
}

TEST(TreeObjectMimeData, ReceiversTakeOnlyWhatBelongsToTheirProject)
{
    const QVector<MaterialSP> ours{MaterialSP(new Prax::Material), MaterialSP(new Prax::Material)};
    const QVector<MaterialSP> theirs{MaterialSP(new Prax::Material)};

    Prax::ObjectMimeData<MaterialSP> fromUs({ours.at(1)}, QString::fromLatin1(Prax::kMimeTypeMaterials));
    Prax::ObjectMimeData<MaterialSP> fromThem({theirs.at(0)}, QString::fromLatin1(Prax::kMimeTypeMaterials));
    // One foreign material refuses the whole drag; the part that is ours is not picked out.
    Prax::ObjectMimeData<MaterialSP> mixed({ours.at(0), theirs.at(0)}, QString::fromLatin1(Prax::kMimeTypeMaterials));
    Prax::ObjectMimeData<MaterialSP> withNull({MaterialSP()}, QString::fromLatin1(Prax::kMimeTypeMaterials));
    // Has the right format name but is not the typed drag object, so a matching format alone does
    // not get it accepted.
    QMimeData plain;
    plain.setData(QStringLiteral("application/x.tavrine.materials"), QByteArray());

    EXPECT_EQ(Prax::projectObjectMimeData(&fromUs, ours), &fromUs);
    EXPECT_EQ(Prax::projectObjectMimeData(&fromThem, ours), nullptr);
    EXPECT_EQ(Prax::projectObjectMimeData(&mixed, ours), nullptr);
    EXPECT_EQ(Prax::projectObjectMimeData(&withNull, ours), nullptr);
    EXPECT_EQ(Prax::projectObjectMimeData(&plain, ours), nullptr);

    // Indexes: every one must be a valid index of the receiver's model.
    QStandardItemModel ourModel(2, 1);
    QStandardItemModel theirModel(2, 1);
    const auto treeDrag = [](const QModelIndexList &indexes) {
        return std::make_unique<LookDrag>(QVector<LookNode *>(), indexes, QString::fromLatin1(Prax::kMimeTypeLooks));
    };
    const auto own = treeDrag({ourModel.index(0, 0), ourModel.index(1, 0)});
    const auto foreign = treeDrag({theirModel.index(0, 0)});
    // The foreign index has a row and column that ourModel also has, so only the model it belongs
    // to tells them apart.
    const auto partlyForeign = treeDrag({ourModel.index(0, 0), theirModel.index(1, 0)});
    const auto withInvalid = treeDrag({QModelIndex()});
    EXPECT_EQ(Prax::indexListOf(own.get(), &ourModel), own.get());
    EXPECT_EQ(Prax::indexListOf(foreign.get(), &ourModel), nullptr);
    EXPECT_EQ(Prax::indexListOf(partlyForeign.get(), &ourModel), nullptr);
    EXPECT_EQ(Prax::indexListOf(withInvalid.get(), &ourModel), nullptr);
    // A list drag carries no indexes, so there is nothing to hand back, even though its materials
    // are ours.
    EXPECT_EQ(Prax::indexListOf(&fromUs, &ourModel), nullptr);
    EXPECT_EQ(Prax::indexListOf(nullptr, &ourModel), nullptr);
}

} // namespace
