/*
 * Shows an overlay delegate in a real, exposed list view and checks which clicks in a row lead to
 * a reload and which colour its corner takes for a texture's state. The fixture puts shared
 * texture handles into an item model under the object role and gives the controller a texture
 * manager that records reload requests. Tests write the state straight into those handles and grab
 * the viewport, which paints it anew. The icon search paths belong to the whole process, so SetUp
 * saves them and TearDown puts them back.
 */
#include "common/vkLogCapture.h"
#include "common/vkTestSupport.h"

#include "UI/widgets/vkIconOverlayItemDelegate.h"
#include "UI/controller/vkProjectController.h"
#include "UI/controller/vkTextureReferenceManager.h"

#include "Model/objects/vkTexture.h"
#include "Model/objects/vkTreeObjectModelBase.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QListView>
#include <QStandardItemModel>
#include <QTest>

#include <cstdlib>
#include <memory>

namespace {

using Prax::TextureSP;

// Notes the textures it is asked to reload instead of reading files.
class RecordingWatcher : public Prax::TextureReferenceManager
{
public:
    explicit RecordingWatcher(Prax::ProjectController *controller)
        : Prax::TextureReferenceManager(controller)
    {
    }
    bool reloadTexture(TextureSP texture) override
    {
        reloaded.append(texture);
        return true;
    }

    QVector<TextureSP> reloaded;
};

TextureSP makeTexture(const QString &name, bool reference, int state)
{
    TextureSP texture(new Prax::Texture);
    texture->name = name;
    texture->reference = reference;
    texture->referencingState = state;
    return texture;
}

// A texture list as the texture editor shows it: one row per texture with
// the handle under the object role, drawn by the overlay delegate.
class IconOverlayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_savedIconPaths = QDir::searchPaths(QStringLiteral("icons"));
        QDir::setSearchPaths(QStringLiteral("icons"), {QStringLiteral(":/Resources/Icons")});
        m_watcher = QSharedPointer<RecordingWatcher>::create(&m_controller);
        m_controller.textureReferenceManager = m_watcher;
        // Both start in state 2, so the reference flag alone tells the rows apart. The model's
        // items hold handles to these same textures, and a state written through m_textures is
        // what the delegate meets at its next paint.
        m_textures = {makeTexture("Followed", true, 2), makeTexture("Stored", false, 2)};
        for (const TextureSP &texture : m_textures) {
            auto *item = new QStandardItem(texture->name);
            item->setData(QVariant::fromValue(texture), Prax::TreeObjectModelBase::ObjectRole);
            m_model.appendRow(item);
        }
        m_view.setModel(&m_model);
        // A view does not own its delegate; the view passed as parent is what deletes it.
        m_view.setItemDelegate(new Prax::IconOverlayItemDelegate(&m_controller, &m_view));
        m_view.resize(200, 120);
        m_view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_view, VkTest::kExposeTimeoutMs));
    }
    void TearDown() override
    {
        // Drops the controller's handle, leaving m_watcher as the fixture's last one. Members go
        // in reverse order, so the watcher is destroyed before the controller it was built with.
        m_controller.textureReferenceManager.reset();
        QDir::setSearchPaths(QStringLiteral("icons"), m_savedIconPaths);
    }

    QRect rowRect(int row) const { return m_view.visualRect(m_model.index(row, 0)); }

    QStringList m_savedIconPaths;
    Prax::ProjectController m_controller;
    QSharedPointer<RecordingWatcher> m_watcher;
    QVector<TextureSP> m_textures;
    QStandardItemModel m_model;
    QListView m_view;
};

TEST_F(IconOverlayTest, OnlyAReleaseOnTheDotReloads)
{
    const QRect row = rowRect(0);
    ASSERT_FALSE(row.isEmpty());
    // QRect::right() is the last column inside the rectangle: a row from x 0 that is 200 wide has
    // right() 199. The hit at (right, top + 5) is therefore still in the row, as is the miss on
    // its top edge.
    const struct {
        const char *name;
        QPoint at;
        bool reloads;
    } clicks[] = {
        {"ten pixels left of the right edge", QPoint(row.right() - 10, row.top() + 5), false},
        {"on the top edge", QPoint(row.right(), row.top()), false},
        {"on the row's text", QPoint(row.left() + 4, row.top() + 5), false},
        {"on the dot's right column", QPoint(row.right(), row.top() + 5), true},
    };
    for (const auto &click : clicks) {
        SCOPED_TRACE(click.name);
        m_watcher->reloaded.clear();
        QTest::mouseClick(m_view.viewport(), Qt::LeftButton, Qt::NoModifier, click.at);
        EXPECT_EQ(m_watcher->reloaded.size(), click.reloads ? 1 : 0);
        if (click.reloads && !m_watcher->reloaded.isEmpty()) {
            EXPECT_EQ(m_watcher->reloaded.at(0), m_textures.at(0));
        }
    }

    // A texture kept in the project has no dot and nothing to reload.
    m_watcher->reloaded.clear();
    const QRect stored = rowRect(1);
    QTest::mouseClick(m_view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(stored.right(), stored.top() + 5));
    EXPECT_TRUE(m_watcher->reloaded.isEmpty());
}

TEST_F(IconOverlayTest, DotShowsTheStateAtEachRepaint)
{
    const QRect row = rowRect(0);
    const QPoint centre(row.right() - 4, row.top() + 4);
    const struct {
        int state;
        const char *name;
    } states[] = {{0, "red"}, {1, "amber"}, {2, "green"}};
    for (const auto &s : states) {
        SCOPED_TRACE(s.name);
        // Nothing tells the view of this write; the grab below paints the row again and so reads
        // the new state.
        m_textures.at(0)->referencingState = s.state;
        const QColor colour = m_view.viewport()->grab().toImage().pixelColor(centre);
        if (s.state == 0) {
            // Colours are compared by margins between channels, not as exact values: red 200 with
            // green 110 differs by 90 and passes the 80 asked for here.
            EXPECT_GT(colour.red(), colour.green() + 80);
        } else if (s.state == 1) {
            EXPECT_GT(colour.red(), colour.blue() + 80);
            EXPECT_GT(colour.green(), colour.blue() + 60);
        } else {
            EXPECT_GT(colour.green(), colour.red() + 60);
        }
        // The stored texture's corner shows no dot.
        const QRect stored = rowRect(1);
        const QColor plain = m_view.viewport()->grab().toImage().pixelColor(stored.right() - 4, stored.top() + 4);
        EXPECT_LT(std::abs(plain.red() - plain.green()), 30);
    }
    EXPECT_FALSE(VkTest::saveScreenshot(&m_view, QStringLiteral("texture-state-dots")).isEmpty());

    VkTest::LogCapture log("UI.TextureReferenceManager");
    m_textures.at(0)->referencingState = 7;
    m_view.viewport()->grab();
    ASSERT_FALSE(log.messages.isEmpty());
    EXPECT_EQ(log.messages.first(),
              QStringLiteral("ERROR IconOverlayItemDelegate::paint(): Unknown texture reference state: 7"));
}

} // namespace
