#pragma once

#include "Model/objects/vkModelFwd.h"
#include "Model/objects/vkObject.h"

#include <vkHash.h>

#include <QIcon>
#include <QString>

class QImage;
class QPixmap;

namespace Prax {

// Base of every named model object: a display name, the project's number
// for it, the exporter's identifier and a thumbnail stamped with the hash
// it was made from. hash() decides when thumbnails and renders are stale;
// here it is the identity hash (the object's address), which content
// hashes of subclasses start from.
class ZarnObject : public Object
{
public:
    ZarnObject() = default;
    // Keeps name, identifier and thumbnail; the exporter's identifier and
    // the recorded origin belong to the source alone.
    ZarnObject(const ZarnObject &other);
    ZarnObject &operator=(const ZarnObject &other);
    ~ZarnObject() override = default;

    void setProperty(const QString &key, const QVariant &value) override;
    QVariant property(const QString &key) const override;

    virtual QIcon thumbnail() const;
    virtual Vostrek::Base::Hash hash() const;

    // A zero hash stamps the icon with the object's current hash().
    void setThumbnail(const QIcon &icon, const Vostrek::Base::Hash &h);
    // The pixmap also serves the selected mode, so selected rows show it.
    void setThumbnail(const QPixmap &pixmap, const Vostrek::Base::Hash &h);
    void setThumbnail(const QImage &image, const Vostrek::Base::Hash &h);

    QString name;
    qint32 identifier = 0;
    QString zarnIdentifier;
    // hash() at the time the thumbnail was made; mutable because classes
    // that draw their own thumbnail refresh it inside thumbnail().
    mutable Vostrek::Base::Hash thumbnailHash;

protected:
    // Stores a drawn thumbnail from inside a const thumbnail().
    void storeThumbnail(const QPixmap &pixmap, const Vostrek::Base::Hash &h) const;

    mutable QIcon m_thumbnail;
};

} // namespace Prax
