#pragma once

#include "UI/vkIActionTarget.h"
#include "UI/vkUIFwd.h"

#include <QMainWindow>
#include <QString>
#include <QTimer>

class QAction;
class QRect;
class QResizeEvent;

namespace Prax {

class IProgressListener;

// The main window of one open project: the viewer with the side panels
// floating over it. Owns its project controller from initialise on and
// deletes it with itself; deletes itself when closed. GUI thread only.
class ProjectWindow : public QMainWindow, public Vostrek::UI::IActionTarget
{
    Q_OBJECT

public:
    // The side panels, in the order the panel switches number them.
    enum PanelRow { LooksRow = 0, LightsRow = 1, PartsRow = 2, MaterialsRow = 3, EffectsRow = 4, PanelRowCount = 5 };

    ProjectWindow();
    ~ProjectWindow() override;

    // Builds the window on controller, which it owns from here on, also
    // when this returns false. False only when listener (may be null)
    // reports the loading cancelled.
    bool initialise(ProjectController *controller, IProgressListener *listener);

    ProjectController *controller() const { return m_controller; }
    ProjectViewer *viewer() const { return m_viewer; }
    ViewerPanel *panel(PanelRow row) const { return m_panelRows[row].panel; }

    // The rectangle a saved frame geometry is moved and shrunk to so that
    // it lies on the available area of the screen.
    static QRect clampGeometry(const QRect &saved, const QRect &available);

protected:
    void resizeEvent(QResizeEvent *event) override;

private slots:
    void projectChanged();
    void projectChanged(bool clean);

private:
    struct PanelRowEntry
    {
        QAction *showAction = nullptr;
        ViewerPanel *panel = nullptr;
        bool savedChecked = false;
    };

    void restoreGeometry();
    void updateObjectIDs();

    QString m_exportFolder;
    ProjectController *m_controller = nullptr;
    ProjectViewer *m_viewer = nullptr;
    PanelRowEntry m_panelRows[PanelRowCount];
    QTimer m_hideGuiTimer;
    bool m_noPanelShown = true;
    bool m_guiAutoHide = false;
    int m_savedMenuHeight = 0;
};

} // namespace Prax
