#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace Vostrek {
namespace PropertyUI {

// Describes one editable value: how it is labelled, which editor shows it
// and how that editor is tuned. It never holds the current value; whoever
// shows the property supplies and receives that. Editors and panels keep
// plain pointers to a Property, so its owner must keep it alive longer.
class Property
{
public:
    Property(const QString &name, const QString &label, QString type);
    // hardMaxValue follows max, as with setRange(min, max).
    Property(const QString &name, const QString &label, QString type,
             const QVariant &min, const QVariant &max, const QVariant &defaultValue);

    void setRange(const QVariant &min, const QVariant &max);
    void setRange(const QVariant &min, const QVariant &max, const QVariant &hardMax);
    void setDefaultValue(const QVariant &value);
    void setHardMaxValue(const QVariant &value);
    void setHint(const QString &key, QVariant value);
    // A null QVariant when the key was never set; editors test isNull().
    QVariant hint(const QString &key) const;

    QString name;
    QString label;
    QString type;
    QVariant minValue;
    QVariant maxValue;
    // Typing may go above the slider's maxValue up to this bound.
    QVariant hardMaxValue;
    QVariant defaultValue;
    QVariantMap hints;
};

// Type strings select the editor. They are part of the file formats and are
// compared by exact text, so builders may equally use the literal text.
extern const QString kPropertyTypeNone;
extern const QString kPropertyTypeInteger;
extern const QString kPropertyTypeBoolean;
extern const QString kPropertyTypeFloat;
extern const QString kPropertyTypePercent;
extern const QString kPropertyTypeVec2;
extern const QString kPropertyTypeVec3;
extern const QString kPropertyTypeVec4;
extern const QString kPropertyTypeEnumeration;
extern const QString kPropertyTypeColor;
extern const QString kPropertyTypeColorRGB;
extern const QString kPropertyTypeImage;
extern const QString kPropertyTypeString;
extern const QString kPropertyTypeStaticText;
extern const QString kPropertyTypeText;
extern const QString kPropertyTypeFilename;
extern const QString kPropertyTypePoint;
extern const QString kPropertyTypePointF;
extern const QString kPropertyTypeAngle;
extern const QString kPropertyTypeSize;
extern const QString kPropertyTypeSizeF;
extern const QString kPropertyTypeRect;
extern const QString kPropertyTypeRectF;
extern const QString kPropertyTypeSeparator;
extern const QString kPropertyTypeBeginGroup;
extern const QString kPropertyTypeEndGroup;
extern const QString kPropertyTypeBeginTabGroup;
extern const QString kPropertyTypeEndTabGroup;
extern const QString kPropertyTypeTab;
extern const QString kPropertyTypeAction;
extern const QString kPropertyTypeRenderSize;
extern const QString kPropertyTypeImageFormat;
extern const QString kPropertyTypeTransform2D;
extern const QString kPropertyTypeTexture;

// Values of the hint "widget"; only radio buttons change an editor.
extern const QString kWidgetTypeSpinBox;
extern const QString kWidgetTypeSlider;
extern const QString kWidgetTypeSliderRed;
extern const QString kWidgetTypeSliderGreen;
extern const QString kWidgetTypeSliderBlue;
extern const QString kWidgetTypeSliderAlpha;
extern const QString kWidgetTypeSliderHue;
extern const QString kWidgetTypeSliderSaturation;
extern const QString kWidgetTypeSliderLuma;
extern const QString kWidgetTypeRadioButtons;

// Hint keys. Any other key may be attached as well (effect definitions do).
extern const QString kPropertyHintEnabled;
extern const QString kPropertyHintFullWidth;
extern const QString kPropertyHintForeground;
extern const QString kPropertyHintBackground;
extern const QString kPropertyHintFont;
extern const QString kPropertyHintAlignment;
extern const QString kPropertyHintOrientation;
extern const QString kPropertyHintSize;
extern const QString kPropertyHintMinimumSize;
extern const QString kPropertyHintMaximumSize;
extern const QString kPropertyHintWidget;
extern const QString kPropertyHintPreferencesKey;
extern const QString kPropertyHintStyleSheet;
extern const QString kPropertyHintTabPosition;
extern const QString kPropertyHintValues;
extern const QString kPropertyHintDisplayValues;
extern const QString kPropertyHintShowMultipleCheck;
extern const QString kPropertyHintShowSliders;
extern const QString kPropertyHintLogarithmicSlider;
extern const QString kPropertyHintDisplayScale;
extern const QString kPropertyHintAspectRatio;
extern const QString kPropertyHintFullSize;
extern const QString kPropertyHintBoolHideLabel;
extern const QString kPropertyHintXfrmNoRotation;
extern const QString kPropertyHintXfrmNoPosition;
extern const QString kPropertyHintXfrmNoScale;
extern const QString kPropertyHintFloatDecimals;
extern const QString kPropertyHintSuffix;
extern const QString kPropertyHintXfrmUniformScale;
extern const QString kPropertyHintXfrmCollapsibleScale;
extern const QString kPropertyHintUseNativeDialogs;

} // namespace PropertyUI
} // namespace Vostrek
