#pragma once

namespace Prax {

// Base of the GPU state an effect compiles to (its programs). Whoever
// calls Effect::compile owns the result and deletes it through this base,
// on the thread whose GL context made it.
class CompiledEffect
{
public:
    CompiledEffect() = default;
    CompiledEffect(const CompiledEffect &) = delete;
    CompiledEffect &operator=(const CompiledEffect &) = delete;
    virtual ~CompiledEffect() = default;
};

} // namespace Prax
