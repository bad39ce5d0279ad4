/*
 * Draws the project image and turns pointer actions on it into hover, selection and undoable
 * edits. paint renders in the hidden widget's context, then samples the result in the viewer's and
 * lays overlays and handles over it. Pointer positions run the other way, through the inverse view
 * transform and the lens mapping to a pixel of the object-ID picture, which pickPart turns into a
 * part. The hovered part links the two: drag moves check and store it, paint tints it, and a drop
 * uses it without picking again. glew.h has to come before any header that includes gl.h.
 */
#include <GL/glew.h>

#include "UI/viewer/vkProjectViewLayer.h"

#include "UI/common/vkMimeTypes.h"
#include "UI/controller/vkProjectController.h"
#include "UI/models/vkObjectMimeData.h"
#include "UI/common/vkSharedGLWidget.h"
#include "UI/viewer/vkDebugControls.h"
#include "UI/viewer/vkViewerHandle.h"
#include "UI/viewer/vkViewerPrograms.h"

#include "Model/effects/vkEffect.h"
#include "Model/looks/vkFilter.h"
#include "Model/looks/vkLook.h"
#include "Model/looks/vkPartState.h"
#include "Model/objects/vkMaterial.h"
#include "Model/objects/vkPart.h"
#include "Model/objects/vkPartGroup.h"
#include "Model/objects/vkSwatch.h"
#include "Model/objects/vkTexture.h"
#include "Model/objects/vkTreeObjectNode.h"
#include "Model/project/vkProject.h"
#include "Model/render/vkProjectRenderer.h"
#include "Model/settings/vkSettingsNames.h"

#include "OpenGL/vkFramebufferObject.h"
#include "OpenGL/vkScopedGLContext.h"
#include "OpenGL/vkTexture.h"

#include <property/vkProperty.h>

#include <QColor>
#include <QGraphicsScene>
#include <QGraphicsSceneDragDropEvent>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QMatrix4x4>
#include <QPainter>
#include <QTransform>
#include <QUndoCommand>
#include <QUndoStack>
#include <QVector4D>
#include <QWidget>

#include <cmath>

namespace Prax {

namespace {

const QColor kHighlightColor(247, 147, 30, 255);

// Made on the first paint that needs them and shared by every viewer of
// the process until it ends: each viewer context shares the hidden
// widget's objects.
DrawTextureProgram *drawTextureProgram(bool encodeSRGB)
{
    // The first call constructs both variants, whichever one it asks for.
    static DrawTextureProgram *s_plain = new DrawTextureProgram(false);
    static DrawTextureProgram *s_srgb = new DrawTextureProgram(true);
    return encodeSRGB ? s_srgb : s_plain;
}

// Image pixels land one to one on whole view pixels: unit scale (flips
// allowed), no rotation but quarter turns, whole-pixel translation, one
// device pixel per view pixel.
bool isPixelExact(const QTransform &m, qreal pixelRatio)
{
    // Exact comparison on purpose: a zoom of 1.0001, or a turn whose cosine comes out as 1e-17
    // instead of 0, counts as not exact.
    const auto unit = [](qreal v) { return v == 1.0 || v == -1.0; };
    const auto whole = [](qreal v) { return v == qRound(v); };
    const bool straight = m.m12() == 0.0 && m.m21() == 0.0 && unit(m.m11()) && unit(m.m22());
    const bool quarter = m.m11() == 0.0 && m.m22() == 0.0 && unit(m.m12()) && unit(m.m21());
    // The type test turns away perspective, which the four linear terms do not show. A shift of
    // 10.5 fails the last test, since every image pixel would then straddle two view pixels.
    return pixelRatio == 1.0 && m.type() <= QTransform::TxRotate && (straight || quarter) && whole(m.dx()) &&
           whole(m.dy());
}

// The image's quad covers every pixel of a view of that size, so drawing
// it unblended leaves nothing of the previous frame.
bool coversView(const QTransform &m, const QSize &imageSize, int width, int height)
{
    const bool axisAligned = (m.m12() == 0.0 && m.m21() == 0.0) || (m.m11() == 0.0 && m.m22() == 0.0);
    // For any other angle mapRect returns the bounding box, whose corners the image itself does
    // not reach, so the test below would report coverage that is not there.
    if (!axisAligned || m.type() > QTransform::TxRotate)
        return false;
    // An 800 x 600 image at scale 2 shifted by (-100, -100) spans -100 to 1500 by -100 to 1100 and
    // covers a 1000 x 1000 view. Shifted by (1, 0) instead, it leaves the first pixel column bare
    // and fails.
    const QRectF image = m.mapRect(QRectF(QPointF(0, 0), QSizeF(imageSize)));
    return image.contains(QRectF(0, 0, width, height));
}

ObjectHighlightProgram *objectHighlightProgram()
{
    static ObjectHighlightProgram *s_program = new ObjectHighlightProgram;
    return s_program;
}

} // namespace

// The project is taken from the controller once, here; it may be null, and the methods that need
// it test for that. The renderer is made either way, so m_renderer can be used without a test
// until the destructor runs.
ProjectViewLayer::ProjectViewLayer(ProjectController *controller)
    : QGraphicsWidget(nullptr, Qt::WindowFlags())
    , m_controller(controller)
    , m_project(controller->project)
{
    connect(controller, &ProjectController::projectChanged, this, &ProjectViewLayer::updateLayer);
    {
        Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
        // The one the project's preload made, its buffers ready, if any.
        m_renderer = controller->takeViewerRenderer().release();
        if (!m_renderer)
            m_renderer = new ProjectRenderer(m_project, m_project ? m_project->m_size : QSize());
    }
    // The signal reports only later changes, so the present light is copied first. The connection
    // has this layer as its context and ends with it.
    m_renderer->setInteractiveLight(controller->interactiveLight());
    connect(controller, &ProjectController::interactiveLightChanged, this, [this](const LightStateSP &state) {
        m_renderer->setInteractiveLight(state);
        updateLayer();
    });
    setAcceptDrops(true);
    setAcceptHoverEvents(true);
}

ProjectViewLayer::~ProjectViewLayer()
{
    // The controls were built on this layer, so they go first, while the layer and its renderer
    // still stand.
    delete m_debugControls;
    {
        // Its GL objects go in the context that made them.
        Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
        delete m_renderer;
        m_renderer = nullptr;
    }
    m_grabbedHandle = nullptr;
    // The handles point at viewTransform, a member, which is destroyed only after this body has
    // run.
    qDeleteAll(m_handles);
    m_handles.clear();
}

void ProjectViewLayer::setOutput(int output)
{
    m_renderer->renderOutput = output;
    updateLayer();
}

void ProjectViewLayer::setFilter(const FilterSP &filter)
{
    m_renderer->setFilter(filter);
    updateLayer();
}

void ProjectViewLayer::setShowOverlays(bool show)
{
    m_overlaysShown = show;
    updateLayer();
}

void ProjectViewLayer::hideOverlaysTemporarily()
{
    // Kept apart from m_overlaysShown so that ending the temporary hiding does not bring back
    // overlays the user has switched off; overlaysActive combines the two.
    m_overlaysHiddenTemporarily = true;
    updateLayer();
}

void ProjectViewLayer::showOverlaysTemporarily()
{
    m_overlaysHiddenTemporarily = false;
    updateLayer();
}

DebugControls *ProjectViewLayer::debugControls() const
{
    return m_debugControls;
}

void ProjectViewLayer::showDebugControls(bool show)
{
    if (!show) {
        // Hiding keeps the window for the next show. The pointer is a QPointer, so it reads null
        // if the window was deleted elsewhere, and the next show then makes a new one.
        if (m_debugControls)
            m_debugControls->hide();
        return;
    }
    if (!m_debugControls)
        m_debugControls = new DebugControls(this);
    m_debugControls->show();
    m_debugControls->raise();
}

void ProjectViewLayer::setSelectedParts(const QVector<PartSP> &parts)
{
    m_selectedParts = parts;
    updateLayer();
}

void ProjectViewLayer::setEffectHandles(const QVector<ViewerHandle *> &handles)
{
    // A press a replaced handle took must not reach it after its deletion,
    // and the drag it began ends now: a transform drag holds an undo step
    // open that would take in every later command.
    ViewerHandle *grabbed = m_grabbedHandle;
    m_grabbedHandle = nullptr;
    if (grabbed)
        grabbed->endDrag();
    // The old handles are deleted before the new list is stored, so the caller must not pass a
    // handle that is already in effectHandles().
    qDeleteAll(m_handles);
    m_handles = handles;
    updateLayer();
}

void ProjectViewLayer::setHoveredPart(const PartSP &part)
{
    if (part && part == m_hoveredPart)
        return;
    // A locked part clears the hover rather than leaving the previous part tinted. The test above
    // lets null through, so clearing an empty hover still asks for a repaint.
    m_hoveredPart = part && !part->effectiveLocked ? part : PartSP();
    updateLayer();
}

void ProjectViewLayer::updateObjectIDs()
{
    // Going through the debt keeps a single rendering path. Without a project the flag stays set
    // and the picture stays as it was.
    m_objectIDsOwed = true;
    updateObjectIDsIfOwed();
}

void ProjectViewLayer::updateObjectIDsIfOwed() const
{
    if (!m_objectIDsOwed || !m_project)
        return;
    m_objectIDsOwed = false;
    // The renderer's GL objects live in the hidden widget's context, and this can run from a mere
    // pointer move, when no particular context can be assumed current. View and frame are set
    // first because the renderer keeps its own copies, which may date from an earlier paint.
    Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
    m_renderer->setView(m_project->currentView());
    m_renderer->setFrame(m_project->currentFrame());
    m_renderer->renderObjectIDs();
    m_objectIDImage = m_renderer->outputBufferImage(ProjectRenderer::kObjectIDBuffer);
}

QImage ProjectViewLayer::objectIDImage() const
{
    updateObjectIDsIfOwed();
    return m_objectIDImage;
}

QPoint ProjectViewLayer::distortedPixel(const QPoint &pixel, int w, int h, float k)
{
    // Without a lens the pixel stays put; the single-precision steps below
    // would otherwise move some pixels by one.
    if (w <= 0 || h <= 0 || k == 0.0f)
        return pixel;
    // Single precision throughout, as the lens effect computes it on the
    // GPU, so the pick lands on the pixel the effect shows there.
    const float ux = float(pixel.x()) * (1.0f / float(w)) - 0.5f;
    const float uy = float(pixel.y()) * (1.0f / float(h)) - 0.5f;
    const float s = ux * ux + uy * uy;
    // The factor is 1 + k * (s - 0.5), with s the squared distance from the centre in units of the
    // image size. At a corner s is 0.5 and the factor 1, so corners stay where they are; at the
    // centre it is 1 - k / 2.
    const float f = float(double(k * s + 1.0f) - double(k) * 0.5);
    // For a 128 x 128 picture and k = 0.5, pixel (96, 64) has ux = 0.25, uy = 0 and s = 0.0625.
    // The factor is 1.03125 - 0.25 = 0.78125, so x becomes 128 * (0.1953125 + 0.5) = 89 and the
    // result is (89, 64). A negative k can push the result outside the picture, so callers have to
    // check it before reading.
    return QPoint(int(double(w) * (double(f * ux) + 0.5)), int(double(h) * (double(f * uy) + 0.5)));
}

void ProjectViewLayer::distortPoint(QPoint &pixel) const
{
    // The picture's size scales the mapping, so an owed picture is rendered first. With no picture
    // the size is 0 x 0 and the point is left unchanged.
    updateObjectIDsIfOwed();
    pixel = distortedPixel(pixel, m_objectIDImage.width(), m_objectIDImage.height(), m_lensDistortion);
}

PartSP ProjectViewLayer::pickPart(const QPointF &position) const
{
    updateObjectIDsIfOwed();
    const int w = m_objectIDImage.width();
    const int h = m_objectIDImage.height();
    if (!m_project || w <= 0 || h <= 0)
        return PartSP();
    // The position names the layer pixel it lies in; that pixel's centre,
    // in view coordinates (y up: layer row y is view row H - 1 - y), lies
    // in the image pixel shown there. Rounding the position itself instead
    // would read the row above, and half an image pixel off when zoomed in.
    const QPointF viewPoint(std::floor(position.x()) + 0.5,
                            double(int(size().height())) - std::floor(position.y()) - 0.5);
    // In a layer 600 high, position (10.4, 20.7) gives the view point (10.5, 579.5). Under an
    // identity transform that is image pixel (10, 579), which in a picture 600 high is read from
    // row 600 - 1 - 579 = 20.
    const QPointF imagePoint = viewTransform.inverseMatrix().map(viewPoint);
    // floor and not a plain int conversion, which would turn -0.4 into 0 and pick a part just
    // outside the image's edge.
    const QPoint pixel(int(std::floor(imagePoint.x())), int(std::floor(imagePoint.y())));
    if (pixel.x() < 0 || pixel.x() >= w || pixel.y() < 0 || pixel.y() >= h)
        return PartSP();
    const QPoint seen = distortedPixel(pixel, w, h, m_lensDistortion);
    const int row = h - 1 - seen.y();
    // The range test above was made before the lens mapping, which may have moved the pixel out of
    // the picture; such a pixel counts as empty.
    const int red = m_objectIDImage.valid(seen.x(), row) ? qRed(m_objectIDImage.pixel(seen.x(), row)) : 0;
    const QVector<PartSP> &parts = m_project->m_parts;
    // Parts removed since the picture was rendered can leave a red value beyond the list, so the
    // upper bound is needed as well as the test for 0.
    if (red == 0 || red > parts.size())
        return PartSP();
    PartSP candidate = parts.at(red - 1);
    // The outermost collapsed group stands for the parts inside it.
    const Project::PartTree *node = Project::PartTree::findNode(m_project->partTree(), candidate.data());
    for (const Project::PartTree *up = node ? node->parent : nullptr; up && !up->isItem && up->groupObject;
         up = up->parent) {
        // The walk goes on after a match, so the last one found, the outermost, wins. With part P
        // in group B in group A, both collapsed, the result is A; with only B collapsed it is B.
        if (up->groupObject->collapsed)
            candidate = up->groupObject;
    }
    return candidate;
}

QRect ProjectViewLayer::rubberBandRect() const
{
    const int height = int(size().height());
    return QRect(QPoint(m_rubberBandStart.x(), height - m_rubberBandStart.y()),
                 QPoint(m_rubberBandEnd.x() - 1, height - 1 - m_rubberBandEnd.y()))
        .normalized();
}

void ProjectViewLayer::hoverMoveEvent(QGraphicsSceneHoverEvent *event)
{
    setHoveredPart(pickPart(QPointF(event->pos().toPoint())));
}

void ProjectViewLayer::hoverLeaveEvent(QGraphicsSceneHoverEvent *)
{
    setHoveredPart(PartSP());
}

void ProjectViewLayer::clearHover()
{
    setHoveredPart(PartSP());
}

void ProjectViewLayer::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    // Scene mouse events arrive accepted. Without this the first handle would seem to take every
    // press, even one it does nothing with.
    event->ignore();
    if (overlaysActive()) {
        for (ViewerHandle *handle : m_handles) {
            handle->mousePressEvent(event);
            if (event->isAccepted()) {
                // The event stays accepted, which makes this layer the scene's mouse grabber: the
                // moves and the release arrive here, wherever the pointer goes, and are passed on
                // to this handle.
                m_grabbedHandle = handle;
                return;
            }
        }
    }
    // A fresh focus-in on the viewer makes this window's actions the
    // active ones, whatever the button.
    if (scene() && !scene()->views().isEmpty()) {
        QGraphicsView *view = scene()->views().first();
        // Focus has to be dropped first: setFocus on a view that already has it sends no focus-in
        // event.
        view->clearFocus();
        view->setFocus(Qt::OtherFocusReason);
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (event->button() == Qt::LeftButton
        && !(modifiers & (Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier))) {
        const bool add = (modifiers & (Qt::ShiftModifier | Qt::ControlModifier)) != 0;
        Q_EMIT partSelected(pickPart(event->pos()), add);
    }
    event->ignore();
}

void ProjectViewLayer::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    if (m_grabbedHandle) {
        m_grabbedHandle->mouseMoveEvent(event);
        return;
    }
    if (m_rubberBandState == 1) {
        m_rubberBandEnd = event->pos().toPoint();
        updateLayer();
    }
}

void ProjectViewLayer::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    if (m_grabbedHandle) {
        ViewerHandle *handle = m_grabbedHandle;
        // Cleared before the call, so that if the release leads to setEffectHandles, no drag is
        // found there and endDrag is not called on a handle that is already finishing.
        m_grabbedHandle = nullptr;
        handle->mouseReleaseEvent(event);
    } else if (m_rubberBandState == 1) {
        updateLayer();
    }
    m_rubberBandState = 0;
}

void ProjectViewLayer::updateLayer()
{
    update();
}

void ProjectViewLayer::fitToProject()
{
    if (!m_project)
        return;
    // Uses the layer's size at this moment, so a fit made before the viewer's resizeEvent has set
    // the geometry works with the earlier size.
    viewTransform.fit(QRectF(0.0, 0.0, m_project->m_size.width(), m_project->m_size.height()),
                      QRectF(QPointF(0.0, 0.0), size()), ViewTransform::Fill);
}

void ProjectViewLayer::updateLensDistortion()
{
    // Summed afresh on each call, so removing or disabling an effect takes its share away. Two
    // enabled effects with 0.2 and 0.1 give 0.3.
    m_lensDistortion = 0.0f;
    const FilterSP filter = m_renderer->filter();
    if (!filter)
        return;
    for (const EffectSP &effect : filter->effects) {
        if (!effect || !effect->enabled || effect->name != QLatin1String("Lens"))
            continue;
        for (const Vostrek::PropertyUI::Property *property : effect->properties()) {
            if (property && property->name == QLatin1String("uLensDistortion"))
                m_lensDistortion += effect->property(property->name).toFloat();
        }
    }
}

// Looks the part up in the project's tree to tell groups from parts. A collapsed group is drawn
// from its merged textures and counts only once its merged coverage exists; both outputs are left
// untouched when the project or part is null or the group is expanded.
bool ProjectViewLayer::partOverlayTextures(Project *project, const PartSP &part, OpenGL::Texture *coverage,
                                           OpenGL::Texture *refraction)
{
    if (!project || !part)
        return false;
    Project::PartTree *node = Project::PartTree::findNode(project->partTree(), part.data());
    if (node && !node->isItem) {
        const PartGroupSP group = node->groupObject;
        if (!group || !group->collapsed)
            return false;
        *coverage = group->mergedUVTexture;
        *refraction = group->mergedRefrShadingTexture;
        return !coverage->isNull();
    }
    // A part the tree does not hold is outlined as a part.
    const ViewSP view = project->currentView();
    const int frame = project->currentFrame();
    *coverage = project->loadTexture(part, view, frame, QStringLiteral("UV"));
    *refraction = project->loadTexture(part, view, frame, QStringLiteral("RefrShading"));
    return true;
}

void ProjectViewLayer::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *widget)
{
    painter->beginNativePainting();
    const qreal width = boundingRect().width();
    const qreal height = boundingRect().height();
    if (!m_project) {
        painter->endNativePainting();
        return;
    }
    {
        // The inner block ends this scope before any drawing, as the viewport, clear and draw
        // calls that follow are meant for the viewer's context.
        Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
        m_renderer->setView(m_project->currentView());
        m_renderer->setFrame(m_project->currentFrame());
        m_renderer->renderProject();
        // The viewer's context samples the output next.
        glFlush();
    }
    // GL counts device pixels.
    const qreal pixelRatio = widget ? widget->devicePixelRatioF() : 1.0;
    // A view of 800 x 600 at a pixel ratio of 2 gets a viewport of 1600 x 1200. The matrices below
    // keep counting in view pixels, and the viewport does the enlarging.
    glViewport(0, 0, int(width * pixelRatio), int(height * pixelRatio));
    OpenGL::FramebufferObject *output = m_renderer->outputFramebuffer(ProjectRenderer::kFinalOutputBuffer);
    const QSize imageSize = m_project->m_size;
    const QTransform placement = viewTransform.matrix();
    // The image is drawn unblended: where it covers the whole view the
    // clear would only be overwritten.
    if (!output || output->texture().isNull() || !coversView(placement, imageSize, int(width), int(height))) {
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glDisable(GL_BLEND);

    // The programs project over the image size; this scale turns that
    // into a projection over the viewport, so the transform maps image
    // pixels to view pixels.
    QMatrix4x4 modelView;
    modelView.scale(float(imageSize.width()) / float(int(width)), float(imageSize.height()) / float(int(height)));
    // Multiplied on the right, so a point goes through the view transform first and the scale
    // second. With an image 2000 wide in a view 1000 wide, image x 500 at zoom 1 becomes view x
    // 500, then 1000, which is half of the projection's 2000 and lands in the middle of the view,
    // at 500.
    modelView *= viewTransform.glMatrix();

    if (output)
        drawTextureProgram(displaySRGB())->execute(output->texture(), imageSize, modelView,
                                                   isPixelExact(placement, pixelRatio));
    // Has to precede drawOverlays, which bends the outlines by this value to match the image.
    // Picks between paints use it too, so they match the picture last drawn.
    updateLensDistortion();
    if (overlaysActive())
        drawOverlays(modelView);
    painter->endNativePainting();
    // ProjectViewer::paintEvent reads this after painting to announce the first frame; the early
    // return above leaves it false while there is no project.
    m_projectDrawn = true;

    if (m_rubberBandState == 1) {
        painter->setPen(Qt::white);
        painter->setBrush(QBrush(QColor(255, 255, 255, 96), Qt::SolidPattern));
        const QRectF band = QRectF(m_rubberBandStart.x(), m_rubberBandStart.y(),
                                   m_rubberBandEnd.x() - m_rubberBandStart.x(),
                                   m_rubberBandEnd.y() - m_rubberBandStart.y())
                                .normalized();
        painter->drawRects(&band, 1);
    }
    // Handles draw with the QPainter and so must wait for endNativePainting, while the tint and
    // outlines above are plain GL and must come before it.
    if (overlaysActive()) {
        for (ViewerHandle *handle : m_handles)
            handle->paint(painter);
    }
}

void ProjectViewLayer::drawOverlays(const QMatrix4x4 &modelView)
{
    ObjectHighlightProgram *program = objectHighlightProgram();
    // A factor of 300 divides the colour's brightness by three and keeps its hue: the strongest
    // channel falls from 247 to about 82.
    const QColor dark = kHighlightColor.darker(300);
    const QSize imageSize = m_project->m_size;
    const float zoom = viewTransform.zoom();

    if (m_hoveredPart) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        OpenGL::Texture coverage;
        OpenGL::Texture refraction;
        if (partOverlayTextures(m_project.data(), m_hoveredPart, &coverage, &refraction)) {
            program->execute(coverage, refraction,
                             QVector4D(float(dark.redF()), float(dark.greenF()), float(dark.blueF()), 0.3f),
                             QVector4D(float(kHighlightColor.redF()), float(kHighlightColor.greenF()),
                                       float(kHighlightColor.blueF()), 0.5f),
                             imageSize, zoom, m_lensDistortion, modelView);
        }
    }
    if (!m_selectedParts.isEmpty()) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        const QVector4D stroke(float(kHighlightColor.redF()), float(kHighlightColor.greenF()),
                               float(kHighlightColor.blueF()), 0.8f);
        // Drawn after the hover, so the outline of a part that is both hovered and selected lies
        // over its tint. The first colour is fully transparent here, which leaves only the stroke.
        for (const PartSP &part : m_selectedParts) {
            // The part's own lock only: one locked through its group is
            // still outlined.
            if (!part || part->locked)
                continue;
            OpenGL::Texture coverage;
            OpenGL::Texture refraction;
            if (partOverlayTextures(m_project.data(), part, &coverage, &refraction))
                program->execute(coverage, refraction, QVector4D(0.0f, 0.0f, 0.0f, 0.0f), stroke, imageSize, zoom,
                                 m_lensDistortion, modelView);
        }
    }
}

namespace {

bool hasObjectFormat(const QMimeData *data)
{
    return data
           && (data->hasFormat(QLatin1String(kMimeTypeMaterials)) || data->hasFormat(QLatin1String(kMimeTypeTextures)));
}

} // namespace

void ProjectViewLayer::dragEnterEvent(QGraphicsSceneDragDropEvent *event)
{
    const QMimeData *data = event->mimeData();
    // The event is accepted even when the data is of no use, and the drop action alone carries the
    // refusal. A scene item that does not accept the enter gets no drag moves, and the hovered
    // part could not follow the pointer.
    event->setDropAction(hasObjectFormat(data) || (data && data->hasUrls()) ? Qt::CopyAction : Qt::IgnoreAction);
    event->accept();
}

void ProjectViewLayer::dragMoveEvent(QGraphicsSceneDragDropEvent *event)
{
    const QMimeData *data = event->mimeData();
    if (hasObjectFormat(data)) {
        PartSP candidate = pickPart(event->pos());
        // Only this project's objects: a material or texture of another
        // window's project would be saved nowhere.
        if (candidate && m_project) {
            const bool materials = dynamic_cast<const ObjectMimeData<MaterialSP> *>(data);
            const bool textures = dynamic_cast<const ObjectMimeData<TextureSP> *>(data);
            // The cast tells what kind of object is dragged, and projectObjectMimeData whether it
            // belongs to this project. A kind without a match clears the candidate, so the part is
            // not tinted and dropEvent finds no target.
            if ((materials && !projectObjectMimeData(data, m_project->m_materials))
                || (textures && !projectObjectMimeData(data, m_project->m_textures)))
                candidate.reset();
        }
        setHoveredPart(candidate);
        // Tests m_hoveredPart and not the candidate, because setHoveredPart turns a locked part
        // into none.
        event->setDropAction(m_hoveredPart || data->hasUrls() ? Qt::CopyAction : Qt::IgnoreAction);
    } else if (data && data->hasUrls()) {
        // Files are only logged, wherever they land.
        setHoveredPart(PartSP());
        event->setDropAction(Qt::CopyAction);
    } else {
        event->setDropAction(Qt::IgnoreAction);
    }
    event->accept();
}

void ProjectViewLayer::dragLeaveEvent(QGraphicsSceneDragDropEvent *event)
{
    setHoveredPart(PartSP());
    event->accept();
}

void ProjectViewLayer::dropEvent(QGraphicsSceneDragDropEvent *event)
{
    const QMimeData *data = event->mimeData();
    // The target is the part the last drag move left hovered, already checked there for locks and
    // for objects of another project. A copy is kept because the hover is cleared at the end.
    const PartSP target = m_hoveredPart;
    const LookSP look = m_project ? m_project->workingLook() : LookSP();
    if (!target) {
        // Reached by files because dragMoveEvent clears the hover for data that holds only URLs.
        if (data && data->hasUrls() && m_controller)
            m_controller->logDroppedUrls(data->urls());
    } else if (m_controller && look) {
        if (const auto *materials = projectObjectMimeData(data, m_project->m_materials)) {
            event->setDropAction(Qt::CopyAction);
            for (const MaterialSP &material : materials->objects) {
                const PartStateSP state = look->stateForPart(target);
                // A part without a state in the working look has nowhere to store the material and
                // is skipped before the command is allocated, so nothing leaks.
                if (!state)
                    continue;
                // One step for both: undoing the drop also takes the material
                // out of the part's valid materials again.
                auto *command = new QUndoCommand(tr("Drop Material"));
                // Adds the material only when it is missing, so repeated drops create no
                // duplicates. It comes before the assignment, so that the part already allows the
                // material when it is assigned, and an undo, running in reverse, removes the
                // assignment first.
                if (!target->validMaterials.contains(material))
                    m_controller->setValidMaterials(target, target->validMaterials + QVector<MaterialSP>{material},
                                                    command);
                m_controller->setPartProperty({state}, QStringLiteral("material"), tr("Material"),
                                              QVariant::fromValue(material), false, command);
                // The stack takes ownership of the command and runs it at once. Each dropped
                // material is a step of its own, and with several of them the last one stays on
                // the part.
                m_controller->undoStack->push(command);
                update();
            }
        }
        // A state without a material of its own has nothing to recolour or
        // texture.
        const PartStateSP state = look->stateForPart(target);
        const MaterialSP material = state ? state->material : MaterialSP();
        if (const auto *swatches = projectObjectMimeData(data, m_project->m_swatches)) {
            if (material && !swatches->objects.isEmpty()) {
                // The edit goes to the material object and not to the part's state, so other parts
                // that use the same material change with it. Only the first swatch counts.
                m_controller->setObjectProperty(QVector<ObjectSP>{material}, QStringLiteral("color"), tr("Color"),
                                                swatches->objects.first()->color, false, nullptr);
                update();
            }
        }
        if (const auto *textures = projectObjectMimeData(data, m_project->m_textures)) {
            if (material && !textures->objects.isEmpty()) {
                m_controller->setObjectProperty(QVector<ObjectSP>{material}, QStringLiteral("texture"),
                                                tr("Texture"), QVariant::fromValue(textures->objects.first()),
                                                false, nullptr);
                update();
            }
        }
    }
    // A drop is not followed by a leave event, so the tint is cleared here.
    setHoveredPart(PartSP());
    event->accept();
}

} // namespace Prax
