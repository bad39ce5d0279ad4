#pragma once

#include <QIcon>
#include <QImage>
#include <QMetaType>
#include <QString>

namespace Vostrek {
namespace PropertyUI {

// One entry of a texture list. A choice read back from text carries only
// its name; the picture arrives when an editor gets the full list.
struct TextureChoice
{
    QString name;
    QImage image;
    QIcon icon;
};

// Value of the image-format editor and of a render preset's "imageFormat".
struct ImageFormatDesc
{
    QString format;
    // 1..100 as offered by the editor; 0 in a default-made value.
    int quality = 0;
};

// Registers the value types of this library (and "QMatrix3x3") with Qt's
// meta-type system under their full names. Runs when the library loads;
// calling it again is harmless.
void registerPropertyMetaTypes();

} // namespace PropertyUI
} // namespace Vostrek

Q_DECLARE_METATYPE(Vostrek::PropertyUI::TextureChoice)
Q_DECLARE_METATYPE(Vostrek::PropertyUI::ImageFormatDesc)
