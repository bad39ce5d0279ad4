#pragma once

#include <QPluginLoader>
#include <QString>
#include <QStyle>
#include <QStylePlugin>

#include <memory>

// The style plug-in as the application meets it: loaded from the built file,
// never linked, so the tests see only what Qt sees.
namespace VkTest {

inline QPluginLoader &zarnPluginLoader()
{
    static QPluginLoader loader(QStringLiteral(VK_STYLE_PLUGIN_FILE));
    return loader;
}

// Null, with the loader's reason in *error, when the file does not load.
inline QStylePlugin *zarnPlugin(QString *error = nullptr)
{
    auto *plugin = qobject_cast<QStylePlugin *>(zarnPluginLoader().instance());
    if (!plugin && error)
        *error = zarnPluginLoader().errorString();
    return plugin;
}

inline std::unique_ptr<QStyle> createZarnStyle()
{
    QStylePlugin *plugin = zarnPlugin();
    return std::unique_ptr<QStyle>(plugin ? plugin->create(QStringLiteral("zarn")) : nullptr);
}

} // namespace VkTest
