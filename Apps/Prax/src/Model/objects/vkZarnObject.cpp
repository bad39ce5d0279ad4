/*
 * Gives model objects access to their basic fields by string key and keeps a thumbnail together
 * with the hash it was made from. The pixmap and image setters end in storeThumbnail(), while the
 * icon setter writes the same two mutable members itself. Both hash() and thumbnail() are virtual,
 * so a subclass's versions supply the default stamp and the icon that property() returns.
 */
#include "Model/objects/vkZarnObject.h"

#include <QImage>
#include <QPixmap>

namespace Prax {

ZarnObject::ZarnObject(const ZarnObject &other)
    : Object()
    , name(other.name)
    , identifier(other.identifier)
    , thumbnailHash(other.thumbnailHash)
    , m_thumbnail(other.m_thumbnail)
{
}

ZarnObject &ZarnObject::operator=(const ZarnObject &other)
{
    name = other.name;
    identifier = other.identifier;
    m_thumbnail = other.m_thumbnail;
    thumbnailHash = other.thumbnailHash;
    return *this;
}

void ZarnObject::setProperty(const QString &key, const QVariant &value)
{
    // An unknown key changes nothing, and text that is no number sets identifier to 0.
    if (key == QLatin1String("name"))
        name = value.toString();
    else if (key == QLatin1String("identifier"))
        identifier = value.toInt();
    else if (key == QLatin1String("zarnIdentifier"))
        zarnIdentifier = value.toString();
    else if (key == QLatin1String("thumbnail"))
        m_thumbnail = value.value<QIcon>();
}

QVariant ZarnObject::property(const QString &key) const
{
    if (key == QLatin1String("name"))
        return name;
    if (key == QLatin1String("identifier"))
        return identifier;
    if (key == QLatin1String("zarnIdentifier"))
        return zarnIdentifier;
    if (key == QLatin1String("thumbnail"))
        return QVariant::fromValue(thumbnail());
    return QVariant();
}

QIcon ZarnObject::thumbnail() const
{
    return m_thumbnail;
}

Vostrek::Base::Hash ZarnObject::hash() const
{
    Vostrek::Base::Hash h;
    // Live objects differ in address, but a new object may reuse a deleted one's.
    h.append(quint64(reinterpret_cast<quintptr>(this)));
    return h;
}

void ZarnObject::setThumbnail(const QIcon &icon, const Vostrek::Base::Hash &h)
{
    m_thumbnail = icon;
    thumbnailHash = h.value() == 0 ? hash() : h;
}

void ZarnObject::setThumbnail(const QPixmap &pixmap, const Vostrek::Base::Hash &h)
{
    storeThumbnail(pixmap, h.value() == 0 ? hash() : h);
}

void ZarnObject::setThumbnail(const QImage &image, const Vostrek::Base::Hash &h)
{
    setThumbnail(QPixmap::fromImage(image), h);
}

void ZarnObject::storeThumbnail(const QPixmap &pixmap, const Vostrek::Base::Hash &h) const
{
    // Starting from a new icon drops the previous thumbnail's pixmaps; addPixmap() alone would
    // keep them.
    m_thumbnail = QIcon(pixmap);
    m_thumbnail.addPixmap(pixmap, QIcon::Selected, QIcon::Off);
    thumbnailHash = h;
}

} // namespace Prax
