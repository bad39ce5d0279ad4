#pragma once

#include <QtGlobal>

#include <csignal>

#include <sys/resource.h>

namespace VkTest {

// Lets no file of this process grow beyond the given size for one scope,
// also for root: a write past it fails with EFBIG. Shows a failing write
// where folder permissions cannot, since the tests may run as root.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(qint64 bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_previous);
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_previous;
        limit.rlim_cur = rlim_t(bytes);
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_previous;
    void (*m_previousHandler)(int);
};

} // namespace VkTest
