#pragma once

#include <property/vkIPropertyEditorDelegate.h>
#include <property/vkProperty.h>

#include <QCoreApplication>
#include <QHash>
#include <QMouseEvent>
#include <QVariant>
#include <QVector>
#include <QWidget>

// Keeps values by property name and records every change the panel passes on.
struct RecordingDelegate : Vostrek::PropertyUI::IPropertyEditorDelegate
{
    struct Change
    {
        QString name;
        QVariant value;
        ChangeFlags flags;
    };
    QVector<Change> changes;
    QHash<QString, QVariant> values;

    void setValue(Vostrek::PropertyUI::Property *property, const QVariant &value, ChangeFlags flags) override
    {
        changes.append({property->name, value, flags});
        values.insert(property->name, value);
    }
    QVariant value(Vostrek::PropertyUI::Property *property) override { return values.value(property->name); }

    QVector<int> flagsOf(const QString &name) const
    {
        QVector<int> result;
        for (const Change &c : changes)
            if (c.name == name)
                result.append(c.flags);
        return result;
    }
};

// QTest::mouseMove does not carry the held button on widgets; drags need it.
inline void dragMove(QWidget *widget, const QPoint &pos)
{
    QMouseEvent move(QEvent::MouseMove, pos, widget->mapToGlobal(pos), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &move);
}
