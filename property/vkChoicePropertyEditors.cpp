/*
 * Provides the property editors for booleans, enumerations, actions, file names, images and image
 * formats. Each Factory creates an editor, whose widget() builds the controls on the first call
 * and returns the same ones afterwards. Values then flow in through setValue() and out through
 * value(), while the user's edits are announced by valueChanged. Before widget() has run there are
 * no controls, so the setters that need them drop the value and the getters answer a default.
 */
#include "property/vkChoicePropertyEditors.h"

#include "property/vkProperty.h"
#include "property/vkPropertyValueTypes.h"

#include <vkFilenameField.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

namespace Vostrek {
namespace PropertyUI {

namespace {
bool enabledHint(const Property *property)
{
    const QVariant enabled = property->hint(kPropertyHintEnabled);
    // A property without the hint is enabled; only a hint that converts to false disables it.
    return enabled.isNull() || enabled.toBool();
}

QVariantList listHint(const Property *property, const QString &key)
{
    const QVariant v = property->hint(key);
    if (v.userType() == QMetaType::QVariantList)
        return v.toList();
    // Also accepts other list types that convert, such as a QStringList. A missing hint yields an
    // empty list.
    if (v.canConvert<QVariantList>())
        return v.toList();
    return QVariantList();
}
} // namespace

PropertyEditor *BooleanPropertyEditor::Factory(Property *property)
{
    return new BooleanPropertyEditor(property);
}

QWidget *BooleanPropertyEditor::widget(PropertyEditorContext *)
{
    if (!m_checkBox) {
        const bool hideLabel = m_property->hint(kPropertyHintBoolHideLabel).toBool();
        m_checkBox = new QCheckBox(hideLabel ? QString() : m_property->label);
        m_checkBox->setEnabled(enabledHint(m_property));
        connect(m_checkBox, &QCheckBox::toggled, this, &PropertyEditor::valueChanged);
        m_editorWidget = m_checkBox;
    }
    return m_checkBox;
}

void BooleanPropertyEditor::propertyChanged()
{
    // Called again after the property changes, but only the enabled hint is followed; the label
    // stays as it was built.
    if (m_checkBox)
        m_checkBox->setEnabled(enabledHint(m_property));
}

void BooleanPropertyEditor::setValue(const QVariant &value)
{
    if (!m_checkBox)
        return;
    // Without the blocker, showing a stored value would come back as an edit through toggled.
    const QSignalBlocker blocker(m_checkBox);
    m_checkBox->setChecked(value.toBool());
}

QVariant BooleanPropertyEditor::value() const
{
    return m_checkBox && m_checkBox->isChecked();
}

PropertyEditor *EnumerationPropertyEditor::Factory(Property *property)
{
    return new EnumerationPropertyEditor(property);
}

QWidget *EnumerationPropertyEditor::widget(PropertyEditorContext *)
{
    if (!m_editorWidget) {
        const QVariantList labels = listHint(m_property, kPropertyHintDisplayValues);
        const QVariant widgetHint = m_property->hint(kPropertyHintWidget);
        // The widget hint picks radio buttons, and anything else gives a combo box. Just one of
        // m_buttonGroup and m_comboBox is set as a result, and setValue() and value() tell the two
        // forms apart by that.
        if (!widgetHint.isNull() && widgetHint.toString() == kWidgetTypeRadioButtons) {
            auto *row = new QWidget;
            auto *layout = new QHBoxLayout(row);
            m_buttonGroup = new QButtonGroup(this);
            for (int i = 0; i < labels.size(); ++i) {
                auto *button = new QRadioButton(labels.at(i).toString());
                layout->addWidget(button, 0);
                // The id is the label's index, so checkedId() can be used directly as a position
                // in the hint lists.
                m_buttonGroup->addButton(button, i);
            }
            layout->addStretch();
            connect(m_buttonGroup, &QButtonGroup::idClicked, this, &PropertyEditor::valueChanged);
            m_editorWidget = row;
        } else {
            m_comboBox = new QComboBox;
            for (const QVariant &label : labels)
                m_comboBox->addItem(label.toString());
            // Connected after the items are added, because the first one added makes index 0
            // current and would be reported as an edit. Unlike idClicked, this signal also fires
            // for changes made in code, hence the blocker in setValue().
            connect(m_comboBox, qOverload<int>(&QComboBox::currentIndexChanged), this, &PropertyEditor::valueChanged);
            m_editorWidget = m_comboBox;
        }
    }
    m_editorWidget->ensurePolished();
    return m_editorWidget;
}

void EnumerationPropertyEditor::setValue(const QVariant &value)
{
    int index;
    // Without a values hint the value is the index itself. With one it is looked up: for the
    // values 10, 20, 40 a value of 20 selects index 1, and value() maps 1 back to 20. A value that
    // is not listed, such as 30, leaves the selection alone.
    const QVariant valuesHint = m_property->hint(kPropertyHintValues);
    if (valuesHint.isNull()) {
        index = value.toInt();
    } else {
        index = listHint(m_property, kPropertyHintValues).indexOf(value);
        if (index < 0)
            return;
    }
    if (m_comboBox) {
        const QSignalBlocker blocker(m_comboBox);
        m_comboBox->setCurrentIndex(index);
    }
    if (m_buttonGroup) {
        const QList<QAbstractButton *> buttons = m_buttonGroup->buttons();
        // A number past the buttons selects nothing rather than reading
        // outside the list.
        if (index < 0 || index >= buttons.size())
            return;
        const QSignalBlocker blocker(m_buttonGroup);
        buttons.at(index)->setChecked(true);
    }
}

QVariant EnumerationPropertyEditor::value() const
{
    int index = -1;
    if (m_buttonGroup)
        index = m_buttonGroup->checkedId();
    else if (m_comboBox)
        index = m_comboBox->currentIndex();
    // With nothing selected the index is -1, which is returned as it stands here but becomes an
    // invalid QVariant when there is a values hint.
    if (m_property->hint(kPropertyHintValues).isNull())
        return index;
    const QVariantList values = listHint(m_property, kPropertyHintValues);
    // Also covers more labels than values: with four labels and three values, choosing the last
    // label has no value to return.
    if (index < 0 || index >= values.size())
        return QVariant();
    return values.at(index);
}

PropertyEditor *ActionPropertyEditor::Factory(Property *property)
{
    return new ActionPropertyEditor(property);
}

QWidget *ActionPropertyEditor::widget(PropertyEditorContext *)
{
    if (!m_button) {
        m_button = new QPushButton(m_property->label);
        connect(m_button, &QPushButton::clicked, this, &PropertyEditor::valueChanged);
        m_editorWidget = m_button;
    }
    return m_button;
}

PropertyEditor *FilenamePropertyEditor::Factory(Property *property)
{
    return new FilenamePropertyEditor(property);
}

QWidget *FilenamePropertyEditor::widget(PropertyEditorContext *)
{
    if (!m_field) {
        const QVariant native = m_property->hint(kPropertyHintUseNativeDialogs);
        m_field = new UI::FilenameField(nullptr, QFileDialog::Directory, !native.isNull() && native.toBool());
        connect(m_field, &UI::FilenameField::filenameSet, this, &PropertyEditor::valueChanged);
        m_editorWidget = m_field;
    }
    return m_field;
}

void FilenamePropertyEditor::setValue(const QVariant &value)
{
    if (m_field)
        m_field->setFilename(value.toString());
}

QVariant FilenamePropertyEditor::value() const
{
    return m_field ? m_field->filename() : QString();
}

PropertyEditor *ImagePropertyEditor::Factory(Property *property)
{
    return new ImagePropertyEditor(property);
}

QWidget *ImagePropertyEditor::widget(PropertyEditorContext *)
{
    if (!m_label) {
        m_label = new QLabel;
        const QVariant alignment = m_property->hint(kPropertyHintAlignment);
        // The hint carries Qt::Alignment flags as an integer; without it the label keeps its
        // default alignment.
        if (!alignment.isNull())
            m_label->setAlignment(Qt::Alignment(alignment.toInt()));
        m_editorWidget = m_label;
    }
    return m_label;
}

void ImagePropertyEditor::setValue(const QVariant &value)
{
    if (!m_label)
        return;
    // Pixmaps, images and icons are shown; a value of another type leaves the current picture in
    // place.
    switch (value.userType()) {
    case QMetaType::QPixmap:
        m_label->setPixmap(value.value<QPixmap>());
        break;
    case QMetaType::QImage:
        m_label->setPixmap(QPixmap::fromImage(value.value<QImage>()));
        break;
    case QMetaType::QIcon:
        // An icon has no single size, so it is rendered for the label's size at this moment and
        // does not follow a later resize.
        m_label->setPixmap(value.value<QIcon>().pixmap(m_label->size(), QIcon::Normal, QIcon::Off));
        break;
    default:
        break;
    }
}

QVariant ImagePropertyEditor::value() const
{
    if (!m_label)
        return QVariant();
    // Whatever type was set, the answer is a pixmap: a QImage passed to setValue() comes back as a
    // QPixmap. An empty label gives an invalid QVariant.
    const QPixmap pixmap = m_label->pixmap(Qt::ReturnByValue);
    return pixmap.isNull() ? QVariant() : QVariant(pixmap);
}

ImageFormatEditor::ImageFormatEditor(Property *property)
    : PropertyEditor(property)
    , m_formats{QStringLiteral("png"), QStringLiteral("jpeg"), QStringLiteral("tiff"), QStringLiteral("bmp")}
{
}

PropertyEditor *ImageFormatEditor::Factory(Property *property)
{
    return new ImageFormatEditor(property);
}

QWidget *ImageFormatEditor::widget(PropertyEditorContext *)
{
    if (m_editorWidget)
        return m_editorWidget;
    auto *container = new QWidget;
    auto *column = new QVBoxLayout(container);
    auto *buttons = new QHBoxLayout;
    m_buttonGroup = new QButtonGroup(this);
    for (int i = 0; i < m_formats.size(); ++i) {
        auto *button = new QRadioButton(m_formats.at(i));
        buttons->addWidget(button, 0);
        m_buttonGroup->addButton(button, i);
    }
    buttons->addStretch();
    connect(m_buttonGroup, &QButtonGroup::idClicked, this, &ImageFormatEditor::buttonChecked);
    column->addLayout(buttons);

    m_qualityRow = new QWidget;
    auto *row = new QHBoxLayout(m_qualityRow);
    m_qualityLabel = new QLabel(tr("JPEG Quality:"));
    m_qualitySlider = new QSlider(Qt::Horizontal);
    // Slider and spin box need the same range, as each copies the other's number and a narrower
    // one would clip it.
    m_qualitySlider->setRange(1, 100);
    m_qualitySlider->setSingleStep(1);
    m_qualityField = new QSpinBox;
    m_qualityField->setRange(1, 100);
    m_qualityField->setSingleStep(1);
    m_qualityField->installEventFilter(this);
    row->addWidget(m_qualityLabel);
    row->addWidget(m_qualitySlider);
    row->addWidget(m_qualityField);
    // Connected only now because setRange(1, 100) has already moved both controls from 0 to 1,
    // which would have been announced as a change of quality.
    connect(m_qualityField, qOverload<int>(&QSpinBox::valueChanged), this, &ImageFormatEditor::compressionRateChanged);
    connect(m_qualitySlider, &QSlider::valueChanged, this, &ImageFormatEditor::compressionRateChanged);
    // Press and release bracket a drag, so the changes in between can be recognised as one
    // interactive change.
    connect(m_qualitySlider, &QSlider::sliderPressed, this, &PropertyEditor::startInteractiveChange);
    connect(m_qualitySlider, &QSlider::sliderReleased, this, &PropertyEditor::endInteractiveChange);
    column->addWidget(m_qualityRow);
    m_editorWidget = container;
    return container;
}

void ImageFormatEditor::setValue(const QVariant &value)
{
    if (!m_buttonGroup)
        return;
    // A value of another type is treated as a default ImageFormatDesc. If its format is not in
    // m_formats, the checked button stays, while the quality and the row's visibility are still
    // updated.
    const ImageFormatDesc desc = value.canConvert<ImageFormatDesc>() ? value.value<ImageFormatDesc>() : ImageFormatDesc();
    const int index = m_formats.indexOf(desc.format);
    if (index >= 0) {
        const QSignalBlocker blocker(m_buttonGroup);
        m_buttonGroup->button(index)->setChecked(true);
    }
    {
        // Both are blocked, since either one would call compressionRateChanged() and announce a
        // change the user did not make.
        const QSignalBlocker bs(m_qualitySlider);
        const QSignalBlocker bf(m_qualityField);
        m_qualitySlider->setValue(desc.quality);
        m_qualityField->setValue(desc.quality);
    }
    // Checking a button in code does not emit idClicked, so buttonChecked() does not run and the
    // row has to be shown or hidden here.
    m_qualityRow->setVisible(desc.format == QLatin1String("jpeg"));
}

QVariant ImageFormatEditor::value() const
{
    ImageFormatDesc desc;
    const int id = m_buttonGroup ? m_buttonGroup->checkedId() : -1;
    if (id >= 0 && id < m_formats.size())
        desc.format = m_formats.at(id);
    // The quality is filled in for the other formats too, even though its row is hidden for them.
    desc.quality = m_qualityField ? m_qualityField->value() : 0;
    return QVariant::fromValue(desc);
}

void ImageFormatEditor::compressionRateChanged(int quality)
{
    {
        // Moving the slider to 80 sets the spin box to 80 silently and then emits valueChanged
        // once. Unblocked, the spin box would call this method again and the same move would be
        // announced twice.
        const QSignalBlocker bs(m_qualitySlider);
        const QSignalBlocker bf(m_qualityField);
        m_qualitySlider->setValue(quality);
        m_qualityField->setValue(quality);
    }
    emit valueChanged();
}

void ImageFormatEditor::buttonChecked(int id)
{
    // The range test comes first because at() must not be given an id outside the list.
    m_qualityRow->setVisible(id >= 0 && id < m_formats.size() && m_formats.at(id) == QLatin1String("jpeg"));
    emit valueChanged();
}

} // namespace PropertyUI
} // namespace Vostrek
