#pragma once

#include <QCheckBox>

namespace Vostrek {
namespace UI {

// The triangle that folds and unfolds a section: pointing right when
// unchecked (folded), down when checked. Anywhere on the button toggles it.
class DisclosureButton : public QCheckBox
{
    Q_OBJECT
public:
    // A flat button draws only the triangle; otherwise a light round
    // backdrop shows where it can be clicked.
    explicit DisclosureButton(QWidget *parent = nullptr, bool flat = true);

    bool isFlat() const { return m_flat; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    bool m_flat = true;
};

} // namespace UI
} // namespace Vostrek
