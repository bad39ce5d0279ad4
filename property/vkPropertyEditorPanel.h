#pragma once

#include "property/vkIPropertyEditorDelegate.h"

#include <QVector>
#include <QWidget>

namespace Vostrek {
namespace PropertyUI {

class Property;
class PropertyEditor;
class PropertyEditorContext;
class PropertyLayout;

// Shows a list of Properties as rows of editors chosen by type string, with
// folding groups and tab groups. It holds no values: they come from and go
// to the delegate. Editors are its children; the Properties and the
// delegate must outlive it. GUI thread.
class PropertyEditorPanel : public QWidget
{
    Q_OBJECT
public:
    PropertyEditorPanel(QVector<Property *> properties, IPropertyEditorDelegate *delegate,
                        PropertyEditorContext *context);
    ~PropertyEditorPanel() override;

    // Registers the built-in editors once per process.
    static void InitialiseRegistry();

    // Appends the editors of the given type (all when empty), in order.
    void getEditors(QVector<PropertyEditor *> &result, const QString &type) const;
    // The Property's hints changed; changes the editors report meanwhile
    // reach no delegate.
    void updateProperty(Property *property);
    // The editor whose widget lies under pos (panel coordinates), or null.
    PropertyEditor *editorAt(const QPoint &pos) const;

    virtual void setValue(Property *property, const QVariant &value, IPropertyEditorDelegate::ChangeFlags flags);
    virtual QVariant value(Property *property) const;

public slots:
    void updateUI();

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void editorValueChanged(PropertyEditor *editor);
    void startInteractiveChange(PropertyEditor *editor);
    void endInteractiveChange(PropertyEditor *editor);

    QVector<Property *> m_properties;
    QVector<PropertyEditor *> m_editors;
    IPropertyEditorDelegate *m_delegate = nullptr;
    PropertyLayout *m_currentLayout = nullptr;
    PropertyEditor *m_interactiveEditor = nullptr;
    bool m_interactiveChangeSeen = false;
};

} // namespace PropertyUI
} // namespace Vostrek
