#pragma once

#include "Model/objects/vkZarnObject.h"

#include <QColor>

namespace Prax {

// A named colour of the project's palette. Materials linked to it take its
// colour, so changing it recolours all of them.
class Swatch : public ZarnObject
{
public:
    Swatch() = default;
    ~Swatch() override = default;

    void setProperty(const QString &key, const QVariant &value) override;
    QVariant property(const QString &key) const override;

    // A 64 x 64 square of the colour, sRGB-encoded whatever the display
    // setting; needs no GL context.
    QIcon thumbnail() const override;
    // Identity and colour; the display setting does not enter it.
    Vostrek::Base::Hash hash() const override;

    void setColor(const QColor &c) { color = c; }

    // Linear RGB; invalid until set.
    QColor color;
};

} // namespace Prax
