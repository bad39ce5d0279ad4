/*
 * Puts a ProjectRenderer behind the thumbnail interface by passing each call straight on. Look,
 * filter and sRGB choice are kept in that one renderer, so they carry over from call to call, and
 * outputImage() reads back from the same object that renderLook() drew with.
 */
#include "UI/controller/vkThumbnailRenderer.h"

#include "Model/looks/vkFilter.h"
#include "Model/looks/vkLook.h"
#include "Model/objects/vkLight.h"
#include "Model/objects/vkPart.h"
#include "Model/project/vkProject.h"
#include "Model/render/vkProjectRenderer.h"

#include <QScopedPointer>

namespace Prax {

namespace {

class ProjectThumbnailRenderer : public IThumbnailRenderer
{
public:
    ProjectThumbnailRenderer(const QSharedPointer<Project> &project, const QSize &size)
        : m_renderer(new ProjectRenderer(project, size))
    {
    }

    void setLook(const LookSP &look) override { m_renderer->setLook(look); }
    void setFilter(const FilterSP &filter) override { m_renderer->setFilter(filter); }
    void setOutputSRGB(bool on) override { m_renderer->outputSRGB = on; }
    void renderLook(const LookSP &look) override { m_renderer->renderLook(look); }
    QImage outputImage() const override { return m_renderer->outputImage(); }
    QImage renderPartThumbnail(const PartSP &part) override { return m_renderer->renderPartThumbnail(part); }
    QImage renderLightThumbnail(const LightSP &light) override { return m_renderer->renderLightThumbnail(light); }

private:
    // Owned here, so deleting the adapter deletes the renderer too; that is why the adapter's
    // owner needs the GL context current at that moment.
    QScopedPointer<ProjectRenderer> m_renderer;
};

} // namespace

IThumbnailRenderer *createProjectThumbnailRenderer(const QSharedPointer<Project> &project, const QSize &size)
{
    // Returned as a bare pointer that nothing here keeps, so the caller must delete it.
    return new ProjectThumbnailRenderer(project, size);
}

} // namespace Prax
