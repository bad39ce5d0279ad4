// Prints the looks, parts and lights trees of a project file, one line each,
// as the project's own reader finds them:
//   vkprojecttrees PROJECT.pxi
//   looks: Original,Variations[Ocean,Sunset,Striped Label]
//   parts: ...
//   lights: ...
//   textures: Grain,Label Art(unreadable)
//   unreadable entries: 0
// Names in row order, a group's rows in brackets after its name; a texture
// whose entry does not read as an image is marked so, and the last line
// counts the file's entries that do not read at all. The end-to-end tests
// read the order the application saved, and whether the file reads whole,
// from it.
#include "vkFixtureTool.h"

#include "Model/archive/vkProjectFile.h"
#include "Model/looks/vkLook.h"
#include "Model/objects/vkLight.h"
#include "Model/objects/vkPart.h"
#include "Model/objects/vkPartGroup.h"
#include "Model/objects/vkTexture.h"
#include "Model/objects/vkTreeObjectNode.h"

#include <log4cplus/initializer.h>

#include <QGuiApplication>
#include <QImage>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>

namespace {

const char kTool[] = "vkprojecttrees";

template <class Node>
QString describe(const Node *node)
{
    QStringList rows;
    if (!node)
        return QString();
    for (const Node *child : node->children) {
        QString text = child->displayName();
        if (!child->isItem)
            text += QLatin1Char('[') + describe(child) + QLatin1Char(']');
        rows << text;
    }
    return rows.join(QLatin1Char(','));
}

} // namespace

int main(int argc, char **argv)
{
    log4cplus::Initializer logInitializer;
    // Reading the archive needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    if (argc != 2)
        return VkTest::failTool(kTool, QStringLiteral("usage: vkprojecttrees PROJECT.pxi"));
    const QString path = QString::fromLocal8Bit(argv[1]);
    Prax::Project project;
    const QString error = VkTest::readProjectFile(project, path, true);
    if (!error.isEmpty())
        return VkTest::failTool(kTool, error);
    std::printf("looks: %s\n", qPrintable(describe(project.m_lookTree.data())));
    std::printf("parts: %s\n", qPrintable(describe(project.m_partTree.data())));
    std::printf("lights: %s\n", qPrintable(describe(project.m_lightTree.data())));
    QStringList textures;
    for (const Prax::TextureSP &texture : project.m_textures) {
        // Identifier 0 is the stand-in for no texture: it has no entry.
        if (!texture || texture->identifier == 0)
            continue;
        const bool readable = !QImage::fromData(project.m_projectFile->readTexture(texture)).isNull();
        textures << texture->name + (readable ? QString() : QStringLiteral("(unreadable)"));
    }
    std::printf("textures: %s\n", qPrintable(textures.join(QLatin1Char(','))));
    // A copy reads every entry once, and names those it leaves out.
    QTemporaryDir scratch;
    QStringList unreadable;
    QString copyError;
    if (scratch.isValid()
        && project.m_projectFile->copyTo(scratch.filePath(QStringLiteral("copy.pxi")), &copyError, nullptr,
                                         &unreadable))
        std::printf("unreadable entries: %d\n", int(unreadable.size()));
    else
        std::printf("unreadable entries: not listed (%s)\n", qPrintable(copyError.simplified()));
    return 0;
}
