#pragma once

#include <memory>

namespace Prax {

class ProjectController;
class ProjectWindow;

// Save As and Save a Copy of one project window, step by step: the name
// chosen and held, a copy of the archive the window holds staged beside it,
// the user's word on entries that no longer read, then either the copy put
// at the name (Save a Copy) or the window switched onto it once it holds
// the save and has the name (Save As), and what was lost reported. Whatever
// fails, the window keeps the archive it holds and the chosen name is left
// as it was. One object per command; GUI thread.
class NewFileSave
{
public:
    NewFileSave(ProjectWindow *window, ProjectController *controller, bool switchToNewFile);
    ~NewFileSave();
    NewFileSave(const NewFileSave &) = delete;
    NewFileSave &operator=(const NewFileSave &) = delete;

    // The name, from the save dialog, held; false when there is nothing to
    // do (or the name cannot be had, which the user was told).
    bool choose();
    // The copy staged beside the chosen name; false when it could not be
    // made or was cancelled, and the user was told what they need to know.
    bool stage();
    // The entries the copy leaves out, named, for the user to agree to.
    bool confirm() const;
    // Save a Copy: the copy takes the chosen name, and the window stays on
    // its file.
    void keepCopy();
    // Save As: the window goes on with the file at the chosen name, holding
    // the save; false leaves it on the archive it held.
    bool switchToCopy();
    // After switchToCopy(): the window named after its file, and what could
    // not be carried over told.
    void report();

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace Prax
