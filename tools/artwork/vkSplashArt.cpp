// Draws the edition picture behind the splash screen and the about box
// (700 x 318). The application ships the picture it wrote; run it again
// only to change the artwork:
//   vksplashart Apps/Prax/src/UI/Resources/Images/SplashLM.jpg
// The bottom-left corner stays calm: the version and copyright lines are
// drawn there at run time.
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <cstdio>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: vksplashart <output image>\n");
        return 2;
    }
    const int w = 700;
    const int h = 318;
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient background(0, 0, 0, h);
    background.setColorAt(0.0, QColor(38, 42, 52));
    background.setColorAt(1.0, QColor(14, 15, 20));
    p.fillRect(image.rect(), background);

    // A fan of colour bands: the product's idea, one object seen in many
    // colourways.
    const QPointF centre(540, 150);
    const int bands = 24;
    const double radius = 118;
    for (int i = 0; i < bands; ++i) {
        const double a0 = 90.0 + i * 15.0;
        QColor c = QColor::fromHsvF(std::fmod(0.02 + i / double(bands), 1.0), 0.65, 0.9);
        QPainterPath band;
        band.moveTo(centre);
        band.arcTo(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), -a0, -14.0);
        band.closeSubpath();
        c.setAlphaF(0.85);
        p.fillPath(band, c);
    }
    QRadialGradient hole(centre, 60);
    hole.setColorAt(0.0, QColor(20, 22, 28));
    hole.setColorAt(0.9, QColor(26, 29, 36));
    hole.setColorAt(1.0, QColor(26, 29, 36, 0));
    p.setBrush(hole);
    p.setPen(Qt::NoPen);
    p.drawEllipse(centre, 62, 62);

    // A soft highlight over the fan, as a light would leave on a surface.
    QRadialGradient light(QPointF(500, 90), 170);
    light.setColorAt(0.0, QColor(255, 255, 255, 70));
    light.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.setBrush(light);
    p.drawRect(image.rect());

    QFont title(QStringLiteral("DejaVu Sans"));
    title.setPixelSize(44);
    title.setWeight(QFont::Light);
    p.setPen(QColor(235, 235, 240));
    p.setFont(title);
    p.drawText(QPointF(46, 120), QStringLiteral("Tavrine"));
    title.setWeight(QFont::Bold);
    p.setFont(title);
    p.drawText(QPointF(46, 170), QStringLiteral("Lumidor"));

    QFont tagline(QStringLiteral("DejaVu Sans"));
    tagline.setPixelSize(14);
    p.setFont(tagline);
    p.setPen(QColor(160, 166, 180));
    p.drawText(QPointF(48, 200), QStringLiteral("Product colour design"));

    p.setPen(QPen(QColor(90, 96, 110), 1));
    p.drawLine(QPointF(48, 262), QPointF(300, 262));
    p.end();

    return image.save(QString::fromLocal8Bit(argv[1]), nullptr, 92) ? 0 : 1;
}
