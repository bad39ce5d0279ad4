/*
 * Checks that ScopedGLContext makes a widget's context current and gives back the earlier one when
 * the scope ends. The cases cover nesting, no earlier context, an earlier context destroyed inside
 * the scope, and a null widget. QGLContext::currentContext() is the shared state they compare.
 */
#include "vkGLTestContext.h"

#include "OpenGL/vkScopedGLContext.h"

#include <QGLContext>
#include <QGLWidget>

#include <memory>

namespace {

// The first argument leaves the widget without a Qt parent, so the unique_ptr is its sole owner;
// the second shares GL objects with the test widget.
std::unique_ptr<QGLWidget> makeWidget()
{
    auto widget = std::make_unique<QGLWidget>(nullptr, VkTest::glTestWidget());
    widget->resize(16, 16);
    widget->show();
    return widget;
}

class ScopedGLContextTest : public GLTest
{
};

TEST_F(ScopedGLContextTest, NestedScopesRestoreThePreviousContext)
{
    QGLWidget *outerWidget = VkTest::glTestWidget();
    const auto first = makeWidget();
    const auto second = makeWidget();
    ASSERT_TRUE(first->isValid());
    ASSERT_TRUE(second->isValid());
    // Making a GL widget may leave its own context current.
    outerWidget->makeCurrent();
    ASSERT_EQ(QGLContext::currentContext(), outerWidget->context());
    {
        Vostrek::OpenGL::ScopedGLContext outer(first.get());
        EXPECT_EQ(QGLContext::currentContext(), first->context());
        {
            Vostrek::OpenGL::ScopedGLContext inner(second.get());
            EXPECT_EQ(QGLContext::currentContext(), second->context());
            {
                // A scope on the context that is already current must not leave it released when
                // it ends.
                Vostrek::OpenGL::ScopedGLContext same(second.get());
                EXPECT_EQ(QGLContext::currentContext(), second->context());
            }
            EXPECT_EQ(QGLContext::currentContext(), second->context());
        }
        EXPECT_EQ(QGLContext::currentContext(), first->context());
    }
    EXPECT_EQ(QGLContext::currentContext(), outerWidget->context());
}

TEST_F(ScopedGLContextTest, WithoutPreviousContextNoneIsLeftCurrent)
{
    // Undoes what the fixture's SetUp made current; the next test's SetUp makes it current again.
    VkTest::glTestWidget()->doneCurrent();
    ASSERT_EQ(QGLContext::currentContext(), nullptr);
    {
        Vostrek::OpenGL::ScopedGLContext scope(VkTest::glTestWidget());
        EXPECT_EQ(QGLContext::currentContext(), VkTest::glTestWidget()->context());
    }
    EXPECT_EQ(QGLContext::currentContext(), nullptr);
}

TEST_F(ScopedGLContextTest, DestroyedPreviousContextIsNotMadeCurrentAgain)
{
    const auto scoped = makeWidget();
    auto previous = makeWidget();
    auto bystander = makeWidget();
    previous->makeCurrent();
    ASSERT_EQ(QGLContext::currentContext(), previous->context());
    {
        Vostrek::OpenGL::ScopedGLContext scope(scoped.get());
        EXPECT_EQ(QGLContext::currentContext(), scoped->context());
        // The bystander goes first: its end must not disturb the scope, while the end of previous
        // must keep the scope from restoring that context.
        bystander.reset();
        previous.reset();
        EXPECT_EQ(QGLContext::currentContext(), scoped->context());
    }
    EXPECT_EQ(QGLContext::currentContext(), nullptr);
}

TEST_F(ScopedGLContextTest, WidgetWithoutContextOnlyReleasesThePrevious)
{
    // GLTest::SetUp left the test context current, which is what the scope has to bring back.
    const QGLContext *previous = QGLContext::currentContext();
    ASSERT_NE(previous, nullptr);
    {
        Vostrek::OpenGL::ScopedGLContext scope(nullptr);
        EXPECT_EQ(QGLContext::currentContext(), nullptr);
    }
    EXPECT_EQ(QGLContext::currentContext(), previous);
}

} // namespace
