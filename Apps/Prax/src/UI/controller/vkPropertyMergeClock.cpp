/*
 * Hands out one id for as long as a run of property changes lasts, from whichever clock current()
 * finds installed.
 */
#include "UI/controller/vkPropertyMergeClock.h"

namespace Prax {

namespace {

PropertyMergeClock *s_installed = nullptr;

// QTime::msecsTo gives 0 for a null time in Qt 5; a null clock is midnight.
int msecsOfDay(const QTime &time)
{
    return time.isValid() ? time.msecsSinceStartOfDay() : 0;
}

} // namespace

PropertyMergeClock::PropertyMergeClock(TimeSource source)
    : m_source(std::move(source))
{
}

int PropertyMergeClock::update(bool merge)
{
    const QTime now = m_source ? m_source() : QTime::currentTime();
    const int elapsed = msecsOfDay(now) - msecsOfDay(m_clock);
    // m_clock moves only when a run starts, so later changes do not stretch the window: after a
    // run starts with id 1, merging changes 600, 1000 and 1200 ms later get 1, 1 and 2.
    if (!merge || (!m_held && elapsed > kMergeWindowMs)) {
        ++m_counter;
        m_clock = now;
    }
    return m_counter;
}

PropertyMergeClock &PropertyMergeClock::current()
{
    static PropertyMergeClock s_processClock;
    return s_installed ? *s_installed : s_processClock;
}

PropertyMergeClock *PropertyMergeClock::install(PropertyMergeClock *clock)
{
    PropertyMergeClock *previous = s_installed;
    s_installed = clock;
    return previous;
}

} // namespace Prax
