#include "UI/panels/vkLookPanelDelegateFactory.h"

#include "UI/widgets/vkGenericGridViewDelegate.h"
#include "UI/widgets/vkGridView.h"

namespace Prax {

LookPanelDelegateFactory::LookPanelDelegateFactory(ProjectController *controller_, GridView *gridView_)
    : controller(controller_)
    , gridView(gridView_)
{
}

LookPanelDelegateFactory::~LookPanelDelegateFactory() = default;

// The leaf list deletes its delegate itself, also when a reset left its
// section to go after the grid page: a delegate owned by the grid page as
// well would be deleted twice then.
GenericGridViewDelegate *LookPanelDelegateFactory::createGridViewDelegate(QAbstractItemView *leafList)
{
    return new GenericGridViewDelegate(controller, leafList, leafList, QStringLiteral("icons:LooksButton.png"));
}

void LookPanelDelegateFactory::createButtons(QVector<QSharedPointer<GenericPanelButton>> &) { }

} // namespace Prax
