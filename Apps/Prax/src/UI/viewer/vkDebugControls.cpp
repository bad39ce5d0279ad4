/*
 * Builds a column of check boxes and three groups of radio buttons, with one slot behind them all.
 * On any change somethingChanged reads the whole panel again, writes it into the layer's renderer
 * and asks the layer to repaint. The position of a label in its table is the number the renderer
 * gets, so the tables and the renderer must agree on the order.
 */
#include "UI/viewer/vkDebugControls.h"

#include "UI/common/vkSharedGLWidget.h"
#include "UI/viewer/vkProjectViewLayer.h"

#include "Model/project/vkProject.h"
#include "Model/render/vkProjectRenderer.h"

#include "OpenGL/vkScopedGLContext.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QRadioButton>

namespace Prax {

namespace {

// The index of a label is the bit its box controls, so a new label in the middle would shift the
// bits of those after it.
const char *const kFeatureLabels[DebugControls::kFeatureCount] = {
    "Full Light Pass", "Unaffected Light", "Diffuse",          "Reflections",        "Refractions",  "Environment",
    "Filter",          "Display Transform", "Watermark",       "Blurry Reflections", "Transparency", "Adjust Reflectivity",
};

const char *const kOutputNames[DebugControls::kOutputCount] = {
    "Final", "Alpha", "Diffuse", "Normals", "Depth", "SurfaceID", "Debug",
};

const char *const kDebugBufferLabels[DebugControls::kDebugBufferCount] = {
    "Final Output", "Light",       "Unaffected Light", "Diffuse",    "Reflectivity", "Reflections",
    "Refractions",  "Object IDs",  "Temporary",        "Temporary2", "Temporary3",
};

} // namespace

DebugControls::DebugControls(ProjectViewLayer *layer)
    : QWidget(nullptr, Qt::Tool)
    , m_layer(layer)
    , m_debugBufferGroup(new QButtonGroup(this))
    , m_outputGroup(new QButtonGroup(this))
    , m_proxyGroup(new QButtonGroup(this))
{
    auto *form = new QFormLayout(this);
    const auto addRow = [form](QWidget *widget) { form->addRow(QString(), widget); };
    const auto addButtons = [this, &addRow](QButtonGroup *group, QVector<QRadioButton *> &buttons,
                                            const QStringList &labels) {
        for (int id = 0; id < labels.size(); ++id) {
            auto *button = new QRadioButton(labels.at(id), this);
            button->setChecked(id == 0);
            // The button groups keep the three choices apart. Radio buttons with the same parent
            // and no group would exclude one another across all three sections.
            group->addButton(button, id);
            buttons.append(button);
            addRow(button);
        }
        connect(group, &QButtonGroup::idClicked, this, &DebugControls::somethingChanged);
    };

    addRow(new QLabel(tr("Render Options:"), this));
    for (const char *label : kFeatureLabels) {
        auto *box = new QCheckBox(tr(label), this);
        // Checked before the signal is connected, so building the panel writes nothing to the
        // renderer.
        box->setChecked(true);
        connect(box, &QCheckBox::toggled, this, &DebugControls::somethingChanged);
        m_featureBoxes.append(box);
        addRow(box);
    }

    addRow(new QLabel(this));
    addRow(new QLabel(tr("Render Output:"), this));
    QStringList outputs;
    for (const char *name : kOutputNames)
        outputs.append(tr("%1 Output").arg(tr(name)));
    addButtons(m_outputGroup, m_outputButtons, outputs);

    addRow(new QLabel(this));
    addRow(new QLabel(tr("Debug Frame Buffer:"), this));
    QStringList buffers;
    for (const char *label : kDebugBufferLabels)
        buffers.append(tr(label));
    addButtons(m_debugBufferGroup, m_debugBufferButtons, buffers);

    addRow(new QLabel(this));
    addRow(new QLabel(tr("Proxy Render Level:"), this));
    QStringList levels;
    // The four levels are labelled x1, x2, x4 and x8, the divisor that somethingChanged applies to
    // the project's size.
    for (int level = 0; level < kProxyLevelCount; ++level)
        levels.append(tr("Proxy x%1").arg(1 << level));
    addButtons(m_proxyGroup, m_proxyButtons, levels);
}

void DebugControls::somethingChanged()
{
    ProjectRenderer *renderer = m_layer->renderer();
    Q_ASSERT(renderer);
    if (!renderer)
        return;
    // Starts with every bit set, so bits that have no box stay on. Unchecking box 2 alone clears
    // the bit worth 4 and gives -5.
    qint32 mask = -1;
    for (int i = 0; i < m_featureBoxes.size(); ++i) {
        if (!m_featureBoxes.at(i)->isChecked())
            mask &= ~(qint32(1) << i);
    }
    renderer->renderOptions = mask;
    renderer->renderOutput = m_outputGroup->checkedId();
    renderer->debugFramebuffer = m_debugBufferGroup->checkedId();

    const QSharedPointer<Project> project = m_layer->project();
    if (project) {
        const int level = m_proxyGroup->checkedId();
        // Level 3 turns 1920 x 1080 into 240 x 135. The division drops remainders, so a width of
        // 1921 gives 240 as well. Without a project the size is left alone, but the options above
        // still apply.
        const QSize size(project->m_size.width() / (1 << level), project->m_size.height() / (1 << level));
        // A new size drops the renderer's framebuffers, made in the shared context.
        Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
        renderer->setOutputSize(size);
    }
    m_layer->updateLayer();
}

} // namespace Prax
