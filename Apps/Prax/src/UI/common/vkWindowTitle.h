#pragma once

#include <QString>

namespace Prax {

// Window titles that show a name as typed. Qt reads "[*]" in a title as the
// place of the modified mark and "[*][*]" as one "[*]" shown, so a name is
// escaped before the mark goes after it. Pure functions, any thread.

// name, then the modified mark.
QString titleWithModifiedMark(const QString &name);

// What a window with this title shows while unmodified: each mark's place
// dropped, each escaped "[*]" shown as one, as Qt reads it.
QString shownUnmodifiedTitle(const QString &title);

} // namespace Prax
