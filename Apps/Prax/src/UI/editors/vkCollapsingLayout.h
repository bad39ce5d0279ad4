#pragma once

#include <vkVerticalLayout.h>

#include <QCheckBox>
#include <QLayoutItem>
#include <QList>
#include <QSize>
#include <QVariant>
#include <QVector>
#include <QWidget>

#include <algorithm>

namespace Prax {

// A column of folding sections: each item's widget holds a title bar (with
// a check box that folds the section) and a panel. A section is as tall as
// its visible widgets, so a folded one takes only its title bar's height
// and a folded group of rows inside a panel only its opening row's. GUI
// thread only.
template <class TitleBar, class Panel>
class CollapsingLayout : public Vostrek::UI::VerticalLayout
{
public:
    explicit CollapsingLayout(int spacing = -1)
        : Vostrek::UI::VerticalLayout(spacing)
    {
    }
    ~CollapsingLayout() override = default;

    // Width and height of the widgets that show, measured from the topmost
    // one. A widget with the dynamic property "beginGroup" opens a group and
    // one with "endGroup" closes it; a group whose opening widget is an
    // unchecked check box shows only that widget.
    static QSize visibleExtent(const QList<QWidget *> &widgets)
    {
        if (widgets.isEmpty())
            return QSize(0, 0);
        int top = widgets.first()->pos().y();
        for (const QWidget *widget : widgets)
            top = std::min(top, widget->pos().y());
        // One entry per open group: whether it is collapsed.
        QVector<bool> open;
        int width = 0;
        int height = 0;
        for (QWidget *widget : widgets) {
            const bool hidden = open.contains(true);
            bool counts = false;
            if (widget->property("beginGroup").isValid()) {
                const auto *box = qobject_cast<const QCheckBox *>(widget);
                const bool collapsed = box && !box->isChecked();
                counts = collapsed && !hidden;
                open.append(collapsed);
            } else if (widget->property("endGroup").isValid()) {
                if (!open.isEmpty())
                    open.removeLast();
            } else {
                counts = !hidden;
            }
            if (!counts)
                continue;
            const QRect geometry = widget->geometry();
            width = std::max(width, geometry.width());
            if (geometry.height() != 0)
                height = std::max(height, geometry.y() - top + geometry.height());
        }
        return QSize(width, height);
    }

    QSize itemSize(QLayoutItem *item) const override
    {
        QWidget *widget = item ? item->widget() : nullptr;
        if (!widget)
            return item ? item->sizeHint() : QSize();
        TitleBar *titleBar = nullptr;
        Panel *panel = nullptr;
        for (QObject *child : widget->children()) {
            if (!titleBar)
                titleBar = dynamic_cast<TitleBar *>(child);
            if (!panel)
                panel = dynamic_cast<Panel *>(child);
        }
        if (!titleBar || !panel)
            return item->sizeHint();
        QCheckBox *disclosure = nullptr;
        for (QObject *child : titleBar->children()) {
            disclosure = qobject_cast<QCheckBox *>(child);
            if (disclosure)
                break;
        }
        if (!disclosure)
            return item->sizeHint();

        const QSize title = visibleExtent(childWidgets(titleBar));
        const int gap = effectiveSpacing();
        QSize size(std::max(title.width(), 0), gap + title.height());
        if (disclosure->isChecked()) {
            const QSize body = visibleExtent(childWidgets(panel));
            size.setWidth(std::max(title.width(), body.width()));
            size.setHeight(body.height() == 0 ? gap + title.height() : body.height() + 2 * title.height());
        }
        const QMargins margins = contentsMargins();
        return QSize(size.width() + margins.left() + margins.right(),
                     size.height() + margins.top() + margins.bottom());
    }

private:
    static QList<QWidget *> childWidgets(QWidget *parent)
    {
        QList<QWidget *> result;
        for (QObject *child : parent->children()) {
            if (auto *widget = qobject_cast<QWidget *>(child))
                result.append(widget);
        }
        return result;
    }
};

} // namespace Prax
