#pragma once

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QStringList>
#include <QUrl>

namespace Vostrek {
namespace UI {

// Lets a widget class take files dropped from outside. The derived class
// declares droppedUrls(const QStringList&) as its signal, and sets the
// accepted kinds (0, the default, refuses every drag).
template <class Base>
class DropAcceptingWidget : public Base
{
public:
    enum DropKind { UrlDrops = 1 };

    explicit DropAcceptingWidget(QWidget *parent = nullptr)
        : Base(parent)
    {
    }

    int acceptedDrops() const { return m_acceptedDrops; }
    void setAcceptedDrops(int kinds)
    {
        m_acceptedDrops = kinds;
        Base::setAcceptDrops(kinds != 0);
    }

    // The local paths of the dropped URLs, in drop order; a URL that is not
    // a local file gives an empty string.
    virtual void droppedUrls(const QStringList &paths) = 0;

protected:
    int m_acceptedDrops = 0;

    void dragEnterEvent(QDragEnterEvent *event) override
    {
        if (m_acceptedDrops == 0)
            return;
        event->setDropAction(event->proposedAction());
        event->accept();
    }

    void dragMoveEvent(QDragMoveEvent *event) override
    {
        if (m_acceptedDrops != 0)
            event->accept();
    }

    void dropEvent(QDropEvent *event) override
    {
        if (!(m_acceptedDrops & UrlDrops) || !event->mimeData() || !event->mimeData()->hasUrls())
            return;
        QStringList paths;
        const QList<QUrl> urls = event->mimeData()->urls();
        for (const QUrl &url : urls)
            paths.append(url.toLocalFile());
        droppedUrls(paths);
    }
};

} // namespace UI
} // namespace Vostrek
