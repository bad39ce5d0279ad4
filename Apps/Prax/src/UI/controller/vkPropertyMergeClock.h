#pragma once

#include <QTime>

#include <functional>

namespace Prax {

// Decides which property changes merge into one undo step. A change made
// with merge on within 1000 ms of the first change of the running run keeps
// the run's id; any other change starts a new run with a new id. The clock
// is a time of day: a null time counts as midnight, and a change that reads
// an earlier time than the run's start (past midnight) stays in the run.
// While the clock is held (the user types into a field), a change with merge
// on stays in the running run however long after its start it comes.
// One clock serves every project controller of the process; tests install
// their own with a time source they drive. GUI thread only.
class PropertyMergeClock
{
public:
    using TimeSource = std::function<QTime()>;

    static constexpr int kMergeWindowMs = 1000;

    // A null source reads the current time of day.
    explicit PropertyMergeClock(TimeSource source = TimeSource());

    // Advances the state for one change and returns its merge id.
    int update(bool merge);

    void setHeld(bool held) { m_held = held; }

    int counter() const { return m_counter; }
    QTime clock() const { return m_clock; }

    // The clock in use: the process's own unless a test installed one.
    static PropertyMergeClock &current();
    // Makes clock the one in use (null: the process's own again) and
    // returns the one used before. The caller keeps ownership.
    static PropertyMergeClock *install(PropertyMergeClock *clock);

private:
    TimeSource m_source;
    QTime m_clock;
    int m_counter = 0;
    bool m_held = false;
};

} // namespace Prax
