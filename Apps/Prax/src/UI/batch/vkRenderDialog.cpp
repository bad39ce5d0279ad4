/*
 * Lets the user edit a render preset and turns it into one render run. The constructor builds the
 * batch or the single form, and both write to the same shared preset in m_settings: the hand-made
 * controls through their changed slots, the property panel through setValue and value.
 * renderPresetChanged goes the other way, from preset to controls. accept reads the preset,
 * settles folder, size and the items to render, checks the file name and runs a RenderTask. The
 * batch controls stay null in the single form, so code that both forms reach tests them before
 * use.
 */
#include "UI/batch/vkRenderDialog.h"

#include "UI/batch/vkRenderJob.h"
#include "UI/batch/vkRenderTask.h"
#include "UI/common/vkPrompter.h"
#include "UI/controller/vkProjectController.h"

#include "Model/looks/vkFilter.h"
#include "Model/looks/vkLook.h"
#include "Model/objects/vkPart.h"
#include "Model/objects/vkRenderSettings.h"
#include "Model/objects/vkView.h"
#include "Model/project/vkProject.h"
#include "Model/settings/vkSettingsNames.h"

#include <property/vkProperty.h>
#include <property/vkPropertyEditorPanel.h>
#include <property/vkPropertyValueTypes.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QStackedWidget>

#include <memory>

namespace Prax {

namespace P = Vostrek::PropertyUI;

namespace {

// The placeholder each output kind names its files by.
const char *const kPlaceholders[] = {"{look}", "{part}", "{pass}"};

// The row has no parent yet: the caller installs it in a page or in the form, which then takes it
// over.
QHBoxLayout *rowLayout()
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(4, 4, 4, 4);
    return row;
}

} // namespace

RenderDialog::RenderDialog(ProjectController *controller, bool singleRender, QWidget *parent)
    : QDialog(parent)
    , m_controller(controller)
    , m_singleRender(singleRender)
{
    setWindowTitle(tr("Render Project"));
    setProperty("class", QStringLiteral("RenderWindow"));
    auto *form = new QFormLayout(this);

    if (!singleRender) {
        auto *outputRow = rowLayout();
        outputRow->addWidget(rowLabel(tr("Output: ")));
        m_outputType = new QComboBox(this);
        // The order matters: the index picks the page in the stack, the entry in kPlaceholders and
        // the type stored in the preset. A new kind needs its place in all of them, and in the
        // range checks of outputTypeChanged.
        m_outputType->addItems({tr("Looks"), tr("Masks"), tr("Utility")});
        m_outputType->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        outputRow->addWidget(m_outputType);
        form->addRow(outputRow);
        connect(m_outputType, qOverload<int>(&QComboBox::currentIndexChanged), this, &RenderDialog::outputTypeChanged);

        auto *pages = new QStackedWidget(this);
        connect(m_outputType, qOverload<int>(&QComboBox::currentIndexChanged), pages, &QStackedWidget::setCurrentIndex);

        auto *looksPage = new QWidget(pages);
        auto *looksRow = rowLayout();
        looksPage->setLayout(looksRow);
        looksRow->addWidget(rowLabel(tr("Look: ")));
        m_lookSelection = new QButtonGroup(this);
        const QString lookTexts[] = {tr("Current"), tr("Selection"), tr("All")};
        for (int id = 0; id < 3; ++id) {
            auto *button = new QRadioButton(lookTexts[id], looksPage);
            button->setChecked(id == 0);
            // The id is what the preset stores as lookSelection and what accept tests: 0 for the
            // current look, 1 for the selected ones, 2 for all.
            m_lookSelection->addButton(button, id);
            looksRow->addWidget(button);
        }
        looksRow->addStretch();
        connect(m_lookSelection, &QButtonGroup::idClicked, this, &RenderDialog::lookSelectionChanged);
        pages->addWidget(looksPage);

        auto *masksPage = new QWidget(pages);
        auto *masksRow = rowLayout();
        masksPage->setLayout(masksRow);
        m_lockedParts = new QCheckBox(tr("Render locked parts"), masksPage);
        m_lockedParts->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        masksRow->addWidget(m_lockedParts);
        masksRow->addStretch();
        connect(m_lockedParts, &QCheckBox::stateChanged, this, &RenderDialog::lockedPartMasksChanged);
        pages->addWidget(masksPage);

        auto *passesPage = new QWidget(pages);
        auto *passesRow = rowLayout();
        passesPage->setLayout(passesRow);
        auto *grid = new QGridLayout;
        m_diffusePass = new QCheckBox(tr("Diffuse"), passesPage);
        m_alphaPass = new QCheckBox(tr("Alpha"), passesPage);
        m_surfaceIDPass = new QCheckBox(tr("SurfaceID"), passesPage);
        grid->addWidget(m_diffusePass, 0, 0);
        grid->addWidget(m_alphaPass, 0, 1);
        grid->addWidget(m_surfaceIDPass, 0, 2);
        passesRow->addLayout(grid);
        passesRow->addStretch();
        connect(m_diffusePass, &QCheckBox::stateChanged, this, &RenderDialog::diffusePassChanged);
        connect(m_alphaPass, &QCheckBox::stateChanged, this, &RenderDialog::alphaPassChanged);
        connect(m_surfaceIDPass, &QCheckBox::stateChanged, this, &RenderDialog::surfaceIDPassChanged);
        pages->addWidget(passesPage);
        form->addRow(pages);
    }

    // Without a controller or project this is an invalid QSize, and the size row gets that as its
    // hints.
    const QSize projectSize = controller && controller->project ? controller->project->m_size : QSize();
    // m_properties owns each property; the pointer handed back, the panel's rows, m_embedAlpha and
    // m_fileName only borrow it.
    auto add = [this](P::Property *property) {
        m_properties.emplace_back(property);
        return property;
    };
    if (!singleRender)
        add(new P::Property(QStringLiteral("separator0"), tr("Separator"), P::kPropertyTypeSeparator))
            ->setHint(P::kPropertyHintFullWidth, true);
    // The property names are the keys that setValue and value use on the preset, so renaming one
    // here cuts the row off from its stored value.
    P::Property *size = add(new P::Property(QStringLiteral("size"), tr("Size"), P::kPropertyTypeRenderSize));
    size->setHint(P::kPropertyHintAspectRatio, projectSize);
    size->setHint(P::kPropertyHintFullSize, projectSize);
    add(new P::Property(QStringLiteral("imageFormat"), tr("Format"), P::kPropertyTypeImageFormat));
    m_embedAlpha =
        add(new P::Property(QStringLiteral("embedAlphaChannel"), tr("Embed Alpha Channel"), P::kPropertyTypeBoolean));
    m_embedAlpha->setHint(P::kPropertyHintBoolHideLabel, true);
    if (!singleRender) {
        add(new P::Property(QStringLiteral("separator1"), tr("Separator"), P::kPropertyTypeSeparator))
            ->setHint(P::kPropertyHintFullWidth, true);
        add(new P::Property(QStringLiteral("directory"), tr("Directory"), P::kPropertyTypeFilename))
            ->setHint(P::kPropertyHintUseNativeDialogs, true);
        add(new P::Property(QStringLiteral("editFileManually"), tr("Edit File Manually"), P::kPropertyTypeBoolean,
                            false, true, false))
            ->setHint(P::kPropertyHintBoolHideLabel, true);
        m_fileName = add(new P::Property(QStringLiteral("fileName"), tr("File"), P::kPropertyTypeString));
        // The name starts out locked; setValue unlocks it when "editFileManually" is switched on.
        m_fileName->setHint(P::kPropertyHintEnabled, false);
    }
    QVector<P::Property *> rows;
    for (const auto &property : m_properties)
        rows.append(property.get());
    m_panel = new P::PropertyEditorPanel(rows, this, nullptr);
    m_panel->setParent(this);
    form->addRow(m_panel);

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    m_buttons->addButton(tr("Render"), QDialogButtonBox::AcceptRole);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &RenderDialog::accept);
    form->addRow(m_buttons);

    // Comes after all rows are added, since the size hint is taken once and the dialog cannot be
    // resized afterwards.
    setFixedSize(sizeHint());

    const QVector<RenderSettingsSP> presets =
        controller && controller->project ? controller->project->m_renderSettings : QVector<RenderSettingsSP>();
    // Both calls need m_panel, which they refresh. The preset comes first because
    // outputTypeChanged writes to it: the dialog opens on kind 0 whatever the preset held. With no
    // presets, value(0) gives a null pointer and the dialog is disabled.
    setRenderSettings(presets.value(0));
    outputTypeChanged(0);
}

// Members are destroyed before the QWidget base deletes its children, so without the explicit
// delete the panel would outlive m_properties.
RenderDialog::~RenderDialog()
{
    // The panel's editors point at the properties: they go first.
    delete m_panel;
}

QLabel *RenderDialog::rowLabel(const QString &text)
{
    auto *label = new QLabel(text, this);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setMinimumWidth(52);
    label->setMinimumHeight(label->minimumSizeHint().height());
    return label;
}

// Gives null for passes that have no box, such as kNormals and kDepth, and for every pass in the
// single form, where the boxes are not made.
QCheckBox *RenderDialog::passCheckBox(int pass) const
{
    switch (pass) {
    case RenderJob::kAlpha:
        return m_alphaPass;
    case RenderJob::kDiffuse:
        return m_diffusePass;
    case RenderJob::kSurfaceID:
        return m_surfaceIDPass;
    default:
        return nullptr;
    }
}

void RenderDialog::setRenderSettings(const RenderSettingsSP &settings)
{
    // Only a repeated non-null preset is skipped. Null goes on even when m_settings is null
    // already, so that the first call from the constructor still disables the dialog.
    if (settings && settings == m_settings)
        return;
    // Stored before the panel refresh, because value() answers from m_settings.
    m_settings = settings;
    m_panel->updateUI();
    setEnabled(!m_settings.isNull());
    renderPresetChanged();
}

// Copies the preset into the hand-made controls without writing back. Signals are blocked while a
// control is set, or its changed slot would run and store into the preset while it is being read.
void RenderDialog::renderPresetChanged()
{
    if (!m_settings)
        return;
    if (m_outputType) {
        const QSignalBlocker blocker(m_outputType);
        m_outputType->setCurrentIndex(m_settings->outputType);
    }
    if (m_lookSelection) {
        const QList<QAbstractButton *> buttons = m_lookSelection->buttons();
        for (QAbstractButton *button : buttons) {
            const QSignalBlocker blocker(button);
            // The group is exclusive, so unchecking the checked button has no effect; checking the
            // right one clears it. Going from 0 to 2, button 0 ignores false, and button 2 then
            // takes the check from it.
            button->setChecked(m_lookSelection->id(button) == m_settings->lookSelection);
        }
    }
    if (m_lockedParts) {
        const QSignalBlocker blocker(m_lockedParts);
        m_lockedParts->setCheckState(m_settings->lockedPartMasks ? Qt::Checked : Qt::Unchecked);
    }
    for (const int pass : {int(RenderJob::kDiffuse), int(RenderJob::kAlpha), int(RenderJob::kSurfaceID)}) {
        QCheckBox *box = passCheckBox(pass);
        if (!box)
            continue;
        const QSignalBlocker blocker(box);
        // A bit array too short for the pass counts as off: kSurfaceID is 5, so an array of 5
        // bits, numbered 0 to 4, leaves its box unchecked instead of being read past its end.
        const bool on = pass < m_settings->outputPasses.size() && m_settings->outputPasses.testBit(pass);
        box->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
}

// Stores the kind and carries the file name over to it. The preset is changed first, as
// renderPresetChanged and the panel refresh then show what it holds.
void RenderDialog::outputTypeChanged(int type)
{
    // Turns the other kinds' placeholders into this one's: going from looks to masks,
    // "shot_{look}" becomes "shot_{part}". An index outside 0 to 2 leaves the name alone, which
    // also keeps kPlaceholders within bounds.
    if (m_settings && type >= 0 && type < 3) {
        const QString target = QLatin1String(kPlaceholders[type]);
        for (int other = 0; other < 3; ++other) {
            if (other != type)
                m_settings->fileName.replace(QLatin1String(kPlaceholders[other]), target);
        }
    }
    if (m_settings)
        m_settings->outputType = type;
    renderPresetChanged();
    m_panel->updateUI();
}

void RenderDialog::lookSelectionChanged(int id)
{
    if (m_settings)
        m_settings->lookSelection = id;
    m_panel->updateUI();
}

void RenderDialog::lockedPartMasksChanged(int state)
{
    if (m_settings)
        m_settings->lockedPartMasks = state != 0;
    m_panel->updateUI();
}

void RenderDialog::setPass(int pass, int state)
{
    if (m_settings) {
        // setBit needs an index within the array, and a preset may hold a shorter one. Growing it
        // keeps the bits already set and adds the new ones as off.
        if (m_settings->outputPasses.size() < RenderJob::kPassCount)
            m_settings->outputPasses.resize(RenderJob::kPassCount);
        // The state is a Qt::CheckState, so Qt::Checked arrives as 2, and any value but 0 turns
        // the pass on.
        m_settings->outputPasses.setBit(pass, state != 0);
    }
    m_panel->updateUI();
}

void RenderDialog::diffusePassChanged(int state)
{
    setPass(RenderJob::kDiffuse, state);
}

void RenderDialog::alphaPassChanged(int state)
{
    setPass(RenderJob::kAlpha, state);
}

void RenderDialog::surfaceIDPassChanged(int state)
{
    setPass(RenderJob::kSurfaceID, state);
}

// Takes an edit from the panel. Rows that depend on the edited one are enabled or disabled first,
// even without a preset; the value is then stored under the property's name and the controller
// renders the project again.
void RenderDialog::setValue(P::Property *property, const QVariant &value, ChangeFlags)
{
    if (!property)
        return;
    if (property->name == QLatin1String("imageFormat")) {
        const QString format = value.value<P::ImageFormatDesc>().format;
        // Only "png" and "tiff", spelled exactly so, enable the alpha row; "jpg", for example,
        // greys it out.
        m_embedAlpha->setHint(P::kPropertyHintEnabled,
                              format == QLatin1String("png") || format == QLatin1String("tiff"));
        m_panel->updateProperty(m_embedAlpha);
    } else if (m_fileName && property->name == QLatin1String("editFileManually")) {
        m_fileName->setHint(P::kPropertyHintEnabled, value.toBool());
        m_panel->updateProperty(m_fileName);
    }
    if (!m_settings)
        return;
    m_settings->setProperty(property->name, value);
    if (m_controller)
        m_controller->renderProject();
}

QVariant RenderDialog::value(P::Property *property)
{
    return m_settings && property ? m_settings->property(property->name) : QVariant();
}

// Runs in two stages: until QDialog::accept a cancelled prompt returns with the dialog still open,
// after it the dialog is closed and the render is prepared and run.
void RenderDialog::accept()
{
    if (!m_settings || !m_controller || !m_controller->project)
        return;
    // A strong reference of its own keeps the project alive through the prompts and the run, even
    // if the controller changes to another.
    const QSharedPointer<Project> project = m_controller->project;
    QSettings userSettings;
    const QString defaultFolder =
        userSettings.value(QLatin1String(SettingsNamesUI::kDefaultRenderFolder), projectDirectory(project.data()))
            .toString();

    QString directory;
    QString fileName;
    if (m_singleRender) {
        const QString chosen = Prompt::getSaveFileName(nullptr, tr("Render Project"), defaultFolder);
        if (chosen.isEmpty())
            return;
        QFileInfo file(chosen);
        // A name typed without a suffix gets the preset's format: "shot" with "png" becomes
        // "shot.png". A suffix the user typed is kept.
        if (file.suffix().isEmpty())
            file = QFileInfo(chosen + QLatin1Char('.') + m_settings->imageFormat);
        directory = file.path();
        fileName = file.fileName();
    } else {
        directory = m_settings->directory;
        fileName = m_settings->fileName;
        // The user is asked only when the preset names no folder. The answer is not put in the
        // preset; it is remembered below as the default folder for the next prompt.
        if (directory.isEmpty())
            directory =
                Prompt::getExistingDirectory(nullptr, tr("Render Project"), defaultFolder, QFileDialog::ShowDirsOnly);
    }
    if (directory.isEmpty()) {
        if (m_outputType)
            m_outputType->setCurrentIndex(0);
        return;
    }
    QDialog::accept();
    userSettings.setValue(QLatin1String(SettingsNamesUI::kDefaultRenderFolder), directory);

    QSize size = m_settings->size;
    // One bad side is enough to drop the whole size: 1920 x 0 renders at the project's size, not
    // at a height worked out from the width.
    if (size.width() < 1 || size.height() < 1)
        size = project->m_size;
    const int type = m_settings->outputType;
    const bool batch = !m_singleRender;

    const QVector<ViewSP> views{project->currentView()};
    QVector<LookSP> looks;
    if (batch && type == RenderTask::kLooks) {
        if (m_settings->lookSelection == 1)
            looks = m_controller->selectedLooks;
        else if (m_settings->lookSelection == 2)
            looks = project->m_looks;
    }
    // Covers the "Current" choice, an empty selection and the single form, so the list has at
    // least one entry.
    if (looks.isEmpty())
        looks.append(project->workingLook());
    QVector<FilterSP> filters = project->m_filters;
    // The null entry stands for no filter, so a project without filters still has one to render
    // through.
    if (filters.isEmpty())
        filters.append(FilterSP());
    const QVector<int> frames{project->currentFrame()};
    QVector<PartSP> parts;
    if (batch && type == RenderTask::kMasks) {
        for (const PartSP &part : project->m_parts) {
            if (m_settings->lockedPartMasks || !part->locked)
                parts.append(part);
        }
    }

    int passCount = 0;
    // Covers passes 1 to 5, so normals and depth bits in the preset count although they have no
    // box here; kFinal and kDebug do not.
    for (int pass = RenderJob::kAlpha; pass <= RenderJob::kSurfaceID; ++pass) {
        if (pass < m_settings->outputPasses.size() && m_settings->outputPasses.testBit(pass))
            ++passCount;
    }
    // Several outputs need the kind's placeholder to get different names: three looks sent to
    // "out.png" would share one file. A single output may have a fixed name.
    QString problem;
    if (looks.size() >= 2 && type == RenderTask::kLooks && !fileName.contains(QLatin1String("{look}")))
        problem = tr("To render multiple looks, the file name must contain \"{look}\".");
    else if (parts.size() >= 2 && type == RenderTask::kMasks && !fileName.contains(QLatin1String("{part}")))
        problem = tr("To render multiple masks, the file name must contain \"{part}\".");
    else if (type == RenderTask::kUtility && passCount >= 2 && !fileName.contains(QLatin1String("{pass}")))
        problem = tr("To render multiple utility passes, the file name must contain \"{pass}\".");
    if (!problem.isEmpty()) {
        Prompt::critical(nullptr, tr("Error"), problem);
        return;
    }

    const QString pathTemplate = directory + QLatin1Char('/') + fileName;
    const QString format = m_settings->imageFormat;
    const int quality = m_settings->imageQuality;
    std::unique_ptr<RenderTask> task;
    switch (type) {
    case RenderTask::kLooks:
        task.reset(new RenderTask(project, views, looks, filters, frames, pathTemplate, format, quality,
                                  m_settings->embedAlphaChannel, size));
        break;
    case RenderTask::kMasks:
        task.reset(new RenderTask(project, views, parts, frames, pathTemplate, format, quality, size));
        break;
    case RenderTask::kUtility:
        task.reset(
            new RenderTask(project, views, frames, pathTemplate, format, quality, size, m_settings->outputPasses));
        break;
    default:
        break;
    }
    if (task) {
        // Receivers get a borrowed pointer, good only until the task is deleted at the end of this
        // method; the jobs are therefore copied out after the run.
        emit renderStarted(task.get());
        task->render();
        m_lastJobs = task->jobs();
    }
    // Left until last, because a change of index runs outputTypeChanged, which rewrites the
    // preset's type and file name.
    if (m_outputType)
        m_outputType->setCurrentIndex(0);
}

} // namespace Prax
