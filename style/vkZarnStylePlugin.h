#pragma once

#include <QStylePlugin>

// The plug-in Qt's style factory finds under the key "zarn". Qt's plug-in
// loader makes its one instance and keeps it until the library unloads.
class ZarnStylePlugin : public QStylePlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QStyleFactoryInterface_iid FILE "zarn.json")

public:
    // A new style for "zarn" in any case, owned by the caller; null otherwise.
    QStyle *create(const QString &key) override;
};
