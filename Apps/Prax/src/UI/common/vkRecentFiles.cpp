#include "UI/common/vkRecentFiles.h"

#include "Model/archive/vkProjectCacheFile.h"
#include "Model/objects/vkHashOperators.h"

#include <vkHash.h>
#include <vkStreamQt.h>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeySequence>
#include <QMenu>
#include <QSettings>

namespace Prax {

namespace {

log4cplus::Logger logger()
{
    static const log4cplus::Logger s_logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("UI.RecentFiles"));
    return s_logger;
}

QString settingsKey(int index)
{
    return QStringLiteral("recentFile/") + QString::number(index);
}

// Qt 5 reads only single-digit keys here, so the tenth entry's "Alt+Shift+10"
// gives an empty shortcut; the text is kept as the menu has always had it.
QKeySequence shortcutFor(int index)
{
    return QKeySequence(QStringLiteral("Alt+Shift+%1").arg(index + 1));
}

// A menu takes a single & as the mark of the next letter's mnemonic: a
// path shows as typed only with each & doubled.
QString menuText(QString path)
{
    return path.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

RecentFiles::RecentFiles(QObject *parent)
    : QObject(parent)
{
    QSettings settings;
    for (int i = 0; i < kMaxFiles; ++i) {
        const QString file = settings.value(settingsKey(i)).toString();
        if (!file.isEmpty())
            m_files.append(file);
    }
}

QStringList RecentFiles::files() const
{
    return m_files;
}

QString RecentFiles::thumbnailPath(const QString &projectPath)
{
    const QString folder = ProjectCacheFile::cacheFolder();
    if (!QDir(folder).exists() && !QDir().mkpath(folder))
        LOG4CPLUS_ERROR(logger(), "Can't create thumbnail cache folder: " << folder);
    Vostrek::Base::Hash hash;
    hash << projectPath;
    return folder + QLatin1Char('/') + QString::number(hash.value(), 16);
}

void RecentFiles::addRecentFile(const QString &file)
{
    // A copy: the argument may be one of the list's own entries, which the
    // removal below moves.
    const QString path = file;
    m_files.removeOne(path);
    m_files.prepend(path);
    if (m_files.size() > kMaxFiles) {
        QFile::remove(thumbnailPath(m_files.last()));
        m_files.removeLast();
    }
    saveRecentFiles();
    updateMenu();
}

void RecentFiles::removeRecentFile(const QString &file)
{
    QFile::remove(thumbnailPath(file));
    m_files.removeOne(file);
    saveRecentFiles();
    updateMenu();
}

void RecentFiles::clearRecentFiles()
{
    for (const QString &file : qAsConst(m_files))
        QFile::remove(thumbnailPath(file));
    m_files.clear();
    saveRecentFiles();
    updateMenu();
}

QMenu *RecentFiles::createMenu()
{
    if (m_menu)
        return m_menu;
    m_menu = new QMenu(tr("Open Recent"));
    for (int i = 0; i < kMaxFiles; ++i) {
        auto *action = new QAction(QString::number(i), m_menu);
        action->setObjectName(QStringLiteral("vostrek.application.recentFile") + QString::number(i));
        action->setData(i);
        action->setShortcut(shortcutFor(i));
        if (i < m_files.size()) {
            action->setText(menuText(m_files.at(i)));
            action->setEnabled(QFileInfo::exists(m_files.at(i)));
        } else {
            action->setVisible(false);
            action->setEnabled(false);
        }
        connect(action, &QAction::triggered, this, [this, action] { recentFileTriggered(action); });
        m_menu->addAction(action);
    }
    m_menu->addSeparator();
    auto *clear = new QAction(tr("Clear Menu"), m_menu);
    clear->setObjectName(QStringLiteral("vostrek.application.clearRecentFiles"));
    connect(clear, &QAction::triggered, this, &RecentFiles::clearRecentFiles);
    m_menu->addAction(clear);
    updateMenu();
    return m_menu;
}

void RecentFiles::recentFileTriggered(QAction *action)
{
    const int index = action->data().toInt();
    if (index < 0 || index >= m_files.size())
        return;
    // A copy, never the entry itself: opening the file puts it at the front
    // of this list while the receivers still read their argument.
    const QString file = m_files.at(index);
    emit openRecentFile(file);
}

void RecentFiles::saveRecentFiles()
{
    QSettings settings;
    for (int i = 0; i < kMaxFiles; ++i) {
        if (i < m_files.size())
            settings.setValue(settingsKey(i), m_files.at(i));
        else
            settings.remove(settingsKey(i));
    }
}

void RecentFiles::updateMenu()
{
    if (!m_menu)
        return;
    m_menu->menuAction()->setObjectName(QStringLiteral("vostrek.menu.recentFiles"));
    const QList<QAction *> actions = m_menu->actions();
    for (int i = 0; i < kMaxFiles && i < actions.size(); ++i) {
        QAction *action = actions.at(i);
        if (i < m_files.size()) {
            action->setText(menuText(m_files.at(i)));
            action->setVisible(true);
            action->setEnabled(QFileInfo::exists(m_files.at(i)));
            action->setShortcut(shortcutFor(i));
        } else {
            action->setVisible(false);
            action->setEnabled(false);
        }
    }
}

} // namespace Prax
