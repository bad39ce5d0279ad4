/*
 * Builds radio buttons for four image formats and a quality row with a linked slider and number
 * field, and turns them into an ImageFormatDesc and back. widget() creates the controls;
 * setValue() loads a description without reporting a change, and user input goes through the two
 * slots, which update the other controls and then emit valueChanged. The position of a format in
 * m_formats is also its button id, so that list ties buttons and values together.
 */
#include "property/vkImageFormatEditor.h"

#include "property/vkPropertyValueTypes.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

namespace Vostrek {
namespace PropertyUI {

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
    // Ids are list positions: "png" is 0 and "jpeg" is 1. value() and buttonChecked() index
    // m_formats with them, so buttons must be added in list order.
    m_buttonGroup = new QButtonGroup(this);
    for (int i = 0; i < m_formats.size(); ++i) {
        auto *button = new QRadioButton(m_formats.at(i));
        buttons->addWidget(button, 0);
        m_buttonGroup->addButton(button, i);
    }
    buttons->addStretch();
    // idClicked fires on a user's click and not on setChecked(), so loading a value does not come
    // back as an edit.
    connect(m_buttonGroup, &QButtonGroup::idClicked, this, &ImageFormatEditor::buttonChecked);
    column->addLayout(buttons);

    m_qualityRow = new QWidget;
    auto *row = new QHBoxLayout(m_qualityRow);
    m_qualityLabel = new QLabel(tr("JPEG Quality:"));
    m_qualitySlider = new QSlider(Qt::Horizontal);
    m_qualitySlider->setRange(1, 100);
    m_qualitySlider->setSingleStep(1);
    m_qualityField = new QSpinBox;
    m_qualityField->setRange(1, 100);
    m_qualityField->setSingleStep(1);
    m_qualityField->installEventFilter(this);
    row->addWidget(m_qualityLabel);
    row->addWidget(m_qualitySlider);
    row->addWidget(m_qualityField);
    connect(m_qualityField, qOverload<int>(&QSpinBox::valueChanged), this, &ImageFormatEditor::compressionRateChanged);
    connect(m_qualitySlider, &QSlider::valueChanged, this, &ImageFormatEditor::compressionRateChanged);
    watchSlider(m_qualitySlider);
    column->addWidget(m_qualityRow);
    m_editorWidget = container;
    return container;
}

void ImageFormatEditor::showQuality(int quality)
{
    // Both controls are connected to compressionRateChanged(). Without the blockers, setting one
    // would re-enter that slot and report a single edit more than once.
    const QSignalBlocker bs(m_qualitySlider);
    const QSignalBlocker bf(m_qualityField);
    m_qualitySlider->setValue(quality);
    m_qualityField->setValue(quality);
}

void ImageFormatEditor::setValue(const QVariant &value)
{
    // Before widget() has run there are no controls to fill, so the value is dropped.
    if (!m_buttonGroup)
        return;
    // A variant that holds something else is treated as a default description.
    const ImageFormatDesc desc = value.canConvert<ImageFormatDesc>() ? value.value<ImageFormatDesc>() : ImageFormatDesc();
    const int index = m_formats.indexOf(desc.format);
    // indexOf() gives -1 for a format outside the list, and no button has that id.
    if (index >= 0) {
        const QSignalBlocker blocker(m_buttonGroup);
        m_buttonGroup->button(index)->setChecked(true);
    }
    showQuality(desc.quality);
    m_qualityRow->setVisible(desc.format == QLatin1String("jpeg"));
}

QVariant ImageFormatEditor::value() const
{
    ImageFormatDesc desc;
    // checkedId() is -1 when no button is checked, which leaves the format as the description's
    // default.
    const int id = m_buttonGroup ? m_buttonGroup->checkedId() : -1;
    if (id >= 0 && id < m_formats.size())
        desc.format = m_formats.at(id);
    desc.quality = m_qualityField ? m_qualityField->value() : 0;
    return QVariant::fromValue(desc);
}

void ImageFormatEditor::compressionRateChanged(int quality)
{
    // Writes to both controls, since either one may have sent the change; the sender already holds
    // this number.
    showQuality(quality);
    emit valueChanged();
}

void ImageFormatEditor::buttonChecked(int id)
{
    // Clicking id 1 ("jpeg") shows the quality row; ids 0, 2 and 3 hide it.
    m_qualityRow->setVisible(id >= 0 && id < m_formats.size() && m_formats.at(id) == QLatin1String("jpeg"));
    emit valueChanged();
}

} // namespace PropertyUI
} // namespace Vostrek
