/*
 * Lets the user pick a texture from an icon list. Row i of the list shows m_textures[i], and
 * m_selectedIndex, set when the list signals a new current row, is what value() looks up.
 * Highlights made by setValue() are silent and so leave that index alone. Textures may be supplied
 * before the widget exists; widget() then fills the list from them.
 */
#include "property/vkTexturePropertyEditor.h"

#include "property/vkPropertyConverters.h"

#include <vkDropAcceptingListWidget.h>

#include <QListWidgetItem>

namespace Vostrek {
namespace PropertyUI {

PropertyEditor *TexturePropertyEditor::Factory(Property *property)
{
    return new TexturePropertyEditor(property);
}

QWidget *TexturePropertyEditor::widget(PropertyEditorContext *)
{
    if (!m_textureList) {
        m_textureList = new UI::DropAcceptingListWidget;
        m_textureList->setFixedHeight(128);
        m_textureList->setIconSize(QSize(32, 32));
        m_textureList->setSelectionMode(QAbstractItemView::SingleSelection);
        connect(m_textureList, &UI::DropAcceptingListWidget::droppedUrls, this, &TexturePropertyEditor::droppedUrls);
        connect(m_textureList, &QListWidget::currentRowChanged, this, &TexturePropertyEditor::listSelectionChanged);
        m_editorWidget = m_textureList;
        setTextures(m_textures);
    }
    return m_textureList;
}

void TexturePropertyEditor::listSelectionChanged(int row)
{
    // The row is -1 when nothing is current, and value() then returns an invalid QVariant.
    m_selectedIndex = row;
    emit valueChanged();
}

void TexturePropertyEditor::setTextures(QVector<TextureChoice> textures)
{
    // The old name must be read before m_textures is replaced, because the index means nothing in
    // the new list.
    const QString remembered = m_selectedIndex >= 0 && m_selectedIndex < m_textures.size()
        ? m_textures.at(m_selectedIndex).name
        : QString();
    m_textures = textures;
    m_selectedIndex = -1;
    bool reselected = false;
    if (m_textureList) {
        // Clearing and refilling can move the current row, which must not be taken for a user's
        // choice.
        const bool blocked = m_textureList->blockSignals(true);
        m_textureList->clear();
        for (const TextureChoice &texture : qAsConst(m_textures)) {
            // Passing the list as parent appends the item and gives the list ownership, so clear()
            // deletes it.
            auto *item = new QListWidgetItem(texture.icon, texture.name, m_textureList);
            item->setSizeHint(QSize(32, 32));
        }
        if (!remembered.isEmpty()) {
            for (int i = 0; i < m_textures.size(); ++i) {
                if (m_textures.at(i).name == remembered) {
                    m_textureList->clearSelection();
                    m_textureList->setCurrentRow(i);
                    reselected = true;
                    break;
                }
            }
        }
        m_textureList->blockSignals(blocked);
    }
    // The chosen texture is gone from the new list, so listeners are told.
    if (!remembered.isEmpty() && !reselected)
        emit valueChanged();
}

void TexturePropertyEditor::setValue(const QVariant &value)
{
    if (!m_textureList)
        return;
    // Accepts either a plain name or a whole TextureChoice.
    const QString name = value.userType() == QMetaType::QString ? value.toString()
                                                                 : value.value<TextureChoice>().name;
    if (name.isEmpty())
        return;
    // The first match wins if names repeat; an unknown name leaves the highlight as it was.
    for (int i = 0; i < m_textures.size(); ++i) {
        if (m_textures.at(i).name == name) {
            const bool blocked = m_textureList->blockSignals(true);
            m_textureList->clearSelection();
            m_textureList->setCurrentRow(i);
            m_textureList->blockSignals(blocked);
            return;
        }
    }
}

QVariant TexturePropertyEditor::value() const
{
    if (m_selectedIndex < 0 || m_selectedIndex >= m_textures.size())
        return QVariant();
    return QVariant::fromValue(m_textures.at(m_selectedIndex));
}

// Has no effect before widget() has built the list, and the setting is not remembered for later.
void TexturePropertyEditor::setAcceptUrlsDrops(bool on)
{
    if (m_textureList)
        m_textureList->setAcceptUrlsDrops(on);
}

bool TexturePropertyEditor::acceptUrlsDrops() const
{
    return m_textureList && m_textureList->acceptUrlsDrops();
}

} // namespace PropertyUI
} // namespace Vostrek
