#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <memory>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace VkTest {

// Makes the calling thread obey file permissions for one scope, also as
// root: it gives up its power to override them until the scope ends. Only
// the calling thread is refused.
class PermissionsObeyed
{
public:
    PermissionsObeyed()
    {
        m_header.version = _LINUX_CAPABILITY_VERSION_3;
        m_header.pid = 0;
        m_hasCapabilities = ::syscall(SYS_capget, &m_header, m_previous) == 0;
        if (!m_hasCapabilities)
            return;
        __user_cap_data_struct lowered[2] = {m_previous[0], m_previous[1]};
        for (int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
            lowered[CAP_TO_INDEX(capability)].effective &= ~CAP_TO_MASK(capability);
        ::syscall(SYS_capset, &m_header, lowered);
    }
    ~PermissionsObeyed()
    {
        if (m_hasCapabilities)
            ::syscall(SYS_capset, &m_header, m_previous);
    }
    PermissionsObeyed(const PermissionsObeyed &) = delete;
    PermissionsObeyed &operator=(const PermissionsObeyed &) = delete;

private:
    __user_cap_header_struct m_header{};
    __user_cap_data_struct m_previous[2]{};
    bool m_hasCapabilities = false;
};

// Makes a folder refuse new files for one scope, also for root: the folder
// loses its write permission, and the calling thread obeys it until the
// scope ends (the tests may run as root, which folder permissions alone do
// not stop). Only the calling thread is refused; create files elsewhere on
// it only after the scope.
class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder(const QString &folder)
        : m_folder(QFile::encodeName(folder))
    {
        ::chmod(m_folder.constData(), 0555);
        m_obeyed.reset(new PermissionsObeyed);
    }
    ~ReadOnlyFolder()
    {
        m_obeyed.reset();
        ::chmod(m_folder.constData(), 0755);
    }
    ReadOnlyFolder(const ReadOnlyFolder &) = delete;
    ReadOnlyFolder &operator=(const ReadOnlyFolder &) = delete;

    // Whether a new file in the folder is refused now, as it must be for a
    // test to show anything.
    bool refusesNewFiles() const
    {
        const QByteArray probe = m_folder + "/.probe";
        const int fd = ::open(probe.constData(), O_CREAT | O_EXCL | O_WRONLY, 0600);
        if (fd < 0)
            return true;
        ::close(fd);
        ::unlink(probe.constData());
        return false;
    }

private:
    QByteArray m_folder;
    std::unique_ptr<PermissionsObeyed> m_obeyed;
};

} // namespace VkTest
