#pragma once

class QGLContext;
class QGLWidget;

// The hidden GL widget at the root of every GL context of the application:
// textures, framebuffers and shader programs live in its share group. Code
// that draws outside a viewer's paint makes its context current for a scope:
//
//     Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
//
// and a viewer's QGLWidget is made with sharedGLWidget() as share widget.
// GUI thread only. The first call creates the widget (never shown), makes
// its context current and initialises GLEW; it must come after the
// QApplication exists. Later calls return the same widget and leave the
// current context alone.
QGLWidget *sharedGLWidget();

// The shared widget's context, creating the widget if needed.
const QGLContext *sharedGLContext();

// A new context with the default format sharing the shared widget's
// objects. Returned even when its creation failed (see isValid); the
// caller owns it.
QGLContext *CreateGLContext();

// Makes the project renderers' shader programs in the shared context, one
// per turn of the event loop, so that a project opened later finds them
// made and the interface never waits for more than one. The frame preload
// makes any still missing while it waits for its decodes.
void compileRendererProgramsWhenIdle();

// Deletes the shared widget when it ends. main keeps one on its stack from
// before the application controller's initialise step until after the
// event loop; nothing may touch the shared widget after it has gone.
class SharedGLWidgetOwner
{
public:
    SharedGLWidgetOwner();
    ~SharedGLWidgetOwner();

    SharedGLWidgetOwner(const SharedGLWidgetOwner &) = delete;
    SharedGLWidgetOwner &operator=(const SharedGLWidgetOwner &) = delete;

    static SharedGLWidgetOwner *instance();
};
