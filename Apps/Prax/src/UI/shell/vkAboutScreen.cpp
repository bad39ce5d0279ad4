#include "UI/shell/vkAboutScreen.h"

#include "Model/settings/vkVersion.h"

#include <QApplication>
#include <QDesktopWidget>
#include <QFontDatabase>
#include <QGridLayout>
#include <QPushButton>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace Vostrek {
namespace About {

namespace {

const Qt::WindowFlags kFloatingFlags = Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;

} // namespace

QString versionText()
{
    // Each arg() fills the lowest marker still left, so the calls keep the markers' order: 2, 5,
    // "b" and 31 give "Version 2.5b  (31)" and then the build time.
    return QStringLiteral("Version %1.%2%3  (%4)  %5")
        .arg(Prax::kVersionMajor)
        .arg(Prax::kVersionMinor)
        .arg(QLatin1String(Prax::kVersionRelease))
        .arg(Prax::kVersionBuildNumber)
        .arg(QLatin1String(Prax::kVersionBuildDateTime));
}

QString copyrightText()
{
    // Takes the first four characters, so the build time string has to begin with the year.
    const QString year = QLatin1String(Prax::kVersionBuildDateTime).left(4);
    return QStringLiteral("Copyright \u00a9 %1 Tavrine. All rights reserved.").arg(year);
}

// The buttons over the dark picture bring their own colours: the style's
// would draw grey text on a grey button there.
const char kButtonSheet[] = "QPushButton { color: #e8e8e8; background-color: #3c3f44; border: 1px solid #6a6e75;"
                            " border-radius: 3px; padding: 3px 14px; }"
                            "QPushButton:hover { background-color: #4a4e55; }"
                            "QPushButton:pressed { background-color: #2c2e32; }";

QString noticeText()
{
    return QStringLiteral(
        "Tavrine Lumidor is built with the Qt toolkit (GNU LGPL version 3, The Qt Company), "
        "log4cplus (Apache License 2.0), SQLCipher (BSD-style licence, Zetetic LLC) over SQLite (public domain), "
        "OpenSSL (Apache License 2.0), libpng (PNG Reference Library License), GLEW (Modified BSD and MIT "
        "licences), Imath (BSD-3-Clause, Contributors to the OpenEXR Project) and zlib (zlib licence). "
        "We thank their authors; the licence texts come with the installed copies of these libraries.\n");
}

AboutCopyrightWindow::AboutCopyrightWindow() = default;

void AboutCopyrightWindow::initialise(QWidget *anchor)
{
    if (anchor) {
        setParent(anchor, kFloatingFlags);
        // setParent() resets the position, so the move comes after it. The anchor is itself a
        // top-level window, so its pos() is in screen coordinates, as this window's is.
        move(anchor->pos());
        // The hint and not size(): the about box calls this before it has fixed its own size.
        setFixedSize(anchor->sizeHint());
    }
    auto *layout = new QVBoxLayout(this);
    auto *text = new QTextEdit(this);
    text->setReadOnly(true);
    text->append(noticeText());
    text->moveCursor(QTextCursor::Start);
    layout->addWidget(text);
    auto *close = new QPushButton(QStringLiteral("Close"), this);
    close->setStyleSheet(QLatin1String(kButtonSheet));
    connect(close, &QPushButton::clicked, this, &AboutCopyrightWindow::closeButtonClicked);
    layout->addWidget(close);
}

void AboutCopyrightWindow::closeButtonClicked()
{
    // Only hides the window, which is a member of the about box and can be shown again.
    close();
}

void AboutCopyrightWindow::paintEvent(QPaintEvent *event)
{
    QDialog::paintEvent(event);
    QPainter painter(this);
    painter.setPen(QColor(30, 30, 30));
    // A one-pixel outline reaches one pixel past the given size: in a window 600 wide, 599 covers
    // columns 0 to 599.
    painter.drawRect(0, 0, width() - 1, height() - 1);
}

AboutScreen::AboutScreen(QWidget *parent)
{
    // The shared base takes no constructor arguments, so the parent and the window flags are set
    // here.
    setParent(parent, kFloatingFlags);
    m_textTop = 293;
    const QRect parentGeometry = parent ? parent->geometry() : QRect();
    move(placement(sizeHint(), parentGeometry, QApplication::desktop()->geometry().size()));
}

QPoint AboutScreen::placement(const QSize &box, const QRect &parentGeometry, const QSize &desktop)
{
    const int w = box.width();
    const int h = box.height();
    int x;
    int y;
    // A 600 x 400 box over an 800 x 600 parent at (1700, 50) gets x = 1700 + 100 = 1800 and y = 50
    // + 100 = 150; on a 1920 x 1080 desktop x is then cut to 1920 - 600 = 1320. The empty
    // rectangle passed for a missing parent is not valid and takes the other branch.
    if (parentGeometry.isValid()) {
        x = parentGeometry.x() + (parentGeometry.width() - w) / 2;
        y = parentGeometry.y() + (parentGeometry.height() - h) / 2;
    } else {
        x = (desktop.width() - w) / 2;
        y = (desktop.height() - h) / 2;
    }
    // The upper bound first, so that a desktop smaller than the box gives 0.
    x = std::max(0, std::min(x, desktop.width() - w));
    y = std::max(0, std::min(y, desktop.height() - h));
    return QPoint(x, y);
}

void AboutScreen::initialise()
{
    // The notice window is both a member and a Qt child of this box. Members are destroyed before
    // the QWidget base, so it has left the child list by the time the box deletes its children.
    m_copyrightWindow.initialise(this);
    auto *layout = new QGridLayout(this);
    layout->setAlignment(Qt::AlignBottom);
    // Right of the text column and below the colour wheel: centred, the
    // button would sit on the picture's divider line.
    layout->setContentsMargins(kButtonLeft, 0, kButtonRight, kButtonBottom);
    auto *button = new QPushButton(QStringLiteral("Show Copyright Information"), this);
    QFont font(QStringLiteral("Cachet Std Book"));
    font.setStyleStrategy(QFont::PreferDefault);
    font.setPixelSize(11);
    button->setFont(font);
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet(QLatin1String(kButtonSheet));
    connect(button, &QPushButton::clicked, this, &AboutScreen::copyrightButtonClicked);
    layout->addWidget(button);
    // The margins and a wide substitute font would let the layout grow the
    // box beyond the picture.
    setFixedSize(sizeHint());
}

QSize AboutScreen::sizeHint() const
{
    return m_pixmap.size();
}

void AboutScreen::copyrightButtonClicked()
{
    // Returns at once while the box's exec() goes on; as a child of that modal box the notice
    // still takes input.
    m_copyrightWindow.show();
}

void AboutScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_pixmap);
    paintText(&painter);
}

void AboutScreen::mousePressEvent(QMouseEvent *)
{
    // Ends exec(). A press on the button does not get here, because the button accepts it.
    close();
}

SplashScreen::SplashScreen()
{
    m_textTop = 293;
    setPixmap(m_pixmap);
    // The face is not shipped: Qt substitutes another family when the
    // user has not installed it.
    QFontDatabase::addApplicationFont(QStringLiteral(":/qrc/fonts/CachetStd-Book.otf"));
}

void SplashScreen::drawContents(QPainter *painter)
{
    // The base draws its message first, so the two lines lie on top.
    QSplashScreen::drawContents(painter);
    paintText(painter);
}

bool SplashScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::WindowActivate && watched != this) {
        qApp->removeEventFilter(this);
        hide();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace About
} // namespace Vostrek
