#include "UI/shell/vkWindowsMenu.h"

#include "UI/common/vkWindowTitle.h"

#include <QAction>
#include <QWidget>

namespace Prax {

WindowsMenu::WindowsMenu(QWidget *menu, const QList<QWidget *> &windows, QObject *parent)
    : QObject(parent)
    , m_menu(menu)
{
    for (QWidget *window : windows)
        addWindow(window);
}

WindowsMenu::~WindowsMenu() = default;

// The title is taken once, without the modified marker.
void WindowsMenu::addWindow(QWidget *window)
{
    if (!window)
        return;
    // A menu takes a single & as the mark of a mnemonic: doubled, each
    // shows as typed.
    const QString title = shownUnmodifiedTitle(window->windowTitle()).replace(QLatin1Char('&'), QStringLiteral("&&"));
    auto *action = new QAction(title, m_menu);
    m_menu->addAction(action);
    connect(action, &QAction::triggered, this, [this, action] { activateWindow(action); });
    connect(window, &QObject::destroyed, this, &WindowsMenu::windowDestroyed, Qt::UniqueConnection);
    m_actions.insert(window, action);
}

void WindowsMenu::removeWindow(QWidget *window)
{
    const auto found = m_actions.find(window);
    if (found == m_actions.end())
        return;
    m_menu->removeAction(found.value());
    m_actions.erase(found);
    disconnect(window, nullptr, this, nullptr);
}

// An entry replaced by a later one for the same window activates nothing.
void WindowsMenu::activateWindow(QAction *action)
{
    for (auto it = m_actions.cbegin(); it != m_actions.cend(); ++it) {
        if (it.value() == action) {
            it.key()->raise();
            it.key()->activateWindow();
            return;
        }
    }
}

void WindowsMenu::windowDestroyed(QObject *object)
{
    for (auto it = m_actions.begin(); it != m_actions.end(); ++it) {
        if (static_cast<QObject *>(it.key()) == object) {
            m_menu->removeAction(it.value());
            m_actions.erase(it);
            return;
        }
    }
}

} // namespace Prax
