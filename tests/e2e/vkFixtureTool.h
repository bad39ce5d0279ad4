#pragma once

// What the end-to-end tests' small fixture tools share: their failure line
// and reading a project file as the application reads it.

#include "Model/documents/vkXMLProjectReader.h"
#include "Model/project/vkProject.h"

#include <QString>

#include <cstdio>

namespace VkTest {

// Says on standard error, after the tool's name, why it stopped; the exit
// status to return.
inline int failTool(const char *tool, const QString &text)
{
    std::fprintf(stderr, "%s: %s\n", tool, qPrintable(text));
    return 1;
}

// Opens the project file at path into project and reads its documents; empty
// when both went well, else why not. Read-only for a tool that only reads: the
// application may have the file open for writing meanwhile, and keeps other
// processes from writing it.
inline QString readProjectFile(Prax::Project &project, const QString &path, bool readOnly = false)
{
    QString error;
    if (!project.open(path, error, readOnly))
        return error.isEmpty() ? QStringLiteral("Cannot open %1").arg(path) : error;
    Prax::XMLProjectReader reader(&project, path, false);
    return reader.hasError() ? reader.errorString() : QString();
}

} // namespace VkTest
