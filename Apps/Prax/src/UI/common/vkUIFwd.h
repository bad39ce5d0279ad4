#pragma once

#include <QPointer>
#include <QSharedPointer>

// Class declarations of the application's UI layer. Windows and panels that
// may die first are held in QPointer; shared objects in SP aliases.
namespace Prax {

class ApplicationController;
class ApplicationServices;
class ProgressListener;
class ProjectController;
class ProjectWindow;
class Prompter;
class RecentFiles;
class TextureReferenceManager;
class IThumbnailRenderer;

// The viewer.
class ProjectViewer;
class ProjectViewLayer;
class ViewerHandle;
class ViewerPanel;
class ViewerButtonGroup;
class ButtonItem;
class ViewerPanelClient;
class BubbleItem;
class DrawTextureProgram;
class ObjectHighlightProgram;
class MaterialPicker;
class MaterialItem;

// Item models of the project's trees and lists.
template <class T, class G>
class TreeObjectModel;
template <class T>
class ZarnObjectModel;
class LooksObjectModel;
class PartModel;
class LightModel;
class TexturesObjectModel;

// Row buttons and delegates of the panels.
class GenericPanelButton;
class GenericPanelDelegate;
class GenericGridViewDelegate;
class IItemElementFactory;

// The panels and their browsing widgets.
class ButtonListView;
class FilteredList;
class FilteredGridView;
class FilteredTree;
class FilteredTreeView;
class PartCollapseButton;
class PartList;
class PartLockButton;
class PartPanel;
class PartPanelButton;
class PartProxyModel;
class PartsDelegateFactory;
class PartsGridViewDelegate;
class PartsTreeViewDelegate;
class ToolButton;
class TreeFilterProxyModel;

// The look and light panels.
class LightEditor;
class LightList;
class LightPanel;
class LightProxyModel;
class LookPanel;
class LookPanelDelegateFactory;

// Batch rendering.
class RenderDialog;
class RenderJob;
class RenderTask;
using RenderJobSP = QSharedPointer<RenderJob>;

} // namespace Prax

namespace Vostrek {
namespace UI {

class ActionConnectionList;
class ActionManager;
class IActionTarget;
class PanZoomLayer;

} // namespace UI
} // namespace Vostrek

// The grid view of the panels' trees and its display widgets.
class GridView;
class GridViewBranch;
class GridViewHeader;
class GridViewIcon;
class GridViewItemDelegate;
class LeafList;
class LeafListItemDelegate;
