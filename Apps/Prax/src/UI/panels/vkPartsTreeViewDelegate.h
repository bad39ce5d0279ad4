#pragma once

#include "UI/widgets/vkGenericPanelDelegate.h"

namespace Prax {

class PartList;

// The part list's tree-page delegate with the lock and collapse buttons;
// tree rows are never dimmed. A QObject child of the tree page.
class PartsTreeViewDelegate : public GenericPanelDelegate
{
    Q_OBJECT

public:
    explicit PartsTreeViewDelegate(PartList *list);
};

} // namespace Prax
