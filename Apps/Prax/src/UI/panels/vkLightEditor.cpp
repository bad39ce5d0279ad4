#include "UI/panels/vkLightEditor.h"

#include "UI/common/vkApplicationServices.h"
#include "UI/controller/vkProjectController.h"

#include "Model/looks/vkLightState.h"
#include "Model/objects/vkLight.h"

#include <property/vkProperty.h>
#include <property/vkPropertyEditorPanel.h>

#include <QAbstractSpinBox>
#include <QEvent>

namespace Prax {

using Vostrek::PropertyUI::Property;
using Vostrek::PropertyUI::PropertyEditorPanel;

LightEditor::LightEditor(ProjectController *controller, QWidget *parent)
    : QScrollArea(parent)
    , m_controller(controller)
{
    namespace P = Vostrek::PropertyUI;
    m_properties.emplace_back(new Property(QStringLiteral("light_intensityGrp"), tr("Intensity"), P::kPropertyTypeBeginGroup));
    m_properties.emplace_back(new Property(QStringLiteral("intensity"), tr("Intensity"), P::kPropertyTypeFloat,
                                           QVariant::fromValue(0.0f), QVariant::fromValue(5.0f), QVariant()));
    m_properties.back()->setHint(P::kPropertyHintFullWidth, true);
    m_properties.emplace_back(new Property(QStringLiteral("light_intensityGrp_end"), QString(), P::kPropertyTypeEndGroup));
    m_properties.emplace_back(new Property(QStringLiteral("light_colorGrp"), tr("Color"), P::kPropertyTypeBeginGroup));
    m_properties.emplace_back(new Property(QStringLiteral("color"), tr("Color"), P::kPropertyTypeColor));
    m_properties.back()->setHint(P::kPropertyHintFullWidth, true);
    m_properties.emplace_back(new Property(QStringLiteral("light_colorGrp_end"), QString(), P::kPropertyTypeEndGroup));

    QVector<Property *> properties;
    for (const auto &property : m_properties)
        properties.append(property.get());
    m_panel = new PropertyEditorPanel(properties, this, nullptr);
    m_panel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setWidget(m_panel);
    setWidgetResizable(true);
    for (QWidget *child : m_panel->findChildren<QWidget *>())
        child->installEventFilter(this);

    if (ApplicationServices *application = ApplicationServices::instance())
        connect(application, &ApplicationServices::displaySRGBChanged, m_panel, &PropertyEditorPanel::updateUI);
    if (m_controller)
        connect(m_controller, &ProjectController::propertyChanged, this, &LightEditor::propertyChanged);

    setLightStates(QVector<LightStateSP>());
}

LightEditor::~LightEditor()
{
    setTyping(false);
    // The panel's editors point at the properties, which go with this
    // object's members, before QWidget would delete the panel.
    delete takeWidget();
    m_panel = nullptr;
}

QSize LightEditor::sizeHint() const
{
    return QSize(300, 300);
}

namespace {

bool isLocked(const LightStateSP &state)
{
    return state->light && state->light->effectiveLocked;
}

} // namespace

void LightEditor::setLightStates(const QVector<LightStateSP> &states)
{
    m_states.clear();
    for (const LightStateSP &state : states) {
        if (state)
            m_states.append(state);
    }
    LightStateSP shown;
    for (const LightStateSP &state : qAsConst(m_states)) {
        if (!isLocked(state)) {
            shown = state;
            break;
        }
    }
    const bool editable = !shown.isNull();
    if (!shown && !m_states.isEmpty())
        shown = m_states.first();
    if (shown != m_shownState) {
        m_shownState = shown;
        if (m_panel)
            m_panel->updateUI();
    }
    // A locked light keeps its values: with only locked ones selected the
    // editor shows the first of them and changes nothing.
    setEnabled(editable);
}

QVariant LightEditor::value(Property *property)
{
    if (!m_shownState || !property)
        return QVariant();
    return m_shownState->property(property->name);
}

void LightEditor::setValue(Property *property, const QVariant &value, ChangeFlags flags)
{
    QVector<LightStateSP> editable;
    for (const LightStateSP &state : qAsConst(m_states)) {
        if (!isLocked(state))
            editable.append(state);
    }
    // Nothing selected, or only locked lights: nothing to change.
    if (!property || !m_controller || editable.isEmpty())
        return;
    m_controller->setLightProperty(editable, property->name, property->label, value, flags == ContinuedChange);
}

bool LightEditor::eventFilter(QObject *watched, QEvent *event)
{
    // A value typed into a field is one undo step however slowly the keys
    // come. The edit ends when the field loses the focus, or when the mouse
    // goes to another control of the panel: the colour wheel takes no focus,
    // and its drag splits by the merge clock as any drag does. Return ends
    // the step too: the panel starts a new sequence after it.
    // The light's edit, as the viewer draws it, ends at the focus-out and
    // at a button's release, once the control has taken the release.
    switch (event->type()) {
    case QEvent::KeyPress:
        if (qobject_cast<QAbstractSpinBox *>(watched))
            setTyping(true);
        break;
    case QEvent::FocusOut:
        if (qobject_cast<QAbstractSpinBox *>(watched)) {
            setTyping(false);
            if (m_controller)
                m_controller->endLightEdit();
        }
        break;
    case QEvent::MouseButtonRelease:
        if (m_controller) {
            ProjectController *controller = m_controller;
            QMetaObject::invokeMethod(
                controller, [controller] { controller->endLightEdit(); }, Qt::QueuedConnection);
        }
        break;
    case QEvent::MouseButtonPress: {
        bool inField = false;
        for (QObject *object = watched; object && !inField; object = object->parent())
            inField = qobject_cast<QAbstractSpinBox *>(object) != nullptr;
        if (!inField)
            setTyping(false);
        break;
    }
    default:
        break;
    }
    return QScrollArea::eventFilter(watched, event);
}

void LightEditor::setTyping(bool typing)
{
    if (typing == m_typing)
        return;
    m_typing = typing;
    ProjectController::setTypedEditOpen(typing);
}

void LightEditor::propertyChanged(ObjectSP object, const QString &)
{
    if (!object)
        return;
    for (const LightStateSP &state : m_states) {
        if (state.data() == object.data()) {
            if (m_panel)
                m_panel->updateUI();
            if (m_controller)
                m_controller->notifyLightPropertyChanged();
            return;
        }
    }
}

} // namespace Prax
