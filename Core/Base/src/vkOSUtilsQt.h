#pragma once

#include "vkOSUtils.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <string>

// The file utilities for paths as Qt holds them, in the platform's encoding
// of file names.
namespace Vostrek {
namespace Base {

inline std::string LocalPath(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

inline bool IsSameFile(const QString &a, const QString &b)
{
    return IsSameFile(LocalPath(a), LocalPath(b));
}

inline QByteArray FileIdentity(const QString &path)
{
    return QByteArray::fromStdString(FileIdentity(LocalPath(path)));
}

} // namespace Base
} // namespace Vostrek
