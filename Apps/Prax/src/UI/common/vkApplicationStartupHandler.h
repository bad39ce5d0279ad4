#pragma once

class QWidget;

// Tells the application controller when the system has finished launching
// the application (and so has handed over the documents it was launched
// with). Registers the launch event type and arranges for one event of that
// type to reach the application object once the event loop processes
// events. Called once, by the application controller's constructor, after
// the QApplication exists.
void registerApplicationStartupHandler();

// The launch event type; 0 before registration.
int applicationStartupEventType();

// Lets the window enter the system's full-screen mode; where the system has
// no such mode it does nothing.
void setFullScreenCapable(QWidget *window, bool on);
