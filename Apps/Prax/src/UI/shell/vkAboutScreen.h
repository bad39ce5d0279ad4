#pragma once

#include <QDialog>
#include <QFont>
#include <QPainter>
#include <QPixmap>
#include <QRect>
#include <QSize>
#include <QSplashScreen>
#include <QString>

namespace Vostrek {
namespace About {

// The texts drawn over the edition picture and shown by the notice window.
QString versionText();
QString copyrightText();
QString noticeText();

// The edition picture with the version and copyright lines over it, shared
// by the splash screen and the about box. GUI thread.
template <class Base>
class AboutScreenT : public Base
{
public:
    AboutScreenT()
        : m_pixmap(QStringLiteral("icons:SplashLM.jpg"))
    {
    }

    // Two lines from (48, m_textTop) down, in light grey.
    void paintText(QPainter *painter)
    {
        QFont font(QStringLiteral("Cachet Std Book"));
        font.setStyleStrategy(QFont::PreferDefault);
        font.setPixelSize(12);
        painter->setFont(font);
        painter->setPen(QColor(Qt::lightGray));
        font.setPixelSize(11);
        painter->setFont(font);
        painter->drawText(QPoint(48, m_textTop), versionText());
        painter->drawText(QPoint(48, m_textTop + 12), copyrightText());
    }

protected:
    QPixmap m_pixmap;
    // Baseline of the version line, in pixels from the top.
    int m_textTop = 0;
};

// The notice window, laid exactly over the about box that owns it.
class AboutCopyrightWindow : public QDialog
{
    Q_OBJECT
public:
    AboutCopyrightWindow();

    void initialise(QWidget *anchor);

public slots:
    void closeButtonClicked();

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The about box: the picture, a button to the notice, closed by a click on
// the picture or Escape. Built on the stack and run with exec().
class AboutScreen : public AboutScreenT<QDialog>
{
    Q_OBJECT
public:
    // Where the copyright button sits: its distances from the picture's
    // left, right and bottom edges.
    static constexpr int kButtonLeft = 460;
    static constexpr int kButtonRight = 40;
    static constexpr int kButtonBottom = 14;

    explicit AboutScreen(QWidget *parent);

    // Builds the button and the notice window; call once after construction.
    void initialise();

    QSize sizeHint() const override;

    // Where a box of the given size goes: centred on the parent's geometry
    // (or on the desktop when that is null), then moved back so that it lies
    // on the desktop, at 0 where the desktop is the smaller.
    static QPoint placement(const QSize &box, const QRect &parentGeometry, const QSize &desktop);

    AboutCopyrightWindow *copyrightWindow() { return &m_copyrightWindow; }

public slots:
    void copyrightButtonClicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    AboutCopyrightWindow m_copyrightWindow;
};

// Shown while start-up runs; the application controller deletes it when
// start-up has finished.
class SplashScreen : public AboutScreenT<QSplashScreen>
{
    Q_OBJECT
public:
    SplashScreen();

protected:
    void drawContents(QPainter *painter) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace About
} // namespace Vostrek
