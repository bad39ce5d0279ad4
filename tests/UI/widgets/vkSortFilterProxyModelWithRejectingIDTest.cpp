/*
 * Checks a proxy model that hides the row with a given identifier while the current mode equals a
 * given mode. The names of the source tree and of the proxy are gathered depth first and compared,
 * first through a change of modes, then with a text filter, then with constructor values that
 * reject nothing.
 */
#include "UI/vkUITestSupport.h"

#include "UI/models/vkLooksObjectModel.h"
#include "UI/controller/vkProjectController.h"
#include "UI/common/vkSharedGLWidget.h"
#include "UI/widgets/vkSortFilterProxyModelWithRejectingID.h"

#include "Model/looks/vkLook.h"
#include "Model/project/vkProject.h"

#include "OpenGL/vkScopedGLContext.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QTemporaryDir>

namespace {

// Appends a row's name before those of its children, so two models with the same rows in the same
// order give equal lists. An empty model gives an empty list and ends the recursion.
QStringList names(const QAbstractItemModel *model, const QModelIndex &parent = QModelIndex())
{
    QStringList result;
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        result.append(index.data().toString());
        result += names(model, index);
    }
    return result;
}

TEST(SortFilterProxyModelWithRejectingIDTest, TheOriginalLookIsHiddenOnlyInItsMode)
{
    sharedGLWidget();
    QTemporaryDir folder;
    QString error;
    QSharedPointer<Prax::Project> project = VkUITest::openProject(folder.path(), &error);
    ASSERT_TRUE(project) << error.toStdString();
    const Prax::LookSP original = Prax::Look::getOriginalLook(project->m_looks);
    ASSERT_TRUE(original);
    ASSERT_EQ(original->identifier, 1);
    auto controller = VkUITest::makeController(project);
    Prax::LooksObjectModel model(project->m_lookTree.data(), &project->m_looks, controller.get());

    Prax::SortFilterProxyModelWithRejectingID proxy(1, Prax::kPresentationMode);
    EXPECT_EQ(proxy.parent(), nullptr);
    proxy.setSourceModel(&model);
    const QStringList all = names(&model);
    ASSERT_TRUE(all.contains(original->name));

    struct Case
    {
        const char *name;
        int mode;
        bool listed;
    };
    const Case cases[] = {
        {"no mode yet", 0, true},
        {"presentation", Prax::kPresentationMode, false},
        {"editing", Prax::kEditingMode, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        proxy.setCurrentMode(c.mode);
        EXPECT_EQ(names(&proxy).contains(original->name), c.listed);
        // The size shows that no other row went with the hidden one: of 5 names, 4 are left in the
        // presentation mode and 5 in the others.
        EXPECT_EQ(names(&proxy).size(), all.size() - (c.listed ? 0 : 1));
    }

    // Even a filter text matching its name does not bring it back.
    proxy.setCurrentMode(Prax::kPresentationMode);
    proxy.setFilterFixedString(original->name);
    EXPECT_FALSE(names(&proxy).contains(original->name));

    // -1 and mode 0 reject nothing.
    Prax::SortFilterProxyModelWithRejectingID none(-1, Prax::kPresentationMode);
    none.setSourceModel(&model);
    none.setCurrentMode(Prax::kPresentationMode);
    EXPECT_EQ(names(&none), all);
    Prax::SortFilterProxyModelWithRejectingID never(1, 0);
    never.setSourceModel(&model);
    EXPECT_EQ(names(&never), all);

    // The context is current while the controller and then the project are released; the scope
    // ends after both.
    Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
    controller.reset();
    project.reset();
}

} // namespace
