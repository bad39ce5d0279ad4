#pragma once

#include "UI/common/vkIActionTarget.h"
#include "UI/common/vkUIFwd.h"

#include <QObject>
#include <QVector>

namespace Prax {

// What the folders below the shell may ask of the running application: its
// settings signals, the recent files, the open project controllers, and its
// place at the top of every chain of action targets. The shell's
// ApplicationController is the one implementation; one per process, GUI
// thread only.
class ApplicationServices : public QObject, public Vostrek::UI::IActionTarget
{
    Q_OBJECT

public:
    // Null while no application exists, as in tests of the lower folders.
    static ApplicationServices *instance();

    // Null without a user interface.
    virtual RecentFiles *recentFiles() const = 0;
    virtual QVector<ProjectController *> controllers() const = 0;
    // The current "display/inputSRGB" setting, read at every call.
    virtual bool inputSRGB() const = 0;

signals:
    void displaySRGBChanged();
    void inputSRGBChanged();

protected:
    ApplicationServices();
    ~ApplicationServices() override;
};

} // namespace Prax
