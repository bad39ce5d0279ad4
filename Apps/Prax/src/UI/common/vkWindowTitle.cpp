#include "UI/common/vkWindowTitle.h"

namespace Prax {

namespace {

const QLatin1String kMark("[*]");

} // namespace

QString titleWithModifiedMark(const QString &name)
{
    return QString(name).replace(kMark, QStringLiteral("[*][*]")) + kMark;
}

QString shownUnmodifiedTitle(const QString &title)
{
    // Qt's own reading: in each run of marks an odd count leaves its last
    // one as the mark's place, and the search goes on from where the run
    // ended before the removal.
    QString shown = title;
    const int size = kMark.size();
    int index = shown.indexOf(kMark);
    while (index != -1) {
        index += size;
        int count = 1;
        while (shown.indexOf(kMark, index) == index) {
            ++count;
            index += size;
        }
        if (count % 2)
            shown.remove(shown.lastIndexOf(kMark, index - 1), size);
        index = shown.indexOf(kMark, index);
    }
    return shown.replace(QStringLiteral("[*][*]"), kMark);
}

} // namespace Prax
