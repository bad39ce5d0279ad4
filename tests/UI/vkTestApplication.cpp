#include "UI/vkTestApplication.h"

#include "UI/vkPromptRecorder.h"

#include "UI/shell/vkApplicationController.h"
#include "UI/common/vkResourcePaths.h"

#include <gtest/gtest.h>

#include <QSettings>

namespace VkTest {

namespace {

QList<Prax::MessageRequest> s_startupMessages;
int s_startupFinishedCount = 0;

} // namespace

Prax::ApplicationController *applicationController()
{
    if (Prax::ApplicationController *controller = Prax::ApplicationController::instance())
        return controller;
    Prax::installResourceSearchPaths();
    PromptRecorder prompts;
    // The startup dialog stays away unless a test of it turns it on: other
    // tests' windows would share the screen and the focus with it.
    QSettings().setValue(QStringLiteral("showStartupDialog"), 0);
    auto *controller = new Prax::ApplicationController();
    QObject::connect(controller, &Prax::ApplicationController::startupFinished, [] { ++s_startupFinishedCount; });
    static char program[] = "TavrineLumidor";
    char *argv[] = {program, nullptr};
    EXPECT_TRUE(controller->initialise(1, argv)) << "OpenGL 2.0 is missing";
    s_startupMessages = prompts.messages;
    return controller;
}

QList<Prax::MessageRequest> startupMessages()
{
    return s_startupMessages;
}

int startupFinishedCount()
{
    return s_startupFinishedCount;
}

} // namespace VkTest
