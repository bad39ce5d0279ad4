#pragma once

#include <QSharedPointer>
#include <QVector>

class QAbstractItemView;

namespace Prax {

class GenericGridViewDelegate;
class GenericPanelButton;

// What a panel gives its grid view: one tile delegate per leaf list and the
// buttons of each group header. Held by the grid view through a
// QSharedPointer. GUI thread only.
class IItemElementFactory
{
public:
    virtual ~IItemElementFactory() = default;
    // A new delegate for one leaf list; the factory chooses its QObject
    // parent.
    virtual GenericGridViewDelegate *createGridViewDelegate(QAbstractItemView *leafList) = 0;
    // Appends new buttons for one group header; may append none.
    virtual void createButtons(QVector<QSharedPointer<GenericPanelButton>> &buttons) = 0;
};

} // namespace Prax
