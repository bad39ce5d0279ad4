#pragma once

#include <QMap>
#include <QObject>
#include <QVariant>
#include <QVector>

class QLabel;
class QSlider;

namespace Vostrek {
namespace PropertyUI {

class Property;
// Opaque to the library: handed from a panel's owner to every editor.
class PropertyEditorContext;

// Base of every property editor: makes its widget once, shows values
// without reporting them, hands back the shown value and reports the
// user's changes. Two further signals bracket an interactive sequence (a
// drag, typing in a field) so the receiver can merge its changes. The
// panel owns the editor (QObject child); the Property is not owned.
class PropertyEditor : public QObject
{
    Q_OBJECT
public:
    explicit PropertyEditor(Property *property);
    ~PropertyEditor() override;

    // Shows a value; never emits valueChanged.
    virtual void setValue(const QVariant &value) = 0;
    virtual QVariant value() const = 0;
    // Several selected objects: shows the first value.
    virtual void setValues(const QVector<QVariant> &values);
    // Makes the widget on the first call; later calls return the same one.
    virtual QWidget *widget(PropertyEditorContext *context);
    // The Property's hints changed: re-apply those the editor honours.
    virtual void propertyChanged();
    virtual QVariant hint(const QString &key);

    Property *property() const { return m_property; }
    QWidget *editorWidget() const { return m_editorWidget; }

    // Swallows wheel events outside sliders (the panel scrolls instead) and
    // turns a spin box's focus and Return into interactive sequences.
    bool eventFilter(QObject *watched, QEvent *event) override;

public slots:
    void revertToDefaultValue();

signals:
    void valueChanged();
    void startInteractiveChange();
    void endInteractiveChange();

protected:
    // No "enabled" hint means enabled.
    bool isEnabledByHint() const;
    // Leaves the label's own alignment when the Property has no hint.
    void applyAlignmentHint(QLabel *label) const;
    // A press and release bracket the drag as one interactive sequence.
    void watchSlider(QSlider *slider);
    // Every field beside a slider has this width so the sliders line up.
    static void fixFieldWidth(QWidget *field);
    // The slider and its field side by side, without margins, so the row
    // lines up with single-widget rows.
    static QWidget *sliderFieldRow(QSlider *slider, QWidget *field);
    // Slider positions come from doubles that may be huge or not numbers.
    static int toSliderPosition(double value);

    Property *m_property = nullptr;
    QWidget *m_editorWidget = nullptr;
};

using PropertyEditorFactory = PropertyEditor *(*)(Property *);

// Maps a type string to the factory of its editor. Process-wide, GUI thread.
class PropertyEditorRegistry
{
public:
    static PropertyEditorRegistry &Instance();

    // A later registration of the same type replaces the earlier one.
    void registerPropertyEditor(const QString &type, PropertyEditorFactory editorFactory);
    // Null when no editor is registered for the Property's type.
    PropertyEditorFactory factory(Property *property) const;

private:
    PropertyEditorRegistry() = default;
    QMap<QString, PropertyEditorFactory> m_factories;
};

} // namespace PropertyUI
} // namespace Vostrek
