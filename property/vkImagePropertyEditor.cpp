/*
 * Shows a pixmap, image or icon in a label and hands the shown picture back as a pixmap, whatever
 * type it came in as.
 */
#include "property/vkImagePropertyEditor.h"

#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPixmap>

namespace Vostrek {
namespace PropertyUI {

PropertyEditor *ImagePropertyEditor::Factory(Property *property)
{
    return new ImagePropertyEditor(property);
}

QWidget *ImagePropertyEditor::widget(PropertyEditorContext *)
{
    if (!m_label) {
        m_label = new QLabel;
        applyAlignmentHint(m_label);
        m_editorWidget = m_label;
    }
    return m_label;
}

void ImagePropertyEditor::setValue(const QVariant &value)
{
    if (!m_label)
        return;
    switch (value.userType()) {
    case QMetaType::QPixmap:
        m_label->setPixmap(value.value<QPixmap>());
        break;
    case QMetaType::QImage:
        // A label displays pixmaps, so the image is converted, and value() later returns a QPixmap
        // rather than a QImage.
        m_label->setPixmap(QPixmap::fromImage(value.value<QImage>()));
        break;
    case QMetaType::QIcon:
        // The icon is rendered at the label's size at this moment; a later resize does not render
        // it again.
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
    // ReturnByValue picks the overload that returns a pixmap object instead of a pointer, so an
    // empty label gives a null pixmap.
    const QPixmap pixmap = m_label->pixmap(Qt::ReturnByValue);
    return pixmap.isNull() ? QVariant() : QVariant(pixmap);
}

} // namespace PropertyUI
} // namespace Vostrek
