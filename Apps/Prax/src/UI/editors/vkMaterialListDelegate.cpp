/*
 * Paints a state badge over each material row and turns mouse input on that badge into a toggle.
 * The panel holds the set of valid materials, so paint looks the material up there and editorEvent
 * only hands the material over. Painting has to come first, because it records the row width that
 * the hit test uses.
 */
#include "UI/editors/vkMaterialListDelegate.h"

#include "UI/editors/vkValidMaterialsPanel.h"

#include "Model/objects/vkMaterial.h"
#include "Model/objects/vkTreeObjectModelBase.h"

#include <QEvent>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>

namespace Prax {

namespace {

MaterialSP materialAt(const QModelIndex &index)
{
    return index.data(TreeObjectModelBase::ObjectRole).value<MaterialSP>();
}

const QIcon &validBadge()
{
    // Loaded on first use, so the application and the icons: search path need only be set up by
    // the first paint.
    static const QIcon s_icon(QStringLiteral("icons:ValidBadge.png"));
    return s_icon;
}

const QIcon &invalidBadge()
{
    static const QIcon s_icon(QStringLiteral("icons:InvalidBadge.png"));
    return s_icon;
}

} // namespace

MaterialListDelegate::MaterialListDelegate(ValidMaterialsPanel *panel, ProjectController *controller)
    : QStyledItemDelegate(panel)
    , m_panel(panel)
    , m_controller(controller)
{
}

void MaterialListDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    m_lastItemWidth = option.rect.width();
    const MaterialSP material = materialAt(index);
    // QRect::right() is left + width - 1, hence the 23: a row at left 0 and 200 wide has right 199
    // and its badge starts at 176, the same x editorEvent gets from 0 + 200 - 24.
    const QRect badge(option.rect.right() - (kBadgeSize - 1), option.rect.top(), kBadgeSize, kBadgeSize);
    // A row without a material draws the invalid badge.
    const bool valid = material && m_panel->validMaterials().contains(material);
    const QIcon::Mode mode = option.state & QStyle::State_Enabled ? QIcon::Normal : QIcon::Disabled;
    (valid ? validBadge() : invalidBadge()).paint(painter, badge, Qt::AlignCenter, mode, QIcon::Off);
}

bool MaterialListDelegate::editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                                       const QModelIndex &index)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        break;
    default:
        return false;
    }
    // Until a first paint the width is 0, which puts the badge left of the row, so no position
    // inside the row hits it.
    const QRect badge(option.rect.left() + m_lastItemWidth - kBadgeSize, option.rect.top(), kBadgeSize, kBadgeSize);
    if (!badge.contains(static_cast<QMouseEvent *>(event)->pos()))
        return false;
    if (event->type() == QEvent::MouseButtonRelease)
        m_panel->toggleMaterial(materialAt(index));
    return true;
}

} // namespace Prax
