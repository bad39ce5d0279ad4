#pragma once

#include <QLayout>
#include <QList>

namespace Vostrek {
namespace UI {

// Stacks its items top to bottom in insertion order, each across the full
// width and as high as itemSize() says. Subclasses change how much room an
// item takes by overriding itemSize (a folding section, for instance).
class VerticalLayout : public QLayout
{
public:
    // spacing < 0 takes the style's vertical layout spacing.
    explicit VerticalLayout(int spacing = -1);
    ~VerticalLayout() override;

    // The size an item takes; the base answers the item's size hint.
    virtual QSize itemSize(QLayoutItem *item) const;

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    void setGeometry(const QRect &rect) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override;

protected:
    int effectiveSpacing() const;

private:
    QList<QLayoutItem *> m_items;
};

} // namespace UI
} // namespace Vostrek
