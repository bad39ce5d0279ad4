#pragma once

class QAction;

namespace Vostrek {
namespace UI {

// An object that owns commands: the action manager activates it while the
// keyboard focus is inside it (or inside a target whose chain of parent
// targets reaches it) and deactivates it when the focus moves on to
// another chain. Implemented beside a QObject or QWidget base; the
// implementation binds its commands in setActive through a static
// ActionConnectionList. GUI thread only.
class IActionTarget
{
public:
    IActionTarget() = default;
    virtual ~IActionTarget();

    IActionTarget(const IActionTarget &) = delete;
    IActionTarget &operator=(const IActionTarget &) = delete;

    virtual void setActive(bool active);
    // Whether one of the commands this target binds can run now: one that
    // follows a selection only while what it acts on is selected and shown.
    // Asked for each command whenever the commands are bound to this
    // target; every command can run by default.
    virtual bool isActionEnabled(const QAction *action) const;

    // The target that is active together with this one; not owned. Set by
    // the owner after construction, null by default.
    IActionTarget *parentTarget() const { return m_parentTarget; }
    void setParentTarget(IActionTarget *parent) { m_parentTarget = parent; }

private:
    IActionTarget *m_parentTarget = nullptr;
};

} // namespace UI
} // namespace Vostrek
