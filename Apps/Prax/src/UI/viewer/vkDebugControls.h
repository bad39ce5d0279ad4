#pragma once

#include "UI/common/vkUIFwd.h"

#include <QVector>
#include <QWidget>

class QButtonGroup;
class QCheckBox;
class QRadioButton;

namespace Prax {

// A tool window of renderer switches for one viewer: which compositing
// stages run, which output or intermediate framebuffer the view layer
// shows, and a reduced render size. The view layer owns it; GUI thread.
class DebugControls : public QWidget
{
    Q_OBJECT

public:
    // Box i stands for bit 2^i of the renderer's feature mask.
    static const int kFeatureCount = 12;
    static const int kOutputCount = 7;
    static const int kDebugBufferCount = 11;
    // Level i renders at the project's size divided by 2^i.
    static const int kProxyLevelCount = 4;

    explicit DebugControls(ProjectViewLayer *layer);

    QCheckBox *featureBox(int feature) const { return m_featureBoxes.value(feature); }
    QRadioButton *outputButton(int output) const { return m_outputButtons.value(output); }
    QRadioButton *debugBufferButton(int buffer) const { return m_debugBufferButtons.value(buffer); }
    QRadioButton *proxyButton(int level) const { return m_proxyButtons.value(level); }

private slots:
    // Writes every control into the layer's renderer and repaints; the
    // renderer keeps its own settings until the first change.
    void somethingChanged();

private:
    ProjectViewLayer *m_layer;
    QVector<QCheckBox *> m_featureBoxes;
    QButtonGroup *m_debugBufferGroup;
    QVector<QRadioButton *> m_debugBufferButtons;
    QButtonGroup *m_outputGroup;
    QVector<QRadioButton *> m_outputButtons;
    QButtonGroup *m_proxyGroup;
    QVector<QRadioButton *> m_proxyButtons;
};

} // namespace Prax
