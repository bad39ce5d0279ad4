#pragma once

#include "Model/objects/vkZarnObject.h"

#include <QBitArray>
#include <QSize>
#include <QString>

namespace Prax {

// A batch-render preset: output size, image format, folder, file-name
// template and what to render. Edited by the render dialog.
class RenderSettings : public ZarnObject
{
public:
    RenderSettings();
    ~RenderSettings() override = default;

    void setProperty(const QString &key, const QVariant &value) override;
    QVariant property(const QString &key) const override;

    QSize size = QSize(1280, 1080);
    // Together with imageFormat the value of the key "imageFormat".
    qint32 imageQuality = 50;
    QString imageFormat = QStringLiteral("png");
    QString directory;
    QString fileName;
    qint32 viewSelection = 0;
    qint32 lookSelection = 0;
    qint32 filterSelection = 0;
    qint32 frameSelection = 0;
    qint32 outputType = 0;
    // Utility passes to write: bit 1 alpha, bit 2 diffuse, bit 5 surface ID.
    QBitArray outputPasses;
    bool lockedPartMasks = true;
    bool embedAlphaChannel = false;
};

} // namespace Prax
