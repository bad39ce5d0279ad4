#pragma once

#include <QList>
#include <QMap>
#include <QObject>

class QAction;
class QWidget;

namespace Prax {

// Keeps one entry per window in a menu: choosing it brings the window to the
// front, and it goes when the window is destroyed. The entries are children
// of the menu widget, which is not owned. GUI thread.
class WindowsMenu : public QObject
{
    Q_OBJECT

public:
    WindowsMenu(QWidget *menu, const QList<QWidget *> &windows, QObject *parent = nullptr);
    ~WindowsMenu() override;

    // The window's entry, or null.
    QAction *action(QWidget *window) const { return m_actions.value(window); }

public slots:
    void addWindow(QWidget *window);
    void removeWindow(QWidget *window);

private slots:
    void activateWindow(QAction *action);
    // Reached while the window is being destroyed, when it is no longer a
    // widget: only the pointer is compared.
    void windowDestroyed(QObject *object);

private:
    QWidget *m_menu;
    QMap<QWidget *, QAction *> m_actions;
};

} // namespace Prax
