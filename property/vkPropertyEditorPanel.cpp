/*
 * Builds a column of editors from a list of properties and links them to a delegate that holds the
 * values. The constructor looks up a factory for each property, places the widgets and follows the
 * begin, tab and end markers to decide which layout receives the next row. Values reach the
 * editors through updateUI, which the constructor does not call. User changes come back through
 * editorValueChanged, which marks the later changes of one interactive sequence as continued so
 * that the delegate can merge them. While updateProperty runs, nothing is passed to the delegate.
 */
#include "property/vkPropertyEditorPanel.h"

#include "property/vkActionPropertyEditor.h"
#include "property/vkBooleanPropertyEditor.h"
#include "property/vkColorPropertyEditor.h"
#include "property/vkEnumerationPropertyEditor.h"
#include "property/vkFilenamePropertyEditor.h"
#include "property/vkFloatPropertyEditor.h"
#include "property/vkGroupPropertyEditor.h"
#include "property/vkImageFormatEditor.h"
#include "property/vkImagePropertyEditor.h"
#include "property/vkIntegerPropertyEditor.h"
#include "property/vkPercentPropertyEditor.h"
#include "property/vkProperty.h"
#include "property/vkPropertyEditor.h"
#include "property/vkPropertyLayout.h"
#include "property/vkRenderSizePropertyEditor.h"
#include "property/vkSeparatorPropertyEditor.h"
#include "property/vkSizePropertyEditor.h"
#include "property/vkStaticTextPropertyEditor.h"
#include "property/vkStringPropertyEditor.h"
#include "property/vkTabPropertyEditor.h"
#include "property/vkTextPropertyEditor.h"
#include "property/vkTexturePropertyEditor.h"
#include "property/vkTransform2DPropertyEditor.h"
#include "property/vkVecPropertyEditor.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QSignalBlocker>
#include <QStack>
#include <QTabWidget>
#include <QtGlobal>

namespace Vostrek {
namespace PropertyUI {

namespace {
// Shared by every panel: while one re-applies hints, no panel passes
// changes on, so a range that clamps a value never reaches a delegate.
bool s_updatingProperties = false;
// Makes the registration happen once per process. Repeating it for a second panel would overwrite
// any editor registered in the meantime for one of these types.
bool s_registryInitialised = false;
} // namespace

// To replace a built-in editor, register the new one after this has run; an earlier registration
// of the same type is overwritten here.
void PropertyEditorPanel::InitialiseRegistry()
{
    if (s_registryInitialised)
        return;
    s_registryInitialised = true;
    PropertyEditorRegistry &r = PropertyEditorRegistry::Instance();
    // The strings are matched exactly against Property::type. A property whose type has no entry
    // gets no editor, and the panel skips it.
    r.registerPropertyEditor(QStringLiteral("int"), &IntegerPropertyEditor::Factory);
    r.registerPropertyEditor(QStringLiteral("float"), &FloatPropertyEditor::Factory);
    r.registerPropertyEditor(QStringLiteral("percent"), &PercentPropertyEditor::Factory);
    r.registerPropertyEditor(QStringLiteral("bool"), &BooleanPropertyEditor::Factory);
    r.registerPropertyEditor(QStringLiteral("vec4/color"), &ColorPropertyEditor::Factory);
    r.registerPropertyEditor(QStringLiteral("image"), &ImagePropertyEditor::Factory);
    r.registerPropertyEditor(QStringLiteral("static_text"), &StaticTextPropertyEditor::Factory);
    r.registerPropertyEditor(QStringLiteral("string"), &StringPropertyEditor::Factory);
    r.registerPropertyEditor(QStringLiteral("text"), &TextPropertyEditor::Factory);
    r.registerPropertyEditor(QStringLiteral("int/enum"), &EnumerationPropertyEditor::Factory);
    r.registerPropertyEditor(QStringLiteral("separator"), &SeparatorPropertyEditor::Factory);
    r.registerPropertyEditor(QStringLiteral("vec2"), &Vec2PropertyEditor::Factory);
    r.registerPropertyEditor(QStringLiteral("vec3"), &Vec3PropertyEditor::Factory);
    r.registerPropertyEditor(QStringLiteral("vec4"), &Vec4PropertyEditor::Factory);
    r.registerPropertyEditor(QStringLiteral("ivec2/size"), &SizePropertyEditor::Factory);
    // Begin and end markers share a factory, so the editor made has to tell them apart by the
    // property's type.
    r.registerPropertyEditor(QStringLiteral("begin_group"), &GroupPropertyEditor::Factory);
    r.registerPropertyEditor(QStringLiteral("end_group"), &GroupPropertyEditor::Factory);
    r.registerPropertyEditor(QStringLiteral("begin_tab_group"), &TabPropertyEditor::Factory);
    r.registerPropertyEditor(QStringLiteral("end_tab_group"), &TabPropertyEditor::Factory);
    r.registerPropertyEditor(QStringLiteral("tab"), &TabPropertyEditor::Factory);
    r.registerPropertyEditor(QStringLiteral("filename"), &FilenamePropertyEditor::Factory);
    r.registerPropertyEditor(QStringLiteral("action"), &ActionPropertyEditor::Factory);
    r.registerPropertyEditor(QStringLiteral("render_size"), &RenderSizePropertyEditor::Factory);
    r.registerPropertyEditor(QStringLiteral("image_format"), &ImageFormatEditor::Factory);
    r.registerPropertyEditor(QStringLiteral("transform2D"), &Transform2DPropertyEditor::Factory);
    r.registerPropertyEditor(QStringLiteral("texture"), &TexturePropertyEditor::Factory);
}

// The Property objects are not owned and must outlive the panel. The delegate may be null: the
// editors are still built, but no values are loaded or passed on.
PropertyEditorPanel::PropertyEditorPanel(QVector<Property *> properties, IPropertyEditorDelegate *delegate,
                                         PropertyEditorContext *context)
    : m_properties(properties)
    , m_delegate(delegate)
{
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    // Must come before the loop below, which would otherwise find no factories in the first panel
    // of the process.
    InitialiseRegistry();

    auto *ownLayout = new PropertyLayout(4);
    setLayout(ownLayout);
    // The insertion point for rows. Tab markers move it while the loop runs, so the order of the
    // properties determines the page on which each one lands.
    m_currentLayout = ownLayout;
    QStack<QTabWidget *> tabStack;
    // Pushed and popped together with tabStack, so that the end of a nested tab group restores
    // both the enclosing tab widget and the page being filled there.
    QStack<PropertyLayout *> layoutStack;
    QTabWidget *currentTabs = nullptr;

    for (Property *property : qAsConst(m_properties)) {
        const PropertyEditorFactory factory = PropertyEditorRegistry::Instance().factory(property);
        if (!factory)
            continue;
        PropertyEditor *editor = factory(property);
        // Hands ownership to the panel, which deletes the editor as its child.
        editor->setParent(this);
        QWidget *w = editor->widget(context);
        // A tab property outside a group is not a page: its widget gets an ordinary row, and the
        // warning further down is logged.
        const bool isTabPage = property->type == kPropertyTypeTab && currentTabs;
        if (w) {
            // These hints are read through the editor's virtual hint(), so an editor can answer
            // differently from its Property. The panel applies them only here, at build time.
            const QVariant size = editor->hint(kPropertyHintSize);
            if (!size.isNull())
                w->setFixedSize(size.canConvert<QSize>() ? size.toSize() : QSize(-1, -1));
            const QVariant font = editor->hint(kPropertyHintFont);
            if (!font.isNull())
                w->setFont(font.value<QFont>());
            const QVariant sheet = editor->hint(kPropertyHintStyleSheet);
            if (!sheet.isNull())
                w->setStyleSheet(sheet.toString());
            // A tab page belongs to its tab widget, not to the outer rows.
            if (!isTabPage) {
                // A full-width row shows no label. Otherwise "Width" is shown as "Width:", while
                // an empty label stays empty instead of becoming a lone colon.
                if (editor->hint(kPropertyHintFullWidth).toBool())
                    m_currentLayout->addRow(w);
                else
                    m_currentLayout->addRow(property->label.isEmpty() ? QString() : property->label + QLatin1Char(':'), w);
            }
        }

        if (property->type == kPropertyTypeBeginTabGroup) {
            // The tab widget already has its row in the enclosing layout. That layout stays
            // current until the first tab, so properties between the two markers appear outside
            // the pages.
            tabStack.push(currentTabs);
            layoutStack.push(m_currentLayout);
            currentTabs = qobject_cast<QTabWidget *>(w);
        } else if (property->type == kPropertyTypeEndTabGroup) {
            if (tabStack.isEmpty()) {
                qWarning("Bad tab property nesting: End group with no Begin.");
            } else {
                // Rows after the end marker continue in the layout that was current at the
                // matching begin.
                currentTabs = tabStack.pop();
                m_currentLayout = layoutStack.pop();
            }
        } else if (property->type == kPropertyTypeTab) {
            if (!currentTabs) {
                qWarning("Tab property created outside a tab group");
            } else if (w) {
                // The first page makes the tab widget announce a current
                // tab; building the panel is no user change.
                const QSignalBlocker blocker(currentTabs);
                currentTabs->addTab(w, property->label);
                // Each page has its own layout, which receives the rows that follow until the next
                // tab or the end of the group.
                auto *pageLayout = new PropertyLayout(4);
                w->setLayout(pageLayout);
                m_currentLayout = pageLayout;
            }
        }

        // Connected after the widget is made and styled, so signals an editor sends while being
        // set up do not reach the panel. Each lambda captures its editor because the signals carry
        // no sender argument.
        connect(editor, &PropertyEditor::valueChanged, this, [this, editor] { editorValueChanged(editor); });
        connect(editor, &PropertyEditor::startInteractiveChange, this, [this, editor] { startInteractiveChange(editor); });
        connect(editor, &PropertyEditor::endInteractiveChange, this, [this, editor] { endInteractiveChange(editor); });
        m_editors.append(editor);
    }
}

// The editors are children of the panel, so they still exist here and are deleted later by the
// base class destructor.
PropertyEditorPanel::~PropertyEditorPanel()
{
    // QWidget's destructor hides the panel, which takes the focus from an
    // editor; the editor then reports its value to a panel whose members
    // are gone.
    for (PropertyEditor *editor : qAsConst(m_editors))
        disconnect(editor, nullptr, this, nullptr);
}

// Pulls every value from the delegate again. The editors' setValue does not emit valueChanged, so
// nothing is echoed back as a user change.
void PropertyEditorPanel::updateUI()
{
    if (!m_delegate)
        return;
    for (PropertyEditor *editor : qAsConst(m_editors))
        editor->setValue(m_delegate->value(editor->property()));
}

// Properties are compared by address, and the loop does not stop at the first match, so a property
// listed twice has both editors refreshed. The flag makes setValue drop whatever the editors
// report meanwhile.
void PropertyEditorPanel::updateProperty(Property *property)
{
    s_updatingProperties = true;
    for (PropertyEditor *editor : qAsConst(m_editors)) {
        if (editor->property() == property)
            editor->propertyChanged();
    }
    s_updatingProperties = false;
}

// Appends in build order without clearing the result, so calls for several types can collect into
// one vector. An empty type selects all editors.
void PropertyEditorPanel::getEditors(QVector<PropertyEditor *> &result, const QString &type) const
{
    for (PropertyEditor *editor : m_editors) {
        if (type.isEmpty() || editor->property()->type == type)
            result.append(editor);
    }
}

// The gate for changes on their way to the delegate: they are dropped, not queued, while hints are
// being re-applied.
void PropertyEditorPanel::setValue(Property *property, const QVariant &value, IPropertyEditorDelegate::ChangeFlags flags)
{
    if (s_updatingProperties || !m_delegate)
        return;
    m_delegate->setValue(property, value, flags);
}

QVariant PropertyEditorPanel::value(Property *property) const
{
    return m_delegate ? m_delegate->value(property) : QVariant();
}

void PropertyEditorPanel::editorValueChanged(PropertyEditor *editor)
{
    const QVariant v = editor->value();
    // During a drag that reports 10, 11 and 12, the first change goes out with NoChangeFlags and
    // the other two with ContinuedChange. The receiver can thus start a new step at 10 and merge
    // the rest into it. The flag has to be computed before m_interactiveChangeSeen is updated
    // below.
    const auto flags = (editor == m_interactiveEditor && m_interactiveChangeSeen)
        ? IPropertyEditorDelegate::ContinuedChange
        : IPropertyEditorDelegate::NoChangeFlags;
    setValue(editor->property(), v, flags);
    if (editor == m_interactiveEditor) {
        m_interactiveChangeSeen = true;
    } else {
        // A change from another editor ends the open sequence. Later changes from the earlier
        // editor count as separate ones until it signals a new start.
        m_interactiveEditor = nullptr;
        m_interactiveChangeSeen = false;
    }
    if (editor->property()->type == kPropertyTypeBeginGroup && editor->editorWidget()) {
        // The group's rows live in the layout that holds its check box,
        // which on a tab page is not the panel's own.
        QWidget *holder = editor->editorWidget()->parentWidget();
        // The cast gives null when the holder has no layout or one of another kind; the layout
        // last used during building then serves as fallback.
        auto *layout = holder ? dynamic_cast<PropertyLayout *>(holder->layout()) : nullptr;
        if (!layout)
            layout = m_currentLayout;
        layout->setGroupVisible(editor->editorWidget(), v.toBool());
    }
}

// Clearing the flag makes the next change of this editor the first of its sequence, even if the
// previous sequence never signalled its end.
void PropertyEditorPanel::startInteractiveChange(PropertyEditor *editor)
{
    m_interactiveEditor = editor;
    m_interactiveChangeSeen = false;
}

// Closes the sequence whichever editor reports it. This works when moving between fields because
// Qt sends FocusOut to the old field before FocusIn to the new one.
void PropertyEditorPanel::endInteractiveChange(PropertyEditor *)
{
    m_interactiveEditor = nullptr;
    m_interactiveChangeSeen = false;
}

// Returns the first match in build order and skips editors that have no widget. Null means no
// editor was hit.
PropertyEditor *PropertyEditorPanel::editorAt(const QPoint &pos) const
{
    for (PropertyEditor *editor : m_editors) {
        QWidget *w = editor->editorWidget();
        if (w && w->geometry().contains(pos))
            return editor;
    }
    return nullptr;
}

void PropertyEditorPanel::contextMenuEvent(QContextMenuEvent *event)
{
    PropertyEditor *editor = editorAt(event->pos());
    // Without a default there is nothing to reset to, so no menu opens.
    if (!editor || editor->property()->defaultValue.isNull())
        return;
    QMenu menu;
    QAction *reset = menu.addAction(tr("Set to Default"));
    // The reset takes the same route as a user edit: the editor shows the default and emits
    // valueChanged, and editorValueChanged passes it to the delegate.
    connect(reset, &QAction::triggered, editor, &PropertyEditor::revertToDefaultValue);
    // exec blocks until the menu closes, which is why the menu can live on the stack.
    menu.exec(QCursor::pos());
}

} // namespace PropertyUI
} // namespace Vostrek
