#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace VkTest {

// Lets this process open no further file for one scope, also for root: an
// open then fails with EMFILE, as in a program that has run out of file
// descriptors. Keep the scope short: every thread of the process is held to
// it.
class DescriptorLimit
{
public:
    DescriptorLimit()
    {
        getrlimit(RLIMIT_NOFILE, &m_previous);
        // The lowest descriptor free now: below it every one is taken.
        const int lowest = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (lowest >= 0)
            ::close(lowest);
        rlimit limit = m_previous;
        limit.rlim_cur = rlim_t(lowest >= 0 ? lowest : 0);
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    ~DescriptorLimit() { setrlimit(RLIMIT_NOFILE, &m_previous); }
    DescriptorLimit(const DescriptorLimit &) = delete;
    DescriptorLimit &operator=(const DescriptorLimit &) = delete;

private:
    rlimit m_previous;
};

} // namespace VkTest
