#pragma once

#include <QPersistentModelIndex>
#include <QSharedPointer>
#include <QVector>
#include <QWidget>

class GridView;
class QCheckBox;
class QLabel;

namespace Prax {
class GenericPanelButton;
}

// The header line of a group's section in a GridView: the disclosure box,
// the group's path and name, and the panel's row buttons at the right.
// Handles only its own buttons and box; other clicks go on to the view's
// selection. GUI thread only.
class GridViewHeader : public QWidget
{
    Q_OBJECT

public:
    GridViewHeader(GridView *view, const QModelIndex &index, bool open);

    void setSelected(bool on);
    bool isSelected() const { return m_selected; }
    void updateLabel();
    // The ancestors' names, each followed by " > ", then the group's name.
    QString labelText() const;
    QString breadcrumb() const;
    void applyElementFactory();
    QRect checkBoxContentsRect() const;
    // Where the group's own name starts, in the check box's coordinates.
    QRect editorRect() const;
    // The rectangle within which the buttons are placed.
    QRect buttonArea() const;

    QCheckBox *checkBox() const { return m_checkBox; }
    QLabel *label() const { return m_label; }
    const QVector<QSharedPointer<Prax::GenericPanelButton>> &buttons() const { return m_buttons; }

Q_SIGNALS:
    void toggled(bool isOn);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QSharedPointer<Prax::GenericPanelButton> buttonAt(const QPoint &point) const;
    void fitLabel();

    GridView *m_view;
    QPersistentModelIndex m_index;
    bool m_selected = false;
    QCheckBox *m_checkBox;
    QLabel *m_label;
    QVector<QSharedPointer<Prax::GenericPanelButton>> m_buttons;
};
