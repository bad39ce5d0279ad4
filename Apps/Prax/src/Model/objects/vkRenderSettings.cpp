/*
 * Holds the starting choice of output passes and the keyed access to a render preset. Most keys
 * stand for one field, but "imageFormat" packs format name and quality into one value, which
 * setProperty splits and property joins again. Other keys go on to ZarnObject.
 */
#include "Model/objects/vkRenderSettings.h"

#include <property/vkPropertyValueTypes.h>

namespace Prax {

RenderSettings::RenderSettings()
    : outputPasses(7)
{
    // The array starts with bits 0 to 6 cleared, so a new preset writes just the alpha, diffuse
    // and surface ID passes. Setting bit 7 or above would need a larger array.
    outputPasses.setBit(1);
    outputPasses.setBit(2);
    outputPasses.setBit(5);
}

void RenderSettings::setProperty(const QString &key, const QVariant &value)
{
    if (key == QLatin1String("size")) {
        // A value that does not convert to QSize stores the invalid size (-1, -1).
        size = value.value<QSize>();
    } else if (key == QLatin1String("imageFormat")) {
        // Both fields are replaced together, so a caller who wants to change only the quality must
        // first read the pair and send the format back with it. A variant of another type yields a
        // default-constructed pair.
        const auto format = value.value<Vostrek::PropertyUI::ImageFormatDesc>();
        imageFormat = format.format;
        imageQuality = format.quality;
    } else if (key == QLatin1String("embedAlphaChannel")) {
        embedAlphaChannel = value.toBool();
    } else if (key == QLatin1String("directory")) {
        directory = value.toString();
    } else if (key == QLatin1String("fileName")) {
        fileName = value.toString();
    } else if (key == QLatin1String("viewSelection")) {
        viewSelection = value.toInt();
    } else if (key == QLatin1String("lookSelection")) {
        lookSelection = value.toInt();
    } else if (key == QLatin1String("filterSelection")) {
        filterSelection = value.toInt();
    } else if (key == QLatin1String("frameSelection")) {
        frameSelection = value.toInt();
    } else if (key == QLatin1String("outputType")) {
        outputType = value.toInt();
    } else {
        ZarnObject::setProperty(key, value);
    }
}

QVariant RenderSettings::property(const QString &key) const
{
    if (key == QLatin1String("size"))
        return size;
    if (key == QLatin1String("imageFormat")) {
        Vostrek::PropertyUI::ImageFormatDesc format;
        format.format = imageFormat;
        format.quality = imageQuality;
        // QVariant has no constructor for this custom type, hence fromValue.
        return QVariant::fromValue(format);
    }
    if (key == QLatin1String("embedAlphaChannel"))
        return embedAlphaChannel;
    if (key == QLatin1String("directory"))
        return directory;
    if (key == QLatin1String("fileName"))
        return fileName;
    if (key == QLatin1String("viewSelection"))
        return viewSelection;
    if (key == QLatin1String("lookSelection"))
        return lookSelection;
    if (key == QLatin1String("filterSelection"))
        return filterSelection;
    if (key == QLatin1String("frameSelection"))
        return frameSelection;
    if (key == QLatin1String("outputType"))
        return outputType;
    return ZarnObject::property(key);
}

} // namespace Prax
