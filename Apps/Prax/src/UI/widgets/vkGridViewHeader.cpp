#include "UI/widgets/vkGridViewHeader.h"

#include "UI/widgets/vkGenericPanelButton.h"
#include "UI/widgets/vkGridView.h"
#include "UI/widgets/vkIItemElementFactory.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QStyleOptionButton>
#include <QToolTip>

namespace {

const int kHeaderSpacing = 3;
const QString kSeparator = QStringLiteral(" > ");

} // namespace

GridViewHeader::GridViewHeader(GridView *view, const QModelIndex &index, bool open)
    : QWidget(nullptr)
    , m_view(view)
    , m_index(index)
    , m_checkBox(new QCheckBox(this))
    , m_label(new QLabel(this))
{
    setProperty("class", QStringLiteral("Header"));
    setAutoFillBackground(true);
    setContentsMargins(0, 0, 0, 0);

    // A group's name is the user's text: markup in it is shown as typed.
    m_label->setTextFormat(Qt::PlainText);
    m_checkBox->setProperty("class", QStringLiteral("CheckBox"));
    m_checkBox->setProperty("disclosure", true);
    m_checkBox->setChecked(open);
    m_checkBox->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_checkBox->setContentsMargins(0, 0, 0, 0);
    connect(m_checkBox, &QCheckBox::toggled, this, &GridViewHeader::toggled);

    m_label->setProperty("class", QStringLiteral("Label"));
    m_label->setContentsMargins(0, 0, 0, 0);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kHeaderSpacing);
    layout->addWidget(m_checkBox);
    layout->addWidget(m_label);
    layout->addStretch();

    applyElementFactory();
}

void GridViewHeader::setSelected(bool on)
{
    m_selected = on;
    m_label->setProperty("class", on ? QStringLiteral("LabelSelected") : QStringLiteral("Label"));
    // The style sheet selects on the class: polish again to apply it.
    m_label->style()->unpolish(m_label);
    m_label->style()->polish(m_label);
    m_label->update();
}

QString GridViewHeader::breadcrumb() const
{
    QString text;
    for (QModelIndex ancestor = m_index.parent(); ancestor.isValid(); ancestor = ancestor.parent())
        text.prepend(ancestor.data(Qt::DisplayRole).toString() + kSeparator);
    return text;
}

QString GridViewHeader::labelText() const
{
    return breadcrumb() + m_index.data(Qt::DisplayRole).toString();
}

void GridViewHeader::updateLabel()
{
    m_label->setText(labelText());
}

void GridViewHeader::applyElementFactory()
{
    m_buttons.clear();
    const QSharedPointer<Prax::IItemElementFactory> factory = m_view ? m_view->elementFactory() : nullptr;
    if (factory)
        factory->createButtons(m_buttons);
    fitLabel();
    update();
}

QRect GridViewHeader::buttonArea() const
{
    QStyleOption option;
    option.initFrom(this);
    return option.rect.adjusted(3, 1, -3, -1);
}

QSharedPointer<Prax::GenericPanelButton> GridViewHeader::buttonAt(const QPoint &point) const
{
    const QRect area = buttonArea();
    for (const QSharedPointer<Prax::GenericPanelButton> &button : m_buttons) {
        if (button->buttonRect(area).contains(point))
            return button;
    }
    return QSharedPointer<Prax::GenericPanelButton>();
}

bool GridViewHeader::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip && m_index.isValid()) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QRect area = buttonArea();
        for (const QSharedPointer<Prax::GenericPanelButton> &button : m_buttons) {
            if (button->isVisible(m_index) && button->buttonRect(area).contains(help->pos())) {
                QToolTip::showText(help->globalPos(), button->toolTip(m_index), this);
                return true;
            }
        }
    }
    return QWidget::event(event);
}

void GridViewHeader::paintEvent(QPaintEvent *)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    if (!m_index.isValid())
        return;
    const QRect area = option.rect.adjusted(3, 1, -3, -1);
    for (const QSharedPointer<Prax::GenericPanelButton> &button : m_buttons)
        button->paint(&painter, area, m_index);
}

void GridViewHeader::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitLabel();
}

void GridViewHeader::fitLabel()
{
    // Keeps the label clear of the buttons on the right.
    const int spacing = Prax::GenericPanelButton::spacing() * m_buttons.size();
    m_label->setMaximumWidth(qMax(0, width() - spacing - m_label->x() - 3 * kHeaderSpacing));
}

void GridViewHeader::mousePressEvent(QMouseEvent *event)
{
    // Visibility is not asked here: the square belongs to its button.
    if (m_index.isValid() && buttonAt(event->pos())) {
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void GridViewHeader::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_index.isValid()) {
        if (const QSharedPointer<Prax::GenericPanelButton> button = buttonAt(event->pos())) {
            event->accept();
            button->clicked(event->modifiers().testFlag(Qt::AltModifier), m_index);
            return;
        }
    }
    QWidget::mouseReleaseEvent(event);
}

QRect GridViewHeader::checkBoxContentsRect() const
{
    QStyleOptionButton option;
    option.initFrom(m_checkBox);
    return m_checkBox->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, m_checkBox);
}

QRect GridViewHeader::editorRect() const
{
    const int shift = QFontMetrics(m_label->font()).boundingRect(breadcrumb()).width() + kHeaderSpacing;
    return checkBoxContentsRect().translated(shift, 0);
}
