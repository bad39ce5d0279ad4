#pragma once

namespace Prax {

// How long model operations (saving, texture loading) report progress. The
// executable implements it with its progress window; the model only calls
// it, on the thread the operation runs on.
class IProgressListener
{
public:
    virtual ~IProgressListener() = default;

    // The number of units the operation will report in all.
    virtual void setTotal(int total) = 0;
    // Marks that many more units as done.
    virtual void step(int amount) = 0;
};

} // namespace Prax
