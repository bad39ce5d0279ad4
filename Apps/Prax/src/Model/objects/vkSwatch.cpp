/*
 * Gives a palette colour its keyed access, its hash and its icon. The hash decides whether the
 * cached icon still fits, so whatever changes the picture must enter it.
 */
#include "Model/objects/vkSwatch.h"

#include "Model/objects/vkHashOperators.h"
#include "Model/settings/vkColorKeys.h"

#include <QPainter>
#include <QPixmap>

#include <cmath>

namespace Prax {

namespace {

// IEC 61966-2-1 encoding of one linear component.
float encodeSRGB(float c)
{
    // The curve is linear near black and a power above: 0.5 becomes 1.055 * 0.749 - 0.055, about
    // 0.735.
    if (c >= 0.0031308f)
        return 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
    return 12.92f * c;
}

} // namespace

void Swatch::setProperty(const QString &key, const QVariant &value)
{
    // The whole colour is tried first, then a single component; setComponent returning false sends
    // the key to the base.
    if (key == QLatin1String("color"))
        color = value.value<QColor>();
    else if (!ColorKeys::setComponent(color, key, value))
        ZarnObject::setProperty(key, value);
}

QVariant Swatch::property(const QString &key) const
{
    if (key == QLatin1String("color"))
        return color;
    const QVariant component = ColorKeys::component(color, key);
    if (component.isValid())
        return component;
    return ZarnObject::property(key);
}

Vostrek::Base::Hash Swatch::hash() const
{
    Vostrek::Base::Hash h = ZarnObject::hash();
    h << color;
    return h;
}

QIcon Swatch::thumbnail() const
{
    const Vostrek::Base::Hash h = hash();
    if (h == thumbnailHash)
        return m_thumbnail;
    // The clamp keeps components outside 0 to 1 valid for fromRgbF. Alpha is fixed at 1, so the
    // colour's own alpha does not show.
    const QColor encoded = QColor::fromRgbF(qBound(0.0f, encodeSRGB(float(color.redF())), 1.0f),
                                            qBound(0.0f, encodeSRGB(float(color.greenF())), 1.0f),
                                            qBound(0.0f, encodeSRGB(float(color.blueF())), 1.0f), 1.0);
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    {
        // The block ends the painter before the pixmap is handed on.
        QPainter painter(&pixmap);
        painter.setPen(Qt::NoPen);
        painter.setBrush(encoded);
        painter.drawRect(QRect(0, 0, 64, 64));
    }
    storeThumbnail(pixmap, h);
    return m_thumbnail;
}

} // namespace Prax
