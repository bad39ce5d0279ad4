#include <GL/glew.h>

#include "UI/common/vkSharedGLWidget.h"

#include "Model/render/vkRendererProgramSet.h"
#include "OpenGL/vkScopedGLContext.h"

#include "common/vkLogCapture.h"

#include <gtest/gtest.h>

#include <QGLContext>
#include <QGLWidget>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Each test runs in its own process under ctest, so the first call in a
// test is the one that creates the shared widget.

TEST(SharedGLWidget, IsCreatedOnceAndInitialisesGlewOnce)
{
    VkTest::LogCapture log("OpenGL.Context");
    QGLWidget *first = sharedGLWidget();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(first->isValid()) << "no GL context on the test display";
    EXPECT_FALSE(first->isVisible());
    EXPECT_EQ(QGLContext::currentContext(), first->context()) << "the first call makes the context current";
    EXPECT_NE(glGenTextures, nullptr) << "GLEW initialised";
    EXPECT_TRUE(GLEW_VERSION_2_0);

    first->doneCurrent();
    ASSERT_EQ(QGLContext::currentContext(), nullptr);
    EXPECT_EQ(sharedGLWidget(), first);
    EXPECT_EQ(sharedGLContext(), first->context());
    EXPECT_EQ(QGLContext::currentContext(), nullptr) << "later calls leave the current context alone";
    EXPECT_EQ(log.texts().filter(QStringLiteral("sharedGLWidget():")).size(), 1) << log.messages.join('\n').toStdString();
}

// One program per turn of the event loop, each with the shared context
// current and the caller's context current again afterwards, until all
// are made; then the timer is gone.
TEST(SharedGLWidget, RendererProgramsAreMadeWhenIdle)
{
    QGLWidget *shared = sharedGLWidget();
    ASSERT_TRUE(shared->isValid()) << "no GL context on the test display";
    QGLWidget other;
    other.makeCurrent();
    Prax::RendererProgramSet *programs = nullptr;
    {
        Vostrek::OpenGL::ScopedGLContext scope(shared);
        programs = Prax::RendererProgramSet::forCurrentContext();
    }
    ASSERT_EQ(programs->compiledCount(), 0);
    compileRendererProgramsWhenIdle();
    EXPECT_EQ(programs->compiledCount(), 0) << "nothing is made before the event loop runs";

    QVector<int> counts;
    QElapsedTimer timer;
    timer.start();
    while (shared->findChild<QTimer *>() && timer.elapsed() < 60000) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(QGLContext::currentContext(), other.context());
        if (counts.isEmpty() || counts.last() != programs->compiledCount())
            counts.append(programs->compiledCount());
    }
    EXPECT_EQ(shared->findChild<QTimer *>(), nullptr);
    ASSERT_FALSE(counts.isEmpty());
    for (int i = 1; i < counts.size(); ++i)
        EXPECT_EQ(counts[i], counts[i - 1] + 1) << "one program a turn";
    other.makeCurrent();
    {
        Vostrek::OpenGL::ScopedGLContext scope(shared);
        EXPECT_EQ(Prax::RendererProgramSet::forCurrentContext(), programs);
        EXPECT_FALSE(programs->compileNext()) << "every program made";
    }
    EXPECT_GE(programs->compiledCount(), 20);
}

TEST(SharedGLWidget, AWidgetSharingWithItSeesItsTextures)
{
    const GLubyte pixels[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 10, 20, 30, 40};
    GLuint texture = 0;
    {
        Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
        ASSERT_EQ(QGLContext::currentContext(), sharedGLWidget()->context());
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        glBindTexture(GL_TEXTURE_2D, 0);
        glFinish();
    }
    QGLWidget viewer(nullptr, sharedGLWidget());
    viewer.resize(16, 16);
    viewer.show();
    ASSERT_TRUE(viewer.isValid());
    EXPECT_TRUE(viewer.isSharing());
    viewer.makeCurrent();
    ASSERT_EQ(QGLContext::currentContext(), viewer.context());
    EXPECT_TRUE(glIsTexture(texture));
    GLubyte readBack[16] = {};
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, readBack);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(std::vector<GLubyte>(readBack, readBack + 16), std::vector<GLubyte>(pixels, pixels + 16));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    viewer.doneCurrent();
}

TEST(SharedGLWidget, ScopedContextOnTheCurrentWidgetChangesNothing)
{
    QGLWidget *shared = sharedGLWidget();
    shared->makeCurrent();
    ASSERT_EQ(QGLContext::currentContext(), shared->context());
    {
        Vostrek::OpenGL::ScopedGLContext scope(shared);
        EXPECT_EQ(QGLContext::currentContext(), shared->context());
    }
    EXPECT_EQ(QGLContext::currentContext(), shared->context()) << "its end must not release the context";
}

TEST(SharedGLWidget, ScopedContextWithoutPreviousLeavesNoneCurrent)
{
    QGLWidget *shared = sharedGLWidget();
    shared->doneCurrent();
    ASSERT_EQ(QGLContext::currentContext(), nullptr);
    {
        Vostrek::OpenGL::ScopedGLContext scope(shared);
        EXPECT_EQ(QGLContext::currentContext(), shared->context());
    }
    EXPECT_EQ(QGLContext::currentContext(), nullptr);
}

TEST(SharedGLWidget, CreatedContextSharesWithTheWidget)
{
    QGLWidget *shared = sharedGLWidget();
    const WId window = shared->winId();
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    const GLubyte pixel[] = {1, 2, 3, 4};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    glBindTexture(GL_TEXTURE_2D, 0);
    glFinish();

    VkTest::LogCapture log("OpenGL.Context");
    std::unique_ptr<QGLContext> context(CreateGLContext());
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(log.messages, QStringList{QStringLiteral("INFO CreateGLContext(): created: 1 valid: 1 sharing: 1")});
    EXPECT_NE(context.get(), shared->context());
    EXPECT_EQ(shared->winId(), window) << "the hidden widget keeps its window";
    EXPECT_TRUE(shared->isValid());

    context->makeCurrent();
    ASSERT_EQ(QGLContext::currentContext(), context.get());
    EXPECT_TRUE(glIsTexture(texture));
    context->doneCurrent();
    shared->makeCurrent();
    EXPECT_EQ(QGLContext::currentContext(), shared->context());
    EXPECT_TRUE(glIsTexture(texture));
}

TEST(SharedGLWidget, OwnerDeletesTheWidgetAtItsEnd)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Run apart: the shared widget cannot come back once deleted.
    EXPECT_EXIT(
        {
            QPointer<QGLWidget> widget;
            {
                SharedGLWidgetOwner owner;
                if (SharedGLWidgetOwner::instance() != &owner)
                    std::exit(2);
                widget = sharedGLWidget();
            }
            std::exit(widget.isNull() ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
