#include "Model/vkTexture.h"

#include "Model/vkHashOperators.h"
#include "Model/vkSettingsNames.h"

#include <QPainter>
#include <QPen>
#include <QPixmap>

namespace Prax {

void Texture::setProperty(const QString &key, const QVariant &value)
{
    if (key == QLatin1String("filename"))
        filename = value.toString();
    else if (key == QLatin1String("fullFilepath"))
        fullFilepath = value.toString();
    else if (key == QLatin1String("reference"))
        reference = value.toBool();
    else
        ZarnObject::setProperty(key, value);
}

QVariant Texture::property(const QString &key) const
{
    if (key == QLatin1String("filename"))
        return filename;
    if (key == QLatin1String("fullFilepath"))
        return fullFilepath;
    if (key == QLatin1String("reference"))
        return reference;
    return ZarnObject::property(key);
}

Vostrek::Base::Hash Texture::hash() const
{
    Vostrek::Base::Hash h = ZarnObject::hash();
    h.append(filename.toUtf8().constData(), -1);
    hashAppendInt32(h, revision);
    hashAppendBool(h, displaySRGB());
    return h;
}

const QPixmap &Texture::missingImagePixmap()
{
    // Never freed: a pixmap must not outlive the application object, and
    // this one lives as long as the process.
    static const QPixmap *s_missing = [] {
        auto *pixmap = new QPixmap(48, 48);
        pixmap->fill(Qt::black);
        QPainter painter(pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QBrush(Qt::gray), 3, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin));
        painter.drawLine(QPointF(6, 6), QPointF(42, 42));
        painter.drawLine(QPointF(42, 6), QPointF(6, 42));
        return pixmap;
    }();
    return *s_missing;
}

bool Texture::hasGLTexture() const
{
    // The model does not hold GL textures yet; every texture shows the
    // missing-image picture until it does.
    return false;
}

QIcon Texture::thumbnail() const
{
    if (!hasGLTexture())
        return QIcon(missingImagePixmap());
    return m_thumbnail;
}

} // namespace Prax
