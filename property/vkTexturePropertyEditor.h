#pragma once

#include "property/vkPropertyEditor.h"
#include "property/vkPropertyValueTypes.h"

#include <QStringList>

namespace Vostrek {
namespace UI {
class DropAcceptingListWidget;
}
namespace PropertyUI {

// Picks one texture from a list with pictures; files dropped on the list
// are handed on as local paths for the owner to import.
class TexturePropertyEditor : public PropertyEditor
{
    Q_OBJECT
public:
    using PropertyEditor::PropertyEditor;
    static PropertyEditor *Factory(Property *property);
    QWidget *widget(PropertyEditorContext *context) override;
    // Highlights the named texture; the value changes only by the user.
    void setValue(const QVariant &value) override;
    QVariant value() const override;

    void setTextures(QVector<TextureChoice> textures);
    int texturesCount() const { return m_textures.size(); }
    void setAcceptUrlsDrops(bool on);
    bool acceptUrlsDrops() const;

signals:
    void droppedUrls(QStringList paths);

private slots:
    void listSelectionChanged(int row);

private:
    QVector<TextureChoice> m_textures;
    UI::DropAcceptingListWidget *m_textureList = nullptr;
    int m_selectedIndex = -1;
};

} // namespace PropertyUI
} // namespace Vostrek
