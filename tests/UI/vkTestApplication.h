#pragma once

#include <QList>

namespace Prax {
class ApplicationController;
struct MessageRequest;
} // namespace Prax

namespace VkTest {

// The test executable's one application controller, made and initialised
// with the user interface on at the first call (the boxes of its start-up
// answered by a prompt recorder). Needs a GL display.
Prax::ApplicationController *applicationController();

// The boxes the controller's start-up asked for.
QList<Prax::MessageRequest> startupMessages();

// How often start-up finished, counted from construction on.
int startupFinishedCount();

} // namespace VkTest
