#pragma once

#include "Model/objects/vkModelFwd.h"
#include "Model/objects/vkZarnObject.h"

#include <QString>
#include <QVector>

namespace Prax {

// One object of the product as the exporter delivered it. The project owns
// its parts; looks say how each is drawn through part states.
class Part : public ZarnObject
{
public:
    Part() = default;
    ~Part() override = default;

    void setProperty(const QString &key, const QVariant &value) override;
    QVariant property(const QString &key) const override;

    // The materials the project's rules allow for this part.
    QVector<MaterialSP> validMaterials;
    // Own lock or that of an enclosing group; written by the project only.
    bool effectiveLocked = false;
    bool locked = false;
    bool hidden = false;
    float opacity = 1.0f;
    // The exporter's texture placement, kept as delivered.
    qint32 textureProjectionTypeIndex = 0;
    float textureRotate = 0.0f;
    float textureScale = 1.0f;
    float textureTileX = 1.0f;
    float textureTileY = 1.0f;
    QString textureUVMapName;
};

} // namespace Prax
