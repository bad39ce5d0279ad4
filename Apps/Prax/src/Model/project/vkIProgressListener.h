#pragma once

namespace Prax {

// Progress of a long model operation. The executable implements it with a
// progress dialog whose step() processes pending events, so the user
// interface may re-enter between two steps. Called on the GUI thread.
class IProgressListener
{
public:
    virtual ~IProgressListener() = default;

    virtual bool isCancelled() = 0;
    // The number of steps to expect; callers set it before the first step.
    virtual void setTotal(int total) = 0;
    virtual void step(int steps) = 0;
    virtual void setProgress(int done, int total) = 0;
};

} // namespace Prax
