#pragma once

#include <GL/glew.h>

#include "UI/vkTestApplication.h"
#include "UI/vkUITestSupport.h"

#include "UI/common/vkSharedGLWidget.h"
#include "UI/controller/vkProjectController.h"
#include "UI/viewer/vkProjectViewer.h"
#include "UI/window/vkProjectWindow.h"

#include "Model/documents/vkXMLProjectReader.h"
#include "Model/objects/vkPart.h"
#include "Model/passes/vkProjectTextureManager.h"
#include "Model/project/vkProject.h"
#include "Model/settings/vkSettingsNames.h"

#include "OpenGL/vkScopedGLContext.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QPluginLoader>
#include <QPointer>
#include <QSettings>
#include <QStyle>
#include <QStyleFactory>
#include <QStylePlugin>
#include <QTemporaryDir>
#include <QTest>

namespace VkEditorTest {

// A copy of a project opened as the application opens it.
inline QSharedPointer<Prax::Project> openCopy(const QString &path, QString *error)
{
    QSharedPointer<Prax::Project> project(new Prax::Project);
    if (!project->open(path, *error, false))
        return {};
    Prax::XMLProjectReader reader(project.data(), path, false);
    if (reader.hasError()) {
        *error = reader.errorString();
        return {};
    }
    return project;
}

// The application's own style for one scope, loaded from the built plug-in
// as Qt loads it at start-up; the test application's style comes back after.
class ZarnStyleScope
{
public:
    ZarnStyleScope()
        : m_previous(QApplication::style()->objectName())
    {
        static QPluginLoader s_loader(QStringLiteral(VK_STYLE_PLUGIN_FILE));
        auto *plugin = qobject_cast<QStylePlugin *>(s_loader.instance());
        QStyle *style = plugin ? plugin->create(QStringLiteral("zarn")) : nullptr;
        if (!style) {
            m_error = s_loader.errorString();
            return;
        }
        // Polishes the application: the palette and the style sheet.
        QApplication::setStyle(style);
        m_active = true;
    }
    ~ZarnStyleScope()
    {
        if (!m_active)
            return;
        qApp->setStyleSheet(QString());
        QApplication::setStyle(QStyleFactory::create(m_previous));
    }
    ZarnStyleScope(const ZarnStyleScope &) = delete;
    ZarnStyleScope &operator=(const ZarnStyleScope &) = delete;

    bool isActive() const { return m_active; }
    QString error() const { return m_error; }

private:
    QString m_previous;
    QString m_error;
    bool m_active = false;
};

// The editors work on a real project window's controller: its item models,
// its texture watcher and the application's edit actions.
class EditorWindowFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The application's actions give the edit menu's delete and duplicate.
        ASSERT_TRUE(VkTest::applicationController());
        sharedGLWidget();
        ASSERT_TRUE(m_folder.isValid());
    }

    void open(const QString &source)
    {
        m_path = m_folder.filePath(QStringLiteral("Project.pxi"));
        ASSERT_TRUE(QFile::copy(source, m_path));
        QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        openInPlace(m_path);
    }

    // A window over the project file at path itself, as the application
    // opens it.
    void openInPlace(const QString &path)
    {
        m_path = path;
        QString error;
        m_project = openCopy(m_path, &error);
        ASSERT_TRUE(m_project) << error.toStdString();
        m_controller = new Prax::ProjectController;
        ASSERT_TRUE(m_controller->setProject(m_project, nullptr, &error)) << error.toStdString();
        m_window = new Prax::ProjectWindow;
        ASSERT_TRUE(m_window->initialise(m_controller, nullptr));
        m_window->resize(1280, 800);
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.data(), 20000));
        QApplication::setActiveWindow(m_window.data());
        QApplication::processEvents();
    }

    void TearDown() override
    {
        QSettings().remove(QLatin1String(Prax::SettingsNamesUI::kWindowGeometry));
        delete m_window.data();
        Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
        m_project.reset();
        Prax::ProjectTextureManager::Instance()->clearTextureCache();
    }

    // Deletes the window and opens the saved file again.
    QSharedPointer<Prax::Project> reopen()
    {
        delete m_window.data();
        {
            Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
            m_project.reset();
        }
        QString error;
        QSharedPointer<Prax::Project> reopened = openCopy(m_path, &error);
        EXPECT_TRUE(reopened) << error.toStdString();
        Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
        m_project = reopened;
        return reopened;
    }

    Prax::PartSP partNamed(const QString &name) const
    {
        for (const Prax::PartSP &part : m_project->m_parts)
            if (part->name == name)
                return part;
        return {};
    }

    QTemporaryDir m_folder;
    QString m_path;
    QSharedPointer<Prax::Project> m_project;
    QPointer<Prax::ProjectController> m_controller;
    QPointer<Prax::ProjectWindow> m_window;
};

} // namespace VkEditorTest
