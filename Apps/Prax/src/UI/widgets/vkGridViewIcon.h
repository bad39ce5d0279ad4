#pragma once

#include <QPersistentModelIndex>
#include <QWidget>

class GridView;

// The picture that stands for a collapsed group in its GridView section,
// cropped around its centre to fill the widget; dimmed when locked. GUI
// thread only.
class GridViewIcon : public QWidget
{
public:
    GridViewIcon(GridView *view, const QModelIndex &index, QWidget *parent);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    GridView *m_view;
    QPersistentModelIndex m_index;
};
