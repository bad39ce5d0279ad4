#include "Model/objects/vkZarnObjectHelpers.h"

namespace Prax {
namespace ZarnObjectHelpers {

QString uniqueName(const QVector<QString> &names, const QString &base)
{
    for (int n = 1;; ++n) {
        const QString candidate = base + QLatin1Char(' ') + QString::number(n);
        // n names cannot take all of n + 1 candidates.
        if (n > names.size() || !names.contains(candidate))
            return candidate;
    }
}

} // namespace ZarnObjectHelpers
} // namespace Prax
