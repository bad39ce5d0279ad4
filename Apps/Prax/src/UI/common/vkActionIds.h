/*
 * Defines the identifiers as compile-time strings and gathers them in one array for code that
 * walks them all. A misspelt constant fails to compile, whereas a misspelt text would only fail
 * when it is looked up at run time. Being inline, each constant is a single object across the
 * program, and the array points to those same objects. The array is kept by hand: a new constant
 * needs its own entry there as well.
 */
#pragma once

// Identifiers of the standard commands in the action manager. Code names a
// command by its constant, never by a copy of the text. Commands of the
// project window that are not listed here are named where they are made.
namespace Vostrek {
namespace UI {
namespace ActionIds {

// A constant's name mirrors its text, group first and then command: kApplicationNew stands for
// "vostrek.application.new". Keep to this when adding one, so that either form can be found from
// the other.
inline constexpr char kApplicationNew[] = "vostrek.application.new";
inline constexpr char kApplicationOpen[] = "vostrek.application.open";
inline constexpr char kProjectClose[] = "vostrek.project.close";
// This text is also the beginning of the saveAs and saveCopyAs identifiers, so compare whole
// identifiers and not prefixes. The same holds for zoomToFit and its width and height forms.
inline constexpr char kProjectSave[] = "vostrek.project.save";
inline constexpr char kProjectSaveAs[] = "vostrek.project.saveAs";
inline constexpr char kProjectSaveCopyAs[] = "vostrek.project.saveCopyAs";
// The group is part of the identifier: export belongs to "file", while the save commands belong to
// "project".
inline constexpr char kFileExport[] = "vostrek.file.export";
inline constexpr char kApplicationPreferences[] = "vostrek.application.preferences";
inline constexpr char kFileRevealInOSShell[] = "vostrek.file.revealInOSShell";
inline constexpr char kApplicationAbout[] = "vostrek.application.about";
inline constexpr char kApplicationQuit[] = "vostrek.application.quit";
inline constexpr char kEditUndo[] = "vostrek.edit.undo";
inline constexpr char kEditRedo[] = "vostrek.edit.redo";
inline constexpr char kEditCut[] = "vostrek.edit.cut";
inline constexpr char kEditCopy[] = "vostrek.edit.copy";
inline constexpr char kEditPaste[] = "vostrek.edit.paste";
inline constexpr char kEditDelete[] = "vostrek.edit.delete";
inline constexpr char kEditDuplicate[] = "vostrek.edit.duplicate";
inline constexpr char kEditSelectNone[] = "vostrek.edit.selectNone";
inline constexpr char kEditSelectAll[] = "vostrek.edit.selectAll";
inline constexpr char kEditInvertSelection[] = "vostrek.edit.invertSelection";
inline constexpr char kViewerZoomIn[] = "vostrek.viewer.zoomIn";
inline constexpr char kViewerZoomOut[] = "vostrek.viewer.zoomOut";
inline constexpr char kViewerZoomToFit[] = "vostrek.viewer.zoomToFit";
inline constexpr char kViewerZoomToFill[] = "vostrek.viewer.zoomToFill";
inline constexpr char kViewerZoomToFitWidth[] = "vostrek.viewer.zoomToFitWidth";
inline constexpr char kViewerZoomToFitHeight[] = "vostrek.viewer.zoomToFitHeight";
// These two zoom commands are in the "edit" group, so a search for "vostrek.viewer." doesn't find
// them.
inline constexpr char kEditZoomToActualSize[] = "vostrek.edit.zoomToActualSize";
inline constexpr char kEditZoomToHalfSize[] = "vostrek.edit.zoomToHalfSize";
inline constexpr char kApplicationFocusNextPane[] = "vostrek.application.focusNextPane";
inline constexpr char kApplicationFocusPreviousPane[] = "vostrek.application.focusPreviousPane";
inline constexpr char kApplicationFocusNextTab[] = "vostrek.application.focusNextTab";
inline constexpr char kApplicationFocusPreviousTab[] = "vostrek.application.focusPreviousTab";
inline constexpr char kApplicationSaveWorkspace[] = "vostrek.application.saveWorkspace";
inline constexpr char kApplicationDeleteWorkspace[] = "vostrek.application.deleteWorkspace";
inline constexpr char kApplicationResetWorkspace[] = "vostrek.application.resetWorkspace";
inline constexpr char kApplicationFullscreen[] = "vostrek.application.fullscreen";
inline constexpr char kApplicationDocumentation[] = "vostrek.application.documentation";
inline constexpr char kApplicationGoToWebSite[] = "vostrek.application.goToWebSite";
// Menus share the array with the commands. Code that walks it and wants commands only has to leave
// out the "vostrek.menu." entries, six of the 45.
inline constexpr char kMenuFile[] = "vostrek.menu.file";
inline constexpr char kMenuEdit[] = "vostrek.menu.edit";
inline constexpr char kMenuView[] = "vostrek.menu.view";
inline constexpr char kMenuWindow[] = "vostrek.menu.window";
inline constexpr char kMenuHelp[] = "vostrek.menu.help";
// The array that follows has no null entry at its end; its length comes from its initializer, so
// use a range-based for or std::size.
inline constexpr char kMenuRecentFiles[] = "vostrek.menu.recentFiles";

// Every standard identifier, in a fixed order.
inline constexpr const char *kStandardActionIdentifiers[] = {
    kApplicationNew,
    kApplicationOpen,
    kProjectClose,
    kProjectSave,
    kProjectSaveAs,
    kProjectSaveCopyAs,
    kFileExport,
    kApplicationPreferences,
    kFileRevealInOSShell,
    kApplicationAbout,
    kApplicationQuit,
    kEditUndo,
    kEditRedo,
    kEditCut,
    kEditCopy,
    kEditPaste,
    kEditDelete,
    kEditDuplicate,
    kEditSelectNone,
    kEditSelectAll,
    kEditInvertSelection,
    kViewerZoomIn,
    kViewerZoomOut,
    kViewerZoomToFit,
    kViewerZoomToFill,
    kViewerZoomToFitWidth,
    kViewerZoomToFitHeight,
    kEditZoomToActualSize,
    kEditZoomToHalfSize,
    kApplicationFocusNextPane,
    kApplicationFocusPreviousPane,
    kApplicationFocusNextTab,
    kApplicationFocusPreviousTab,
    kApplicationSaveWorkspace,
    kApplicationDeleteWorkspace,
    kApplicationResetWorkspace,
    kApplicationFullscreen,
    kApplicationDocumentation,
    kApplicationGoToWebSite,
    kMenuFile,
    kMenuEdit,
    kMenuView,
    kMenuWindow,
    kMenuHelp,
    kMenuRecentFiles,
};

} // namespace ActionIds
} // namespace UI
} // namespace Vostrek
