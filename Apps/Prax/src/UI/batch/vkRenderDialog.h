#pragma once

#include "UI/common/vkUIFwd.h"

#include "Model/objects/vkModelFwd.h"

#include <property/vkIPropertyEditorDelegate.h>

#include <QDialog>
#include <QVector>

#include <memory>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLabel;

namespace Vostrek {
namespace PropertyUI {
class Property;
class PropertyEditorPanel;
} // namespace PropertyUI
} // namespace Vostrek

namespace Prax {

// "Render Project": edits the project's first render preset and renders it
// when the user presses "Render". The batch form chooses the output kind
// (looks, masks, utility passes), the looks, the folder and the file-name
// template; the single-render form only size, format and alpha, and asks
// for one file. Made once by its project window, its parent, and reused.
// GUI thread.
class RenderDialog : public QDialog, public Vostrek::PropertyUI::IPropertyEditorDelegate
{
    Q_OBJECT

public:
    // singleRender chooses the single-render form.
    RenderDialog(ProjectController *controller, bool singleRender, QWidget *parent);
    ~RenderDialog() override;

    // Edits settings (null disables the dialog).
    void setRenderSettings(const RenderSettingsSP &settings);
    RenderSettingsSP renderSettings() const { return m_settings; }

    void setValue(Vostrek::PropertyUI::Property *property, const QVariant &value, ChangeFlags flags) override;
    QVariant value(Vostrek::PropertyUI::Property *property) override;

    // The controls, for the window's tests; the batch ones are null in the
    // single-render form.
    QComboBox *outputComboBox() const { return m_outputType; }
    QButtonGroup *lookSelectionGroup() const { return m_lookSelection; }
    QCheckBox *lockedPartsCheckBox() const { return m_lockedParts; }
    QCheckBox *passCheckBox(int pass) const;
    QDialogButtonBox *buttonBox() const { return m_buttons; }
    Vostrek::PropertyUI::PropertyEditorPanel *propertyPanel() const { return m_panel; }
    Vostrek::PropertyUI::Property *embedAlphaProperty() const { return m_embedAlpha; }
    Vostrek::PropertyUI::Property *fileNameProperty() const { return m_fileName; }
    // The jobs of the last render with their outcomes; empty before one.
    const QVector<RenderJobSP> &lastJobs() const { return m_lastJobs; }

public slots:
    void accept() override;
    void outputTypeChanged(int type);
    void lookSelectionChanged(int id);
    void lockedPartMasksChanged(int state);
    void diffusePassChanged(int state);
    void alphaPassChanged(int state);
    void surfaceIDPassChanged(int state);
    // Shows the preset's output kind, look selection and passes.
    void renderPresetChanged();

signals:
    // The task of a press of "Render", just before it runs; it is deleted
    // when the run is over.
    void renderStarted(Prax::RenderTask *task);

private:
    void setPass(int pass, int state);
    QLabel *rowLabel(const QString &text);

    ProjectController *m_controller = nullptr;
    RenderSettingsSP m_settings;
    QComboBox *m_outputType = nullptr;
    QCheckBox *m_lockedParts = nullptr;
    QButtonGroup *m_lookSelection = nullptr;
    QCheckBox *m_diffusePass = nullptr;
    QCheckBox *m_alphaPass = nullptr;
    QCheckBox *m_surfaceIDPass = nullptr;
    bool m_singleRender = false;
    Vostrek::PropertyUI::Property *m_embedAlpha = nullptr;
    Vostrek::PropertyUI::Property *m_fileName = nullptr;
    std::vector<std::unique_ptr<Vostrek::PropertyUI::Property>> m_properties;
    Vostrek::PropertyUI::PropertyEditorPanel *m_panel = nullptr;
    QDialogButtonBox *m_buttons = nullptr;
    QVector<RenderJobSP> m_lastJobs;
};

} // namespace Prax
