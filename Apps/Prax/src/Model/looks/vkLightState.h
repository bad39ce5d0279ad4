#pragma once

#include "Model/objects/vkModelFwd.h"
#include "Model/objects/vkObject.h"

#include <vkHash.h>

#include <QColor>
#include <QVector4D>

namespace Prax {

// What one look says about one light or light group. Keys it does not know
// go to the shared light, which every look sees. Owned by its look.
class LightState : public Object
{
public:
    explicit LightState(LightSP light);
    // Shares the light; the recorded origin stays behind.
    LightState(const LightState &other);
    ~LightState() override = default;

    void setProperty(const QString &key, const QVariant &value) override;
    QVariant property(const QString &key) const override;

    // colour, intensity, mute and solo enter only through enabled and the
    // effective colour, once the look resolved them.
    virtual Vostrek::Base::Hash hash() const;

    bool isSolo() const { return solo; }
    bool isMute() const { return mute; }

    LightSP light;
    bool enabled = true;
    bool mute = false;
    bool solo = false;
    QColor color = QColor(Qt::white);
    float intensity = 1.0f;
    // Intensity times colour, multiplied down the light tree by the look.
    QVector4D effectiveColor = QVector4D(0, 0, 0, 0);
};

} // namespace Prax
