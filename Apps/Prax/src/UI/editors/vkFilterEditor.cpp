/*
 * Keeps a column of effect editors in step with the effects of one filter. Buttons do not touch
 * the column: they call the controller, whose filterChanged signal leads to
 * rebuildEffectEditors(), which reuses the editors of effects that remain. The selection lives in
 * the effect editors alone, and selectedEffects() gathers it for the remove and move commands. The
 * rebuild leaves the buttons as they were, so the callers that change the filter or the selection
 * run enableControls() afterwards.
 */
#include "UI/editors/vkFilterEditor.h"

#include "UI/common/vkIcons.h"
#include "UI/common/vkToolButton.h"
#include "UI/controller/vkProjectController.h"
#include "UI/editors/vkCollapsingLayout.h"
#include "UI/editors/vkEffectEditor.h"
#include "UI/editors/vkEffectEditorTitleBar.h"

#include "Model/effects/vkEffect.h"
#include "Model/effects/vkEffectFactory.h"
#include "Model/effects/vkEffectRegistry.h"
#include "Model/looks/vkFilter.h"

#include <property/vkProperty.h>
#include <property/vkPropertyEditor.h>
#include <property/vkPropertyEditorPanel.h>
#include <property/vkTexturePropertyEditor.h>

#include <vkBubbleWidget.h>

#include <QCursor>
#include <QHBoxLayout>
#include <QListWidget>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace Prax {

namespace {

ToolButton *makeButton(const QIcon &icon, const QString &toolTip)
{
    auto *button = new ToolButton;
    button->setIcon(icon);
    button->setToolTip(toolTip);
    button->setProperty("group", QStringLiteral("round"));
    return button;
}

} // namespace

FilterEditor::FilterEditor(ProjectController *controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scrollArea = new QScrollArea;
    m_scrollArea->setWidgetResizable(true);
    m_content = new QWidget;
    m_content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_layout = new Layout(-1);
    // An editor is as wide as its rows, which are as wide as the column:
    // margins around it would widen the column again at every pass.
    m_layout->setContentsMargins(0, 0, 0, 0);
    // The layout is installed before the scroll area takes the content; added later, it would
    // leave the content unseen.
    m_content->setLayout(m_layout);
    m_scrollArea->setWidget(m_content);

    m_addButton = makeButton(standardIcon(AddIcon, QPalette::Shadow), tr("Add an effect to the filter."));
    m_addButton->setPopupMode(QToolButton::InstantPopup);
    m_removeButton =
        makeButton(standardIcon(RemoveIcon, QPalette::Shadow), tr("Remove the selected effects from the filter."));
    m_upButton = makeButton(makeIcon(QStringLiteral("icons:MoveUp.png"), QPalette::Shadow),
                            tr("Move the selected effects up in the list."));
    m_downButton = makeButton(makeIcon(QStringLiteral("icons:MoveDown.png"), QPalette::Shadow),
                              tr("Move the selected effects down in the list."));
    connect(m_addButton, &QToolButton::clicked, this, &FilterEditor::showEffects);
    connect(m_removeButton, &QToolButton::clicked, this, &FilterEditor::removeEffect);
    connect(m_upButton, &QToolButton::clicked, this, &FilterEditor::moveEffectUp);
    connect(m_downButton, &QToolButton::clicked, this, &FilterEditor::moveEffectDown);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(6, 2, 6, 6);
    buttons->addWidget(m_addButton);
    buttons->addWidget(m_removeButton);
    buttons->addStretch();
    buttons->addWidget(m_upButton);
    buttons->addWidget(m_downButton);
    layout->addWidget(m_scrollArea);
    layout->addLayout(buttons);

    if (m_controller)
        connect(m_controller, &ProjectController::filterChanged, this, &FilterEditor::filterChanged);
    // Comes last because it needs the column and its content widget. It leaves the editor empty
    // and disabled until a filter is set.
    setFilter(FilterSP());
}

FilterEditor::~FilterEditor()
{
    // The chooser has no parent: it pops up as a window of its own.
    delete m_chooser;
}

QSize FilterEditor::sizeHint() const
{
    return QSize(300, 200);
}

QSize FilterEditor::minimumSizeHint() const
{
    return QSize(300, 200);
}

void FilterEditor::setFilter(FilterSP filter)
{
    // A null m_filter passes the test even when the new filter is null too, so clearing rebuilds
    // each time. For the filter already shown the rebuild is skipped, which keeps selection and
    // folding.
    if (filter != m_filter || !m_filter) {
        m_filter = filter;
        rebuildEffectEditors(false);
    }
    enableControls();
}

QVector<EffectSP> FilterEditor::selectedEffects() const
{
    QVector<EffectSP> result;
    for (EffectEditor *editor : m_effectEditors) {
        if (editor->isSelected())
            result.append(editor->effect());
    }
    return result;
}

EffectEditor *FilterEditor::createEffectEditor(const EffectSP &effect)
{
    // The editor gets this as its owner pointer, not as its Qt parent. It has no parent until the
    // caller adds it to the column.
    auto *editor = new EffectEditor(m_controller, effect, this);
    connect(editor->titleBar(), &EffectEditorTitleBar::effectSelected, this, &FilterEditor::selectEffect);
    QVector<Vostrek::PropertyUI::PropertyEditor *> textures;
    editor->panel()->getEditors(textures, Vostrek::PropertyUI::kPropertyTypeTexture);
    for (Vostrek::PropertyUI::PropertyEditor *propertyEditor : textures) {
        auto *field = qobject_cast<Vostrek::PropertyUI::TexturePropertyEditor *>(propertyEditor);
        if (!field)
            continue;
        field->setAcceptUrlsDrops(true);
        connect(field, &Vostrek::PropertyUI::TexturePropertyEditor::droppedUrls, this,
                &FilterEditor::importTextures);
    }
    return editor;
}

void FilterEditor::rebuildEffectEditors(bool keepEditors)
{
    // All editors leave the column first and come back in the filter's order. With editors A, B, C
    // and a filter now holding C, A, D, the editors of C and A are reused, D gets a new one and
    // B's is deleted.
    const QVector<EffectSP> effects = m_filter ? m_filter->effects : QVector<EffectSP>();
    QList<EffectEditor *> previous;
    for (EffectEditor *editor : qAsConst(m_effectEditors)) {
        // Takes the editor out of the layout without deleting it; until it is added again or
        // deleted, previous is the list that tracks it.
        m_layout->removeWidget(editor);
        previous.append(editor);
    }
    m_effectEditors.clear();

    if (!keepEditors) {
        qDeleteAll(previous);
        previous.clear();
    }
    for (const EffectSP &effect : effects) {
        EffectEditor *editor = nullptr;
        for (int i = 0; i < previous.size(); ++i) {
            if (previous.at(i)->effect() == effect) {
                // Taken out of the list, so what is left after the loop is exactly the editors no
                // effect claimed.
                editor = previous.takeAt(i);
                break;
            }
        }
        if (!editor)
            editor = createEffectEditor(effect);
        m_layout->addWidget(editor);
        // m_effectEditors has to keep the column's order: enableControls reads its first and last
        // entries as the ends of the chain.
        m_effectEditors.append(editor);
    }
    // Their effects left the filter.
    qDeleteAll(previous);

    m_content->adjustSize();
    // New editors need this to fill their texture lists and to grey out the rows of a disabled
    // effect.
    for (EffectEditor *editor : qAsConst(m_effectEditors))
        editor->updateUI();
    // Sent last, so that listeners calling selectedEffects() see the finished column. It goes out
    // even if the selection stayed the same.
    Q_EMIT effectSelectionChanged();
}

void FilterEditor::enableControls()
{
    setEnabled(!m_filter.isNull());
    if (!m_filter)
        return;
    const int count = m_effectEditors.size();
    int selected = 0;
    for (EffectEditor *editor : qAsConst(m_effectEditors)) {
        if (editor->isSelected())
            ++selected;
    }
    // Moving needs a second effect to move past. Of three effects with the first two selected, up
    // is off while down and remove are on.
    const bool movable = selected > 0 && count >= 2;
    m_removeButton->setEnabled(selected > 0);
    m_upButton->setEnabled(movable && !m_effectEditors.first()->isSelected());
    m_downButton->setEnabled(movable && !m_effectEditors.last()->isSelected());
}

void FilterEditor::filterChanged(FilterSP filter)
{
    // Changes of filters not on show are ignored. The null test keeps a null signal from matching
    // an empty editor.
    if (filter && filter == m_filter)
        rebuildEffectEditors(true);
}

void FilterEditor::showEffects()
{
    // Built once and then reused, so the list holds the factories registered at that time. The
    // stacked layout makes the list a child of the chooser, which deletes it.
    if (!m_chooser) {
        m_chooser = new Vostrek::UI::BubbleWidget(nullptr);
        auto *stack = new QStackedLayout(m_chooser);
        m_effectList = new QListWidget(nullptr);
        stack->addWidget(m_effectList);
        for (const EffectFactory *factory : EffectRegistry::Instance()->factories()) {
            if (!factory)
                continue;
            auto *item = new QListWidgetItem(factory->name(), m_effectList);
            // The identifier is what addEffect reads back to create the effect; the visible name
            // serves display only.
            item->setData(Qt::UserRole, factory->identifier());
            // Set as data: setSizeHint drops a size without a width.
            const QVariant hint = item->data(Qt::SizeHintRole);
            item->setData(Qt::SizeHintRole, QSize(hint.isValid() ? hint.toSize().width() : -1, 20));
        }
        connect(m_effectList, &QListWidget::itemClicked, this, &FilterEditor::addEffect);
        m_chooser->adjustSize();
    }
    m_chooser->popup(QCursor::pos());
}

void FilterEditor::addEffect(QListWidgetItem *item)
{
    if (!m_filter || !item)
        return;
    const QString identifier = item->data(Qt::UserRole).toString();
    if (m_chooser)
        m_chooser->hide();
    if (!identifier.isEmpty()) {
        if (const EffectSP effect = EffectRegistry::Instance()->createEffect(identifier)) {
            m_controller->addEffect(m_filter, effect);
            // Follows the controller call because selectEffect can mark the new effect only once
            // the rebuild has made its editor. The new effect becomes the sole selection.
            selectEffect(effect, true, true);
        }
    }
    enableControls();
}

void FilterEditor::importTextures(QStringList files)
{
    // The texture fields are not touched here; the effect editors refill them when the controller
    // sends textureListChanged.
    if (m_controller)
        m_controller->importTextures(files);
}

void FilterEditor::selectEffect(EffectSP effect, bool select, bool exclusive)
{
    // An effect without an editor matches nothing, so with exclusive set the call clears the whole
    // selection.
    for (EffectEditor *editor : qAsConst(m_effectEditors)) {
        if (editor->effect() == effect)
            editor->setSelected(select);
        else if (exclusive)
            editor->setSelected(false);
    }
    enableControls();
    Q_EMIT effectSelectionChanged();
}

void FilterEditor::removeEffect()
{
    if (!m_filter)
        return;
    // The selection is gathered into a vector of its own before the call, so it stays valid while
    // the rebuild deletes the editors it came from.
    m_controller->removeEffects(m_filter, selectedEffects());
    enableControls();
    Q_EMIT effectSelectionChanged();
}

void FilterEditor::moveEffectUp()
{
    if (!m_filter)
        return;
    m_controller->moveEffectsUp(m_filter, selectedEffects());
    // A selected effect may have reached the top, where the up button has to go off.
    enableControls();
}

void FilterEditor::moveEffectDown()
{
    if (!m_filter)
        return;
    m_controller->moveEffectsDown(m_filter, selectedEffects());
    // As for moving up, with the last row and the down button.
    enableControls();
}

} // namespace Prax
