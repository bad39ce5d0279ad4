#pragma once

#include "Model/objects/vkModelFwd.h"

#include <QWidget>

namespace Vostrek {
namespace UI {
class DisclosureButton;
}
} // namespace Vostrek

namespace Prax {

class EffectEditor;

// The rounded bar over an effect's parameters: the effect's name, a
// disclosure button that folds the parameters, and a click that selects the
// effect. Owned by its effect editor. GUI thread only.
class EffectEditorTitleBar : public QWidget
{
    Q_OBJECT

public:
    explicit EffectEditorTitleBar(EffectEditor *editor);

    Vostrek::UI::DisclosureButton *disclosureButton() const { return m_disclosure; }

Q_SIGNALS:
    // exclusive: every other effect is to be deselected.
    void effectSelected(Prax::EffectSP effect, bool select, bool exclusive);

protected:
    // A plain left click selects the effect alone; with Control it toggles
    // the effect and leaves the others.
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    EffectEditor *m_editor;
    Vostrek::UI::DisclosureButton *m_disclosure = nullptr;
};

} // namespace Prax
