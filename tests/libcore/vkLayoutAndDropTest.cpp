#include <vkDropAcceptingListWidget.h>
#include <vkDropAcceptingWidget.h>
#include <vkVerticalLayout.h>

#include <gtest/gtest.h>

#include <QLabel>
#include <QMimeData>
#include <QSignalSpy>
#include <QUrl>
#include <QWidget>

using namespace Vostrek::UI;

namespace {

class FileDropTarget : public DropAcceptingWidget<QWidget>
{
    Q_OBJECT
public:
    void setKinds(int kinds) { m_acceptedDrops = kinds; }
    FileDropTarget() { setAcceptDrops(true); }
signals:
    void droppedUrls(const QStringList &paths) override;
};

// Every item as tall as twice its hint, as a folding section might ask.
class DoublingLayout : public VerticalLayout
{
public:
    using VerticalLayout::VerticalLayout;
    QSize itemSize(QLayoutItem *item) const override
    {
        const QSize s = item->sizeHint();
        return QSize(s.width(), 2 * s.height());
    }
};

QWidget *fixedChild(QWidget *parent, int w, int h)
{
    auto *child = new QLabel(parent);
    child->setFixedSize(w, h);
    child->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return child;
}

QMimeData *urlData(const QList<QUrl> &urls)
{
    auto *data = new QMimeData;
    data->setUrls(urls);
    return data;
}

} // namespace

TEST(VerticalLayout, StacksItemsInOrderWithSpacing)
{
    QWidget host;
    auto *layout = new VerticalLayout(5);
    host.setLayout(layout);
    layout->setContentsMargins(2, 3, 2, 3);
    QWidget *a = new QWidget(&host);
    QWidget *b = new QWidget(&host);
    a->setMinimumHeight(20);
    b->setMinimumHeight(30);
    a->setFixedHeight(20);
    b->setFixedHeight(30);
    layout->addWidget(a);
    layout->addWidget(b);
    EXPECT_EQ(layout->sizeHint().height(), 3 + 20 + 5 + 30 + 3);
    layout->setGeometry(QRect(0, 0, 100, 200));
    EXPECT_EQ(a->geometry(), QRect(2, 3, 96, 20));
    EXPECT_EQ(b->geometry(), QRect(2, 28, 96, 30));
    EXPECT_EQ(layout->itemAt(2), nullptr);
    EXPECT_EQ(layout->takeAt(-1), nullptr);
}

TEST(VerticalLayout, SubclassDecidesItemHeight)
{
    QWidget host;
    auto *layout = new DoublingLayout(0);
    host.setLayout(layout);
    layout->setContentsMargins(0, 0, 0, 0);
    QWidget *a = fixedChild(&host, 40, 10);
    QWidget *b = fixedChild(&host, 40, 10);
    layout->addWidget(a);
    layout->addWidget(b);
    layout->setGeometry(QRect(0, 0, 100, 100));
    // Slots of 20 at 0 and 20; a fixed 10-high widget sits in the middle of its slot.
    EXPECT_EQ(a->geometry().top(), 5);
    EXPECT_EQ(b->geometry().top(), 25);
    EXPECT_EQ(layout->sizeHint(), QSize(40, 40));
}

TEST(DropAcceptingWidget, UrlDropsGiveLocalPathsInOrder)
{
    FileDropTarget target;
    QSignalSpy dropped(&target, &FileDropTarget::droppedUrls);
    std::unique_ptr<QMimeData> files(urlData({QUrl::fromLocalFile("/tmp/one.png"), QUrl("http://example.invalid/x"),
                                              QUrl::fromLocalFile("/tmp/two.png")}));
    std::unique_ptr<QMimeData> text(new QMimeData);
    text->setText(QStringLiteral("hello"));

    {
        SCOPED_TRACE("nothing accepted");
        QDragEnterEvent enter(QPoint(1, 1), Qt::CopyAction, files.get(), Qt::LeftButton, Qt::NoModifier);
        enter.ignore();
        QCoreApplication::sendEvent(&target, &enter);
        EXPECT_FALSE(enter.isAccepted());
    }
    target.setKinds(FileDropTarget::UrlDrops);
    {
        SCOPED_TRACE("files accepted");
        QDragEnterEvent enter(QPoint(1, 1), Qt::CopyAction, files.get(), Qt::LeftButton, Qt::NoModifier);
        enter.ignore();
        QCoreApplication::sendEvent(&target, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(1, 1), Qt::CopyAction, files.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&target, &drop);
        ASSERT_EQ(dropped.count(), 1);
        EXPECT_EQ(dropped.at(0).at(0).toStringList(),
                  (QStringList{QStringLiteral("/tmp/one.png"), QString(), QStringLiteral("/tmp/two.png")}));
    }
    {
        SCOPED_TRACE("text is not a file");
        QDropEvent drop(QPointF(1, 1), Qt::CopyAction, text.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&target, &drop);
        EXPECT_EQ(dropped.count(), 1);
    }
}

TEST(DropAcceptingListWidget, AcceptsLocalFilesOnlyWhenAsked)
{
    DropAcceptingListWidget list;
    list.resize(100, 100);
    QSignalSpy dropped(&list, &DropAcceptingListWidget::droppedUrls);
    std::unique_ptr<QMimeData> files(urlData({QUrl::fromLocalFile("/tmp/a.jpg"), QUrl("http://example.invalid/b")}));
    std::unique_ptr<QMimeData> remote(urlData({QUrl("http://example.invalid/b")}));

    EXPECT_FALSE(list.acceptUrlsDrops());
    QDropEvent early(QPointF(5, 5), Qt::CopyAction, files.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list.viewport(), &early);
    EXPECT_EQ(dropped.count(), 0);

    list.setAcceptUrlsDrops(true);
    EXPECT_TRUE(list.acceptDrops());
    QDragEnterEvent enterRemote(QPoint(5, 5), Qt::CopyAction, remote.get(), Qt::LeftButton, Qt::NoModifier);
    enterRemote.ignore();
    QCoreApplication::sendEvent(list.viewport(), &enterRemote);
    EXPECT_FALSE(enterRemote.isAccepted()) << "no local file in the drag";

    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, files.get(), Qt::LeftButton, Qt::NoModifier);
    enter.ignore();
    QCoreApplication::sendEvent(list.viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, files.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list.viewport(), &drop);
    ASSERT_EQ(dropped.count(), 1);
    EXPECT_EQ(dropped.at(0).at(0).toStringList(), QStringList{QStringLiteral("/tmp/a.jpg")});
}

#include "vkLayoutAndDropTest.moc"
