#pragma once

#include "UI/widgets/vkGenericGridViewDelegate.h"

namespace Prax {

class PartList;

// The tiles of the part list's grid page with the lock and collapse
// buttons; in the editing mode the tiles of effectively locked parts are
// dimmed. A QObject child of the grid page.
class PartsGridViewDelegate : public GenericGridViewDelegate
{
    Q_OBJECT

public:
    PartsGridViewDelegate(PartList *list, QAbstractItemView *view);

    bool isItemLocked(const QModelIndex &index) const override;
};

} // namespace Prax
