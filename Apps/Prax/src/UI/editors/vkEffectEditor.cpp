/*
 * Shows one effect's properties as rows under a title bar and turns edits into controller calls.
 * Reading and writing take separate ways: value() reads straight from the effect, while setValue()
 * hands the change to the controller, whose propertyChanged signal leads back to updateUI().
 * Texture choices are built inside the shared GL context, so updateUI() fills just the lists that
 * are still empty, while updateTextures() replaces them all. The fit actions of an image effect
 * are not stored as values: applyFit() turns them into a new uTransform scaled by fitScale().
 */
#include "UI/editors/vkEffectEditor.h"

#include "UI/common/vkApplicationServices.h"
#include "UI/common/vkSharedGLWidget.h"
#include "UI/controller/vkProjectController.h"
#include "UI/editors/vkEffectEditorTitleBar.h"
#include "UI/editors/vkFilterEditor.h"

#include "Model/effects/vkEffect.h"
#include "Model/objects/vkTexture.h"
#include "Model/project/vkProject.h"

#include "OpenGL/vkScopedGLContext.h"

#include <property/vkProperty.h>
#include <property/vkPropertyConverters.h>
#include <property/vkPropertyEditor.h>
#include <property/vkPropertyEditorPanel.h>
#include <property/vkTexturePropertyEditor.h>
#include <property/vkTransform2DPropertyEditor.h>

#include <QLayout>
#include <QMatrix3x3>
#include <QVBoxLayout>
#include <QVector2D>

namespace Prax {

using Vostrek::PropertyUI::Property;
using Vostrek::PropertyUI::PropertyEditor;
using Vostrek::PropertyUI::PropertyEditorPanel;
using Vostrek::PropertyUI::TextureChoice;
using Vostrek::PropertyUI::TexturePropertyEditor;

namespace {

// The fit of a side ratio: the longer side 1 and the shorter side the
// ratio, single precision as the transform stores it.
QVector2D sideRatio(float x, float y)
{
    // The shorter side becomes 1 and the longer one the quotient: 1920 by 1080 gives (1.78, 1),
    // 1080 by 1920 gives (1, 1.78). Equal sides take the second branch and give (1, 1).
    return x > y ? QVector2D(x / y, 1.0f) : QVector2D(1.0f, y / x);
}

} // namespace

EffectEditor::EffectEditor(ProjectController *controller, EffectSP effect, FilterEditor *owner)
    : QWidget(nullptr)
    , m_owner(owner)
    , m_controller(controller)
    , m_effect(std::move(effect))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Title bar and panel have to be direct children of the editor: CollapsingLayout::itemSize
    // looks for them there and falls back to the plain size hint when either is missing.
    m_titleBar = new EffectEditorTitleBar(this);
    m_panel = new PropertyEditorPanel(m_effect ? m_effect->properties() : QVector<Property *>(), this, nullptr);
    m_panel->setParent(this);
    layout->addWidget(m_titleBar);
    layout->addWidget(m_panel);
    // The column sizes each editor from where the panel's rows lie; a panel
    // stretched to the editor's height would move them and grow the editor
    // again at every layout pass.
    layout->addStretch();

    if (m_controller) {
        connect(m_controller, &ProjectController::propertyChanged, this, &EffectEditor::propertyChanged);
        connect(m_controller, &ProjectController::textureListChanged, this, &EffectEditor::updateTextures);
    }
    // Colours show through both settings: the input conversion changes the
    // values' colours, the display conversion the texture pictures.
    if (ApplicationServices *application = ApplicationServices::instance()) {
        connect(application, &ApplicationServices::inputSRGBChanged, this, &EffectEditor::updateUI);
        connect(application, &ApplicationServices::displaySRGBChanged, this, &EffectEditor::updateTextures);
    }
}

EffectEditor::~EffectEditor() = default;

void EffectEditor::setSelected(bool selected)
{
    // The title bar reads this flag when it paints, so a repaint is enough. No signal goes out;
    // FilterEditor::selectEffect refreshes the buttons and tells the listeners.
    m_selected = selected;
    m_titleBar->update();
}

void EffectEditor::setExpanded(bool expanded)
{
    // Runs from the disclosure button's toggled signal. The column takes the folded state from
    // that button and not from the panel's visibility, so fold through the button to keep height
    // and contents in step.
    m_panel->setVisible(expanded);
}

QVector<TextureChoice> EffectEditor::textureChoices() const
{
    QVector<TextureChoice> choices;
    if (!m_controller || !m_controller->project)
        return choices;
    // The thumbnails and images below are taken from GL textures, which needs the shared context
    // current until the loop is done.
    Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
    for (const TextureSP &texture : m_controller->project->textures()) {
        if (!texture)
            continue;
        TextureChoice choice;
        choice.name = texture->filename;
        choice.icon = texture->thumbnail();
        // The name and icon are tested before the image is made, so a texture that cannot be
        // offered costs no conversion.
        if (choice.name.isEmpty() || choice.icon.isNull())
            continue;
        choice.image = texture->glTexture.toImage();
        if (!choice.image.isNull())
            choices.append(choice);
    }
    return choices;
}

void EffectEditor::updateUI()
{
    QVector<PropertyEditor *> editors;
    m_panel->getEditors(editors, QString());
    QVector<TextureChoice> choices;
    bool choicesMade = false;
    PropertyEditor *enabledEditor = nullptr;
    // One pass finds the editor of the enabled property and fills the empty texture lists. The
    // first match for enabled wins.
    for (PropertyEditor *editor : editors) {
        Property *property = editor->property();
        if (!property)
            continue;
        if (!enabledEditor && property->name == QLatin1String("enabled"))
            enabledEditor = editor;
        if (property->type != Vostrek::PropertyUI::kPropertyTypeTexture)
            continue;
        auto *textures = qobject_cast<TexturePropertyEditor *>(editor);
        if (!textures || textures->texturesCount() != 0)
            continue;
        // Made at most once per pass, and not at all when every list is filled: this slot runs
        // after each change of the effect, and converting all textures each time would be slow.
        if (!choicesMade) {
            choices = textureChoices();
            choicesMade = true;
        }
        if (!choices.isEmpty())
            textures->setTextures(choices);
    }

    if (enabledEditor) {
        const bool enabled = value(enabledEditor->property()).toBool();
        // The row of the enabled switch itself stays usable; greyed out with the rest, it could
        // not switch the effect on again.
        QWidget *own = enabledEditor->widget(nullptr);
        if (QLayout *layout = m_panel->layout()) {
            for (int i = 0; i < layout->count(); ++i) {
                QWidget *widget = layout->itemAt(i) ? layout->itemAt(i)->widget() : nullptr;
                if (widget && widget != own)
                    widget->setEnabled(enabled);
            }
        }
    }
    m_panel->updateUI();
}

void EffectEditor::updateTextures()
{
    QVector<PropertyEditor *> editors;
    m_panel->getEditors(editors, Vostrek::PropertyUI::kPropertyTypeTexture);
    if (!editors.isEmpty()) {
        const QVector<TextureChoice> choices = textureChoices();
        for (PropertyEditor *editor : editors) {
            // An empty result is set as well, so a list does not go on offering textures that have
            // left the project.
            if (auto *textures = qobject_cast<TexturePropertyEditor *>(editor))
                textures->setTextures(choices);
        }
    }
    m_panel->updateUI();
}

void EffectEditor::propertyChanged(ObjectSP object, QString name)
{
    // The controller's signal carries changes of other objects too. The pointers are compared raw
    // because the two shared pointers have different types.
    if (!m_effect || object.data() != m_effect.data())
        return;
    updateUI();
    if (name == QLatin1String("enabled") && m_owner)
        Q_EMIT m_owner->effectUpdateHandles();
}

QVariant EffectEditor::value(Property *property)
{
    return m_effect && property ? m_effect->property(property->name) : QVariant();
}

void EffectEditor::setValue(Property *property, const QVariant &value, ChangeFlags flags)
{
    // The order matters: applyFit uses the property and the controller without testing them. When
    // it returns true the edit is dealt with and must not be stored under the fit property's own
    // name.
    if (!property || !m_controller || applyFit(property, value, flags))
        return;
    m_controller->setObjectProperty(QVector<EffectSP>{m_effect}, property->name, property->label, value,
                                    (flags & ContinuedChange) != 0, nullptr);
}

QPointF EffectEditor::fitScale(const QString &fit, const QSize &projectSize, const QSize &imageSize)
{
    // An unknown size is a square: it leaves the project's own ratio.
    const bool known = imageSize.width() > 0 && imageSize.height() > 0;
    // For a 1920 by 1080 project and a square image, a is (1.78, 1) and b is (1, 1), so fit gives
    // (1.78, 1), fit_x (1.78, 1.78) and fit_y (1, 1).
    const QVector2D a = sideRatio(float(projectSize.width()), float(projectSize.height()));
    const QVector2D ratio = known ? sideRatio(float(imageSize.width()), float(imageSize.height()))
                                  : QVector2D(1.0f, 1.0f);
    // Swapping the sides makes the products below divide by the image's ratio, up to a common
    // factor. An image shaped like the project therefore gets equal scales: 1.78 * 1 and 1 * 1.78.
    const QVector2D b(ratio.y(), ratio.x());
    const double x = double(a.x()) * double(b.x());
    const double y = double(a.y()) * double(b.y());
    if (fit == QLatin1String("fit_x"))
        return QPointF(x, x);
    if (fit == QLatin1String("fit_y"))
        return QPointF(y, y);
    return QPointF(x, y);
}

bool EffectEditor::applyFit(Property *property, const QVariant &, ChangeFlags)
{
    if (!m_effect || m_effect->zarnIdentifier != QLatin1String("image"))
        return false;
    const QString &name = property->name;
    if (name != QLatin1String("fit") && name != QLatin1String("fit_x") && name != QLatin1String("fit_y"))
        return false;

    // The stored value may be a string or a TextureChoice; both are brought to a TextureChoice
    // here.
    const QVariant stored = m_effect->property(QStringLiteral("uImage"));
    const TextureChoice choice = stored.type() == QVariant::String
                                     ? Vostrek::PropertyUI::TextureChoice_fromString(stored.toString())
                                     : stored.value<TextureChoice>();
    QSize imageSize;
    if (!choice.image.isNull()) {
        imageSize = choice.image.size();
    } else if (!choice.name.isEmpty()) {
        // Stays at -1 when no texture of the project has this name; fitScale then counts the image
        // as a square.
        imageSize = QSize(-1, -1);
        if (m_controller->project) {
            for (const TextureSP &texture : m_controller->project->textures()) {
                if (texture && texture->filename == choice.name) {
                    imageSize = QSize(texture->glTexture.width(), texture->glTexture.height());
                    break;
                }
            }
        }
    } else {
        // No image is chosen, so there is nothing to fit. True still claims the edit, which keeps
        // setValue from storing it.
        return true;
    }

    const QSize projectSize = m_controller->project ? m_controller->project->m_size : QSize(1, 1);
    const QPointF scale = fitScale(name, projectSize, imageSize);
    QMatrix3x3 matrix;
    matrix.setToIdentity();
    Vostrek::PropertyUI::Transform2DPropertyEditor::XfrmToMatrix(0.0, 0.0, 0.0, scale.x(), scale.y(),
                                                                 matrix);
    // The transform is replaced as a whole, so an earlier offset or rotation is lost. The step
    // carries the label of the fit action, not that of uTransform.
    m_controller->setObjectProperty(QVector<EffectSP>{m_effect}, QStringLiteral("uTransform"), property->label,
                                    QVariant::fromValue(matrix), false, nullptr);
    return true;
}

} // namespace Prax
